// Library part: the vocabulary (declared in charnames.h).
//
// The lists of rows that point at their names, made from the tables of
// charnametables.h. They are apart from the lookups (charnames.cpp), so that
// a program that only looks names up carries no table of addresses for the
// loader to fix up at its start.
#include "charnames.h"

#include "charnametables.h"

#include <array>
#include <iterator>

namespace ZefKeyboardMap {

namespace {

constexpr auto char_name_list = [] {
    using CharNameTables::names;
    std::array<char_name_t, CharNameTables::MaxNames> rows{};
    for (std::size_t i = 0; i < names.count; ++i) {
        const char_name_row_t &row = names.rows[i];
        rows[i] = {names.text.at(row.offset), row.value, row.kind};
    }
    return rows;
}();

} // namespace

const char_name_t *const char_names = char_name_list.data();
const std::size_t char_names_size = CharNameTables::names.count;

constexpr kernel_keysym_t kernel_keysyms[] = {
#include "kernelkeysyms.inc"
};
const std::size_t kernel_keysyms_size = std::size(kernel_keysyms);

} // namespace ZefKeyboardMap
