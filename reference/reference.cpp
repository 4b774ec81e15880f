/*
 * Reads keymap source text into a table of key mappings and a list of compose rules by plain,
 * direct scans. parseKmap joins continued lines, splits them into tokens and hands them to a
 * handler by their first word. A symbol on a key line is tried as a byte of the file's charset,
 * then by the name resolver, and the outcome goes into the table, where a later definition
 * replaces an earlier one. An include runs parseKmap again with fresh column and charset state,
 * but shares the table, the compose rules, the log and the include limits.
 */
#include "reference.h"

#include "charnames.h"
#include "charsetdecoder.h"
#include "deadkeys.h"
#include "keysyms.h"
#include "paths.h"

#include <algorithm>
#include <climits>

using namespace ZefKeyboardMap;

namespace reference {

namespace {

bool isBlank(char c)
{
    // Where plain char is signed, 0x85 and 0xa0 would be negative and match neither comparison
    // below, so the test is made on the unsigned value.
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x09 && b <= 0x0d) || b == 0x20 || b == 0x85 || b == 0xa0;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Changes ASCII letters alone and does not depend on the locale; bytes from 0x80 up come back as
// they are.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
}

// Decimal with an optional sign; 0 for anything else and outside 32 bits.
std::int32_t number(std::string_view s)
{
    std::size_t i = 0;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        i = 1;
    }
    // A sign with no digits ends here as 0, like the empty string. Callers can't tell a failure
    // from a written 0, so where the difference matters they must refuse 0 themselves, as keyLine
    // does.
    if (i == s.size())
        return 0;
    long long value = 0;
    for (; i < s.size(); ++i) {
        // The bound is tested before the multiplication: value is then at most 10^12, so the next
        // step stays near 10^13 and can't overflow. A number that trips it is far outside 32 bits,
        // for which the answer is 0 anyway.
        if (!isDigit(s[i]) || value > 1'000'000'000'000LL)
            return 0;
        value = value * 10 + (s[i] - '0');
    }
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return 0;
    return static_cast<std::int32_t>(value);
}

std::uint32_t zefModifiers(std::uint8_t modifiers)
{
    std::uint32_t bits = 0;
    for (const modifier_map_t &row : modifier_map)
        if (row.modifier & modifiers)
            bits |= row.zefmodifier;
    return bits;
}

// Returns 0 for a name that is no system key, which the resolver uses as its false value.
// Console_1 gives SystemConsoleFirst and Console_128 the last one accepted; the bare prefix
// Console_ is refused.
std::uint16_t systemCode(std::string_view sym)
{
    if (sym == "Decr_Console")
        return SystemConsolePrevious;
    if (sym == "Incr_Console")
        return SystemConsoleNext;
    if (sym == "Boot")
        return SystemReboot;
    if (sym == "ZefZap")
        return SystemZap;
    if (sym.substr(0, 8) != "Console_" || sym.size() == 8)
        return 0;
    unsigned n = 0;
    for (const char c : sym.substr(8)) {
        if (!isDigit(c))
            return 0;
        // Capping at 1000 keeps a long digit string from wrapping round into the valid range.
        // Console_99999 goes 9, 99, 999, 1000, 1000 and is refused below, while leading zeros do
        // no harm: Console_007 is 7.
        n = std::min(n * 10 + static_cast<unsigned>(c - '0'), 1000u);
    }
    if (n < 1 || n > 128)
        return 0;
    return static_cast<std::uint16_t>(SystemConsoleFirst + n - 1);
}

// Takes exactly four hexadecimal digits of either case and leaves value untouched on failure. For
// 00e9 the steps are 0, 0, 14 and 14 * 16 + 9 = 233.
bool hex4(std::string_view s, std::uint16_t &value)
{
    if (s.size() != 4)
        return false;
    unsigned v = 0;
    for (const char c : s) {
        unsigned d;
        if (isDigit(c))
            d = static_cast<unsigned>(c - '0');
        else if (lower(c) >= 'a' && lower(c) <= 'f')
            d = static_cast<unsigned>(lower(c) - 'a' + 10);
        else
            return false;
        v = v * 16 + d;
    }
    value = static_cast<std::uint16_t>(v);
    return true;
}

