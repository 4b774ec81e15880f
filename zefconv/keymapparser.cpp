// Library part: the keymap reader (declared in keymapparser.h).

#include "keymapparser.h"

#include "charnames.h"
#include "keysyms.h"
#include "letterrule.h"
#include "outputfile.h"
#include "paths.h"
#include "tokenizer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>

using namespace ZefKeyboardMap;

namespace {

// Deeper include chains are refused; a sound keymap tree nests two or three levels.
constexpr std::size_t MaxIncludeDepth = 64;
// Included files read in one run, at most. Every copy found is read, and a file
// named without a directory finds its includes twice (its own directory is the
// working directory), so without a bound a chain of includes could make the
// run read 2 to the power of its depth files.
constexpr std::size_t MaxIncludeReads = 4096;

constexpr std::int32_t KeymapColumns = 257; // combinations 0 to 256 without a keymaps line

constexpr const char *WarnKeymapsNoArgument = "keymaps with more than one argument";
constexpr const char *WarnKeymapsRange = "keymaps has an invalid range";
constexpr const char *WarnKeycodeRange = "keycode out of range [0..0x2ff]";
constexpr const char *WarnUnknownPrefix = "unknown modifier prefix for keycode";
constexpr const char *WarnModifiersAndSymbols = "line has modifiers, but more than one keycode";
constexpr const char *WarnSymbol = "symbol could not be parsed: ";
constexpr const char *WarnNoColumn = "more symbols than keymaps columns";
constexpr const char *WarnIncludeArguments = "include doesn't have exactly one argument";
constexpr const char *WarnIncludeParse = "could not parse keymap include";
constexpr const char *WarnIncludeMissing = "could not locate keymap include";
constexpr const char *WarnIncludeRefused = "could not open keymap include: ";
constexpr const char *WarnIncludeCycle = "keymap include is already being read";
constexpr const char *WarnIncludeDepth = "keymap include nesting too deep";
constexpr const char *WarnIncludeReads = "too many keymap includes read";
constexpr const char *WarnReadError = "could not read the rest of the keymap file";
constexpr const char *WarnComposeShape = "non-standard compose line";
constexpr const char *WarnComposeFirst = "could not parse first compose symbol";
constexpr const char *WarnComposeSecond = "could not parse second compose symbol";
constexpr const char *WarnComposeResult = "could not parse resulting compose symbol";
constexpr const char *WarnCharsetArguments = "codec doesn't have exactly one argument";
constexpr const char *WarnCharset = "could not parse codec definition";
constexpr const char *WarnLatin1Numbers =
    "8-bit keysym numbers read as iso-8859-1 (no charset line)";
constexpr const char *WarnNoUsualCompose = "no usual compose rules for charset: ";

// A byte of the character set whose character is not known yet.
constexpr std::uint32_t ByteUnknown = 0xffffffff;

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A decimal number: an optional sign and digits, nothing else. Anything else,
// and a value outside the signed 32-bit range, reads as 0.
std::int32_t readNumber(std::string_view s)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    if (i == s.size())
        return 0;
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        if (!isDigit(s[i]))
            return 0;
        value = value * 10 + (s[i] - '0');
        if (value > std::int64_t{INT32_MAX} + 1)
            return 0;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return 0;
    return static_cast<std::int32_t>(value);
}

// A scan code as kbd reads it: hexadecimal after 0x, octal after a leading
// 0, decimal otherwise (with an optional sign, as readNumber reads it). A
// token that is no such number, or too large, reads as 0.
std::int32_t readScanCode(std::string_view s)
{
    if (s.size() < 2 || s[0] != '0')
        return readNumber(s);
    std::uint32_t value = 0;
    return ZefKeyboardMap::parseKbdNumber(s, value) ? static_cast<std::int32_t>(value) : 0;
}

bool endsWith(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

} // namespace

struct KeymapParser::FileState {
    explicit FileState(InputFile &f);

