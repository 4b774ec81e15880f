#include "listing.h"

#include "names.h"

#include <algorithm>

using namespace ZefKeyboardMap;

namespace ZefDump {

void TextTable::measure(const std::vector<std::string> &cells)
{
    if (m_widths.size() < cells.size())
        m_widths.resize(cells.size(), 0);
    for (std::size_t i = 0; i < cells.size(); ++i)
        m_widths[i] = std::max(m_widths[i], displayWidth(cells[i]));
}

std::string TextTable::line(const std::vector<std::string> &cells, std::string_view prefix) const
{
    std::string text(prefix);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            text += m_separator;
        text += cells[i];
        const std::size_t width = i < m_widths.size() ? m_widths[i] : 0;
        const std::size_t used = displayWidth(cells[i]);
        if (i + 1 < cells.size() && width > used)
            text.append(width - used, ' ');
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    text += '\n';
    return text;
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

void writeListing(const KeyboardTables &tables, const Text::Out &out)
{
    out("mappings: " + std::to_string(tables.keymap.size()) + "\n");
    TextTable mappings("  ");
    mappings.measure(mappingHeadings());
    for (const Mapping &m : tables.keymap)
        mappings.measure(mappingCells(m));
    out(mappings.line(mappingHeadings()));
    for (const Mapping &m : tables.keymap)
        out(mappings.line(mappingCells(m)));

    out("\ncompose rules: " + std::to_string(tables.keycompose.size()) + "\n");
    TextTable rules(" ");
    for (const Composing &c : tables.keycompose)
        rules.measure(composeCells(c));
    for (const Composing &c : tables.keycompose)
        out(rules.line(composeCells(c)));
}

std::string listing(const KeyboardTables &tables)
{
    std::string text;
    writeListing(tables, [&text](std::string_view part) { text.append(part); });
    return text;
}

} // namespace ZefDump
