#include "listing.h"

#include "names.h"

#include <algorithm>

using namespace ZefKeyboardMap;

namespace ZefDump {

void TextTable::addRow(std::vector<std::string> cells, std::string prefix)
{
    m_rows.push_back({std::move(prefix), std::move(cells)});
}

std::string TextTable::render() const
{
    std::vector<std::size_t> widths;
    for (const Row &row : m_rows) {
        if (widths.size() < row.cells.size())
            widths.resize(row.cells.size(), 0);
        for (std::size_t i = 0; i < row.cells.size(); ++i)
            widths[i] = std::max(widths[i], displayWidth(row.cells[i]));
    }
    std::string out;
    for (const Row &row : m_rows) {
        std::string line = row.prefix;
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            if (i > 0)
                line += m_separator;
            line += row.cells[i];
            if (i + 1 < row.cells.size())
                line.append(widths[i] - displayWidth(row.cells[i]), ' ');
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line;
        out += '\n';
    }
    return out;
}

std::vector<std::string> mappingCells(const Mapping &m)
{
    return {scanCodeText(m.keycode), combinationName(m.modifiers), characterText(m.unicode),
            keyCodeText(m.zefcode),  flagsText(m.flags),           specialText(m.flags, m.special)};
}

std::vector<std::string> mappingHeadings()
{
    return {"scan code", "combination", "character", "key code", "flags", "special"};
}

std::vector<std::string> composeCells(const Composing &c)
{
    return {characterText(c.first), "+", characterText(c.second), "->", characterText(c.result)};
}

std::string listing(const KeyboardTables &tables)
{
    std::string out = "mappings: " + std::to_string(tables.keymap.size()) + "\n";
    TextTable mappings("  ");
    mappings.addRow(mappingHeadings());
    for (const Mapping &m : tables.keymap)
        mappings.addRow(mappingCells(m));
    out += mappings.render();

    out += "\ncompose rules: " + std::to_string(tables.keycompose.size()) + "\n";
    TextTable rules(" ");
    for (const Composing &c : tables.keycompose)
        rules.addRow(composeCells(c));
    out += rules.render();
    return out;
}

} // namespace ZefDump
