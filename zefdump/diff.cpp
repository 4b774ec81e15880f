#include "diff.h"

#include "listing.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>

using namespace ZefKeyboardMap;

namespace ZefDump {

namespace {

// One line of a section: a mapping or a rule, and its sign.
struct Row {
    const Mapping *mapping = nullptr;
    const Composing *rule = nullptr;
    const char *prefix; // "- " or "+ "
};

std::vector<const Mapping *> sortedRecords(const std::vector<Mapping> &keymap)
{
    std::vector<const Mapping *> records;
    records.reserve(keymap.size());
    for (const Mapping &m : keymap)
        records.push_back(&m);
    std::stable_sort(records.begin(), records.end(),
                     [](const Mapping *a, const Mapping *b) { return *a < *b; });
    return records;
}

// Both lists in table order; mappings with the same key are paired in turn.
std::vector<Row> compareMappings(const std::vector<Mapping> &beforeTable,
                                 const std::vector<Mapping> &afterTable)
{
    const std::vector<const Mapping *> before = sortedRecords(beforeTable);
    const std::vector<const Mapping *> after = sortedRecords(afterTable);
    std::vector<Row> rows;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < before.size() || j < after.size()) {
        if (j == after.size() || (i < before.size() && *before[i] < *after[j])) {
            rows.push_back({before[i++], nullptr, "- "});
        } else if (i == before.size() || *after[j] < *before[i]) {
            rows.push_back({after[j++], nullptr, "+ "});
        } else {
            if (!(*before[i] == *after[j])) {
                rows.push_back({before[i], nullptr, "- "});
                rows.push_back({after[j], nullptr, "+ "});
            }
            ++i;
            ++j;
        }
    }
    return rows;
}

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

// The rules both sides hold whose order among the rules of the same two
// characters differs: the first of them is the one typed, so a map that holds
// the same rules in another order may type another character. Each such pair
// of characters is shown with its rules as the old map orders them ("- ") and
// as the new one does ("+ "). `b` and `a` are the sides' sorted positions,
// reused here as room. Rules of other characters may stand in any order.
std::vector<Row> reorderedRules(const std::vector<Composing> &before,
                                const std::vector<Composing> &after,
                                const std::vector<std::uint32_t> &removed,
                                const std::vector<bool> &matchedAfter,
                                std::vector<std::uint32_t> &b, std::vector<std::uint32_t> &a)
{
    // The matched rules of each side (the same rules on both), by their two
    // characters and then in file order.
    const auto byPair = [](const std::vector<Composing> &rules) {
        return [&rules](std::uint32_t x, std::uint32_t y) {
            return std::make_tuple(rules[x].first, rules[x].second, x) <
                   std::make_tuple(rules[y].first, rules[y].second, y);
        };
    };
    b.erase(std::remove_if(b.begin(), b.end(),
                           [&removed](std::uint32_t k) {
                               return std::binary_search(removed.begin(), removed.end(), k);
                           }),
            b.end());
    a.erase(std::remove_if(a.begin(), a.end(),
                           [&matchedAfter](std::uint32_t k) { return !matchedAfter[k]; }),
            a.end());
    std::sort(b.begin(), b.end(), byPair(before));
    std::sort(a.begin(), a.end(), byPair(after));
    std::vector<Row> rows;
    for (std::size_t start = 0; start < b.size();) {
        const Composing &first = before[b[start]];
        std::size_t end = start;
        bool same = true;
        while (end < b.size() && before[b[end]].first == first.first &&
               before[b[end]].second == first.second) {
            same = same && before[b[end]].result == after[a[end]].result;
            ++end;
        }
        if (!same) {
            for (std::size_t k = start; k < end; ++k)
                rows.push_back({nullptr, &before[b[k]], "- "});
            for (std::size_t k = start; k < end; ++k)
                rows.push_back({nullptr, &after[a[k]], "+ "});
        }
        start = end;
    }
    return rows;
}

// The rules of each side that the other side lacks, counting repeats: a rule
// that stands twice on one side and once on the other is one difference. The
// k-th copy of a rule on one side matches the k-th copy on the other. Sorting
// both sides makes this O(n log n).
std::vector<Row> compareRules(const std::vector<Composing> &before,
                              const std::vector<Composing> &after)
{
    std::vector<std::uint32_t> removed;
    std::vector<bool> matchedAfter(after.size(), false);
    std::vector<std::uint32_t> b = sortedRules(before);
    std::vector<std::uint32_t> a = sortedRules(after);
    {
        std::size_t i = 0;
        std::size_t j = 0;
        const auto beforeKey = [&](std::size_t k) { return ruleKey(before[b[k]]); };
        const auto afterKey = [&](std::size_t k) { return ruleKey(after[a[k]]); };
        while (i < b.size() || j < a.size()) {
            if (j == a.size() || (i < b.size() && beforeKey(i) < afterKey(j))) {
                removed.push_back(b[i++]);
            } else if (i == b.size() || afterKey(j) < beforeKey(i)) {
                ++j;
            } else {
                matchedAfter[a[j]] = true;
                ++i;
                ++j;
            }
        }
    }
    std::sort(removed.begin(), removed.end());
    std::vector<Row> reordered = reorderedRules(before, after, removed, matchedAfter, b, a);

    // The unmatched rules of the new side by their two characters, each group
    // in file order; a removed rule takes the first one of its group that no
    // removed rule took before it, so that a changed result reads as a change.
    std::vector<std::uint32_t> unmatched;
    for (std::uint32_t k = 0; k < after.size(); ++k)
        if (!matchedAfter[k])
            unmatched.push_back(k);
    const auto sequenceKey = [&after](std::uint32_t k) {
        return std::make_tuple(after[k].first, after[k].second, k);
    };
    std::sort(unmatched.begin(), unmatched.end(),
              [&](std::uint32_t x, std::uint32_t y) { return sequenceKey(x) < sequenceKey(y); });
    std::vector<std::uint32_t> taken(unmatched.size(), 0); // at a group's start: how many taken
    std::vector<bool> shown(after.size(), false);

    std::vector<Row> rows;
    for (std::uint32_t k : removed) {
        const Composing &rule = before[k];
        rows.push_back({nullptr, &rule, "- "});
        const auto group =
            std::lower_bound(unmatched.begin(), unmatched.end(), rule,
                             [&after](std::uint32_t x, const Composing &r) {
                                 return std::make_pair(after[x].first, after[x].second) <
                                        std::make_pair(r.first, r.second);
                             });
        const std::size_t start = static_cast<std::size_t>(group - unmatched.begin());
        if (start == unmatched.size())
            continue;
        const std::size_t next = start + taken[start];
        if (next < unmatched.size() && after[unmatched[next]].first == rule.first &&
            after[unmatched[next]].second == rule.second) {
            rows.push_back({nullptr, &after[unmatched[next]], "+ "});
            shown[unmatched[next]] = true;
            ++taken[start];
        }
    }
    for (std::uint32_t k = 0; k < after.size(); ++k)
        if (!matchedAfter[k] && !shown[k])
            rows.push_back({nullptr, &after[k], "+ "});
    rows.insert(rows.end(), reordered.begin(), reordered.end());
    return rows;
}

void writeSection(const char *heading, const std::vector<Row> &rows, const char *separator,
                  const Text::Out &out)
{
    TextTable table(separator);
    CharacterCells characters;
    for (const Row &row : rows) {
        if (row.mapping)
            table.measure(mappingCells(*row.mapping));
        else
            table.measure(composeCells(*row.rule, characters));
    }
    out(heading);
    std::string line;
    for (const Row &row : rows) {
        line.clear();
        if (row.mapping)
            line = table.line(mappingCells(*row.mapping), row.prefix);
        else
            table.appendLine(line, composeCells(*row.rule, characters), row.prefix);
        out(line);
    }
}

} // namespace

bool writeDifference(const LoadedMap &before, const LoadedMap &after, const Text::Out &out)
{
    const std::vector<Row> mappings = compareMappings(before.tables.keymap, after.tables.keymap);
    const std::vector<Row> rules = compareRules(before.tables.keycompose, after.tables.keycompose);
    if (mappings.empty() && rules.empty())
        return false;
    out("--- " + before.name + "\n+++ " + after.name + "\n");
    if (!mappings.empty())
        writeSection("@@ mappings @@\n", mappings, "  ", out);
    if (!rules.empty())
        writeSection("@@ compose rules @@\n", rules, " ", out);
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
