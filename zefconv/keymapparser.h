// Library part: the keymap reader.
//
// The keymap reader: reads console keymap source into the key mapping table
// and the compose rules, and writes them out as a zefmap or a header.
#pragma once

#include "charsetdecoder.h"
#include "inputfile.h"
#include "keyboardmap.h"
#include "keymapwarning.h"
#include "keytable.h"
#include "symbolcache.h"
// The writers of both output forms for any tables (writeZefmap, writeHeader),
// which the generators use; included for the programs that use them too.
#include "tablewriter.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class LineTokens;
class OutputFile;

class KeymapParser {
public:
    // Warnings go to the standard error stream, as warning lines.
    KeymapParser();
    // Each warning goes to `sink`, as data.
    explicit KeymapParser(WarningSink sink);
    ~KeymapParser();
    KeymapParser(const KeymapParser &) = delete;
    KeymapParser &operator=(const KeymapParser &) = delete;

    // Reads `file` from its current position into the tables. True when the
    // table accumulated over every file read so far is not empty.
    bool parseKmap(InputFile &file);
    int parseWarningCount() const { return m_warning_count; }

    // After the last input of a run: when the files read hold a dead key or
    // the Compose key but no compose line at all, appends kbd's usual compose
    // rules, as a console keeps its built-in rules when a keymap loads none.
    // True when it appended them.
    bool addUsualComposeWhenNone();

    // Write the tables to an open, empty output; false when writing failed.
    bool generateZefmap(OutputFile &file) const;
    bool generateHeader(OutputFile &file) const;

    // A line of no known kind (no directive, no key definition), which the
    // reader passes over without a warning: a typo, perhaps.
    struct UnknownLine {
        std::string file;      // the name of its file, as it was opened
        std::int32_t line = 0; // its number
        std::string text;      // its first bytes, without the line end
    };
    static constexpr std::size_t MaxUnknownLines = 1000;
    static constexpr std::size_t MaxUnknownText = 80;
    // The first MaxUnknownLines such lines, in the order they were read, and
    // how many there were in all.
    const std::vector<UnknownLine> &unknownLines() const { return m_unknown_lines; }
    std::size_t unknownLineCount() const { return m_unknown_count; }

    // The key mapping table, ordered by scan code and then by combination.
    std::vector<ZefKeyboardMap::Mapping> keymap() const { return m_keymap.records(); }
    const std::vector<ZefKeyboardMap::Composing> &keycompose() const { return m_keycompose; }
    // The name of every file read so far, as it was opened, in the order the
    // reading began (an include copy read twice is named twice).
    const std::vector<std::string> &filesRead() const { return m_files_read; }

private:
    friend struct KeymapParserTestPeer;

    // Per-file state of one parseKmap call.
    struct FileState;

    // Resolver (keysyms.cpp).
    static bool parseSymbol(std::string_view str, std::uint16_t &unicode, std::uint32_t &zefcode,
                            std::uint8_t &flags, std::uint16_t &special);
    static bool parseModifier(std::string_view str, std::uint8_t &modifier);
    static std::uint32_t toZefModifiers(std::uint8_t modifiers);

    bool parseCompose(std::string_view token, CharsetDecoder &codec, std::uint16_t &unicode) const;
    // A compose character: parseCompose's forms, then a keysym name or number.
    bool composeCharacter(FileState &state, std::string_view token, std::uint16_t &unicode);
    // A byte of the file's character set decoded alone; NoUnicode when it
    // gives no single unit.
    std::uint16_t charsetByte(FileState &state, std::uint8_t byte);
    // The record of a token whose character is a byte of the file's character
    // set; false when the byte decodes to no character.
    bool charsetSymbol(FileState &state, const SymbolCache::Entry &entry,
                       ZefKeyboardMap::Mapping &record);
    // A symbol of a key line whose entry is not a ready record: passed over,
    // decoded in the file's character set and stored in `column` of `row`,
    // or refused with its warning (false: the line ends).
    [[gnu::noinline]] bool storeOther(FileState &state, const SymbolCache::Entry &entry,
                                      KeyTable::Row &row, std::uint16_t keycode,
                                      std::uint8_t column, std::string_view symbol);
    // The warning that a modifier lock is read as another key, once a file
    // for each lock.
    void modifierLock(FileState &state, std::string_view symbol);
    // The warning about an 8-bit number read as Latin-1, once a file.
    void latin1Numbers(FileState &state, std::uint8_t byte);
    void updateMapping(std::uint16_t keycode, std::uint8_t modifiers, std::uint16_t unicode,
                       std::uint32_t zefcode, std::uint8_t flags, std::uint16_t special);
    static void tokenize(std::string_view line, LineTokens &tokens);

