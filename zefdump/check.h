// Validation of a zefmap's bytes: header, length, and every mapping record.
#pragma once

#include "loadmap.h"
#include "zefmapdecoder.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ZefDump {

struct Problem {
    std::size_t offset; // of the field at fault
    std::string record; // "header", "mapping 3 (scan code 30, shift)", "end of file"
    std::string message;
    // A note on what the map types, of a file that is sound as a zefmap: it
    // does not make the file faulty.
    bool note = false;
    // The key the problem is about (its record's scan code), 0 for none.
    std::uint16_t scancode = 0;
    // A note on a line of a keymap source: its file and line (line 0: none).
    std::string sourceFile = {};
    std::int32_t line = 0;
};

// Every problem found, in file order; empty for a sound zefmap. A whole
// file is also looked at as typing: dead keys that begin no compose rule and
// a Caps Lock key on a map without letters are noted, at the end. A file too
// short for its header gets the problems of what it has, then no more; so
// does a file with neither the magic nor version 1, which is no zefmap at all.
// `found` is called for each problem as it is found, so that a file of many
// bad records needs no memory for them.
void checkZefmap(const std::vector<unsigned char> &bytes,
                 const std::function<void(const Problem &)> &found);
std::vector<Problem> checkZefmap(const std::vector<unsigned char> &bytes);
// The same checks of the records and of typing for tables in memory, as a
// zefmap of them would get (offsets as in that file).
void checkTables(const ZefKeyboardMap::KeyboardTables &tables,
                 const std::function<void(const Problem &)> &found);

// A keymap source, checked as the zefmap it converts to, with a note for each
// line of no known kind that the reader passed over (up to the first
// KeymapParser::MaxUnknownLines, and then one note of how many more there
// were): the problems a device would show before it shows them.
void checkSource(const LoadedMap &map, const std::function<void(const Problem &)> &found);

// "FILE: offset 28: mapping 1 (scan code 30, shift): unknown flag bits 0x10";
// a note's message begins with "note: ". A note on a source line:
// "FILE: line 3: note: ...", with the name of the line's own file; a note on
// the source as a whole, of no record: "FILE: note: ...".
std::string problemLine(const std::string &file, const Problem &problem);

} // namespace ZefDump
