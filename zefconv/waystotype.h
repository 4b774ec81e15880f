// Library part: typing.
//
// Every way a map offers to type one character, found through the keyboard
// model, for every program that lists or shows them.
#pragma once

#include "keyboardmodel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ZefKeyboardMap {

// One key of a way: its scan code, every combination of it that serves (in
// table order; they give the same thing) and the key code of its first
// record (a dead key's keysym).
struct WayKey {
    std::uint16_t keycode = 0;
    std::uint32_t zefcode = 0;
    std::vector<std::uint8_t> combinations;
    bool operator==(const WayKey &) const = default;
};

// A key that types the character; a dead key and then a key, through a
// compose rule; or the Compose key, then a key for each of a rule's two
// characters.
struct WayToType {
    enum Kind : std::uint8_t { Key, DeadKey, ComposeKey };
    Kind kind = Key;
    std::vector<WayKey> keys; // one, two or three, in the order pressed
    bool operator==(const WayToType &) const = default;
};

struct WaysToType {
    std::vector<WayToType> ways;
    bool cut = false; // more ways than the limit asked for
};

// The ways of one map. A record counts only where typing uses it: the one the
// model keeps for its key and combination, with a combination the map's own
// modifier keys hold (the key itself not among them), whose key code has no
// control, alt or meta bit. Dead keys do not type their own character, and
// after Compose the first character must come from a key that types it. A
// compose rule counts only when it is the first for its two characters, the
// one typing uses.
class WayFinder {
public:
    // The tables are read where they stand: they must outlive the finder.
    WayFinder(const std::vector<Mapping> &keymap, const std::vector<Composing> &keycompose);

    // The ways to type `code`: keys first, then dead keys in rule order,
    // then the Compose key in rule order; each way once, at most `limit`.
    // The rules for it are looked for in the table, a pass over it.
    WaysToType find(std::uint32_t code, std::size_t limit) const;
    // Every character that some way may type, ascending: those of the keys
    // and the results of the rules.
    std::vector<std::uint16_t> characters() const;
    // The ways to type each of characters() in turn, as find() gives them:
    // the rules of many characters are gathered in one pass over the table,
    // at most a quarter of them at a time, so that all the characters of a
    // large table cost a few passes and little memory.
    using WaysSink = std::function<void(std::uint16_t character, const WaysToType &ways)>;
    void forEachCharacter(std::size_t limit, const WaysSink &each) const;
    const KeyboardModel &model() const { return m_model; }

private:
    void addKeys(std::vector<WayKey> &groups, const std::vector<std::uint32_t> &records,
                 bool byKeyCode) const;
    // The ways to type `character` through the rules that `sequences` gives:
    // sequences(f) calls f(first, second) for each rule for it, in rule
    // order, until f returns false.
    template <class Sequences>
    WaysToType ways(std::uint16_t character, std::size_t limit, const Sequences &sequences) const;
    // Where the rules of `result` begin among the rules by result (past the
    // highest result: where they all end).
    std::uint32_t resultStart(std::size_t result) const;

    const std::vector<Mapping> &m_keymap;
    const std::vector<Composing> &m_rules;
    KeyboardModel m_model;
    // Indexes into m_keymap, in table order, of the records typing can use
    // (each key and combination once): by the character they type, by a
    // dead key's character, and the Compose keys.
    std::unordered_map<std::uint16_t, std::vector<std::uint32_t>> m_typing;
    std::unordered_map<std::uint16_t, std::vector<std::uint32_t>> m_dead;
    std::unordered_map<std::uint16_t, std::vector<std::uint32_t>> m_second; // either of those
    std::vector<std::uint32_t> m_compose;
    // The rules typing uses, the first for each pair of characters (a bit a
    // rule), and how many of them give each result: those of result r begin
    // at m_resultStart[r] among them all by result, and end at
    // m_resultStart[r + 1], for the results up to the highest one.
    std::vector<bool> m_used;
    std::vector<std::uint32_t> m_resultStart;
};

} // namespace ZefKeyboardMap