    InputFile &file;
    // The line being handled, in the file's buffer or in `spill`.
    std::string_view line;
    std::string spill;
    // A line continued with backslashes, joined.
    std::string joined;
    // The number of the line being handled (of its first line, when joined).
    std::int32_t lineno = 0;
    // The scan code of the key definition line being handled, once it is read.
    std::int32_t scancode = KeymapWarning::NoScanCode;
    // The keymap column list, which is always in ascending order, kept as how
    // often each combination 0 to 256 stands in it. A keymaps line of millions
    // of ranges then costs no more memory than a short one.
    std::array<std::uint64_t, KeymapColumns> keymaps;
    // The first entries of that list, at most FlatColumns of them, reduced to
    // 8 bits: what a key definition line takes, column by column (the
    // default one's, or own_columns).
    std::span<const std::uint8_t> columns;
    std::vector<std::uint8_t> own_columns;
    CharsetDecoder codec;
    // The character set of the file's last charset line so far (empty for
    // Latin-1, also after a name that was not recognised), and each of its
    // bytes decoded alone, as far as they were needed (made at the first).
    bool charset_line = false;
    std::string charset;
    std::unique_ptr<std::array<std::uint32_t, 256>> byte_units;
    // Whether the warning about 8-bit numbers read as Latin-1 was given.
    bool latin1_warned = false;
    // Whether the line is one of kbd's that the reader passes over.
    bool kbd_line = false;
    // The modifier locks whose warning was given, a bit for each.
    std::uint16_t locks_warned = 0;
    LineTokens tokens;
    // The directories its include lines search beside the working
    // directory, found at the first of them.
    std::vector<std::string> include_dirs;
};

namespace {

// Walks the entries of a keymap column list from the first on.
class ColumnCursor {
public:
    explicit ColumnCursor(const std::array<std::uint64_t, KeymapColumns> &count) : m_count(count) {}

    // The next entry; false when the list has no more.
    bool next(std::int32_t &column)
    {
        while (m_value < KeymapColumns && m_taken == m_count[m_value]) {
            ++m_value;
            m_taken = 0;
        }
        if (m_value == KeymapColumns)
            return false;
        ++m_taken;
        column = m_value;
        return true;
    }

private:
    const std::array<std::uint64_t, KeymapColumns> &m_count;
    std::int32_t m_value = 0;
    std::uint64_t m_taken = 0;
};

// Lines with more symbols than this take their later columns from a cursor.
constexpr std::size_t FlatColumns = 4096;

void flattenColumns(const std::array<std::uint64_t, KeymapColumns> &keymaps,
                    std::vector<std::uint8_t> &columns)
{
    std::size_t size = 0;
    for (const std::uint64_t count : keymaps)
        size = static_cast<std::size_t>(std::min<std::uint64_t>(size + count, FlatColumns));
    columns.resize(size);
    std::uint8_t *out = columns.data();
    for (std::size_t v = 0; v < keymaps.size() && size > 0; ++v) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(keymaps[v], size));
        out = std::fill_n(out, n, static_cast<std::uint8_t>(v));
        size -= n;
    }
}

} // namespace

// Without a keymaps line the list holds each combination 0 to 256 once; its
// flat form is the same for every file.
constexpr std::array<std::uint8_t, KeymapColumns> default_columns = [] {
    std::array<std::uint8_t, KeymapColumns> flat{};
    for (std::size_t v = 0; v < flat.size(); ++v)
        flat[v] = static_cast<std::uint8_t>(v);
    return flat;
}();

KeymapParser::FileState::FileState(InputFile &f) : file(f), columns(default_columns)
{
    keymaps.fill(1);
}

KeymapParser::KeymapParser() : KeymapParser(printWarning) {}

KeymapParser::KeymapParser(WarningSink sink)
    : m_symbols(parseSymbol, charsetKeysym, charsetKeysymNames()), m_sink(std::move(sink))
{
}

KeymapParser::~KeymapParser() = default;

bool KeymapParser::parseKmap(InputFile &file)
{
    FileState state(file);
    m_reading.push_back(file.identity());
    m_files_read.push_back(file.name());

    std::int32_t lines = 0; // lines read so far; a joined line counts each of its own
    // A file that could not be opened or read for a reason of the system
    // ends the reading of every file: the run then fails with it.
    while (!file.atEnd() && !file.error() && InputFile::systemFailure().empty()) {
        if (!file.readLine(state.line, state.spill))
            break;
        if (lines < INT32_MAX)
            ++lines;
        // Warnings of a joined line carry the number of its first line.
        state.lineno = lines;
        state.scancode = KeymapWarning::NoScanCode;
        joinContinuedLines(state, lines);
        tokenize(state.line, state.tokens);
        if (!state.tokens.has(0))
            continue;

        const std::string_view first = state.tokens[0];
        if (first == "keymaps") {
            parseKeymapsLine(state);
        } else if (first == "alt_is_meta") {
            // Nothing to do: the keyboard handler has no separate Meta state.
        } else if (first == "include") {
            parseIncludeLine(state);
        } else if (first == "charset") {
            parseCharsetLine(state);
        } else if (first == "strings") {
            // Function key strings are not part of a zefmap.
        } else if (first == "compose") {
            m_compose_line = true;
            parseComposeLine(state);
        } else {
            // kbd's function key strings and its comment lines are of a
            // known kind, passed over as the strings lines are.
            state.kbd_line = first == "string" || first.front() == '!';
            if (!parseKeyLine(state))
                break;
        }
    }

    // A failed read is not the end of the file: what was not read is lost.
    if (file.error()) {
        state.scancode = KeymapWarning::NoScanCode;
        warning(state, WarnReadError);
    }
    m_reading.pop_back();
    // The table is always in its final order: there is nothing to sort.
    return !m_keymap.empty();
}

