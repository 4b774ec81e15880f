// The readable listing: one aligned line per mapping, then the compose rules.
#pragma once

#include "keyboardmap.h"
#include "zefmapfile.h"

#include <string>
#include <vector>

namespace ZefDump {

// Rows of cells printed in aligned columns; the width of a cell is the number
// of terminal columns it takes, so that characters beyond ASCII line up.
class TextTable {
public:
    explicit TextTable(std::string separator) : m_separator(std::move(separator)) {}

    // `prefix` goes in front of the row, outside the columns ("- " in a diff).
    void addRow(std::vector<std::string> cells, std::string prefix = {});
    // Every row as one line, cells padded to their column's width; no line
    // ends in blanks.
    std::string render() const;

private:
    struct Row {
        std::string prefix;
        std::vector<std::string> cells;
    };
    std::string m_separator;
    std::vector<Row> m_rows;
};

// Scan code, combination, character, key code, flags, special code.
std::vector<std::string> mappingCells(const ZefKeyboardMap::Mapping &m);
std::vector<std::string> mappingHeadings();
// First character, "+", second character, "->", result.
std::vector<std::string> composeCells(const ZefKeyboardMap::Composing &c);

std::string listing(const KeyboardTables &tables);

} // namespace ZefDump