// Byte for byte, without the C library (whose calls the fuzzer's sanitizers
// intercept, at a cost for every row of a scan).
bool same(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The names of a table's rows, measured once and kept in groups of one
// length and first byte, each group in the table's row order: scanning the
// group of a name finds the first row of the whole table with that name (a
// name of another length or first byte is never the same), without looking
// at every row.
class RowNames {
public:
    static constexpr std::size_t None = SIZE_MAX;

    // The groups keep views of the names, not copies, so the names behind the rows must outlive
    // this object. The stored index is the row's place in the original table, which lets callers
    // reach the row's other fields.
    template <typename Row, typename Name> RowNames(const Row *rows, std::size_t count, Name name)
    {
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view n = name(rows[i]);
            const std::size_t group = groupOf(n);
            if (group >= m_groups.size())
                m_groups.resize(group + 1);
            m_groups[group].push_back({n, i});
        }
    }

    // The first row named `name`, or None.
    std::size_t find(std::string_view name) const
    {
        const std::size_t group = groupOf(name);
        if (group >= m_groups.size())
            return None;
        for (const Named &row : m_groups[group])
            if (same(row.name, name))
                return row.index;
        return None;
    }

private:
    struct Named {
        std::string_view name;
        std::size_t index;
    };

    static std::size_t groupOf(std::string_view name)
    {
        // The first byte is below 256, so two different pairs of length and first byte can't share
        // a group. Tab falls in 3 * 256 + 84 = 852. Names of one byte begin at 256, which leaves
        // group 0 to the empty name.
        return name.empty() ? 0 : name.size() * 256 + static_cast<unsigned char>(name[0]);
    }

    std::vector<std::vector<Named>> m_groups;
};

// These three lookups are filled during static initialization, so a static initializer in another
// source file must not count on them being ready.
const RowNames symbol_names(symbol_map, symbol_map_size,
                            [](const symbol_map_t &row) { return row.symbol; });
const RowNames synonym_names(symbol_synonyms, symbol_synonyms_size,
                             [](const symbol_synonyms_t &row) { return row.from; });
const RowNames char_name_names(char_names, char_names_size,
                               [](const char_name_t &row) { return row.name; });

bool isLetter(std::uint16_t u)
{
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

} // namespace

std::vector<std::string> referenceTokenize(std::string_view line)
{
    std::vector<std::string> tokens;
    tokens.reserve(8);
    std::string token;
    bool quoted = false;
    // True at the line's start and after a blank, the places where # opens a comment and a quote
    // opens a quoted run. Inside a word both are ordinary characters, so a#b is one token.
    bool separator = true;
    for (const char c : line) {
        if (!quoted && separator && c == '#')
            break;
        if (!quoted && separator && c == '"') {
            quoted = true;
        } else if (quoted && c == '"') {
            // Closing a quote does not end the token: "a b"c becomes the single token a bc. An
            // empty pair of quotes adds nothing and yields no token, and a quote left open takes
            // the rest of the line, blanks and # included.
            quoted = false;
        } else if (quoted || !isBlank(c)) {
            token += c;
            separator = false;
        } else {
            separator = true;
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
        }
    }
    // The last token has no blank after it when the line lacks a line end. After a comment there
    // is nothing left to add, since # is recognised at a point where the token is empty.
    if (!token.empty())
        tokens.push_back(token);
    return tokens;
}

// Whether `text` (one line, or lines joined so far) goes on in the next line:
// its last byte before the line end is a backslash, and the tokenizer's rules,
// applied from its first byte up to that backslash, stand neither in a quoted
// run nor in a comment.
static bool referenceContinues(std::string_view text)
{
    if (text.ends_with("\r\n"))
        text.remove_suffix(2);
    else if (text.ends_with('\n'))
        text.remove_suffix(1);
    if (text.empty() || text.back() != '\\')
        return false;
    text.remove_suffix(1);
    bool quoted = false;
    bool separator = true;
    // This walk must keep the same quote and comment rules as referenceTokenize, or the two would
    // disagree on where a line ends. A backslash at the end of "# note \" does not continue the
    // line, but one at the end of "a# \" does, because that # stands inside a word.
    for (const char c : text) {
        if (!quoted && separator && c == '#')
            return false;
        if (!quoted && separator && c == '"')
            quoted = true;
        else if (quoted && c == '"')
            quoted = false;
        else
            separator = !quoted && isBlank(c);
    }
    return !quoted;
}

// The word's case is ignored, but the table's name is compared as it stands, so a row can match
// only if its name is in lower case. On a miss, modifier keeps the caller's value.
bool referenceModifier(std::string_view word, std::uint8_t &modifier)
{
    for (const modifier_map_t &row : modifier_map) {
        const std::string_view name = row.symbol;
        if (name.size() != word.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size(); ++i)
            same = same && lower(word[i]) == name[i];
        if (same) {
            modifier = row.modifier;
            return true;
        }
    }
    return false;
}