void KeymapParser::joinContinuedLines(FileState &state, std::int32_t &lines)
{
    std::string_view body = withoutLineEnd(state.line);
    if (!body.ends_with('\\'))
        return; // the usual line, looked at no further
    ContinuationScan scan;
    if (!continuesOnNextLine(body, scan))
        return;
    // The backslash and the line end count as one blank.
    state.joined.assign(body.substr(0, body.size() - 1));
    state.joined += ' ';
    std::string_view next;
    while (!state.file.atEnd() && !state.file.error() && state.file.readLine(next, state.spill)) {
        if (lines < INT32_MAX)
            ++lines;
        body = withoutLineEnd(next);
        if (!continuesOnNextLine(body, scan)) {
            state.joined.append(next);
            break;
        }
        state.joined.append(body.substr(0, body.size() - 1));
        state.joined += ' ';
    }
    state.line = state.joined;
}

void KeymapParser::tokenize(std::string_view line, LineTokens &tokens)
{
    tokens.start(line);
}

void KeymapParser::parseKeymapsLine(FileState &state)
{
    std::array<std::uint64_t, KeymapColumns> &keymaps = state.keymaps;
    keymaps.fill(0);
    state.own_columns.clear();
    state.columns = state.own_columns;
    if (!state.tokens.has(1)) {
        warning(state, WarnKeymapsNoArgument);
        return;
    }

    // Each range adds one at its start and takes one off after its end; the
    // running sum is then how often each combination stands in the list.
    std::array<std::int64_t, KeymapColumns + 1> delta{};

    std::string_view rest = state.tokens[1];
    for (;;) {
        const auto comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);

        const auto dash = item.find('-');
        std::int32_t end, start;
        if (dash == std::string_view::npos) {
            start = end = readNumber(item);
        } else {
            end = readNumber(item.substr(dash + 1));
            start = dash > 0 ? readNumber(item.substr(0, dash)) : end;
        }
        if (start > end || start < 0 || end > KeymapColumns - 1) {
            warning(state, WarnKeymapsRange);
        } else {
            ++delta[static_cast<std::size_t>(start)];
            --delta[static_cast<std::size_t>(end) + 1];
        }

        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    std::int64_t count = 0;
    for (std::size_t v = 0; v < keymaps.size(); ++v) {
        count += delta[v];
        keymaps[v] = static_cast<std::uint64_t>(count);
    }
    flattenColumns(keymaps, state.own_columns);
    state.columns = state.own_columns;
}

void KeymapParser::updateMapping(std::uint16_t keycode, std::uint8_t modifiers,
                                 std::uint16_t unicode, std::uint32_t zefcode, std::uint8_t flags,
                                 std::uint16_t special)
{
    m_keymap.store({keycode, unicode, zefcode, modifiers, flags, special});
}

// A key definition line, in the steps of its reading: recognition, the scan
// code, the prefix words, the number of symbols, then the symbols, one by the
// single-symbol rule (a letter by the letter expansion) or several in the
// columns of the keymap column list.
bool KeymapParser::parseKeyLine(FileState &state)
{
    std::size_t kcpos = 0;
    if (const Recognition shape = recognizeKeyLine(state, kcpos); shape != Recognition::KeyLine)
        return shape == Recognition::Empty || unknownLine(state);
    std::uint16_t keycode = 0;
    if (!readKeyScanCode(state, kcpos, keycode))
        return false;
    const bool line_modifiers = kcpos > 0;
    const std::uint8_t modifiers = line_modifiers ? parsePrefixWords(state, kcpos) : 0;

    // Number of symbols: a line with prefix words has exactly one.
    LineTokens &tok = state.tokens;
    const bool several = tok.has(kcpos + 4);
    if (line_modifiers && several) {
        warning(state, WarnModifiersAndSymbols);
        return false;
    }
    tok.dropBefore(kcpos + 3);
    if (several)
        storeSymbols(state, keycode, kcpos + 3);
    else
        storeSingleSymbol(state, keycode, line_modifiers, modifiers, kcpos + 3);
    return true;
}

