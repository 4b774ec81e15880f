#include "listing.h"

#include "names.h"

#include <algorithm>

using namespace ZefKeyboardMap;

namespace ZefDump {

namespace {

// Cells as text and width.
std::vector<TextTable::Cell> measured(const std::vector<std::string> &cells)
{
    std::vector<TextTable::Cell> made;
    made.reserve(cells.size());
    for (const std::string &cell : cells)
        made.push_back({cell, displayWidth(cell)});
    return made;
}

// Lines are handed on in pieces of about this size.
constexpr std::size_t ChunkBytes = 64 * 1024;

} // namespace

void TextTable::measure(const std::vector<std::string> &cells)
{
    measure(measured(cells));
}

void TextTable::measure(std::span<const Cell> cells)
{
    if (m_widths.size() < cells.size())
        m_widths.resize(cells.size(), 0);
    for (std::size_t i = 0; i < cells.size(); ++i)
        m_widths[i] = std::max(m_widths[i], cells[i].width);
}

std::string TextTable::line(const std::vector<std::string> &cells, std::string_view prefix) const
{
    std::string text;
    appendLine(text, measured(cells), prefix);
    return text;
}

void TextTable::appendLine(std::string &text, std::span<const Cell> cells,
                           std::string_view prefix) const
{
    const std::size_t start = text.size();
    text += prefix;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            text += m_separator;
        text += cells[i].text;
        const std::size_t width = i < m_widths.size() ? m_widths[i] : 0;
        if (i + 1 < cells.size() && width > cells[i].width)
            text.append(width - cells[i].width, ' ');
    }
    while (text.size() > start && text.back() == ' ')
        text.pop_back();
    text += '\n';
}

TextTable::Cell CharacterCells::cell(std::uint16_t unicode)
{
    std::unique_ptr<Block> &block = m_blocks[unicode >> 8];
    if (!block)
        block = std::make_unique<Block>();
    std::string &text = block->text[unicode & 0xff];
    std::size_t &width = block->width[unicode & 0xff];
    if (text.empty()) {
        text = characterText(unicode);
        width = displayWidth(text);
    }
    return {text, width};
}

// The order must match mappingHeadings, since cells and headings are paired by position alone.
std::vector<std::string> mappingCells(const Mapping &m)
{
    return {scanCodeText(m.keycode), combinationName(m.modifiers), characterText(m.unicode),
            keyCodeText(m.zefcode),  flagsText(m.flags),           specialText(m.flags, m.special)};
}

std::vector<std::string> mappingHeadings()
{
    return {"scan code", "combination", "character", "key code", "flags", "special"};
}

std::array<TextTable::Cell, 5> composeCells(const Composing &c, CharacterCells &characters)
{
    return {characters.cell(c.first), TextTable::Cell{"+", 1}, characters.cell(c.second),
            TextTable::Cell{"->", 2}, characters.cell(c.result)};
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
    CharacterCells characters;
    for (const Composing &c : tables.keycompose)
        rules.measure(composeCells(c, characters));
    std::string chunk;
    for (const Composing &c : tables.keycompose) {
        rules.appendLine(chunk, composeCells(c, characters));
        if (chunk.size() >= ChunkBytes) {
            out(chunk);
            chunk.clear();
        }
    }
    if (!chunk.empty())
        out(chunk);
}

std::string listing(const KeyboardTables &tables)
{
    std::string text;
    writeListing(tables, [&text](std::string_view part) { text.append(part); });
    return text;
}

} // namespace ZefDump
