// The readable listing: one aligned line per mapping, then the compose rules.
#pragma once

#include "keyboardmap.h"
#include "loadmap.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ZefDump {

// Cells printed in aligned columns; the width of a cell is the number of
// terminal columns it takes, so that characters beyond ASCII line up. The
// rows are measured first and printed after, one at a time, so that no table
// is held whole in memory.
class TextTable {
public:
    // A cell's text and the terminal columns it takes.
    struct Cell {
        std::string_view text;
        std::size_t width;
    };

    explicit TextTable(std::string separator) : m_separator(std::move(separator)) {}

    // Widens the columns to fit the cells.
    void measure(const std::vector<std::string> &cells);
    void measure(std::span<const Cell> cells);
    // The row as one line, line feed included, cells padded to their column's
    // width; `prefix` goes in front, outside the columns ("- " in a diff). No
    // line ends in blanks.
    std::string line(const std::vector<std::string> &cells, std::string_view prefix = {}) const;
    // The same line appended to `text`.
    void appendLine(std::string &text, std::span<const Cell> cells,
                    std::string_view prefix = {}) const;

private:
    std::string m_separator;
    std::vector<std::size_t> m_widths;
};

// The text of each character as the tables show it (characterText) and its
// width, made once for each character asked for: a table of millions of
// compose rules uses a few hundred characters. They are kept in blocks of 256
// code points, each made when one of its characters is first asked for, so a
// small map's few characters take a few blocks rather than room for all.
class CharacterCells {
public:
    TextTable::Cell cell(std::uint16_t unicode);

private:
    struct Block {
        std::array<std::string, 256> text; // empty until made
        std::array<std::size_t, 256> width{};
    };
    std::array<std::unique_ptr<Block>, 256> m_blocks;
};

// A compose rule's cells: first character, "+", second character, "->",
// result.
std::array<TextTable::Cell, 5> composeCells(const ZefKeyboardMap::Composing &c,
                                            CharacterCells &characters);

// Scan code, combination, character, key code, flags, special code.
std::vector<std::string> mappingCells(const ZefKeyboardMap::Mapping &m);
std::vector<std::string> mappingHeadings();
// First character, "+", second character, "->", result.
std::vector<std::string> composeCells(const ZefKeyboardMap::Composing &c);

// The listing: a count and a table of the mappings, then a count and a table
// of the compose rules.
void writeListing(const KeyboardTables &tables, const Text::Out &out);
std::string listing(const KeyboardTables &tables);

} // namespace ZefDump