KeymapParser::Recognition KeymapParser::recognizeKeyLine(FileState &state, std::size_t &kcpos)
{
    LineTokens &tok = state.tokens;
    // The first "keycode" token. A line of many tokens without it drops them
    // as the search goes on.
    for (kcpos = 0;; ++kcpos) {
        if (!tok.has(kcpos))
            return Recognition::Unknown; // no key definition: passed over without a warning
        if (tok[kcpos] == "keycode")
            break;
        if (kcpos - tok.first() >= LineTokens::BatchTokens)
            tok.dropBefore(kcpos);
    }
    if (tok.has(kcpos + 3) && tok[kcpos + 2] == "=")
        return Recognition::KeyLine;
    // "keycode 84 =" defines nothing, as kbd reads it: a known kind.
    if (tok.has(kcpos + 2) && !tok.has(kcpos + 3) && tok[kcpos + 2] == "=")
        return Recognition::Empty;
    return Recognition::Unknown;
}

bool KeymapParser::readKeyScanCode(FileState &state, std::size_t kcpos, std::uint16_t &keycode)
{
    // The whole number is judged, not its low 16 bits: 65566 and -65506 are
    // out of range, never scan code 30.
    const std::int32_t number = readScanCode(state.tokens[kcpos + 1]);
    if (number <= 0 || number > MaxScanCode) {
        warning(state, WarnKeycodeRange);
        return false;
    }
    keycode = static_cast<std::uint16_t>(number);
    state.scancode = keycode;
    return true;
}

std::uint8_t KeymapParser::parsePrefixWords(FileState &state, std::size_t kcpos)
{
    // The prefix words, from the line again when the search dropped them.
    LineTokens &tok = state.tokens;
    std::uint8_t modifiers = 0;
    LineTokens again;
    LineTokens &words = tok.first() == 0 ? tok : again;
    if (&words == &again)
        tokenize(state.line, again);
    for (std::size_t i = 0; i < kcpos; ++i) {
        words.has(i);
        std::uint8_t modifier = 0;
        if (parseModifier(words[i], modifier))
            modifiers |= modifier;
        else
            warning(state, WarnUnknownPrefix);
        if (&words == &again && i - again.first() >= LineTokens::BatchTokens)
            again.dropBefore(i);
    }
    return modifiers;
}

void KeymapParser::storeSingleSymbol(FileState &state, std::uint16_t keycode, bool line_modifiers,
                                     std::uint8_t modifiers, std::size_t at)
{
    // Without prefix words one symbol is stored for the plain combination,
    // or as the whole key when it is a letter; the column list must have an
    // entry all the same.
    if (!line_modifiers && state.columns.empty()) {
        warning(state, WarnNoColumn);
        return;
    }
    LineTokens &tok = state.tokens;
    const std::string_view symbol = tok[at];
    const SymbolCache::Entry &entry = m_symbols.resolve(symbol, tok.end());
    Mapping decoded;
    const Mapping *record = &entry.record;
    if (entry.outcome == SymbolCache::Outcome::Charset) {
        if (!charsetSymbol(state, entry, decoded)) {
            warning(state, WarnSymbol, symbol);
            return;
        }
        if (decoded.zefcode == KeyUnknown && decoded.unicode == NoUnicode)
            return;
        record = &decoded;
    } else if (entry.outcome == SymbolCache::Outcome::Lock) {
        modifierLock(state, symbol);
    } else if (entry.outcome != SymbolCache::Outcome::Store) {
        if (entry.outcome == SymbolCache::Outcome::Refuse)
            warning(state, WarnSymbol, symbol);
        return;
    }
    const Mapping &r = *record;
    if (line_modifiers)
        updateMapping(keycode, modifiers, r.unicode, r.zefcode, r.flags, r.special);
    else if (!isAsciiLetter(r.unicode))
        updateMapping(keycode, ModPlain, r.unicode, r.zefcode, r.flags, r.special);
    else
        storeLetter(keycode, r, isLetterToken(symbol));
}