namespace {

// Where the resolver's steps ended: with a keysym, or refused by the digit
// test, by the code point form, or at the end (no name, letter or key).
enum class Ended { Resolved, Digit, CodePoint, Unresolved };

// The resolver's steps on a name without its letter mark; `mark` is the
// letter mark's flags.
Ended resolveSteps(std::string_view sym, std::uint8_t mark, std::uint16_t &unicode,
                   std::uint32_t &zefcode, std::uint8_t &flags, std::uint16_t &special)
{
    // The outputs get their "nothing found" values first, so that they are defined however the
    // steps end. VoidSymbol and nul resolve with exactly these values, which keyLine recognises
    // and skips.
    unicode = NoUnicode;
    zefcode = KeyUnknown;
    flags = mark;
    special = 0;
    if (sym == "VoidSymbol" || sym == "nul")
        return Ended::Resolved;
    // The empty name ends here too, which keeps sym[0] valid; resolveMarked tells it apart from a
    // number.
    if (sym.empty() || isDigit(sym[0]))
        return Ended::Digit;
    // Needs exactly four digits after U+. U+00e9 gives 0xe9 both as character and as key code;
    // U+20ac gives the character alone and leaves the key code KeyUnknown, which still counts as
    // resolved. With bad digits the name is refused outright, not tried as another kind of name.
    if (sym.size() == 6 && (sym[0] == 'U' || sym[0] == 'u') && sym[1] == '+') {
        if (!hex4(sym.substr(2), unicode))
            return Ended::CodePoint;
        if (unicode >= 0x20 && unicode <= 0xff)
            zefcode = unicode;
        return Ended::Resolved;
    }
    // The whole name is replaced before prefixes are taken off, so a synonym such as Control_h is
    // found as one name and not read as Control with h. The replacement is not looked up as a
    // synonym again.
    if (const std::size_t i = synonym_names.find(sym); i != RowNames::None)
        sym = symbol_synonyms[i].to;
    std::uint32_t zefmod = 0;
    // Takes modifier names off the front one at a time: Meta_Control_a leaves a, with the bits of
    // both modifiers in zefmod. The loop stops at the first piece that names no modifier, so a key
    // name with an underscore of its own can stay whole.
    for (;;) {
        const std::size_t underscore = sym.find('_');
        std::uint8_t prefix = 0;
        if (underscore == std::string_view::npos || underscore == 0 ||
            !referenceModifier(sym.substr(0, underscore), prefix))
            break;
        zefmod |= zefModifiers(prefix);
        sym.remove_prefix(underscore + 1);
    }
    // A bare modifier name sets its flag and special value but does not finish here: it still
    // needs a key code from the steps below, or it ends as unresolved.
    if (std::uint8_t modifier = 0; referenceModifier(sym, modifier)) {
        special = modifier;
        flags |= IsModifier;
    }
    if (const std::size_t i = symbol_names.find(sym); i != RowNames::None)
        zefcode = symbol_map[i].zefcode;
    // Both cases share the key code of the capital, and the case lives in the character: a gives
    // key code 0x41 and character 0x61. A row in symbol_map takes precedence over this.
    if (zefcode == KeyUnknown && sym.size() == 1) {
        const char c = sym[0];
        if (c >= 'a' && c <= 'z') {
            zefcode = static_cast<std::uint32_t>(c - 0x20);
            unicode = static_cast<std::uint16_t>(c);
        } else if (c >= 'A' && c <= 'Z') {
            zefcode = static_cast<std::uint32_t>(c);
            unicode = static_cast<std::uint16_t>(c);
        }
    }
    if (zefcode == KeyUnknown) {
        if (const std::uint16_t sys = systemCode(sym)) {
            flags |= IsSystem;
            special = sys;
            zefcode = KeyEscape;
        }
    }
    // A name found in the table brings a key code but no character. One whose code without
    // modifier bits fits a byte uses that as its character; the letters above already have theirs,
    // which this must not overwrite.
    if (zefcode != KeyUnknown && unicode == NoUnicode && (zefcode & ~KeyModifierMask) <= 0xff)
        unicode = static_cast<std::uint16_t>(zefcode & ~KeyModifierMask);
    if (zefcode >= KeyDeadFirst && zefcode <= KeyDeadLast) {
        // Assigns rather than adds, so a dead key loses the letter mark and any flag set above.
        flags = IsDead;
        for (std::size_t i = 0; i < symbol_dead_unicode_size; ++i) {
            if (symbol_dead_unicode[i].dead == zefcode) {
                unicode = symbol_dead_unicode[i].unicode;
                break;
            }
        }
    }
    if (zefcode == KeyUnknown && unicode == NoUnicode)
        return Ended::Unresolved;
    // The prefix bits go in last because the dead-key range and the comparisons with KeyUnknown
    // need the bare code. Control_a ends with key code 0x41 plus the bits of Control, and its
    // character stays 0x61.
    zefcode |= zefmod;
    if (unicode >= 0x20 && unicode <= 0xff && zefcode == KeyUnknown)
        zefcode = unicode;
    return Ended::Resolved;
}

// A number as kbd reads it: 0x and hexadecimal digits, 0 and octal digits,
// or decimal digits; nothing else, and at most 0xFFFF.
bool kbdNumber(std::string_view s, std::uint32_t &value)
{
    // A lone 0 stays decimal. 010 is octal 8 and 0x1f is 31, while 08 is refused and so is 0x,
    // which is read as octal with x for a digit.
    unsigned base = 10;
    if (s.size() > 2 && s[0] == '0' && lower(s[1]) == 'x') {
        base = 16;
        s = s.substr(2);
    } else if (s.size() > 1 && s[0] == '0') {
        base = 8;
        s = s.substr(1);
    }
    if (s.empty())
        return false;
    unsigned long v = 0;
    for (const char c : s) {
        unsigned d = 99;
        if (isDigit(c))
            d = static_cast<unsigned>(c - '0');
        else if (lower(c) >= 'a' && lower(c) <= 'f')
            d = static_cast<unsigned>(lower(c) - 'a' + 10);
        if (d >= base)
            return false;
        v = v * base + d;
        // Checked after each digit, so v is at most 0xffff before the next multiplication and
        // can't overflow however long the text is.
        if (v > 0xffff)
            return false;
    }
    value = static_cast<std::uint32_t>(v);
    return true;
}

// Leaves out the ASCII control characters and DEL, but accepts 0x80 to 0x9f.
bool charsetValue(std::uint32_t v)
{
    return v >= 0x20 && v <= 0xff && v != 0x7f;
}

// The code point form's values for `unicode`.
bool codePointValues(std::uint16_t u, std::uint8_t f, std::uint16_t &unicode,
                     std::uint32_t &zefcode, std::uint8_t &flags, std::uint16_t &special)
{
    unicode = u;
    zefcode = u >= 0x20 && u <= 0xff ? u : KeyUnknown;
    flags = f;
    special = 0;
    // Cannot fail; it returns true so that the resolver's branches can end with a call to it.
    return true;
}

const char_name_t *charNameRow(std::string_view name)
{
    const std::size_t i = char_name_names.find(name);
    return i == RowNames::None ? nullptr : &char_names[i];
}

bool resolveMarked(std::string_view sym, std::uint8_t mark, bool names, std::uint16_t &unicode,
                   std::uint32_t &zefcode, std::uint8_t &flags, std::uint16_t &special)
{
    switch (resolveSteps(sym, mark, unicode, zefcode, flags, special)) {
    case Ended::Resolved:
        return true;
    case Ended::CodePoint:
        return false;
    case Ended::Digit: {
        std::uint32_t v = 0;
        // Reached with an empty name when the token was a lone +, which is refused.
        if (sym.empty() || !kbdNumber(sym, v))
            return false;
        if (charsetValue(v))
            return codePointValues(static_cast<std::uint16_t>(v), mark, unicode, zefcode, flags,
                                   special);
        // The low byte is the character and the high byte marks it as a letter: 0x0b61 is 0x61
        // with IsLetter. A value here whose low byte is no charset value, such as 0x0b05, falls
        // through to the kernel's table.
        if (v >= 0x0b00 && v <= 0x0bff && charsetValue(v - 0x0b00))
            return codePointValues(static_cast<std::uint16_t>(v - 0x0b00), mark | IsLetter, unicode,
                                   zefcode, flags, special);
        if (v >= 0x0d00 && v <= 0x0dff) {
            // kbd's second dead-key type: the dead key of the accent, by its
            // spacing character or the Latin-1 spacing forms.
            std::uint16_t accent = static_cast<std::uint16_t>(v - 0x0d00);
            const std::uint16_t ascii = accent == 0xb4   ? 0x27
                                        : accent == 0xa8 ? 0x22
                                        : accent == 0xb8 ? 0x2c
                                                         : accent;
            for (const DeadKey &dead : dead_keys)
                if (dead.unicode == ascii) {
                    unicode = accent;
                    zefcode = dead.zefcode;
                    flags = IsDead;
                    special = 0;
                    return true;
                }
            return false;
        }
        // Any other number is turned into its keysym name and resolved afresh with the same letter
        // mark. The names in this table must not begin with a digit that leads back here, or the
        // recursion would not end.
        for (std::size_t i = 0; i < kernel_keysyms_size; ++i)
            if (kernel_keysyms[i].value == v)
                return resolveMarked(kernel_keysyms[i].name, mark, true, unicode, zefcode, flags,
                                     special);
        return false;
    }
    case Ended::Unresolved:
        break;
    }
    // A modifier lock, as the key it is read as.
    for (const modifier_lock_t &lock : modifier_locks)
        if (sym == lock.symbol)
            return resolveMarked(lock.readAs, mark, true, unicode, zefcode, flags, special);
    if (!names)
        return false;
    // Character names come last, so a name that is also a key, a letter or a modifier lock keeps
    // that meaning.
    const char_name_t *row = charNameRow(sym);
    if (!row)
        return false;
    return codePointValues(
        row->value,
        static_cast<std::uint8_t>(mark | (row->kind == CharNameLetterByte ? IsLetter : 0)), unicode,
        zefcode, flags, special);
}

std::uint8_t letterMark(std::string_view &sym)
{
    if (!sym.empty() && sym[0] == '+') {
        // Shortens the caller's view, and by a single +, so a second one stays part of the name.
        sym.remove_prefix(1);
        return IsLetter;
    }
    return 0;
}

} // namespace

