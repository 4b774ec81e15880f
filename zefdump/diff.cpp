#include "diff.h"

#include "listing.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>

using namespace ZefKeyboardMap;

namespace ZefDump {

namespace {

// Lines are handed on in pieces of about this size.
constexpr std::size_t ChunkBytes = 64 * 1024;

// The positions of the records in table order (by scan code and
// combination), those of one key and combination in file order: 4 bytes a
// record beside the map.
std::vector<std::uint32_t> sortedRecords(const std::vector<Mapping> &keymap)
{
    std::vector<std::uint32_t> records(keymap.size());
    for (std::size_t i = 0; i < keymap.size(); ++i)
        records[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(records.begin(), records.end(),
                     [&keymap](std::uint32_t a, std::uint32_t b) { return keymap[a] < keymap[b]; });
    return records;
}

// The lines of the mappings' section: both lists in table order; mappings
// with the same key are paired in turn. The lines are made again for each
// pass, so that none is held.
class MappingLines {
public:
    MappingLines(const std::vector<Mapping> &before, const std::vector<Mapping> &after)
        : m_before(before), m_after(after), m_b(sortedRecords(before)), m_a(sortedRecords(after))
    {
    }

    // Calls line(mapping, prefix) for each line in turn, the prefix "- "
    // or "+ ".
    template <class Line> void each(const Line &line) const
    {
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < m_b.size() || j < m_a.size()) {
            const Mapping *b = i < m_b.size() ? &m_before[m_b[i]] : nullptr;
            const Mapping *a = j < m_a.size() ? &m_after[m_a[j]] : nullptr;
            if (!a || (b && *b < *a)) {
                line(*b, "- ");
                ++i;
            } else if (!b || *a < *b) {
                line(*a, "+ ");
                ++j;
            } else {
                if (!(*b == *a)) {
                    line(*b, "- ");
                    line(*a, "+ ");
                }
                ++i;
                ++j;
            }
        }
    }

private:
    const std::vector<Mapping> &m_before;
    const std::vector<Mapping> &m_after;
    std::vector<std::uint32_t> m_b;
    std::vector<std::uint32_t> m_a;
};

std::uint64_t ruleKey(const Composing &c)
{
    return (std::uint64_t{c.first} << 32) | (std::uint64_t{c.second} << 16) | c.result;
}

// The positions of the rules, by the rules' key and, among equal rules, in
// file order: 4 bytes a rule beside the map.
std::vector<std::uint32_t> sortedRules(const std::vector<Composing> &rules)
{
    std::vector<std::uint32_t> sorted(rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i)
        sorted[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(sorted.begin(), sorted.end(), [&rules](std::uint32_t x, std::uint32_t y) {
        return ruleKey(rules[x]) < ruleKey(rules[y]);
    });
    return sorted;
}

// The lines of the compose rules' section: the rules of each side that the
// other side lacks, counting repeats (a rule that stands twice on one side
// and once on the other is one difference; the k-th copy of a rule on one
// side matches the k-th copy on the other). Sorting both sides once makes
// this O(n log n). A removed rule is followed by the first added rule of its
// two characters that no removed rule took before it, so that a changed
// result reads as a change: that rule is known by its result. Last come the
// rules both sides hold in another order among those of the same two
// characters (see markMoved). What is kept for the lines is three bits and
// two bytes a rule, and two more bits where some rules moved.
class RuleLines {
public:
    RuleLines(const std::vector<Composing> &before, const std::vector<Composing> &after)
        : m_before(before), m_after(after), m_removed(before.size()), m_added(after.size()),
          m_paired(before.size()), m_shown(after.size())
    {
        // The removed rules and the added ones, by their keys: what is left of
        // each side's sorted positions, moved up in place.
        std::vector<std::uint32_t> b = sortedRules(before);
        std::vector<std::uint32_t> a = sortedRules(after);
        std::size_t removed = 0;
        std::size_t added = 0;
        {
            std::size_t i = 0;
            std::size_t j = 0;
            const auto beforeKey = [&](std::size_t k) { return ruleKey(before[b[k]]); };
            const auto afterKey = [&](std::size_t k) { return ruleKey(after[a[k]]); };
            while (i < b.size() || j < a.size()) {
                if (j == a.size() || (i < b.size() && beforeKey(i) < afterKey(j))) {
                    m_removed[b[i]] = true;
                    b[removed++] = b[i++];
                } else if (i == b.size() || afterKey(j) < beforeKey(i)) {
                    m_added[a[j]] = true;
                    a[added++] = a[j++];
                } else {
                    ++i;
                    ++j;
                }
            }
        }
        // Each side's rules of two characters in file order, paired in turn.
        if (removed > 0 && added > 0)
            m_partner.resize(before.size());
        const auto pair = [](const Composing &c) {
            return std::uint32_t{c.first} << 16 | c.second;
        };
        const auto groupEnd = [&pair](std::vector<std::uint32_t> &sorted, std::size_t from,
                                      std::size_t size, const std::vector<Composing> &rules) {
            std::size_t end = from;
            while (end < size && pair(rules[sorted[end]]) == pair(rules[sorted[from]]))
                ++end;
            std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(from),
                      sorted.begin() + static_cast<std::ptrdiff_t>(end));
            return end;
        };
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < removed && j < added) {
            const std::uint32_t bp = pair(before[b[i]]);
            const std::uint32_t ap = pair(after[a[j]]);
            if (bp < ap) {
                while (i < removed && pair(before[b[i]]) == bp)
                    ++i;
            } else if (ap < bp) {
                while (j < added && pair(after[a[j]]) == ap)
                    ++j;
            } else {
                const std::size_t ie = groupEnd(b, i, removed, before);
                const std::size_t je = groupEnd(a, j, added, after);
                for (; i < ie && j < je; ++i, ++j) {
                    m_paired[b[i]] = true;
                    m_partner[b[i]] = after[a[j]].result;
                    m_shown[a[j]] = true;
                }
                i = ie;
                j = je;
            }
        }
        markMoved(b, a);
    }