void KeymapParser::storeLetter(std::uint16_t keycode, const Mapping &letter, bool bare)
{
    // A lone letter stands for the whole key: both cases, and the Control
    // and Alt combinations with their key-code bits. Written as the bare
    // letter, as keymaps write their letters, it is a letter for Caps Lock
    // too, as if it had the letter mark.
    const std::uint8_t flags = bare ? letter.flags | IsLetter : letter.flags;
    KeyTable::Row &row = m_keymap.row(keycode);
    for (std::uint8_t m = 0; m < 16; ++m)
        KeyTable::store(row, letterRule(keycode, letter.unicode, letter.zefcode, flags, m));
}

void KeymapParser::storeSymbols(FileState &state, std::uint16_t keycode, std::size_t at)
{
    // The symbols go to the entries of the column list in turn: the first
    // ones from the flat list, the later ones from a cursor that starts
    // where the flat list ends. They come a batch at a time, and go into the
    // row of the scan code, each a copy of the record its cache entry holds
    // ready. What the loop needs is held in locals: its stores into the table
    // could otherwise be taken to change what they were read from.
    LineTokens &tok = state.tokens;
    const std::uint8_t *const flat = state.columns.data();
    const std::size_t flat_count = state.columns.size();
    ColumnCursor cursor(state.keymaps);
    KeyTable::Row &row = m_keymap.row(keycode);
    SymbolCache::View cache = m_symbols.view();
    const char *const line_end = tok.end();
    // Stores the symbol in `column`; false when it is refused, which ends the line.
    const auto store = [&](std::string_view symbol, std::uint8_t column)
        __attribute__((always_inline))
    {
        const SymbolCache::Entry *r = SymbolCache::find(cache, symbol, line_end);
        if (!r) [[unlikely]] {
            r = &m_symbols.add(symbol, line_end);
            cache = m_symbols.view();
        }
        if (r->outcome != SymbolCache::Outcome::Store) [[unlikely]]
            return storeOther(state, *r, row, keycode, column, symbol);
        KeyTable::store(row, r->record, keycode, column);
        return true;
    };
    std::size_t place = 0; // the place among the line's symbols of the batch's first
    while (tok.has(at)) {
        const std::string_view *const symbols = tok.from(at);
        const std::size_t held = tok.heldFrom(at);
        // The symbols of the batch that have their column in the flat list.
        const std::size_t listed = place < flat_count ? std::min(held, flat_count - place) : 0;
        const std::uint8_t *const columns = flat + place;
        for (std::size_t k = 0; k < listed; ++k)
            if (!store(symbols[k], columns[k])) [[unlikely]]
                return;
        for (std::size_t k = listed; k < held; ++k) {
            std::int32_t next = 0;
            if (place + k == flat_count)
                for (std::size_t skip = 0; skip < flat_count && cursor.next(next); ++skip) {
                }
            if (!cursor.next(next)) {
                warning(state, WarnNoColumn);
                return;
            }
            if (!store(symbols[k], static_cast<std::uint8_t>(next)))
                return;
        }
        place += held;
        at += held;
        tok.dropBefore(at);
    }
}

struct KeymapParser::CopyRecord {
    struct Warning {
        std::int32_t line;
        std::int32_t scancode;
        std::string_view message; // the reader's own text, which stays
        std::string token;
    };
    std::string name; // of the copy read, the plain file or the compressed one
    std::vector<Warning> warnings;
    // Where its compose rules and lines of no known kind are in their lists.
    std::size_t compose = 0;
    std::size_t composeEnd = 0;
    std::size_t unknown = 0;
    std::size_t unknownEnd = 0;
    std::size_t unknownCount = 0;
    std::uint64_t bytes = 0; // what the reading counted as read
    // Its reading ended as the file did, and nothing else was read meanwhile
    // (it has no include line), and every line of no known kind was kept.
    bool valid = true;
};