bool referenceResolve(std::string_view token, std::uint16_t &unicode, std::uint32_t &zefcode,
                      std::uint8_t &flags, std::uint16_t &special)
{
    std::string_view sym = token;
    const std::uint8_t mark = letterMark(sym);
    return resolveMarked(sym, mark, true, unicode, zefcode, flags, special);
}

// True means the token stands for a byte that the caller must still decode by the file's charset.
// False covers bad tokens as well as good ones of another kind, such as dead-key numbers and key
// names, so callers then try referenceResolve.
bool referenceCharsetByte(std::string_view token, std::uint8_t &byte, std::uint8_t &flags,
                          bool &number)
{
    std::string_view sym = token;
    const std::uint8_t mark = letterMark(sym);
    if (!sym.empty() && isDigit(sym[0])) {
        std::uint32_t v = 0;
        if (!kbdNumber(sym, v))
            return false;
        if (charsetValue(v)) {
            flags = mark;
        } else if (v >= 0x0b00 && v <= 0x0bff && charsetValue(v - 0x0b00)) {
            flags = mark | IsLetter;
        } else {
            return false;
        }
        // Covers both accepted forms: 0xe9 stays 0xe9, and 0x0b61 loses its high byte and becomes
        // 0x61.
        byte = static_cast<std::uint8_t>(v & 0xff);
        number = true;
        return true;
    }
    std::uint16_t u, s;
    std::uint32_t z;
    std::uint8_t f;
    // The resolver's own names go first. A character name counts as a byte only if those steps
    // found nothing, which keeps this function and referenceResolve from giving one name two
    // readings.
    if (resolveSteps(sym, mark, u, z, f, s) != Ended::Unresolved)
        return false;
    const char_name_t *row = charNameRow(sym);
    // Such a row holds a code point, which must not pass through the charset; referenceResolve
    // takes it as it is.
    if (!row || row->kind == CharNameUnicode)
        return false;
    byte = static_cast<std::uint8_t>(row->value);
    flags = static_cast<std::uint8_t>(mark | (row->kind == CharNameLetterByte ? IsLetter : 0));
    number = false;
    return true;
}

