#include "xkbnames.h"

#include "keyboardmap.h"
#include "keysyms.h"

#include <charconv>
#include <string_view>

using namespace ZefKeyboardMap;

namespace ZefXkb {

bool isDeadKeysym(std::uint32_t keysym)
{
    return keysym >= 0xfe50 && keysym <= 0xfe8f;
}

namespace {

struct XkbName {
    std::string_view xkb;   // its length known, so that a name is compared only with its like
    const char *vocabulary; // nullptr: no equivalent
    bool keypad;            // a keypad key: the key code gets the keypad bit
};

// XKB names that the vocabulary spells differently. In XKB, Shift_L and
// Shift_R are both Shift, Control_L and Control_R both Control, Alt_R is an
// Alt key and ISO_Level3_Shift the third-level key; the vocabulary's names
// stand for the console's left and right modifiers of their own (ShiftL,
// CtrlL, ...) and its Alt_R for AltGr, so all of them are mapped here. The Delete key removes
// forward (the vocabulary's Remove; its Delete is BackSpace), and the keypad's cursor and editing
// keys are those keys with the keypad bit.
constexpr XkbName xkb_names[] = {
    {"ISO_Level3_Shift", "AltGr", false},
    {"Multi_key", "Compose", false},
    {"Shift_L", "Shift", false},
    {"Shift_R", "Shift", false},
    {"Control_L", "Control", false},
    {"Control_R", "Control", false},
    {"Alt_L", "Alt", false},
    {"Alt_R", "Alt", false},
    {"Meta_L", "Alt", false},
    {"Meta_R", "Alt", false},
    {"Prior", "Prior", false},
    {"Page_Up", "Prior", false},
    {"Next", "Next", false},
    {"Page_Down", "Next", false},
    {"Delete", "Remove", false},
    {"ISO_Left_Tab", "Tab", false},
    {"Terminate_Server", "ZefZap", false},
    {"KP_Home", "Home", true},
    {"KP_End", "End", true},
    {"KP_Prior", "Prior", true},
    {"KP_Page_Up", "Prior", true},
    {"KP_Next", "Next", true},
    {"KP_Page_Down", "Next", true},
    {"KP_Up", "Up", true},
    {"KP_Down", "Down", true},
    {"KP_Left", "Left", true},
    {"KP_Right", "Right", true},
    {"KP_Insert", "Insert", true},
    {"KP_Delete", "Remove", true},
    {"KP_Decimal", "KP_Period", false},
    {"KP_Separator", "KP_Comma", false},
    {"XF86AudioLowerVolume", "VolumeDown", false},
    {"XF86AudioRaiseVolume", "VolumeUp", false},
    {"XF86AudioPlay", "MediaPlay", false},
    {"XF86AudioPause", "MediaPause", false},
    {"XF86AudioStop", "MediaStop", false},
    {"XF86AudioNext", "MediaNext", false},
    {"XF86AudioPrev", "MediaPrevious", false},
    {"XF86AudioForward", "AudioForward", false},
    {"XF86AudioRewind", "AudioRewind", false},
    {"XF86WebCam", "Camera", false},
    {"XF86Phone", "Call", false},
    {"XF86PickupPhone", "Call", false},
    {"XF86HangupPhone", "Hangup", false},
    {"XF86CameraFocus", "CameraFocus", false},
    {"Find", nullptr, false},
    {"Select", nullptr, false},
};

bool resolveName(std::string_view name, OtherKey &key)
{
    return resolveKeysym(name, key.unicode, key.zefcode, key.flags, key.special);
}

} // namespace

bool resolveOtherKey(std::string_view xkbName, OtherKey &key)
{
    for (const XkbName &row : xkb_names) {
        if (xkbName != row.xkb)
            continue;
        if (!row.vocabulary || !resolveName(row.vocabulary, key))
            return false;
        if (row.keypad)
            key.zefcode |= KeypadModifier;
        return true;
    }

    // XF86Switch_VT_n switches to console n.
    constexpr std::string_view vt = "XF86Switch_VT_";
    if (xkbName.substr(0, vt.size()) == vt) {
        const std::string_view number = xkbName.substr(vt.size());
        unsigned n = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), n);
        if (error != std::errc() || end != number.data() + number.size())
            return false;
        return resolveName(std::string(ConsolePrefix) + std::to_string(n), key);
    }

    // The dead keys are decided by keysym, never by name: the vocabulary
    // takes several of their names as other dead keys.
    if (xkbName.substr(0, 5) == "dead_")
        return false;
    // A modifier lock is read as another key in a console keymap: an XKB
    // lock is no such key.
    if (findModifierLock(xkbName))
        return false;
    if (!resolveName(xkbName, key) || (key.zefcode == KeyUnknown && key.unicode == NoUnicode))
        return false;
    // A modifier prefix taken off the name (Meta_ of an unknown Meta_x, Shift_
    // of Shift_Lock) means the reader read some other name than this one.
    constexpr std::uint32_t prefixBits =
        ShiftModifier | ControlModifier | AltModifier | MetaModifier;
    return (key.zefcode & prefixBits) == 0;
}

} // namespace ZefXkb
