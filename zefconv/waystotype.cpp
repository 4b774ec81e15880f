// Library part: typing (declared in waystotype.h).
#include "waystotype.h"

#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <tuple>
#include <unordered_set>

namespace ZefKeyboardMap {

WayFinder::WayFinder(const std::vector<Mapping> &keymap, const std::vector<Composing> &keycompose)
    : m_keymap(keymap), m_model(keymap, keycompose)
{
    const auto holding = m_model.holdingKeys();
    std::map<std::uint16_t, std::array<std::optional<KeyChord>, 256>> holdingWithout;
    const auto holds = [&](const Mapping &m) {
        const Mapping *kept = m_model.find(m.keycode, m.modifiers);
        if (!kept || !(*kept == m))
            return false;
        const std::optional<KeyChord> &keys = holding[m.modifiers];
        if (keys && std::find(keys->begin(), keys->end(), m.keycode) != keys->end()) {
            // The key holds a part of the combination itself: other keys must.
            auto at = holdingWithout.find(m.keycode);
            if (at == holdingWithout.end())
                at = holdingWithout.emplace(m.keycode, m_model.holdingKeys(m.keycode)).first;
            return at->second[m.modifiers].has_value();
        }
        return keys.has_value();
    };
    for (std::size_t i = 0; i < keymap.size(); ++i) {
        const Mapping &m = keymap[i];
        const KeyResult::Effect effect = recordEffect(m);
        if ((effect != KeyResult::Character && effect != KeyResult::Dead) || !holds(m))
            continue;
        const auto index = static_cast<std::uint32_t>(i);
        if (isComposeKey(m)) {
            m_compose.push_back(index);
            continue;
        }
        if (m.unicode == NoUnicode)
            continue; // a dead key without a character: nothing waits
        (effect == KeyResult::Character ? m_typing : m_dead)[m.unicode].push_back(index);
        m_second[m.unicode].push_back(index);
    }
    // The first rule for a pair is the one the model keeps; a later copy of
    // it gives the same ways, which find() lists once.
    const auto kept = [this](const Composing &rule) {
        return m_model.compose(rule.first, rule.second) == rule.result;
    };
    // Room up to the highest result only: most maps' rules make characters
    // below U+0200, and a map without rules needs none.
    std::size_t results = 0;
    for (const Composing &rule : keycompose)
        results = std::max<std::size_t>(results, std::size_t{rule.result} + 1);
    m_pairStart.assign(results + 1, 0);
    for (const Composing &rule : keycompose)
        if (kept(rule))
            ++m_pairStart[std::size_t{rule.result} + 1];
    for (std::size_t r = 1; r < m_pairStart.size(); ++r)
        m_pairStart[r] += m_pairStart[r - 1];
    m_pairs.resize(m_pairStart.back());
    std::vector<std::uint32_t> next(m_pairStart.begin(), m_pairStart.end() - 1);
    for (const Composing &rule : keycompose)
        if (kept(rule))
            m_pairs[next[rule.result]++] = {rule.first, rule.second};
}

// The records grouped by scan code (and, for dead keys, by key code, so that
// each group has one keysym name), in table order.
void WayFinder::addKeys(std::vector<WayKey> &groups, const std::vector<std::uint32_t> &records,
                        bool byKeyCode) const
{
    std::map<std::tuple<std::uint16_t, std::uint32_t>, std::size_t> index;
    for (const std::uint32_t i : records) {
        const Mapping &m = m_keymap[i];
        const auto key = std::make_tuple(m.keycode, byKeyCode ? m.zefcode : 0u);
        const auto [at, added] = index.emplace(key, groups.size());
        if (added)
            groups.push_back({m.keycode, m.zefcode, {}});
        std::vector<std::uint8_t> &combinations = groups[at->second].combinations;
        if (std::find(combinations.begin(), combinations.end(), m.modifiers) == combinations.end())
            combinations.push_back(m.modifiers);
    }
}

WaysToType WayFinder::find(std::uint32_t code, std::size_t limit) const
{
    WaysToType found;
    if (code >= NoUnicode)
        return found;
    const auto character = static_cast<std::uint16_t>(code);
    std::set<std::vector<std::tuple<std::uint16_t, std::uint32_t, std::vector<std::uint8_t>>>>
        listed;
    const auto add = [&](WayToType::Kind kind, std::vector<WayKey> keys) {
        std::vector<std::tuple<std::uint16_t, std::uint32_t, std::vector<std::uint8_t>>> key;
        for (const WayKey &k : keys)
            key.emplace_back(k.keycode, k.zefcode, k.combinations);
        key.emplace_back(kind, 0, std::vector<std::uint8_t>{});
        if (!listed.insert(key).second)
            return true;
        if (found.ways.size() == limit) {
            found.cut = true;
            return false;
        }
        found.ways.push_back({kind, std::move(keys)});
        return true;
    };
    const auto groups = [&](const auto &table, std::uint16_t c, bool byKeyCode) {
        std::vector<WayKey> out;
        if (const auto at = table.find(c); at != table.end())
            addKeys(out, at->second, byKeyCode);
        return out;
    };

    for (const WayKey &k : groups(m_typing, character, false))
        if (!add(WayToType::Key, {k}))
            return found;
    if (std::size_t{character} + 1 >= m_pairStart.size())
        return found;
    const auto rules = std::span(m_pairs).subspan(
        m_pairStart[character], m_pairStart[character + 1u] - m_pairStart[character]);
    if (rules.empty())
        return found;
    // A sequence once, however many copies of its rule the map holds.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> sequences;
    std::unordered_set<std::uint32_t> seen;
    for (const auto &sequence : rules)
        if (seen.insert(std::uint32_t{sequence.first} << 16 | sequence.second).second)
            sequences.push_back(sequence);
    for (const auto &[first, second] : sequences) {
        const std::vector<WayKey> seconds = groups(m_second, second, false);
        for (const WayKey &d : groups(m_dead, first, true))
            for (const WayKey &k : seconds)
                if (!add(WayToType::DeadKey, {d, k}))
                    return found;
    }
    if (m_compose.empty())
        return found;
    std::vector<WayKey> composeKeys;
    addKeys(composeKeys, m_compose, true);
    for (const auto &[first, second] : sequences) {
        const std::vector<WayKey> firsts = groups(m_typing, first, false);
        const std::vector<WayKey> seconds = groups(m_second, second, false);
        for (const WayKey &c : composeKeys)
            for (const WayKey &f : firsts)
                for (const WayKey &k : seconds)
                    if (!add(WayToType::ComposeKey, {c, f, k}))
                        return found;
    }
    return found;
}

std::vector<std::uint16_t> WayFinder::characters() const
{
    std::set<std::uint16_t> all;
    for (const auto &[c, records] : m_typing)
        all.insert(c);
    for (std::size_t c = 0; c + 1 < m_pairStart.size(); ++c)
        if (m_pairStart[c + 1] != m_pairStart[c])
            all.insert(static_cast<std::uint16_t>(c));
    return {all.begin(), all.end()};
}

} // namespace ZefKeyboardMap