// Keeps one record for a key code and modifier combination, the last one given, in the place of
// the first. The scan can't assume sorted records: an include sorts the shared table when it ends,
// and the including file then appends more.
void ReferenceTable::update(const Mapping &mapping)
{
    for (Mapping &m : m_records) {
        if (m.keycode == mapping.keycode && m.modifiers == mapping.modifiers) {
            m = mapping;
            return;
        }
    }
    m_records.push_back(mapping);
}

void ReferenceTable::sort()
{
    if (!std::is_sorted(m_records.begin(), m_records.end()))
        std::sort(m_records.begin(), m_records.end());
}

// State of one file being read. A keymaps or charset line in an include therefore doesn't affect
// the file that includes it, nor the other way round.
struct ReferenceReader::File {
    InputFile &input;
    std::int32_t lineno = 0;
    std::vector<int> columns; // the keymaps column list, entry by entry
    CharsetDecoder codec;
    bool charset_line = false;
    std::string charset; // of the last charset line, empty for Latin-1
    bool latin1_warned = false;
    std::vector<std::string> locks_warned; // the modifier locks whose warning was given
};

bool ReferenceReader::parseKmap(InputFile &input)
{
    File file{input, 0, {}, CharsetDecoder(), false, {}, false, {}};
    // Until a keymaps line says otherwise, the symbol at position i of a key line belongs to
    // column i.
    file.columns.reserve(257);
    for (int c = 0; c <= 256; ++c)
        file.columns.push_back(c);
    // Marks this file as being read, so that includeLine can refuse a cycle. It must be popped
    // once the loop ends, which is why the loop is left by break and not by return.
    m_reading.push_back(input.identity());
    std::string line, next;
    std::int32_t lines = 0;
    while (!input.atEnd() && !input.error()) {
        if (!input.readLine(line))
            break;
        if (lines < INT32_MAX)
            ++lines;
        file.lineno = lines;
        // A continued line: its backslash and line end become one blank, and
        // the next line is appended; the whole text is looked at again.
        while (referenceContinues(line)) {
            // Removes the backslash with its line end: three bytes for CR LF, two for LF, one
            // where the file ends right after the backslash. In that last case the joined text is
            // still parsed.
            line.resize(line.size() - (line.ends_with("\r\n") ? 3 : line.ends_with('\n') ? 2 : 1));
            line += ' ';
            if (input.atEnd() || input.error() || !input.readLine(next))
                break;
            if (lines < INT32_MAX)
                ++lines;
            line += next;
        }
        const std::vector<std::string> tokens = referenceTokenize(line);
        if (tokens.empty())
            continue;
        const std::string &first = tokens[0];
        if (first == "keymaps") {
            keymapsLine(file, tokens);
        } else if (first == "include") {
            includeLine(file, tokens);
        } else if (first == "charset") {
            if (tokens.size() != 2) {
                warning(file, "codec doesn't have exactly one argument");
            } else {
                file.codec = CharsetDecoder(tokens[1]);
                file.charset_line = true;
                file.charset = tokens[1];
                if (!file.codec.isValid()) {
                    // A charset that can't be used falls back to Latin-1, for which the empty name
                    // stands. charset_line stays true, so the warning about 8-bit numbers isn't
                    // given as well.
                    warning(file, "could not parse codec definition");
                    file.codec = CharsetDecoder();
                    file.charset.clear();
                }
            }
        } else if (first == "compose") {
            composeLine(file, tokens);
        } else if (first != "alt_is_meta" && first != "strings" && !keyLine(file, tokens)) {
            // A key line with a scan code out of range, or with modifiers and several symbols,
            // ends the reading of this file. What was stored before it remains.
            break;
        }
    }
    if (input.error())
        warning(file, "could not read the rest of the keymap file");
    m_reading.pop_back();
    m_table.sort();
    // Looks at the shared table, not at what this file added: an include without key lines counts
    // as a failure only if no record had been stored before it.
    return !m_table.records().empty();
}