void KeymapParser::parseIncludeLine(FileState &state)
{
    // An include line in a copy being noted: that copy is read again as it is.
    if (m_recording)
        m_recording->valid = false;
    if (!state.tokens.has(1) || state.tokens.has(2)) {
        warning(state, WarnIncludeArguments);
        return;
    }
    std::string incname(state.tokens[1]);
    if (!endsWith(incname, ".kmap") && !endsWith(incname, ".inc"))
        incname += ".inc";

    // The including file's directory, the "include" directory beside it, and
    // the working directory; every copy found is read, in this order. The
    // first two are the same for every include line of the file, and the
    // working directory for the whole run (the program never changes it).
    // The file was opened in its directory, so its parent and, for a file in
    // an "include" directory, the sibling (its own directory) are there.
    if (state.include_dirs.empty()) {
        state.include_dirs.push_back(Paths::directoryOf(state.file.name()));
        std::string parent = state.include_dirs.front();
        if (Paths::goUpFromOpened(parent)) {
            std::string sibling = Paths::join(parent, "include");
            if (sibling == state.include_dirs.front() || Paths::isDirectory(sibling))
                state.include_dirs.push_back(std::move(sibling));
        }
    }
    if (!m_cwd_known) {
        m_cwd = Paths::currentDirectory();
        m_cwd_known = true;
    }
    std::array<const std::string *, 3> searchpath{};
    std::size_t dirs = 0;
    for (const std::string &dir : state.include_dirs)
        searchpath[dirs++] = &dir;
    if (!m_cwd.empty())
        searchpath[dirs++] = &m_cwd;

    bool found = false;
    // A directory twice in a row (an including file in an "include"
    // directory): the copy there is the one just read, under the same name.
    // Its reading is done again from what it did (its warnings, compose rules
    // and lines of no known kind once more, and its key definitions, stored
    // again over themselves, leaving the table as it is), not from the file.
    CopyRecord record;
    bool recorded = false;
    for (std::size_t k = 0; k < dirs; ++k) {
        const std::string &dir = *searchpath[k];
        const bool again = recorded && dir == *searchpath[k - 1];
        recorded = false;
        const std::string path = Paths::join(dir, incname);
        if (again) {
            if (m_include_reads == MaxIncludeReads) {
                warning(state, WarnIncludeReads);
                continue;
            }
            if (InputFile::countBytesRead(record.bytes)) {
                ++m_include_reads;
                readAgain(state, record);
                continue;
            }
        }
        // Only regular files: a device or a FIFO would have the run read forever
        // or wait for a writer. Where the name does not open, its compressed
        // copy in the same directory does.
        InputFile plain(path), compressed(path + ".gz");
        InputFile &included = plain.openRegular(m_ordinary_device) ? plain : compressed;
        if (!included.isOpen() && !compressed.openRegular(m_ordinary_device)) {
            if (!InputFile::systemFailure().empty())
                return;
            // There but not readable for the user: said so, with the reason.
            for (const InputFile *copy : {&plain, &compressed}) {
                if (copy->openFailure() == InputFile::OpenFailure::Refused) {
                    found = true;
                    warning(state, WarnIncludeRefused,
                            copy->name() + " (" + std::strerror(copy->openErrno()) + ")");
                }
            }
            continue;
        }
        found = true;
        // Its file system is none of the kernel's: the next includes on its
        // device need not ask.
        m_ordinary_device = included.identity().device;
        if (std::find(m_reading.begin(), m_reading.end(), included.identity()) != m_reading.end()) {
            warning(state, WarnIncludeCycle);
            continue;
        }
        if (m_reading.size() > MaxIncludeDepth) {
            warning(state, WarnIncludeDepth);
            continue;
        }
        if (m_include_reads == MaxIncludeReads) {
            warning(state, WarnIncludeReads);
            continue;
        }
        ++m_include_reads;
        const bool noted = k + 1 < dirs && *searchpath[k + 1] == dir && !m_recording;
        if (noted) {
            record = CopyRecord{};
            record.compose = m_keycompose.size();
            record.unknown = m_unknown_lines.size();
            record.unknownCount = m_unknown_count;
            record.bytes = InputFile::bytesRead();
            m_recording = &record;
        }
        const bool any = parseKmap(included);
        if (noted) {
            m_recording = nullptr;
            record.name = included.name();
            record.composeEnd = m_keycompose.size();
            record.unknownEnd = m_unknown_lines.size();
            record.bytes = InputFile::bytesRead() - record.bytes;
            recorded =
                record.valid && !included.error() && InputFile::systemFailure().empty() &&
                m_unknown_lines.size() < MaxUnknownLines &&
                m_unknown_count - record.unknownCount == m_unknown_lines.size() - record.unknown;
        }
        if (!any)
            warning(state, WarnIncludeParse);
    }
    if (!found)
        warning(state, WarnIncludeMissing);
}

void KeymapParser::readAgain(FileState &state, const CopyRecord &record)
{
    m_files_read.push_back(record.name);
    for (const CopyRecord::Warning &w : record.warnings)
        warning(record.name, w.line, w.scancode, w.message, w.token);
    const std::vector<Composing> rules(
        m_keycompose.begin() + static_cast<std::ptrdiff_t>(record.compose),
        m_keycompose.begin() + static_cast<std::ptrdiff_t>(record.composeEnd));
    m_keycompose.insert(m_keycompose.end(), rules.begin(), rules.end());
    for (std::size_t i = record.unknown; i < record.unknownEnd; ++i) {
        if (m_unknown_count < SIZE_MAX)
            ++m_unknown_count;
        if (m_unknown_lines.size() < MaxUnknownLines) {
            UnknownLine line = m_unknown_lines[i];
            m_unknown_lines.push_back(std::move(line));
        }
    }
    if (m_keymap.empty())
        warning(state, WarnIncludeParse);
}