    // When the line read ends in a backslash outside quotes and comments, joins
    // the lines it continues into one; `lines` counts each line read.
    void joinContinuedLines(FileState &state, std::int32_t &lines);

    // Notes a line of no known kind; true, for parseKeyLine to return.
    bool unknownLine(const FileState &state);

    // The steps of a key definition line (parseKeyLine): recognition (the
    // place of "keycode"; the shape of the line), the scan code (false: out
    // of range, the reading of the file ends), the prefix words, and the
    // symbols, one by the single-symbol rule, whose letters take the letter
    // expansion, or several in the columns of the keymap column list.
    enum class Recognition { KeyLine, Empty, Unknown };
    Recognition recognizeKeyLine(FileState &state, std::size_t &kcpos);
    bool readKeyScanCode(FileState &state, std::size_t kcpos, std::uint16_t &keycode);
    std::uint8_t parsePrefixWords(FileState &state, std::size_t kcpos);
    void storeSingleSymbol(FileState &state, std::uint16_t keycode, bool line_modifiers,
                           std::uint8_t modifiers, std::size_t at);
    void storeLetter(std::uint16_t keycode, const ZefKeyboardMap::Mapping &letter, bool bare);
    void storeSymbols(FileState &state, std::uint16_t keycode, std::size_t at);

    // Line handlers; false from parseKeyLine ends the reading of the file.
    void parseKeymapsLine(FileState &state);
    bool parseKeyLine(FileState &state);
    void parseIncludeLine(FileState &state);
    void parseComposeLine(FileState &state);
    void parseCharsetLine(FileState &state);

    void warning(const FileState &state, std::string_view message, std::string_view token = {});
    void warning(std::string_view file, std::int32_t line, std::int32_t scancode,
                 std::string_view message, std::string_view token);

    // What the reading of an included copy did, noted while it is read when
    // the next directory of its search list is the same one.
    struct CopyRecord;
    // An include line's copy read again from `record`, the copy read just
    // before in the same directory.
    void readAgain(FileState &state, const CopyRecord &record);

    // The key mapping table of every file read so far, in its final order.
    KeyTable m_keymap;
    // The compose rules, in the order they were read.
    std::vector<ZefKeyboardMap::Composing> m_keycompose;
    std::vector<UnknownLine> m_unknown_lines;
    std::size_t m_unknown_count = 0;
    // Whether any file read so far had a compose line, of any shape.
    bool m_compose_line = false;
    // Warnings logged so far, for the run's summary.
    std::int32_t m_warning_count = 0;
    // Symbol tokens resolved so far: a token met again in any file costs one lookup.
    SymbolCache m_symbols;
    // The files being read, outermost first, to refuse include cycles.
    std::vector<InputFile::Identity> m_reading;
    // Every file read, for filesRead().
    std::vector<std::string> m_files_read;
    // Included files read so far in the run, to bound the work of include chains.
    std::size_t m_include_reads = 0;
    // The device of the last included file opened, whose file system was
    // found to be none of the kernel's.
    std::optional<dev_t> m_ordinary_device;
    // The working directory, which the include search ends in, once asked for.
    std::string m_cwd;
    bool m_cwd_known = false;
    // Where the warnings go.
    WarningSink m_sink;
    // The copy being noted, while it is read.
    CopyRecord *m_recording = nullptr;
};