void ReferenceReader::keymapsLine(File &file, const std::vector<std::string> &tokens)
{
    // Cleared before the arguments are checked. After a faulty line no columns may be left, and a
    // key line without modifiers then stops at its first symbol with a warning.
    file.columns.clear();
    if (tokens.size() < 2) {
        warning(file, "keymaps with more than one argument");
        return;
    }
    // Counting how often a column is named gives the sorted list without a sort: 2,0-2 counts
    // column 2 twice and yields 0, 1, 2, 2.
    std::vector<long long> count(257, 0);
    std::string_view rest = tokens[1];
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const std::size_t dash = item.find('-');
        std::int32_t start, end;
        if (dash == std::string_view::npos) {
            start = end = number(item);
        } else {
            end = number(item.substr(dash + 1));
            // A missing start takes the value of the end, so -3 means column 3 alone.
            start = dash > 0 ? number(item.substr(0, dash)) : end;
        }
        if (start > end || start < 0 || end > 256)
            warning(file, "keymaps has an invalid range");
        else
            for (int c = start; c <= end; ++c)
                ++count[static_cast<std::size_t>(c)];
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    // The list is kept in ascending order, each combination as often as the
    // ranges name it.
    for (int c = 0; c <= 256; ++c)
        for (long long k = 0; k < count[static_cast<std::size_t>(c)]; ++k)
            file.columns.push_back(c);
}