void KeymapParser::parseComposeLine(FileState &state)
{
    LineTokens &tok = state.tokens;
    // kbd's usual rules: "compose as usual", or with "for" and the name of
    // the character set they are for, of which kbd knows Latin-1 alone.
    if (tok.has(2) && tok[1] == "as" && tok[2] == "usual" &&
        (!tok.has(3) || (tok.has(4) && !tok.has(5) && tok[3] == "for"))) {
        if (tok.has(4) && tok[4] != "iso-8859-1") {
            warning(state, WarnNoUsualCompose, tok[4]);
            return;
        }
        m_keycompose.insert(m_keycompose.end(), usual_compose, usual_compose + usual_compose_size);
        return;
    }
    if (!tok.has(4) || tok.has(5) || tok[3] != "to") {
        warning(state, WarnComposeShape);
        return;
    }
    Composing rule{NoUnicode, NoUnicode, NoUnicode};
    if (!composeCharacter(state, tok[1], rule.first))
        warning(state, WarnComposeFirst);
    if (!composeCharacter(state, tok[2], rule.second))
        warning(state, WarnComposeSecond);
    if (!composeCharacter(state, tok[4], rule.result))
        warning(state, WarnComposeResult);
    if (rule.first != NoUnicode && rule.second != NoUnicode && rule.result != NoUnicode)
        m_keycompose.push_back(rule);
}

bool KeymapParser::parseCompose(std::string_view token, CharsetDecoder &codec,
                                std::uint16_t &unicode) const
{
    if (token == "'\\''") {
        unicode = 0x27;
        return true;
    }
    char byte;
    if (token.size() == 3 && token.front() == '\'' && token.back() == '\'') {
        byte = token[1];
    } else {
        // A number is one byte of the file's character set.
        const std::int32_t value = readNumber(token);
        if (value < 1 || value > 255)
            return false;
        byte = static_cast<char>(value);
    }
    const std::u16string text = codec.decode(std::string_view(&byte, 1));
    if (text.size() != 1)
        return false;
    unicode = text.front();
    return true;
}

bool KeymapParser::composeCharacter(FileState &state, std::string_view token,
                                    std::uint16_t &unicode)
{
    if (parseCompose(token, state.codec, unicode))
        return true;
    // What the forms above refuse, as a keysym: a name or a number as kbd
    // reads them, for its character.
    std::uint8_t byte = 0, flags = 0;
    bool number = false;
    if (charsetKeysym(token, byte, flags, number)) {
        const std::uint16_t u = charsetByte(state, byte);
        if (u == NoUnicode)
            return false;
        if (number)
            latin1Numbers(state, byte);
        unicode = u;
        return true;
    }
    std::uint16_t u, special;
    std::uint32_t zefcode;
    if (!parseSymbol(token, u, zefcode, flags, special) || u == NoUnicode)
        return false;
    unicode = u;
    return true;
}

std::uint16_t KeymapParser::charsetByte(FileState &state, std::uint8_t byte)
{
    if (state.charset.empty())
        return byte;
    if (!state.byte_units) {
        state.byte_units = std::make_unique<std::array<std::uint32_t, 256>>();
        state.byte_units->fill(ByteUnknown);
    }
    std::uint32_t &unit = (*state.byte_units)[byte];
    if (unit == ByteUnknown) {
        CharsetDecoder alone(state.charset);
        const char c = static_cast<char>(byte);
        const std::u16string text = alone.decode(std::string_view(&c, 1));
        unit = text.size() == 1 ? text.front() : NoUnicode;
    }
    return static_cast<std::uint16_t>(unit);
}

void KeymapParser::latin1Numbers(FileState &state, std::uint8_t byte)
{
    if (byte >= 0x80 && !state.charset_line && !state.latin1_warned) {
        state.latin1_warned = true;
        warning(state, WarnLatin1Numbers);
    }
}

