// Library part: typing.
//
// What a keyboard handler that loads a zefmap does with key events: which
// record a press uses, what it types, and the state it keeps (held modifiers,
// locks, a waiting dead key). zefmap(5), "KEYBOARD MODEL", states the rules;
// this is their one implementation, for every program that types through a map.
#pragma once

#include "keyboardmap.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace ZefKeyboardMap {

// The three values of an evdev key event.
enum class KeyEventKind : std::uint8_t { Release = 0, Press = 1, Repeat = 2 };

// The state of the locks, each off at the start.
struct LockState {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

// What one key event did.
struct KeyResult {
    enum Effect : std::uint8_t {
        None,      // a release, a key without a record, an ignored repeat
        Character, // typed `text`
        Key,       // a key that is no character (cursor, function key); `zefcode` says which
        Shortcut,  // a key code with the control, alt or meta bit: reported, types nothing
        Dead,      // a dead key, now waiting (or typed `text` when it ended another);
                   // also the Compose key, and the character after it, which then waits
        Modifier,  // a modifier key pressed or released
        Lock,      // Caps Lock, Num Lock or Scroll Lock toggled
        System,    // a system key: `special` names the action; types nothing
    };
    Effect effect = None;
    KeyEventKind kind = KeyEventKind::Press;
    std::uint16_t scancode = 0;
    std::uint8_t held = 0;           // the combination of the modifiers held at the event
    LockState locks;                 // the locks at the event
    std::uint8_t combination = 0;    // the one looked up (held, Shift toggled by Caps Lock)
    const Mapping *record = nullptr; // the record used (the model's copy, valid while it
                                     // lives); nullptr when the key has none
    std::uint32_t zefcode = 0;       // the record's key code (0 without a record)
    std::uint16_t special = 0;       // the record's special field
    std::u16string text;             // the characters typed: none, one, or a dead key's and one
};

// Keys pressed together: each pressed in turn, then released in the reverse
// order ("leftctrl+leftalt+f2").
using KeyChord = std::vector<std::uint16_t>;

// What a press of a key with this record does, before any state changes.
KeyResult::Effect recordEffect(const Mapping &record);
// Whether a key held down repeats this effect: what types does, the other
// keys act once.
bool repeatsWhenHeld(KeyResult::Effect effect);
// Whether the record is the Compose key's.
bool isComposeKey(const Mapping &record);
// The lock a record of effect Lock toggles.
enum class LockKey : std::uint8_t { None, Caps, Num, Scroll };
LockKey lockKey(const Mapping &record);

// What waits for the next key: a dead key's character (or the first
// character after Compose), or Compose itself, waiting for two characters.
struct Waiting {
    std::uint16_t dead = NoUnicode;
    bool composeNext = false;
    bool operator==(const Waiting &) const = default;
};
// What a press of a record of effect Dead or Character does to what waits:
// its effect (a character after Compose waits, as a dead key), the text it
// types and what waits after it.
struct WaitingStep {
    KeyResult::Effect effect = KeyResult::None;
    std::u16string text;
    Waiting after;
    bool operator==(const WaitingStep &) const = default;
};

class KeyboardModel {
public:
    // The model of a map: the tables are copied; the mapping records may
    // stand in any order (of two records for one key and combination, the
    // first serves).
    KeyboardModel(const std::vector<Mapping> &keymap, const std::vector<Composing> &keycompose);

    // One key event; scan codes with no record do nothing but are reported.
    KeyResult event(std::uint16_t scancode, KeyEventKind kind);
    KeyResult press(std::uint16_t scancode) { return event(scancode, KeyEventKind::Press); }
    KeyResult release(std::uint16_t scancode) { return event(scancode, KeyEventKind::Release); }
    // Presses and releases a chord; the text it types. Each event's result is
    // added to `events` when given.
    std::u16string type(const KeyChord &keys, std::vector<KeyResult> *events = nullptr);