    // Calls line(rule, prefix) for each line in turn, the prefix "- " or
    // "+ ": the removed rules in file order, each with its partner; then
    // the added rules left, in file order.
    template <class Line> void each(const Line &line) const
    {
        for (std::size_t k = 0; k < m_before.size(); ++k) {
            if (!m_removed[k])
                continue;
            const Composing &rule = m_before[k];
            line(rule, "- ");
            if (m_paired[k])
                line(Composing{rule.first, rule.second, m_partner[k]}, "+ ");
        }
        for (std::size_t k = 0; k < m_after.size(); ++k)
            if (m_added[k] && !m_shown[k])
                line(m_after[k], "+ ");
        for (std::size_t k = 0; k < m_moved.size(); ++k)
            if (m_moved[k])
                line(m_before[k], "- ");
        for (std::size_t k = 0; k < m_movedAfter.size(); ++k)
            if (m_movedAfter[k])
                line(m_after[k], "+ ");
    }

private:
    // The rules both sides hold whose order among the rules of the same two
    // characters differs. The first of them is the one typed, so a map that
    // holds the same rules in another order may type another character: each
    // such group is shown last, as the old side orders it and as the new one
    // does. Rules of different characters may stand in any order. `b` and `a`
    // serve as room: the rules both sides hold, by their two characters and
    // then in file order, so that the two sides' groups stand side by side.
    void markMoved(std::vector<std::uint32_t> &b, std::vector<std::uint32_t> &a)
    {
        const auto held = [](std::vector<std::uint32_t> &sorted, const std::vector<bool> &lacked,
                             const std::vector<Composing> &rules) {
            sorted.clear();
            for (std::uint32_t k = 0; k < rules.size(); ++k)
                if (!lacked[k])
                    sorted.push_back(k);
            std::stable_sort(sorted.begin(), sorted.end(),
                             [&rules](std::uint32_t x, std::uint32_t y) {
                                 return std::make_pair(rules[x].first, rules[x].second) <
                                        std::make_pair(rules[y].first, rules[y].second);
                             });
        };
        held(b, m_removed, m_before);
        held(a, m_added, m_after);
        for (std::size_t start = 0; start < b.size();) {
            const Composing &rule = m_before[b[start]];
            std::size_t end = start;
            bool same = true;
            for (; end < b.size() && m_before[b[end]].first == rule.first &&
                   m_before[b[end]].second == rule.second;
                 ++end)
                same = same && m_before[b[end]].result == m_after[a[end]].result;
            if (!same) {
                if (m_moved.empty()) {
                    m_moved.resize(m_before.size());
                    m_movedAfter.resize(m_after.size());
                }
                for (std::size_t k = start; k < end; ++k) {
                    m_moved[b[k]] = true;
                    m_movedAfter[a[k]] = true;
                }
            }
            start = end;
        }
    }

    const std::vector<Composing> &m_before;
    const std::vector<Composing> &m_after;
    std::vector<bool> m_removed;          // of the old side: the rules the new one lacks
    std::vector<bool> m_added;            // of the new side: the rules the old one lacks
    std::vector<bool> m_paired;           // of the old side: removed, with an added rule after it
    std::vector<std::uint16_t> m_partner; // of the old side: that added rule's result
    std::vector<bool> m_shown;            // of the new side: added, and shown after a removed one
    std::vector<bool> m_moved;      // of the old side: held by both, in another order (or empty)
    std::vector<bool> m_movedAfter; // the same of the new side
};

} // namespace

bool writeDifference(const LoadedMap &before, const LoadedMap &after, const Text::Out &out)
{
    // Each section is measured in a first pass and written in a second.
    const MappingLines mappings(before.tables.keymap, after.tables.keymap);
    TextTable mappingTable("  ");
    std::size_t mappingCount = 0;
    mappings.each([&](const Mapping &m, const char *) {
        mappingTable.measure(mappingCells(m));
        ++mappingCount;
    });
    const RuleLines rules(before.tables.keycompose, after.tables.keycompose);
    TextTable ruleTable(" ");
    CharacterCells characters;
    std::size_t ruleCount = 0;
    rules.each([&](const Composing &c, const char *) {
        ruleTable.measure(composeCells(c, characters));
        ++ruleCount;
    });
    if (mappingCount == 0 && ruleCount == 0)
        return false;

    out("--- " + before.name + "\n+++ " + after.name + "\n");
    if (mappingCount > 0) {
        out("@@ mappings @@\n");
        mappings.each([&](const Mapping &m, const char *prefix) {
            out(mappingTable.line(mappingCells(m), prefix));
        });
    }
    if (ruleCount > 0) {
        out("@@ compose rules @@\n");
        std::string chunk;
        rules.each([&](const Composing &c, const char *prefix) {
            ruleTable.appendLine(chunk, composeCells(c, characters), prefix);
            if (chunk.size() >= ChunkBytes) {
                out(chunk);
                chunk.clear();
            }
        });
        if (!chunk.empty())
            out(chunk);
    }
    return true;
}

Difference compareMaps(const LoadedMap &before, const LoadedMap &after)
{
    Difference result;
    result.different =
        writeDifference(before, after, [&result](std::string_view part) { result.text += part; });
    return result;
}

} // namespace ZefDump