bool ReferenceReader::keyLine(File &file, const std::vector<std::string> &tokens)
{
    // What stands before the word keycode is read as modifiers. A line without the word, without =
    // after the number or without a symbol is no key definition and is passed over silently, with
    // true so that reading goes on.
    const auto it = std::find(tokens.begin(), tokens.end(), "keycode");
    const std::size_t kcpos = static_cast<std::size_t>(it - tokens.begin());
    if (it == tokens.end() || kcpos + 3 >= tokens.size() || tokens[kcpos + 2] != "=")
        return true;
    // The whole number, not its low 16 bits: 65566 is out of range. With a
    // leading 0, kbd's octal or (after 0x) hexadecimal.
    const std::string &code = tokens[kcpos + 1];
    std::int32_t value = number(code);
    if (code.size() > 1 && code[0] == '0') {
        std::uint32_t v = 0;
        // A number that can't be read becomes 0, which the range test below refuses. 0x1e gives 30
        // and 030 gives 24.
        value = kbdNumber(code, v) ? static_cast<std::int32_t>(v) : 0;
    }
    if (value <= 0 || value > MaxScanCode) {
        warning(file, "keycode out of range [0..0x2ff]");
        return false;
    }
    const auto keycode = static_cast<std::uint16_t>(value);
    std::uint8_t modifiers = 0;
    for (std::size_t i = 0; i < kcpos; ++i) {
        std::uint8_t modifier = 0;
        if (referenceModifier(tokens[i], modifier))
            modifiers |= modifier;
        else
            warning(file, "unknown modifier prefix for keycode");
    }
    // The key code, its number and = take three tokens after the modifiers; the test above
    // guarantees at least one symbol.
    const std::size_t symbols = tokens.size() - kcpos - 3;
    if (kcpos > 0 && symbols > 1) {
        warning(file, "line has modifiers, but more than one keycode");
        return false;
    }
    for (std::size_t i = 0; i < symbols; ++i) {
        std::uint8_t combination = modifiers;
        if (kcpos == 0) {
            if (i >= file.columns.size()) {
                warning(file, "more symbols than keymaps columns");
                break;
            }
            combination = static_cast<std::uint8_t>(file.columns[i]);
        }
        const std::string &symbol = tokens[kcpos + 3 + i];
        std::uint16_t unicode, special;
        std::uint32_t zefcode;
        std::uint8_t flags, byte;
        bool number = false;
        // The byte form comes first because the character depends on the file's charset.
        // referenceResolve would take the same number as a Latin-1 code point.
        if (referenceCharsetByte(symbol, byte, flags, number)) {
            unicode = decodeAlone(file, byte);
            if (unicode == NoUnicode) {
                warning(file, "symbol could not be parsed: " + symbol);
                break;
            }
            if (number)
                latin1Number(file, byte);
            zefcode = unicode >= 0x20 && unicode <= 0xff ? unicode : KeyUnknown;
            special = 0;
        } else if (!referenceResolve(symbol, unicode, zefcode, flags, special)) {
            warning(file, "symbol could not be parsed: " + symbol);
            // Gives up the rest of the line, but the columns already stored stay and the file is
            // read on.
            break;
        }
        // VoidSymbol stores nothing, so a record already in the table for this column survives.
        if (zefcode == KeyUnknown && unicode == NoUnicode)
            continue;
        // The mark is taken off so that a lock written with and without it is warned about once
        // per file, not twice.
        std::string_view bare = symbol;
        if (!bare.empty() && bare[0] == '+')
            bare.remove_prefix(1);
        for (const modifier_lock_t &lock : modifier_locks)
            if (bare == lock.symbol && std::find(file.locks_warned.begin(), file.locks_warned.end(),
                                                 bare) == file.locks_warned.end()) {
                file.locks_warned.emplace_back(bare);
                warning(file, lock.message);
            }
        if (kcpos > 0 || symbols != 1) {
            m_table.update({keycode, unicode, zefcode, combination, flags, special});
        } else if (!isLetter(unicode)) {
            m_table.update({keycode, unicode, zefcode, ModPlain, flags, special});
        } else {
            // Both cases, and Control and Alt with their key-code bits; a
            // bare ASCII letter is a letter for Caps Lock, as one with the mark
            // (a bare digit is a control character's number, not a letter).
            if (symbol.size() == 1 &&
                ((symbol[0] >= 'a' && symbol[0] <= 'z') || (symbol[0] >= 'A' && symbol[0] <= 'Z')))
                flags |= IsLetter;
            // Control forces lower case and wins over Shift; Shift flips the case unless Alt is
            // held too. For a (0x61) Shift gives 0x41, while Control, or Shift with Alt, gives
            // 0x61. For A the plain key gives 0x41 and Shift gives 0x61.
            for (std::uint8_t m = 0; m < 16; ++m) {
                std::uint16_t u = unicode;
                if (m & ModControl)
                    u = static_cast<std::uint16_t>(unicode | 0x20);
                else if ((m & ModShift) && !(m & ModAlt))
                    u = static_cast<std::uint16_t>(unicode ^ 0x20);
                const std::uint32_t z = zefcode | ((m & ModControl) ? ControlModifier : 0) |
                                        ((m & ModAlt) ? AltModifier : 0);
                m_table.update({keycode, u, z, m, flags, 0});
            }
        }
    }
    return true;
}