    // The record a press of `scancode` uses with `combination` held and the
    // Caps Lock state given: the letter toggle and the plain fallback applied.
    // `used` receives the combination whose record it is. nullptr when the key
    // has no record at all.
    const Mapping *recordFor(std::uint16_t scancode, std::uint8_t combination, bool capsLock,
                             std::uint8_t *used = nullptr) const;
    // The record stored for exactly this key and combination, or nullptr.
    const Mapping *find(std::uint16_t scancode, std::uint8_t combination) const;
    // For each of the 256 combinations, modifier keys of the map that hold it:
    // pressed in the order given, each once and each looked up in the
    // combination the keys before it hold, they leave exactly that
    // combination held. Plain needs no key; a combination that no keys of the
    // map hold so (shiftl on a map without a ShiftL key) has none. With
    // `without`, the keys leave that one out (a key cannot be held to press
    // it).
    std::array<std::optional<KeyChord>, 256>
    holdingKeys(std::optional<std::uint16_t> without = std::nullopt) const;
    // The result of the first compose rule for the two characters, or NoUnicode.
    std::uint16_t compose(std::uint16_t first, std::uint16_t second) const;
    // The rules compose() uses, the first for each pair of characters: the
    // first characters they begin with, ascending, and for each the rules'
    // second characters and results, by second character.
    struct ComposeRule {
        std::uint16_t second;
        std::uint16_t result;
    };
    std::vector<std::uint16_t> composeFirsts() const;
    std::span<const ComposeRule> composeRules(std::uint16_t first) const;
    // The kept rules numbered from 0 to composeRuleCount() - 1 (by first and
    // then second character): the number of the rule for the pair, or
    // composeRuleCount() when there is none. A key for tables beside the model.
    std::size_t composeRuleIndex(std::uint16_t first, std::uint16_t second) const;
    std::size_t composeRuleCount() const { return m_composeRules.size(); }
    // The step a press of `record` (effect Dead or Character) makes from
    // `before`: what event() does to the waiting state. Other effects leave
    // it as it is.
    WaitingStep stepWaiting(const Mapping &record, Waiting before) const;
    // The records the model keeps (first of equals), by scan code and then
    // combination.
    const std::vector<Mapping> &records() const { return m_keymap; }

    std::uint8_t heldModifiers() const { return m_held; }
    const LockState &locks() const { return m_locks; }
    // The character of the dead key waiting (or of the character typed
    // after Compose), or NoUnicode.
    std::uint16_t waitingDead() const { return m_dead; }
    Waiting waiting() const { return {m_dead, m_composeNext}; }
    // Every key up, every lock off, no dead key waiting.
    void reset();

private:
    void keepRecords(const std::vector<Mapping> &keymap);
    void keepComposeRules(const std::vector<Composing> &keycompose);
    std::uint8_t combinationHeld() const;

    std::vector<Mapping> m_keymap;         // sorted; first of equals kept
    std::vector<std::uint32_t> m_keyStart; // index into m_keymap for each scan code, and one past
    // The first rule for each pair: the rules of the first character
    // m_composeFirsts[i].first are m_composeRules from m_composeFirsts[i].start
    // to m_composeFirsts[i + 1].start (the last entry only ends the one
    // before it). Four bytes a rule, so that a large table costs less than
    // the map's own.
    struct ComposeFirst {
        std::uint16_t first;
        std::uint32_t start;
    };
    std::vector<ComposeFirst> m_composeFirsts;
    std::vector<ComposeRule> m_composeRules;
    // The first of m_composeFirsts for `first`, or the last entry.
    std::vector<ComposeFirst>::const_iterator composeFirst(std::uint16_t first) const;
    // Each held modifier key and the bits it added at its press, in no order;
    // room for every scan code is made once, so an event never allocates.
    struct HeldKey {
        std::uint16_t scancode;
        std::uint8_t bits;
    };
    std::vector<HeldKey> m_heldKeys;
    std::uint8_t m_held = 0;
    LockState m_locks;
    std::uint16_t m_dead = NoUnicode;
    bool m_composeNext = false; // Compose was pressed: the next character waits
};

// A system action in words: "console 2", "previous console", "next console",
// "reboot", "zap"; the code in hexadecimal for any other value.
std::string systemActionText(std::uint16_t special);

// The code point of the units at `at`, which moves past them: a surrogate
// pair gives one code point, a unit of a pair that has no partner U+FFFD.
std::uint32_t nextCodePoint(const std::u16string &text, std::size_t &at);

// UTF-16 code units as UTF-8; a unit of a surrogate pair that has no partner
// becomes U+FFFD.
std::string toUtf8(const std::u16string &text);

} // namespace ZefKeyboardMap
