// Library part: the vocabulary (declared in keysyms.h).
//
// The lists of keysym rows, which point at their names, made from the rows of
// symboltables.h. They are apart from the resolver (keysyms.cpp), so that a
// program that only resolves names carries no table of addresses for the
// loader to fix up at its start.
#include "keysyms.h"

#include "symboltables.h"

#include <iterator>

namespace ZefKeyboardMap {

const symbol_map_t *const symbol_map = SymbolTables::symbol_map;
const std::size_t symbol_map_size = std::size(SymbolTables::symbol_map);
const symbol_synonyms_t *const symbol_synonyms = SymbolTables::symbol_synonyms;
const std::size_t symbol_synonyms_size = std::size(SymbolTables::symbol_synonyms);

const symbol_map_t *findSymbol(std::string_view name)
{
    const int row = symbolRow(name);
    return row < 0 ? nullptr : &symbol_map[row];
}

const symbol_synonyms_t *findSynonym(std::string_view name)
{
    const int row = synonymRow(name);
    return row < 0 ? nullptr : &symbol_synonyms[row];
}

} // namespace ZefKeyboardMap
