#include "diff.h"

#include "listing.h"

#include <algorithm>

using namespace ZefKeyboardMap;

namespace ZefDump {

namespace {

std::vector<Mapping> sorted(std::vector<Mapping> keymap)
{
    std::stable_sort(keymap.begin(), keymap.end());
    return keymap;
}

// Adds the mapping lines to `table`; true when there was any difference. Both
// lists in table order, mappings with the same key are paired in turn.
bool compareMappings(const std::vector<Mapping> &before, const std::vector<Mapping> &after,
                     TextTable &table)
{
    bool different = false;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < before.size() || j < after.size()) {
        if (j == after.size() || (i < before.size() && before[i] < after[j])) {
            table.addRow(mappingCells(before[i++]), "- ");
            different = true;
        } else if (i == before.size() || after[j] < before[i]) {
            table.addRow(mappingCells(after[j++]), "+ ");
            different = true;
        } else {
            if (!(before[i] == after[j])) {
                table.addRow(mappingCells(before[i]), "- ");
                table.addRow(mappingCells(after[j]), "+ ");
                different = true;
            }
            ++i;
            ++j;
        }
    }
    return different;
}

bool sameRule(const Composing &a, const Composing &b)
{
    return a == b;
}
bool sameSequence(const Composing &a, const Composing &b)
{
    return a.first == b.first && a.second == b.second;
}

// The rules of each side that the other side lacks, counting repeats: a rule
// that stands twice on one side and once on the other is one difference.
bool compareRules(const std::vector<Composing> &before, const std::vector<Composing> &after,
                  TextTable &table)
{
    std::vector<bool> matchedAfter(after.size(), false);
    std::vector<const Composing *> removed;
    for (const Composing &rule : before) {
        bool found = false;
        for (std::size_t j = 0; j < after.size() && !found; ++j) {
            if (!matchedAfter[j] && sameRule(rule, after[j])) {
                matchedAfter[j] = true;
                found = true;
            }
        }
        if (!found)
            removed.push_back(&rule);
    }

    // A removed rule is followed by an added one for the same two characters,
    // so that a changed result reads as a change.
    std::vector<bool> shown(after.size(), false);
    for (const Composing *rule : removed) {
        table.addRow(composeCells(*rule), "- ");
        for (std::size_t j = 0; j < after.size(); ++j) {
            if (!matchedAfter[j] && !shown[j] && sameSequence(*rule, after[j])) {
                table.addRow(composeCells(after[j]), "+ ");
                shown[j] = true;
                break;
            }
        }
    }
    bool different = !removed.empty();
    for (std::size_t j = 0; j < after.size(); ++j) {
        if (!matchedAfter[j] && !shown[j]) {
            table.addRow(composeCells(after[j]), "+ ");
            different = true;
        }
    }
    return different;
}

} // namespace

Difference compareMaps(const LoadedMap &before, const LoadedMap &after)
{
    Difference result;
    TextTable mappings("  ");
    const bool mappingsDiffer =
        compareMappings(sorted(before.tables.keymap), sorted(after.tables.keymap), mappings);
    TextTable rules(" ");
    const bool rulesDiffer = compareRules(before.tables.keycompose, after.tables.keycompose, rules);

    result.different = mappingsDiffer || rulesDiffer;
    if (!result.different)
        return result;
    result.text = "--- " + before.name + "\n+++ " + after.name + "\n";
    if (mappingsDiffer)
        result.text += "@@ mappings @@\n" + mappings.render();
    if (rulesDiffer)
        result.text += "@@ compose rules @@\n" + rules.render();
    return result;
}

} // namespace ZefDump
