// Typing through a map: key events go through the keyboard model, and what
// they type is written as text, or event by event in words.
#pragma once

#include "keyboardmodel.h"
#include "keynames.h"
#include "listing.h"
#include "loadmap.h"

#include <string>
#include <string_view>

namespace ZefDump {

class TypingWriter {
public:
    // Verbose: one line per event (see eventLine); otherwise the text typed,
    // written as it comes, and a line feed at finish.
    TypingWriter(const KeyboardTables &tables, bool verbose, Text::Out out);

    void event(std::uint16_t scancode, ZefKeyboardMap::KeyEventKind kind);
    // Presses each key of the chord in turn, then releases them in reverse.
    void chord(const ZefKeyboardMap::KeyChord &keys);
    void finish();

    const ZefKeyboardMap::KeyboardModel &model() const { return m_model; }

private:
    ZefKeyboardMap::KeyboardModel m_model;
    bool m_verbose;
    Text::Out m_out;
};

// One event in words:
//   "press 30 (a): state shift+capslock; record 30 shift (letter): key code A; types "A" U+0041"
std::string eventLine(const ZefKeyboardMap::KeyResult &result);

} // namespace ZefDump
