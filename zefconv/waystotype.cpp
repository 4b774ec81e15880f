// Library part: typing (declared in waystotype.h).
#include "waystotype.h"

#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <tuple>

namespace ZefKeyboardMap {

// Sorts everything once so that later searches are lookups: the usable records by character into
// index lists, and the rules into a count for each result. The indexes point into the caller's
// tables, so these must not change while the finder is in use.
WayFinder::WayFinder(const std::vector<Mapping> &keymap, const std::vector<Composing> &keycompose)
    : m_keymap(keymap), m_rules(keycompose), m_model(keymap, keycompose)
{
    const auto holding = m_model.holdingKeys();
    // Filled on demand, one entry for each scan code that itself helps to hold a combination it is
    // used with, so that the model works out those keys once for each such code.
    std::map<std::uint16_t, std::array<std::optional<KeyChord>, 256>> holdingWithout;
    const auto holds = [&](const Mapping &m) {
        // A record that differs from the one the model keeps for its place is never reached by
        // typing. Equal copies pass this test and are caught by `placed` below.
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
    // A copy of a record at the same place gives no other way.
    std::vector<bool> placed((std::size_t{MaxScanCode} + 1) * 256);
    for (std::size_t i = 0; i < keymap.size(); ++i) {
        const Mapping &m = keymap[i];
        const KeyResult::Effect effect = recordEffect(m);
        if ((effect != KeyResult::Character && effect != KeyResult::Dead) || !holds(m))
            continue;
        // The modifiers fill the low eight bits, so each place has its own index: scan code 30
        // with modifiers 2 gives 7682.
        const std::size_t place = std::size_t{m.keycode} * 256 + m.modifiers;
        if (placed[place])
            continue;
        placed[place] = true;
        const auto index = static_cast<std::uint32_t>(i);
        // Tested before the character is looked at, so that a Compose key without one is still
        // kept, and one with a character does not land among the dead or second keys.
        if (isComposeKey(m)) {
            m_compose.push_back(index);
            continue;
        }
        if (m.unicode == NoUnicode)
            continue; // a dead key without a character: nothing waits
        (effect == KeyResult::Character ? m_typing : m_dead)[m.unicode].push_back(index);
        // The second key of a sequence may be an ordinary or a dead one, so both kinds are listed
        // here.
        m_second[m.unicode].push_back(index);
    }
    // The first rule for a pair is the one the model keeps; a later one for
    // the pair is never used. Room for the results up to the highest one
    // only: most maps' rules make characters below U+0200, and a map without
    // rules needs none.
    m_used.assign(keycompose.size(), false);
    std::size_t results = 0;
    for (const Composing &rule : keycompose)
        results = std::max<std::size_t>(results, std::size_t{rule.result} + 1);
    // One entry more than there are results, so that r + 1 is a valid index for the highest one.
    // Without rules a single zero is left, which keeps back() valid.
    m_resultStart.assign(results + 1, 0);
    std::vector<bool> seen(m_model.composeRuleCount());
    for (std::size_t k = 0; k < keycompose.size(); ++k) {
        const Composing &rule = keycompose[k];
        const std::size_t at = m_model.composeRuleIndex(rule.first, rule.second);
        if (seen[at])
            continue;
        seen[at] = true;
        m_used[k] = true;
        // Counted one place up, so that the running sum below turns counts into starts. Used rules
        // with results 2, 2 and 4 give 0 0 0 2 0 1 and then 0 0 0 2 2 3: result 2 has the places 0
        // and 1, result 3 none, result 4 the place 2.
        ++m_resultStart[std::size_t{rule.result} + 1];
    }
    for (std::size_t r = 1; r < m_resultStart.size(); ++r)
        m_resultStart[r] += m_resultStart[r - 1];
}

// The records grouped by scan code (and, for dead keys, by key code, so that
// each group has one keysym name), in table order.
void WayFinder::addKeys(std::vector<WayKey> &groups, const std::vector<std::uint32_t> &records,
                        bool byKeyCode) const
{
    // Holds positions in `groups`, not references, since adding a group may move the others.
    // Without `byKeyCode` the second part is 0 for all records, so one scan code makes one group,
    // which keeps the key code of its first record.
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

// Collects in the order keys, dead keys, Compose, which also decides what is left when the limit
// cuts the list. `sequences` may be run twice, so it must start from the first rule at each call.
template <class Sequences>
WaysToType WayFinder::ways(std::uint16_t character, std::size_t limit,
                           const Sequences &sequences) const
{
    WaysToType found;
    std::set<std::vector<std::tuple<std::uint16_t, std::uint32_t, std::vector<std::uint8_t>>>>
        listed;
    // False once the limit is reached.
    const auto add = [&](WayToType::Kind kind, std::vector<WayKey> keys) {
        std::vector<std::tuple<std::uint16_t, std::uint32_t, std::vector<std::uint8_t>>> key;
        for (const WayKey &k : keys)
            key.emplace_back(k.keycode, k.zefcode, k.combinations);
        key.emplace_back(kind, 0, std::vector<std::uint8_t>{});
        // A repeat is passed over before the limit is tested, so it cannot mark a full list as
        // cut.
        if (!listed.insert(key).second)
            return true;
        // The list is cut only when one more way turns up: with a limit of 2, exactly two ways
        // leave `cut` false, and a third sets it without being added.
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
    // Each rule's sequence is its own: the rules used are one for each pair.
    sequences([&](std::uint16_t first, std::uint16_t second) {
        const std::vector<WayKey> deadKeys = groups(m_dead, first, true);
        // Returning true goes on to the next rule; false would end the whole run.
        if (deadKeys.empty())
            return true;
        const std::vector<WayKey> seconds = groups(m_second, second, false);
        for (const WayKey &d : deadKeys)
            for (const WayKey &k : seconds)
                if (!add(WayToType::DeadKey, {d, k}))
                    return false;
        return true;
    });
    // A false from the sink above ends only the run over the rules, so a reached limit has to be
    // tested here again. Without Compose keys the second run is spared.
    if (found.cut || m_compose.empty())
        return found;
    std::vector<WayKey> composeKeys;
    // These do not depend on the rule, so they are grouped once, ahead of the run.
    addKeys(composeKeys, m_compose, true);
    sequences([&](std::uint16_t first, std::uint16_t second) {
        const std::vector<WayKey> firsts = groups(m_typing, first, false);
        if (firsts.empty())
            return true;
        const std::vector<WayKey> seconds = groups(m_second, second, false);
        for (const WayKey &c : composeKeys)
            for (const WayKey &f : firsts)
                for (const WayKey &k : seconds)
                    if (!add(WayToType::ComposeKey, {c, f, k}))
                        return false;
        return true;
    });
    return found;
}

std::uint32_t WayFinder::resultStart(std::size_t result) const
{
    // Beyond the table this is the total, so the difference of two neighbouring starts, the number
    // of rules, is 0 for a result above the highest.
    return result < m_resultStart.size() ? m_resultStart[result] : m_resultStart.back();
}

WaysToType WayFinder::find(std::uint32_t code, std::size_t limit) const
{
    // Must come before the narrowing to 16 bits, which would turn 0x10041 into 0x41.
    if (code >= NoUnicode)
        return {};
    const auto character = static_cast<std::uint16_t>(code);
    // With no used rule for the character the table is not read at all; only the keys that type it
    // are listed.
    const bool ruled = resultStart(character + 1u) != resultStart(character);
    return ways(character, limit, [&](const auto &each) {
        for (std::size_t k = 0; ruled && k < m_rules.size(); ++k)
            if (m_used[k] && m_rules[k].result == character &&
                !each(m_rules[k].first, m_rules[k].second))
                return;
    });
}

std::vector<std::uint16_t> WayFinder::characters() const
{
    // The set merges characters that have both a key and a rule, and gives the ascending order on
    // which forEachCharacter() builds its windows.
    std::set<std::uint16_t> all;
    for (const auto &[c, records] : m_typing)
        all.insert(c);
    // Whether the map has keys for the rule's two characters is not tested, so find() may give no
    // way for a character listed here.
    for (std::size_t c = 0; c + 1 < m_resultStart.size(); ++c)
        if (m_resultStart[c + 1] != m_resultStart[c])
            all.insert(static_cast<std::uint16_t>(c));
    return {all.begin(), all.end()};
}

void WayFinder::forEachCharacter(std::size_t limit, const WaysSink &each) const
{
    const std::vector<std::uint16_t> all = characters();
    // Counted in rules: 1,000,000 used ones give windows of 250,000, while 100,000 give the
    // minimum of 65,536.
    const std::size_t window = std::max<std::size_t>(m_resultStart.back() / 4, 1 << 16);
    std::vector<std::pair<std::uint16_t, std::uint16_t>> gathered;
    for (std::size_t i = 0; i < all.size();) {
        const std::uint32_t base = resultStart(all[i]);
        // Taking such a character out here also ensures that the loop below accepts at least
        // all[i], so that `end` passes `i` and all[end - 1] exists.
        if (resultStart(all[i] + 1u) - base > window) {
            // More rules than a window holds: looked for in the table.
            each(all[i], find(all[i], limit));
            ++i;
            continue;
        }
        // The characters from here whose rules fit in the window, their
        // rules gathered in one pass over the table.
        std::size_t end = i;
        while (end < all.size() && resultStart(all[end] + 1u) - base <= window)
            ++end;
        const std::uint16_t low = all[i];
        const std::uint16_t high = all[end - 1];
        // Results between `low` and `high` that are not in `all` have no rules, so this is exactly
        // the number of pairs gathered. Each slot is written anew below, and nothing of the last
        // window remains.
        gathered.resize(resultStart(high + 1u) - base);
        if (!gathered.empty()) {
            std::vector<std::uint32_t> next(std::size_t{high} - low + 1);
            // The next free place for each result, counted among all used rules; taking off `base`
            // makes it an index into `gathered`.
            for (std::size_t r = 0; r < next.size(); ++r)
                next[r] = resultStart(low + r);
            for (std::size_t k = 0; k < m_rules.size(); ++k) {
                const Composing &rule = m_rules[k];
                // Going through the table in order and filling each result's places upwards keeps
                // its pairs in rule order, as find() meets them.
                if (rule.result >= low && rule.result <= high && m_used[k])
                    gathered[next[rule.result - low]++ - base] = {rule.first, rule.second};
            }
        }
        for (; i < end; ++i) {
            const std::uint16_t c = all[i];
            // A character without rules gets an empty span, even when its start is the end of
            // `gathered`.
            const auto rules = std::span(gathered).subspan(resultStart(c) - base,
                                                           resultStart(c + 1u) - resultStart(c));
            // The result is a temporary that lives only for this call, so a sink must copy what it
            // wants to keep.
            each(c, ways(c, limit, [&](const auto &sequence) {
                     for (const auto &[first, second] : rules)
                         if (!sequence(first, second))
                             return;
                 }));
        }
    }
}

} // namespace ZefKeyboardMap
