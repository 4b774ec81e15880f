// Library part: typing.
//
// Every way a map offers to type one character, found through the keyboard
// model, for every program that lists or shows them.
#pragma once

#include "keyboardmodel.h"

#include <array>
#include <cstddef>
#include <cstdint>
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
    WayFinder(const std::vector<Mapping> &keymap, const std::vector<Composing> &keycompose);

    // The ways to type `code`: keys first, then dead keys in rule order,
    // then the Compose key in rule order; each way once, at most `limit`.
    WaysToType find(std::uint32_t code, std::size_t limit) const;
    // Every character that some way may type, ascending: those of the keys
    // and the results of the rules.
    std::vector<std::uint16_t> characters() const;
    const KeyboardModel &model() const { return m_model; }

private:
    void addKeys(std::vector<WayKey> &groups, const std::vector<std::uint32_t> &records,
                 bool byKeyCode) const;

    const std::vector<Mapping> &m_keymap;
    KeyboardModel m_model;
    // Indexes into m_keymap, in table order, of the records typing can use:
    // by the character they type, by a dead key's character, and the
    // Compose keys.
    std::unordered_map<std::uint16_t, std::vector<std::uint32_t>> m_typing;
    std::unordered_map<std::uint16_t, std::vector<std::uint32_t>> m_dead;
    std::unordered_map<std::uint16_t, std::vector<std::uint32_t>> m_second; // either of those
    std::vector<std::uint32_t> m_compose;
    // The first rule for each pair of characters, by its result, in rule
    // order: the pairs of result r are m_pairs[m_pairStart[r]] up to
    // m_pairStart[r + 1] (four bytes a rule, made in two passes), for the
    // results up to the highest one.
    std::vector<std::uint32_t> m_pairStart;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> m_pairs;
};

} // namespace ZefKeyboardMap