bool KeymapParser::storeOther(FileState &state, const SymbolCache::Entry &entry, KeyTable::Row &row,
                              std::uint16_t keycode, std::uint8_t column, std::string_view symbol)
{
    if (entry.outcome == SymbolCache::Outcome::Skip)
        return true;
    if (entry.outcome == SymbolCache::Outcome::Lock) {
        modifierLock(state, symbol);
        KeyTable::store(row, entry.record, keycode, column);
        return true;
    }
    if (Mapping decoded;
        entry.outcome == SymbolCache::Outcome::Charset && charsetSymbol(state, entry, decoded)) {
        if (decoded.zefcode != KeyUnknown || decoded.unicode != NoUnicode)
            KeyTable::store(row, decoded, keycode, column);
        return true;
    }
    warning(state, WarnSymbol, symbol);
    return false;
}

bool KeymapParser::unknownLine(const FileState &state)
{
    if (state.kbd_line)
        return true;
    if (m_unknown_count < SIZE_MAX)
        ++m_unknown_count;
    if (m_unknown_lines.size() < MaxUnknownLines) {
        std::string_view text = withoutLineEnd(state.line);
        const std::size_t start = text.find_first_not_of(" \t");
        text.remove_prefix(start == std::string_view::npos ? text.size() : start);
        m_unknown_lines.push_back(
            {state.file.name(), state.lineno, std::string(text.substr(0, MaxUnknownText))});
    }
    return true;
}

void KeymapParser::modifierLock(FileState &state, std::string_view symbol)
{
    const modifier_lock_t *lock = findModifierLock(symbol);
    const auto bit = static_cast<std::uint16_t>(1u << (lock - modifier_locks));
    if (!(state.locks_warned & bit)) {
        state.locks_warned |= bit;
        warning(state, lock->message);
    }
}

bool KeymapParser::charsetSymbol(FileState &state, const SymbolCache::Entry &entry, Mapping &record)
{
    const auto byte = static_cast<std::uint8_t>(entry.record.unicode);
    const std::uint16_t unicode = charsetByte(state, byte);
    if (unicode == NoUnicode)
        return false;
    if (entry.number)
        latin1Numbers(state, byte);
    record = entry.record;
    record.unicode = unicode;
    record.zefcode = codePointKeyCode(unicode);
    record.special = 0;
    return true;
}

void KeymapParser::parseCharsetLine(FileState &state)
{
    if (!state.tokens.has(1) || state.tokens.has(2)) {
        warning(state, WarnCharsetArguments);
        return;
    }
    state.codec = CharsetDecoder(state.tokens[1]);
    state.charset_line = true;
    state.charset.clear();
    state.byte_units.reset();
    if (!state.codec.isValid()) {
        warning(state, WarnCharset);
        state.codec = CharsetDecoder();
    } else {
        state.charset = state.tokens[1];
    }
}

void KeymapParser::warning(const FileState &state, std::string_view message, std::string_view token)
{
    if (m_recording)
        m_recording->warnings.push_back(
            {state.lineno, state.scancode, message, std::string(token)});
    warning(state.file.name(), state.lineno, state.scancode, message, token);
}

void KeymapParser::warning(std::string_view file, std::int32_t line, std::int32_t scancode,
                           std::string_view message, std::string_view token)
{
    m_sink({file, line, scancode, message, token});
    if (m_warning_count < INT32_MAX)
        ++m_warning_count;
}

bool KeymapParser::parseModifier(std::string_view str, std::uint8_t &modifier)
{
    return resolveModifier(str, modifier);
}

std::uint32_t KeymapParser::toZefModifiers(std::uint8_t modifiers)
{
    return zefModifiers(modifiers);
}

bool KeymapParser::parseSymbol(std::string_view str, std::uint16_t &unicode, std::uint32_t &zefcode,
                               std::uint8_t &flags, std::uint16_t &special)
{
    return resolveKeysym(str, unicode, zefcode, flags, special);
}

bool KeymapParser::addUsualComposeWhenNone()
{
    if (m_compose_line)
        return false;
    const bool dead = m_keymap.anyOf([](const Mapping &m) {
        return (m.flags & IsDead) || (m.zefcode & ~KeyModifierMask) == KeyCompose;
    });
    if (dead)
        m_keycompose.insert(m_keycompose.end(), usual_compose, usual_compose + usual_compose_size);
    return dead;
}

bool KeymapParser::generateZefmap(OutputFile &file) const
{
    return tablewriter::writeZefmapRecords(
        m_keymap.size(), [&](auto &&record) { m_keymap.forEach(record); }, m_keycompose, file);
}

bool KeymapParser::generateHeader(OutputFile &file) const
{
    return tablewriter::writeHeaderRecords([&](auto &&record) { m_keymap.forEach(record); },
                                           m_keycompose, file);
}
