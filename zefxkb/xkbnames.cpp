#include "xkbnames.h"

#include "keyboardmap.h"
#include "keysyms.h"

#include <charconv>

using namespace ZefKeyboardMap;

namespace ZefXkb {

// The six that the vocabulary names keep its key codes and characters; the
// others take the spacing form of their accent where Unicode has one, and the
// combining mark otherwise (dot below, hook, horn), as the Compose tables
// give for the dead key followed by a space.
const DeadKey dead_keys[DeadKeyCount] = {
    {0xfe50, "dead_grave", 0x01001250, 0x0060},
    {0xfe51, "dead_acute", 0x01001251, 0x0027},
    {0xfe52, "dead_circumflex", 0x01001252, 0x005e},
    {0xfe53, "dead_tilde", 0x01001253, 0x007e},
    {0xfe54, "dead_macron", 0x01001254, 0x00af},
    {0xfe55, "dead_breve", 0x01001255, 0x02d8},
    {0xfe56, "dead_abovedot", 0x01001256, 0x02d9},
    {0xfe57, "dead_diaeresis", 0x01001257, 0x0022},
    {0xfe58, "dead_abovering", 0x01001258, 0x02da},
    {0xfe59, "dead_doubleacute", 0x01001259, 0x02dd},
    {0xfe5a, "dead_caron", 0x0100125a, 0x02c7},
    {0xfe5b, "dead_cedilla", 0x0100125b, 0x002c},
    {0xfe5c, "dead_ogonek", 0x0100125c, 0x02db},
    {0xfe5d, "dead_iota", 0x0100125d, 0x037a},
    {0xfe5e, "dead_voiced_sound", 0x0100125e, 0x309b},
    {0xfe5f, "dead_semivoiced_sound", 0x0100125f, 0x309c},
    {0xfe60, "dead_belowdot", 0x01001260, 0x0323},
    {0xfe61, "dead_hook", 0x01001261, 0x0309},
    {0xfe62, "dead_horn", 0x01001262, 0x031b},
};

const DeadKey *deadKey(std::uint32_t keysym)
{
    if (keysym < DeadKeysymFirst || keysym > DeadKeysymLast)
        return nullptr;
    return &dead_keys[keysym - DeadKeysymFirst];
}

bool isDeadKeysym(std::uint32_t keysym)
{
    return keysym >= 0xfe50 && keysym <= 0xfe8f;
}

namespace {

struct XkbName {
    const char *xkb;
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
const XkbName xkb_names[] = {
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
        return resolveName("Console_" + std::to_string(n), key);
    }

    // The dead keys are decided by keysym, never by name: the vocabulary
    // takes several of their names as other dead keys.
    if (xkbName.substr(0, 5) == "dead_")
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
