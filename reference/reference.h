// The literal references of the reader's steps, for the tests and the fuzzer
// to compare the program's pieces with: each runs the rule as it is stated,
// with no regard for speed.
//
// - referenceTokenize: the tokenizer's rules applied byte by byte to the whole
//   line, every token copied.
// - referenceResolve and referenceModifier: the resolver's steps with every
//   table scanned in row order, the first equal row winning; then kbd's
//   numbers and the character names, their tables scanned the same way.
// - ReferenceTable: a plain list of records; a record replaces the first one of
//   its scan code and combination, searched from the first on, or is appended;
//   the list is sorted at the end of every file.
// - ReferenceReader: the whole reader, line by line, with the three above.
//
// Used by the tests, the fuzzer and the benchmarks, never by the program.
#pragma once

#include "inputfile.h"
#include "keyboardmap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

std::vector<std::string> referenceTokenize(std::string_view line);

bool referenceModifier(std::string_view word, std::uint8_t &modifier);
bool referenceResolve(std::string_view token, std::uint16_t &unicode, std::uint32_t &zefcode,
                      std::uint8_t &flags, std::uint16_t &special);
// Whether the token's character is a byte of the keymap's character set (a
// number from 0x20 to 0xFF but 0x7F, one of the letter type, or a character
// name read as a byte): its byte, flags and whether it is a number.
bool referenceCharsetByte(std::string_view token, std::uint8_t &byte, std::uint8_t &flags,
                          bool &number);

class ReferenceTable {
public:
    void update(const ZefKeyboardMap::Mapping &mapping);
    void sort();
    const std::vector<ZefKeyboardMap::Mapping> &records() const { return m_records; }

private:
    std::vector<ZefKeyboardMap::Mapping> m_records;
};

class ReferenceReader {
public:
    bool parseKmap(InputFile &file);
    const std::vector<ZefKeyboardMap::Mapping> &keymap() const { return m_table.records(); }
    const std::vector<ZefKeyboardMap::Composing> &keycompose() const { return m_keycompose; }
    int warningCount() const { return m_warning_count; }
    // Every warning line, in order.
    const std::string &log() const { return m_log; }

private:
    struct File;
    bool keyLine(File &file, const std::vector<std::string> &tokens);
    void keymapsLine(File &file, const std::vector<std::string> &tokens);
    void includeLine(File &file, const std::vector<std::string> &tokens);
    void composeLine(File &file, const std::vector<std::string> &tokens);
    void warning(const File &file, const std::string &message);
    // A byte of the file's character set decoded alone, NoUnicode for none.
    static std::uint16_t decodeAlone(const File &file, std::uint8_t byte);
    // The warning about an 8-bit number read as Latin-1, once a file.
    void latin1Number(File &file, std::uint8_t byte);

    ReferenceTable m_table;
    std::vector<ZefKeyboardMap::Composing> m_keycompose;
    int m_warning_count = 0;
    std::string m_log;
    std::vector<InputFile::Identity> m_reading;
    std::size_t m_include_reads = 0;
};

} // namespace reference