void ReferenceReader::includeLine(File &file, const std::vector<std::string> &tokens)
{
    if (tokens.size() != 2) {
        warning(file, "include doesn't have exactly one argument");
        return;
    }
    std::string name = tokens[1];
    const auto ends = [&](std::string_view suffix) {
        return name.size() >= suffix.size() &&
               name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    // A name with neither ending gets .inc, so an include of de looks for de.inc and then
    // de.inc.gz.
    if (!ends(".kmap") && !ends(".inc"))
        name += ".inc";
    std::vector<std::string> dirs = {Paths::directoryOf(file.input.name())};
    std::string sibling = dirs[0];
    if (Paths::goUp(sibling) && Paths::enter(sibling, "include"))
        dirs.push_back(sibling);
    if (const std::string cwd = Paths::currentDirectory(); !cwd.empty())
        dirs.push_back(cwd);
    bool found = false;
    // The loop does not stop at the first hit: a file of this name is read from each directory in
    // the list that has one, in that order, so a later one's mappings replace those of an earlier
    // one.
    for (const std::string &dir : dirs) {
        // Only a regular file; where the name does not open, the same name with
        // .gz in the same directory.
        InputFile plain(Paths::join(dir, name));
        InputFile compressed(Paths::join(dir, name) + ".gz");
        if (!plain.openRegular() && !compressed.openRegular())
            continue;
        InputFile &included = plain.isOpen() ? plain : compressed;
        found = true;
        // Identity catches a file that includes itself, directly or through others; a second
        // include after the first has ended is allowed. The depth limit bounds the recursion, and
        // the count, shared by the whole reader, bounds files that include many others.
        if (std::find(m_reading.begin(), m_reading.end(), included.identity()) != m_reading.end())
            warning(file, "keymap include is already being read");
        else if (m_reading.size() > 64)
            warning(file, "keymap include nesting too deep");
        else if (m_include_reads == 4096)
            warning(file, "too many keymap includes read");
        else if (++m_include_reads, !parseKmap(included))
            warning(file, "could not parse keymap include");
    }
    if (!found)
        warning(file, "could not locate keymap include");
}

std::uint16_t ReferenceReader::decodeAlone(const File &file, std::uint8_t byte)
{
    if (file.charset.empty())
        return byte;
    // A new decoder per byte, so nothing left over from an earlier byte can alter the result. A
    // byte that does not make exactly one UTF-16 unit by itself, as with part of a multi-byte
    // character, gives NoUnicode.
    CharsetDecoder alone(file.charset);
    const char c = static_cast<char>(byte);
    const std::u16string text = alone.decode(std::string_view(&c, 1));
    return text.size() == 1 ? text[0] : NoUnicode;
}

void ReferenceReader::latin1Number(File &file, std::uint8_t byte)
{
    if (byte >= 0x80 && !file.charset_line && !file.latin1_warned) {
        file.latin1_warned = true;
        warning(file, "8-bit keysym numbers read as iso-8859-1 (no charset line)");
    }
}

void ReferenceReader::composeLine(File &file, const std::vector<std::string> &tokens)
{
    // Accepts "compose as usual", alone or followed by for and the one charset that has rules; the
    // tokenizer has already removed the quotes around the charset.
    const bool usual = tokens.size() >= 3 && tokens[1] == "as" && tokens[2] == "usual";
    if (usual && (tokens.size() == 3 || (tokens.size() == 5 && tokens[3] == "for"))) {
        if (tokens.size() == 5 && tokens[4] != "iso-8859-1") {
            warning(file, "no usual compose rules for charset: " + tokens[4]);
            return;
        }
        for (std::size_t i = 0; i < usual_compose_size; ++i)
            m_keycompose.push_back(usual_compose[i]);
        return;
    }
    if (tokens.size() != 5 || tokens[3] != "to") {
        warning(file, "non-standard compose line");
        return;
    }
    const auto todays = [&](const std::string &token, std::uint16_t &unicode) {
        if (token == "'\\''") {
            unicode = 0x27;
            return true;
        }
        char byte;
        if (token.size() == 3 && token[0] == '\'' && token[2] == '\'') {
            byte = token[1];
        } else {
            // Read as decimal even with a leading 0, so 065 is 65 here, not octal 53. 0x41 fails
            // this form and is picked up as a hexadecimal number by referenceCharsetByte.
            const std::int32_t value = number(token);
            if (value < 1 || value > 255 || token[0] == '-')
                return false;
            byte = static_cast<char>(value);
        }
        const std::u16string text = file.codec.decode(std::string_view(&byte, 1));
        if (text.size() != 1)
            return false;
        unicode = text[0];
        return true;
    };
    // What the forms above refuse, as a keysym name or number, for its character.
    const auto character = [&](const std::string &token, std::uint16_t &unicode) {
        if (todays(token, unicode))
            return true;
        std::uint8_t byte, flags;
        bool number = false;
        if (referenceCharsetByte(token, byte, flags, number)) {
            const std::uint16_t u = decodeAlone(file, byte);
            if (u == NoUnicode)
                return false;
            if (number)
                latin1Number(file, byte);
            unicode = u;
            return true;
        }
        std::uint16_t u, special;
        std::uint32_t zefcode;
        // A keysym without a character, such as a function key, can't take part in a rule.
        if (!referenceResolve(token, u, zefcode, flags, special) || u == NoUnicode)
            return false;
        unicode = u;
        return true;
    };
    // The three parts are tried independently, so one line can give up to three warnings. A part
    // that fails keeps NoUnicode, which keeps the incomplete rule out of the list below.
    Composing rule{NoUnicode, NoUnicode, NoUnicode};
    if (!character(tokens[1], rule.first))
        warning(file, "could not parse first compose symbol");
    if (!character(tokens[2], rule.second))
        warning(file, "could not parse second compose symbol");
    if (!character(tokens[4], rule.result))
        warning(file, "could not parse resulting compose symbol");
    if (rule.first != NoUnicode && rule.second != NoUnicode && rule.result != NoUnicode)
        m_keycompose.push_back(rule);
}

void ReferenceReader::warning(const File &file, const std::string &message)
{
    // The line is left out while it is 0, before the file's first line is read. Includes write to
    // the same log, so their warnings appear in reading order among those of the including file.
    m_log += "Warning: keymap file '" + file.input.name() + "'" +
             (file.lineno > 0 ? ", line " + std::to_string(file.lineno) : std::string()) + ": " +
             message + "\n";
    if (m_warning_count < INT32_MAX)
        ++m_warning_count;
}

} // namespace reference
