#include "typing.h"

#include "keynames.h"
#include "names.h"

using namespace ZefKeyboardMap;

namespace ZefDump {

namespace {

std::string keyText(std::uint16_t scancode)
{
    std::string text = std::to_string(scancode);
    if (const char *name = kernelKeyName(scancode))
        text += std::string(" (") + name + ")";
    return text;
}

// Held modifiers come first, then the locks, joined by plus signs: shift held with caps lock on
// gives "shift+capslock". With nothing held or locked the result is "plain", so the state is never
// blank.
std::string stateText(std::uint8_t held, const LockState &locks)
{
    std::vector<std::string> words = modifierWords(held);
    if (locks.caps)
        words.push_back("capslock");
    if (locks.num)
        words.push_back("numlock");
    if (locks.scroll)
        words.push_back("scrolllock");
    if (words.empty())
        return "plain";
    std::string text = words[0];
    for (std::size_t i = 1; i < words.size(); ++i)
        text += "+" + words[i];
    return text;
}

std::string charactersText(const std::u16string &text)
{
    std::string out = "\"" + toUtf8(text) + "\"";
    for (char16_t c : text)
        out += " " + codePointText(c);
    return out;
}

// The switch has no default, so a compiler can warn when a new kind is not handled; the last
// return covers values outside the enumeration.
const char *kindText(KeyEventKind kind)
{
    switch (kind) {
    case KeyEventKind::Release:
        return "release";
    case KeyEventKind::Press:
        return "press";
    case KeyEventKind::Repeat:
        return "repeat";
    }
    return "event";
}

} // namespace

std::string eventLine(const KeyResult &r)
{
    std::string line = std::string(kindText(r.kind)) + " " + keyText(r.scancode) + ": state " +
                       stateText(r.held, r.locks);
    // A release ends here, before the record is looked at, and only letting go of a modifier adds
    // anything to the line.
    if (r.kind == KeyEventKind::Release) {
        if (r.effect == KeyResult::Modifier)
            line += "; modifier let go";
        return line;
    }
    // The record may be null, and everything below reads through it, so this return has to stay
    // ahead of those lines.
    if (!r.record)
        return line + "; no record";
    line += "; record " + combinationName(r.combination);
    if (r.record->flags)
        line += " (" + flagsText(r.record->flags) + ")";
    line += ": key code " + keyCodeText(r.zefcode);
    switch (r.effect) {
    case KeyResult::None:
        line += "; held down";
        break;
    case KeyResult::Character:
        line += "; types " + charactersText(r.text);
        break;
    case KeyResult::Key:
        line += "; a key, no character";
        break;
    case KeyResult::Shortcut:
        line += "; a shortcut, no character";
        break;
    case KeyResult::Dead:
        // A dead key that gave no text is waiting for the next character; one that did give text
        // is shown like typed characters.
        line +=
            r.text.empty() ? "; waits for the next character" : "; types " + charactersText(r.text);
        break;
    case KeyResult::Modifier:
        line += "; holds " + specialText(r.record->flags, r.special);
        break;
    case KeyResult::Lock:
        line += "; lock toggled";
        break;
    case KeyResult::System:
        line += "; " + systemActionText(r.special);
        break;
    }
    return line;
}

TypingWriter::TypingWriter(const KeyboardTables &tables, bool verbose, Text::Out out)
    : m_model(tables.keymap, tables.keycompose), m_verbose(verbose), m_out(std::move(out))
{
}

// The model sees the event in both modes, even when nothing is written, since modifiers and locks
// affect later keys.
void TypingWriter::event(std::uint16_t scancode, KeyEventKind kind)
{
    const KeyResult r = m_model.event(scancode, kind);
    if (m_verbose)
        m_out(eventLine(r) + "\n");
    else if (!r.text.empty())
        m_out(toUtf8(r.text));
}

// For shift and a, the order is press shift, press a, release a, release shift, so shift is still
// held when a is pressed.
void TypingWriter::chord(const KeyChord &keys)
{
    for (std::uint16_t key : keys)
        event(key, KeyEventKind::Press);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        event(*key, KeyEventKind::Release);
}

void TypingWriter::finish()
{
    // Verbose lines each end in their own line feed, so only the plain text needs one.
    if (!m_verbose)
        m_out("\n");
}

} // namespace ZefDump
