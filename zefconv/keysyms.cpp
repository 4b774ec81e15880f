// Library part: the vocabulary.
//
// The keysym resolver: turns one symbol token of a key definition line into
// its character, key code, flags and special code, and resolves modifier
// names. Also holds the constant name tables it searches.
#include "keysyms.h"

#include "charnames.h"
#include "deadkeys.h"
#include "symboltables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <type_traits>

using namespace ZefKeyboardMap;

namespace ZefKeyboardMap {

constexpr modifier_map_t modifier_map[modifier_map_size] = {
    {"plain", ModPlain, 0},
    {"shift", ModShift, ShiftModifier},
    {"altgr", ModAltGr, AltModifier},
    {"control", ModControl, ControlModifier},
    {"alt", ModAlt, AltModifier},
    {"meta", ModAlt, AltModifier}, // a second name for the Alt bit
    {"shiftl", ModShiftL, ShiftModifier},
    {"shiftr", ModShiftR, ShiftModifier},
    {"ctrll", ModCtrlL, ControlModifier},
    {"ctrlr", ModCtrlR, ControlModifier},
};

// The spacing character of each dead key the names above hold.
constexpr symbol_dead_unicode_t deadUnicode(std::uint32_t dead)
{
    return {dead, deadKeyOfCode(dead)->unicode};
}
constexpr symbol_dead_unicode_t symbol_dead_unicode[] = {
    deadUnicode(0x01001250), // dead_grave: grave accent
    deadUnicode(0x01001251), // dead_acute: apostrophe
    deadUnicode(0x01001252), // dead_circumflex: circumflex accent
    deadUnicode(0x01001253), // dead_tilde: tilde
    deadUnicode(0x01001257), // dead_diaeresis: quotation mark
    deadUnicode(0x0100125B), // dead_cedilla: comma
};
const std::size_t symbol_dead_unicode_size = std::size(symbol_dead_unicode);

static_assert(std::size(SymbolTables::symbol_map) == 248);
static_assert(std::size(SymbolTables::symbol_synonyms) == 31);
static_assert(std::size(symbol_dead_unicode) == 6);

} // namespace ZefKeyboardMap

namespace {

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Four bytes of a name from `p` on as one little-endian word, the same at
// compile time and at run time.
constexpr std::uint32_t nameWord(const char *p)
{
    if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
        std::uint32_t word;
        std::memcpy(&word, p, sizeof word);
        return word;
    }
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4; ++i)
        word |= std::uint32_t{static_cast<unsigned char>(p[i])} << (8 * i);
    return word;
}

// What a lookup compares, besides the length: `key`, the first four and the
// last four bytes of a name of four bytes or more, and `mid`, the four bytes
// around its middle. Together they hold every byte of a name of up to twelve
// bytes. A shorter name has its bytes 0, 1 and 2 in `key` (the last one
// repeated in a name of one or two bytes) and `mid` 0.
//
// At run time the two cases are told apart without a branch: a short name
// takes its words from zero bytes instead, and the lengths of names vary too
// much in a keymap for a branch on them to be foreseen.
constexpr std::uint8_t zero_bytes[4] = {};

constexpr void nameKeys(std::string_view name, std::uint64_t &key, std::uint32_t &mid)
{
    const std::size_t n = name.size();
    if (n == 0) {
        key = 0;
        mid = 0;
        return;
    }
    const std::size_t last = n - 1;
    const auto byte = [&](std::size_t i) {
        return std::uint64_t{static_cast<unsigned char>(name[i])};
    };
    const std::uint64_t small = byte(0) | byte(std::min<std::size_t>(1, last)) << 8 |
                                byte(std::min<std::size_t>(2, last)) << 16;
    if (std::is_constant_evaluated()) {
        if (n >= 4) {
            key = nameWord(name.data()) | std::uint64_t{nameWord(name.data() + n - 4)} << 32;
            mid = nameWord(name.data() + n / 2 - 2);
        } else {
            key = small;
            mid = 0;
        }
        return;
    }
    const bool word = n >= 4;
    const char *p = word ? name.data() : reinterpret_cast<const char *>(zero_bytes);
    const std::size_t tail = word ? n - 4 : 0;
    const std::size_t middle = word ? n / 2 - 2 : 0;
    key = (nameWord(p) | std::uint64_t{nameWord(p + tail)} << 32) |
          (small & (std::uint64_t{0} - std::uint64_t{!word}));
    mid = nameWord(p + middle);
}

constexpr std::uint64_t nameKey(std::string_view name)
{
    std::uint64_t key;
    std::uint32_t mid;
    nameKeys(name, key, mid);
    return key;
}

// A call of the C library's memchr costs more than the few bytes of a name.
constexpr std::size_t findUnderscore(std::string_view s)
{
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == '_')
            return i;
    return std::string_view::npos;
}

constexpr auto modifier_names = [] {
    std::array<std::string_view, modifier_map_size> names{};
    for (std::size_t i = 0; i < modifier_map_size; ++i)
        names[i] = modifier_map[i].symbol;
    return names;
}();

// The modifier names as name keys. Every byte of a name is a lower-case
// letter, and a byte ORed with 0x20 is one exactly when it is an ASCII letter:
// a word of the same length whose key, ORed with 0x20 in every byte, equals
// a name's key is that name ignoring ASCII case.
constexpr auto modifier_keys = [] {
    std::array<std::uint64_t, modifier_map_size> keys{};
    for (std::size_t i = 0; i < modifier_map_size; ++i) {
        for (const char c : modifier_names[i])
            if (c < 'a' || c > 'z')
                throw "a modifier name that is not all lower-case letters";
        keys[i] = nameKey(modifier_names[i]);
    }
    return keys;
}();

// The shortest and the longest modifier name: no word of another length is one.
constexpr auto modifier_lengths = [] {
    std::pair<std::size_t, std::size_t> bounds{SIZE_MAX, 0};
    for (const std::string_view name : modifier_names) {
        bounds.first = std::min(bounds.first, name.size());
        bounds.second = std::max(bounds.second, name.size());
    }
    return bounds;
}();

// The Modifiers bits of the modifier name `str`, compared ignoring ASCII
// case: one word compare a name.
constexpr bool findModifier(std::string_view str, std::uint8_t &modifier)
{
    const std::size_t n = str.size();
    if (n < modifier_lengths.first || n > modifier_lengths.second)
        return false;
    const std::uint64_t lower = n >= 4 ? 0x2020202020202020u : 0x202020u >> (8 * (3 - n));
    const std::uint64_t key = nameKey(str) | lower;
    for (std::size_t i = 0; i < modifier_map_size; ++i) {
        if (modifier_names[i].size() == n && modifier_keys[i] == key) {
            modifier = modifier_map[i].modifier;
            return true;
        }
    }
    return false;
}

constexpr std::uint32_t zefModifiersOf(std::uint8_t modifiers)
{
    std::uint32_t zefmodifiers = 0;
    for (const auto &row : modifier_map)
        if (row.modifier & modifiers)
            zefmodifiers |= row.zefmodifier;
    return zefmodifiers;
}

// toZefModifiers for every set of modifier bits.
constexpr auto zef_modifiers = [] {
    std::array<std::uint32_t, 256> bits{};
    for (unsigned m = 0; m < 256; ++m)
        bits[m] = zefModifiersOf(static_cast<std::uint8_t>(m));
    return bits;
}();

// The value of each hexadecimal digit, -1 for any other byte.
constexpr auto hex_digits = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (int c = 0; c < 10; ++c)
        values['0' + c] = static_cast<std::int8_t>(c);
    for (int c = 0; c < 6; ++c)
        values['a' + c] = values['A' + c] = static_cast<std::int8_t>(10 + c);
    return values;
}();

// Exactly four hexadecimal digits, nothing else.
constexpr bool parseHex4(std::string_view digits, std::uint16_t &value)
{
    if (digits.size() != 4)
        return false;
    const auto digit = [&](std::size_t i) {
        return hex_digits[static_cast<unsigned char>(digits[i])];
    };
    const int d0 = digit(0), d1 = digit(1), d2 = digit(2), d3 = digit(3);
    if ((d0 | d1 | d2 | d3) < 0)
        return false;
    value = static_cast<std::uint16_t>(d0 << 12 | d1 << 8 | d2 << 4 | d3);
    return true;
}

// The System code a name stands for, 0 for none. A console number is a plain
// run of decimal digits with the value 1 to 128.
constexpr std::uint16_t systemCode(std::string_view sym)
{
    for (const system_action_t &action : system_actions)
        if (sym == action.symbol)
            return action.special;
    if (!sym.starts_with(ConsolePrefix))
        return 0;
    const std::string_view digits = sym.substr(ConsolePrefix.size());
    if (digits.empty())
        return 0;
    unsigned number = 0;
    for (const char c : digits) {
        if (!isDigit(c))
            return 0;
        number = number * 10 + static_cast<unsigned>(c - '0');
        if (number > 128) // also keeps a long run of digits from overflowing
            return 0;
    }
    if (number == 0)
        return 0;
    return static_cast<std::uint16_t>(SystemConsoleFirst + number - 1);
}

// What the resolver makes of a name.
struct Resolved {
    bool ok = false;
    std::uint16_t unicode = NoUnicode;
    std::uint32_t zefcode = KeyUnknown;
    std::uint8_t flags = 0;
    std::uint16_t special = 0;
};

// The code point form: U or u, a plus and four hexadecimal digits, six bytes.
constexpr bool isCodePoint(std::string_view sym)
{
    return sym.size() == 6 && (sym[0] == 'U' || sym[0] == 'u') && sym[1] == '+';
}

constexpr Resolved codePoint(std::string_view sym, std::uint8_t flags)
{
    Resolved r;
    r.flags = flags;
    if (!parseHex4(sym.substr(2), r.unicode))
        return r;
    if (r.unicode >= 0x20 && r.unicode <= 0xff)
        r.zefcode = r.unicode;
    r.ok = true;
    return r;
}

// Strips the modifier prefixes (a modifier name and an underscore, as in
// Meta_Control_) from the front of `sym`, adding their key-code bits to
// `zefmod`; whether there was one.
constexpr bool stripPrefixes(std::string_view &sym, std::uint32_t &zefmod)
{
    bool stripped = false;
    for (;;) {
        const std::size_t underpos = findUnderscore(sym);
        if (underpos == std::string_view::npos || underpos == 0)
            return stripped;
        std::uint8_t prefix = 0;
        if (!findModifier(sym.substr(0, underpos), prefix))
            return stripped;
        zefmod |= zef_modifiers[prefix];
        sym.remove_prefix(underpos + 1);
        stripped = true;
    }
}

// The steps of the resolver, with the table lookups passed in: scans in row
// order for the plain resolver, the hash table while that table is built.
//
// `resolveName` takes the name left after the modifier prefixes, from the
// modifier key on to the unresolved test; the caller ORs the prefix bits into
// the key code. `resolveToken` takes a token without its letter mark, from
// the void symbols on to the end.
template <typename Lookups> constexpr Resolved resolveName(std::string_view sym, std::uint8_t flags)
{
    Resolved r;
    r.flags = flags;

    if (std::uint8_t modcode = 0; findModifier(sym, modcode)) {
        r.special = modcode;
        r.flags |= IsModifier;
    }

    if (const symbol_map_t *row = Lookups::symbol(sym))
        r.zefcode = row->zefcode;

    if (r.zefcode == KeyUnknown && sym.size() == 1) {
        const char c = sym.front();
        if (c >= 'a' && c <= 'z') {
            r.zefcode = static_cast<std::uint32_t>(c - 0x20);
            r.unicode = static_cast<std::uint16_t>(c);
        } else if (c >= 'A' && c <= 'Z') {
            r.zefcode = static_cast<std::uint32_t>(c);
            r.unicode = static_cast<std::uint16_t>(c);
        }
    }

    if (r.zefcode == KeyUnknown) {
        if (const std::uint16_t sys = systemCode(sym)) {
            r.flags |= IsSystem;
            r.special = sys;
            r.zefcode = KeyEscape;
        }
    }

    // The character and the dead key are taken from the key code before the
    // prefix bits join it.
    if (r.zefcode != KeyUnknown && r.unicode == NoUnicode) {
        const std::uint32_t zefcode_no_mod = r.zefcode & ~KeyModifierMask;
        if (zefcode_no_mod <= 0xff)
            r.unicode = static_cast<std::uint16_t>(zefcode_no_mod);
    }

    if (r.zefcode >= KeyDeadFirst && r.zefcode <= KeyDeadLast) {
        r.flags = IsDead;
        for (const symbol_dead_unicode_t &row : symbol_dead_unicode) {
            if (row.dead == r.zefcode) {
                r.unicode = row.unicode;
                break;
            }
        }
    }

    r.ok = r.zefcode != KeyUnknown || r.unicode != NoUnicode;
    return r;
}

template <typename Lookups>
constexpr Resolved resolveToken(std::string_view sym, std::uint8_t flags)
{
    Resolved r;
    r.flags = flags;
    if (sym == "VoidSymbol" || sym == "nul") {
        r.ok = true;
        return r;
    }
    // An empty name is no keysym, and numeric keysyms are not supported.
    if (sym.empty() || isDigit(sym.front()))
        return r;

    // A code point: no synonym, prefix or name lookup applies.
    if (isCodePoint(sym))
        return codePoint(sym, flags);

    // Synonyms replace the whole name, once, before any prefix is stripped.
    if (const symbol_synonyms_t *synonym = Lookups::synonym(sym))
        sym = synonym->to;

    std::uint32_t zefmod = 0;
    stripPrefixes(sym, zefmod);

    r = resolveName<Lookups>(sym, r.flags);
    if (!r.ok)
        return r;
    r.zefcode |= zefmod;
    // Only a code point can be left without a key code by now; kept for
    // every name all the same.
    if (r.unicode >= 0x20 && r.unicode <= 0xff && r.zefcode == KeyUnknown)
        r.zefcode = r.unicode;
    return r;
}

// Every whole name that the resolver can meet in a table, or that resolves by
// name alone (the void symbols, the system keys, the single letters and the
// letters with the usual modifier prefixes), in
// one hash table filled at compile time with open addressing, each with what
// the resolver makes of it: as a whole token, and as the rest left after
// modifier prefixes.
struct NameEntry {
    std::uint64_t key = 0; // nameKeys
    std::uint32_t mid = 0;
    std::uint32_t size = 0;
    Resolved whole; // the name as a token without the letter mark
    Resolved rest;  // the name left after stripped prefixes, without them
    // Where the name's bytes start in the table's text: an offset, not a
    // pointer, so that the table holds no address for the loader to fix up
    // at every start (and stays in read-only memory, read only where used).
    std::uint32_t offset = 0;
    std::int16_t symbol = -1;  // row of symbol_map
    std::int16_t synonym = -1; // row of symbol_synonyms
};

constexpr std::size_t MaxNames = 1024;
constexpr std::size_t MaxNameBytes = 16384;
constexpr unsigned SlotBits = 11;
constexpr std::size_t NameSlots = std::size_t{1} << SlotBits; // well under half full
constexpr std::uint16_t EmptySlot = 0xffff;

constexpr std::size_t hashName(std::uint64_t key, std::uint32_t mid, std::size_t size)
{
    const std::uint64_t mixed = key ^ std::uint64_t{mid} << 16 ^ size;
    return static_cast<std::size_t>((mixed * 0x9E3779B97F4A7C15u) >> (64 - SlotBits));
}

struct NameTable {
    std::array<std::uint16_t, NameSlots> slots{};
    std::array<NameEntry, MaxNames> entries{};
    std::array<char, MaxNameBytes> text{};
    std::size_t count = 0;
    std::size_t textSize = 0;
    bool unique = true; // no name twice within symbol_map or within the synonyms
    bool full = false;  // more text than it holds

    constexpr std::string_view nameOf(const NameEntry &entry) const
    {
        return {text.data() + entry.offset, entry.size};
    }

    // The entry of `name`, or nullptr.
    constexpr const NameEntry *find(std::string_view name) const
    {
        std::uint64_t key;
        std::uint32_t mid;
        nameKeys(name, key, mid);
        return find(name, key, mid);
    }

    // The same with the name's keys at hand.
    constexpr const NameEntry *find(std::string_view name, std::uint64_t key,
                                    std::uint32_t mid) const
    {
        const std::size_t n = name.size();
        for (std::size_t slot = hashName(key, mid, n);; slot = (slot + 1) & (NameSlots - 1)) {
            const std::uint16_t index = slots[slot];
            if (index == EmptySlot)
                return nullptr;
            const NameEntry &entry = entries[index];
            // One test of the three (the lengths of the names vary too much
            // for a branch on each to be foreseen); only a name of more than
            // twelve bytes needs a look at its other bytes.
            if ((entry.size == n) & (entry.key == key) & (entry.mid == mid) &&
                (n <= 12 || name == nameOf(entry)))
                return &entry;
        }
    }

    constexpr NameEntry &insert(std::string_view name)
    {
        if (const NameEntry *found = find(name))
            return entries[static_cast<std::size_t>(found - entries.data())];
        NameEntry &entry = entries[count];
        nameKeys(name, entry.key, entry.mid);
        entry.size = static_cast<std::uint32_t>(name.size());
        entry.offset = static_cast<std::uint32_t>(textSize);
        if (name.size() > text.size() - textSize) {
            full = true;
            return entry;
        }
        for (const char c : name)
            text[textSize++] = c;
        std::size_t slot = hashName(entry.key, entry.mid, name.size());
        while (slots[slot] != EmptySlot)
            slot = (slot + 1) & (NameSlots - 1);
        slots[slot] = static_cast<std::uint16_t>(count++);
        return entry;
    }
};

// Console_1 to Console_128 as text that the name table can point at.
constexpr auto console_names = [] {
    std::array<std::array<char, 12>, 128> names{};
    for (std::size_t n = 1; n <= 128; ++n) {
        std::array<char, 12> &name = names[n - 1];
        std::size_t i = 0;
        for (const char c : ConsolePrefix)
            name[i++] = c;
        if (n >= 100)
            name[i++] = static_cast<char>('0' + n / 100);
        if (n >= 10)
            name[i++] = static_cast<char>('0' + n / 10 % 10);
        name[i++] = static_cast<char>('0' + n % 10);
    }
    return names;
}();

// The modifier prefixes that keymaps put before single letters, as in
// Control_a, Meta_A and Meta_Control_b; with every letter they are names of
// the table, resolved beforehand like the others.
constexpr std::string_view letter_prefixes[] = {"Control_", "Meta_", "Meta_Control_", "Alt_",
                                                "AltGr_"};
constexpr std::size_t PrefixedLetters = std::size(letter_prefixes) * 52;

constexpr auto prefixed_letter_names = [] {
    std::array<std::array<char, 16>, PrefixedLetters> names{};
    std::size_t k = 0;
    for (const std::string_view prefix : letter_prefixes) {
        for (int letter = 0; letter < 52; ++letter, ++k) {
            std::size_t i = 0;
            for (const char c : prefix)
                names[k][i++] = c;
            names[k][i] = static_cast<char>(letter < 26 ? 'a' + letter : 'A' + letter - 26);
        }
    }
    return names;
}();

// The text of a name made above, up to its first zero byte.
template <std::size_t N> constexpr std::string_view textOf(const std::array<char, N> &name)
{
    std::size_t size = 0;
    while (name[size] != '\0')
        ++size;
    return {name.data(), size};
}

// The lookups through the name table, once its rows are in.
template <const NameTable &table> struct TableLookups {
    static constexpr const symbol_map_t *symbol(std::string_view name)
    {
        const NameEntry *entry = table.find(name);
        return entry && entry->symbol >= 0 ? &SymbolTables::symbol_map[entry->symbol] : nullptr;
    }
    static constexpr const symbol_synonyms_t *synonym(std::string_view name)
    {
        const NameEntry *entry = table.find(name);
        return entry && entry->synonym >= 0 ? &SymbolTables::symbol_synonyms[entry->synonym]
                                            : nullptr;
    }
};

constexpr NameTable name_rows = [] {
    static_assert(std::size(SymbolTables::symbol_map) + std::size(SymbolTables::symbol_synonyms) +
                      6 + 128 + 52 + PrefixedLetters <=
                  MaxNames);
    NameTable table;
    table.slots.fill(EmptySlot);
    for (std::size_t row = 0; row < std::size(SymbolTables::symbol_map); ++row) {
        NameEntry &entry = table.insert(SymbolTables::symbol_map[row].symbol);
        if (entry.symbol >= 0)
            table.unique = false;
        entry.symbol = static_cast<std::int16_t>(row);
    }
    for (std::size_t row = 0; row < std::size(SymbolTables::symbol_synonyms); ++row) {
        NameEntry &entry = table.insert(SymbolTables::symbol_synonyms[row].from);
        if (entry.synonym >= 0)
            table.unique = false;
        entry.synonym = static_cast<std::int16_t>(row);
    }
    for (const std::string_view name : {"VoidSymbol", "nul"})
        table.insert(name);
    for (const system_action_t &action : system_actions)
        table.insert(action.symbol);
    for (std::size_t n = 1; n <= 128; ++n)
        table.insert(textOf(console_names[n - 1]));
    for (const std::string_view letters :
         {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"})
        for (std::size_t i = 0; i < letters.size(); ++i)
            table.insert(letters.substr(i, 1));
    for (std::size_t k = 0; k < PrefixedLetters; ++k)
        table.insert(textOf(prefixed_letter_names[k]));
    return table;
}();

constexpr NameTable name_table = [] {
    NameTable table = name_rows;
    for (std::size_t i = 0; i < table.count; ++i) {
        NameEntry &entry = table.entries[i];
        entry.whole = resolveToken<TableLookups<name_rows>>(table.nameOf(entry), 0);
        entry.rest = resolveName<TableLookups<name_rows>>(table.nameOf(entry), 0);
    }
    return table;
}();

// A name twice in its table would let the hash lookup disagree with a scan in
// row order.
static_assert(name_table.unique);
static_assert(!name_table.full, "more names than the name table's text holds");

// The letter mark, when the token had one, joins the flags that the name
// gave, unless the name is a dead key, whose flags are IsDead alone.
constexpr std::uint8_t withMark(std::uint8_t flags, std::uint8_t mark)
{
    return flags == IsDead ? flags : static_cast<std::uint8_t>(flags | mark);
}

bool deliver(const Resolved &r, std::uint8_t mark, std::uint32_t zefmod, std::uint16_t &unicode,
             std::uint32_t &zefcode, std::uint8_t &flags, std::uint16_t &special)
{
    unicode = r.unicode;
    zefcode = r.ok ? r.zefcode | zefmod : r.zefcode;
    flags = withMark(r.flags, mark);
    special = r.special;
    return r.ok;
}

} // namespace

namespace ZefKeyboardMap {

int symbolRow(std::string_view name)
{
    const NameEntry *entry = name_table.find(name);
    return entry ? entry->symbol : -1;
}

int synonymRow(std::string_view name)
{
    const NameEntry *entry = name_table.find(name);
    return entry ? entry->synonym : -1;
}

std::string systemActionName(std::uint16_t special)
{
    if (special >= SystemConsoleFirst && special <= SystemConsoleLast)
        return std::string(ConsolePrefix) + std::to_string(special - SystemConsoleFirst + 1);
    for (const system_action_t &action : system_actions)
        if (action.special == special)
            return action.symbol;
    return {};
}

} // namespace ZefKeyboardMap

bool ZefKeyboardMap::resolveModifier(std::string_view str, std::uint8_t &modifier)
{
    return findModifier(str, modifier);
}

std::uint32_t ZefKeyboardMap::zefModifiers(std::uint8_t modifiers)
{
    return zef_modifiers[modifiers];
}

namespace {

// A name that the name table does not hold, so no void symbol, no synonym
// and no single letter: what is left are modifier prefixes before a name, and
// the system keys not in the table (Console_01).
bool resolvePrefixed(std::string_view sym, std::uint8_t mark, std::uint16_t &unicode,
                     std::uint32_t &zefcode, std::uint8_t &flags, std::uint16_t &special)
{
    special = 0;
    zefcode = KeyUnknown;
    unicode = NoUnicode;
    flags = mark;
    if (sym.size() <= 1 || isDigit(sym.front()))
        return false;

    std::uint32_t zefmod = 0;
    if (stripPrefixes(sym, zefmod)) {
        if (const NameEntry *entry = name_table.find(sym))
            return deliver(entry->rest, mark, zefmod, unicode, zefcode, flags, special);
    }
    // A name that no table holds has no key code; of the remaining steps
    // only the system keys can resolve it.
    if (const std::uint16_t sys = systemCode(sym)) {
        flags |= IsSystem;
        special = sys;
        zefcode = KeyEscape | zefmod;
        return true;
    }
    return false;
}

} // namespace

namespace {

// Whether a name that kbd reads as a byte of the character set can reach the
// character names: only when the vocabulary does not know it.
constexpr char_name_t kbd_names[] = {
#include "kbdnames.inc"
};

constexpr bool byte_names_reachable = [] {
    for (const char_name_t &row : kbd_names) {
        if (row.kind == CharNameUnicode)
            continue;
        const NameEntry *entry = name_table.find(row.name);
        if (!entry || !entry->whole.ok)
            return true;
    }
    return false;
}();

// A value kbd reads as a byte of the keymap's character set.
constexpr bool isCharsetByte(std::uint32_t value)
{
    return value >= 0x20 && value <= 0xff && value != 0x7f;
}

// The code point form of `unicode`, resolved.
constexpr Resolved codePointValue(std::uint16_t unicode, std::uint8_t flags)
{
    Resolved r;
    r.ok = true;
    r.flags = flags;
    r.unicode = unicode;
    if (unicode >= 0x20 && unicode <= 0xff)
        r.zefcode = unicode;
    return r;
}

bool resolveKeysymName(std::string_view sym, std::uint8_t mark, std::uint16_t &unicode,
                       std::uint32_t &zefcode, std::uint8_t &flags, std::uint16_t &special);

// A name that the vocabulary refuses, as a character name: as the code point
// form of its character would resolve (a byte of the character set read as
// Latin-1 here; the reader decodes it in the keymap's character set).
bool resolveCharName(std::string_view sym, std::uint8_t mark, std::uint16_t &unicode,
                     std::uint32_t &zefcode, std::uint8_t &flags, std::uint16_t &special)
{
    const char_name_row_t *row = findCharName(sym);
    if (!row)
        return false;
    const std::uint8_t letter = row->kind == CharNameLetterByte ? IsLetter : 0;
    return deliver(codePointValue(row->value, letter), mark, 0, unicode, zefcode, flags, special);
}

// A numeric keysym as kbd reads it: a byte of the character set (read as
// Latin-1 here), a letter, or an action code of the kernel by its name.
bool resolveNumber(std::string_view sym, std::uint8_t mark, std::uint16_t &unicode,
                   std::uint32_t &zefcode, std::uint8_t &flags, std::uint16_t &special)
{
    std::uint32_t value = 0;
    if (!parseKbdNumber(sym, value))
        return false;
    if (isCharsetByte(value))
        return deliver(codePointValue(static_cast<std::uint16_t>(value), 0), mark, 0, unicode,
                       zefcode, flags, special);
    if (value >= 0x0b00 && value <= 0x0bff && isCharsetByte(value & 0xff))
        return deliver(codePointValue(static_cast<std::uint16_t>(value & 0xff), IsLetter), mark, 0,
                       unicode, zefcode, flags, special);
    // kbd's second dead-key type: the dead key of its accent, which keeps
    // the accent as its character, as the compose rules written for it have.
    if (value >= 0x0d00 && value <= 0x0dff) {
        const DeadKey *dead = deadKeyOfAccent(static_cast<std::uint16_t>(value & 0xff));
        if (!dead)
            return false;
        unicode = static_cast<std::uint16_t>(value & 0xff);
        zefcode = dead->zefcode;
        flags = IsDead;
        special = 0;
        return true;
    }
    const char *name = kernelKeysymName(value);
    return name && resolveKeysymName(name, mark, unicode, zefcode, flags, special);
}

} // namespace

constexpr ZefKeyboardMap::modifier_lock_t ZefKeyboardMap::modifier_locks[modifier_lock_count] = {
    {"Shift_Lock", "Caps_Lock", "Shift_Lock read as Caps_Lock: no shift lock in a zefmap"},
    {"AltGr_Lock", "AltGr",
     "AltGr_Lock read as AltGr, held while pressed: no modifier lock in a zefmap"},
    {"Control_Lock", "Control",
     "Control_Lock read as Control, held while pressed: no modifier lock in a zefmap"},
    {"Alt_Lock", "Alt", "Alt_Lock read as Alt, held while pressed: no modifier lock in a zefmap"},
    {"ShiftL_Lock", "ShiftL",
     "ShiftL_Lock read as ShiftL, held while pressed: no modifier lock in a zefmap"},
    {"ShiftR_Lock", "ShiftR",
     "ShiftR_Lock read as ShiftR, held while pressed: no modifier lock in a zefmap"},
    {"CtrlL_Lock", "CtrlL",
     "CtrlL_Lock read as CtrlL, held while pressed: no modifier lock in a zefmap"},
    {"CtrlR_Lock", "CtrlR",
     "CtrlR_Lock read as CtrlR, held while pressed: no modifier lock in a zefmap"},
};
static_assert([] {
    for (const ZefKeyboardMap::modifier_lock_t &row : ZefKeyboardMap::modifier_locks)
        if (!std::string_view(row.symbol).ends_with("_Lock"))
            return false;
    return true;
}());

const ZefKeyboardMap::modifier_lock_t *ZefKeyboardMap::findModifierLock(std::string_view token)
{
    if (!token.empty() && token.front() == '+')
        token.remove_prefix(1);
    // Every lock's name ends so; nearly every token asked about does not.
    if (!token.ends_with("_Lock"))
        return nullptr;
    for (const modifier_lock_t &row : modifier_locks)
        if (token == row.symbol)
            return &row;
    return nullptr;
}

namespace {

// A token without its letter mark that the name table does not hold.
// `names`: whether a name that the vocabulary refuses is looked up among the
// character names.
[[gnu::noinline]] bool resolveRest(std::string_view sym, std::uint8_t mark, bool names,
                                   std::uint16_t &unicode, std::uint32_t &zefcode,
                                   std::uint8_t &flags, std::uint16_t &special)
{
    if (!sym.empty() && isDigit(sym.front()))
        return resolveNumber(sym, mark, unicode, zefcode, flags, special);
    if (resolvePrefixed(sym, mark, unicode, zefcode, flags, special))
        return true;
    if (const modifier_lock_t *lock = findModifierLock(sym))
        return resolveKeysymName(lock->readAs, mark, unicode, zefcode, flags, special);
    return names && resolveCharName(sym, mark, unicode, zefcode, flags, special);
}

// A token without its letter mark. The code point form and the names of the
// name table, nearly every token of a keymap, take one lookup; the rest is
// left to resolveRest.
[[gnu::always_inline]] inline bool resolveSym(std::string_view sym, std::uint8_t mark, bool names,
                                              std::uint16_t &unicode, std::uint32_t &zefcode,
                                              std::uint8_t &flags, std::uint16_t &special)
{
    if (isCodePoint(sym))
        return deliver(codePoint(sym, 0), mark, 0, unicode, zefcode, flags, special);
    if (const NameEntry *entry = name_table.find(sym)) {
        if (deliver(entry->whole, mark, 0, unicode, zefcode, flags, special))
            return true;
        return names && resolveCharName(sym, mark, unicode, zefcode, flags, special);
    }
    return resolveRest(sym, mark, names, unicode, zefcode, flags, special);
}

// The name of a kernel action code, resolved.
bool resolveKeysymName(std::string_view sym, std::uint8_t mark, std::uint16_t &unicode,
                       std::uint32_t &zefcode, std::uint8_t &flags, std::uint16_t &special)
{
    return resolveSym(sym, mark, true, unicode, zefcode, flags, special);
}

} // namespace

// What the resolver's steps make of a token, with every whole name that a
// table or the system keys know resolved when the program is compiled: one
// lookup resolves such a token, and a second one is needed only for the rest
// of a name with modifier prefixes. Numbers and character names come after.
bool ZefKeyboardMap::resolveKeysym(std::string_view str, std::uint16_t &unicode,
                                   std::uint32_t &zefcode, std::uint8_t &flags,
                                   std::uint16_t &special)
{
    // The letter mark counts only as the token's first byte.
    std::string_view sym = str;
    std::uint8_t mark = 0;
    if (!sym.empty() && sym.front() == '+') {
        mark = IsLetter;
        sym.remove_prefix(1);
    }
    return resolveSym(sym, mark, true, unicode, zefcode, flags, special);
}

bool ZefKeyboardMap::charsetKeysym(std::string_view str, std::uint8_t &byte, std::uint8_t &flags,
                                   bool &number)
{
    std::string_view sym = str;
    std::uint8_t mark = 0;
    if (!sym.empty() && sym.front() == '+') {
        mark = IsLetter;
        sym.remove_prefix(1);
    }
    if (!sym.empty() && isDigit(sym.front())) {
        std::uint32_t value = 0;
        if (!parseKbdNumber(sym, value))
            return false;
        if (isCharsetByte(value)) {
            flags = mark;
        } else if (value >= 0x0b00 && value <= 0x0bff && isCharsetByte(value & 0xff)) {
            flags = mark | IsLetter;
        } else {
            return false;
        }
        byte = static_cast<std::uint8_t>(value);
        number = true;
        return true;
    }
    // A name kbd reads as a byte, unless the vocabulary knows it. Every such
    // name of the table is one the vocabulary knows (kbd's ASCII names), and
    // then no name is one.
    if constexpr (!byte_names_reachable)
        return false;
    const char_name_row_t *row = findCharName(sym);
    if (!row || row->kind == CharNameUnicode || isCodePoint(sym))
        return false;
    std::uint16_t u, s;
    std::uint32_t z;
    std::uint8_t f;
    if (resolveSym(sym, mark, false, u, z, f, s))
        return false;
    byte = static_cast<std::uint8_t>(row->value);
    flags = static_cast<std::uint8_t>(mark | (row->kind == CharNameLetterByte ? IsLetter : 0));
    number = false;
    return true;
}

bool ZefKeyboardMap::charsetKeysymNames()
{
    return byte_names_reachable;
}

std::uint32_t ZefKeyboardMap::codePointKeyCode(std::uint16_t unicode)
{
    return unicode >= 0x20 && unicode <= 0xff ? unicode : KeyUnknown;
}

// The way back from a record to a token: every name of the vocabulary, with
// and without modifier prefixes, by what it resolves to, in one hash table
// made when the program is compiled. The names are tried in a fixed order and
// the first one of each resolution is kept, so that the plainest spelling
// wins: the single letters, the names of symbol_map that have a key code, the
// consoles and the other system keys (the bases), then the synonyms, then each
// modifier prefix before every base, the usual spelling of each bit first.
namespace {

constexpr std::string_view shift_prefixes[] = {"", "Shift_", "ShiftL_", "ShiftR_"};
constexpr std::string_view control_prefixes[] = {"", "Control_", "CtrlL_", "CtrlR_"};
constexpr std::string_view alt_prefixes[] = {"", "Alt_", "Meta_", "AltGr_"};
constexpr std::size_t PrefixCount = 64; // shift, alt and control, as s * 16 + a * 4 + c

constexpr std::size_t symbolBaseCount()
{
    std::size_t count = 52 + 128 + std::size(system_actions);
    for (const symbol_map_t &row : SymbolTables::symbol_map)
        count += row.zefcode != KeyUnknown;
    return count;
}
constexpr std::size_t SymbolBases = symbolBaseCount();
constexpr std::size_t SpellingNames = SymbolBases + std::size(SymbolTables::symbol_synonyms);

constexpr std::string_view letter_names = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The bases in their order, then the synonyms.
constexpr auto spelling_names = [] {
    std::array<std::string_view, SpellingNames> names{};
    std::size_t k = 0;
    for (std::size_t i = 0; i < 52; ++i)
        names[k++] = letter_names.substr(i, 1);
    for (const symbol_map_t &row : SymbolTables::symbol_map)
        if (row.zefcode != KeyUnknown)
            names[k++] = row.symbol;
    for (std::size_t n = 1; n <= 128; ++n)
        names[k++] = textOf(console_names[n - 1]);
    for (const system_action_t &action : system_actions)
        names[k++] = action.symbol;
    for (const symbol_synonyms_t &row : SymbolTables::symbol_synonyms)
        names[k++] = row.from;
    return names;
}();

// The same names for the run: their text in one piece and where each starts
// (a name ends where the next starts), which holds no address for the loader
// to fix up at every start as a list of views would.
constexpr std::size_t spellingTextSize()
{
    std::size_t size = 0;
    for (const std::string_view name : spelling_names)
        size += name.size();
    return size;
}
struct SpellingText {
    std::array<char, spellingTextSize()> text{};
    std::array<std::uint16_t, SpellingNames + 1> start{};
    constexpr std::string_view name(std::size_t n) const
    {
        return {text.data() + start[n], std::size_t{start[n + 1]} - start[n]};
    }
};
constexpr SpellingText spelling_text = [] {
    static_assert(spellingTextSize() <= UINT16_MAX);
    SpellingText made;
    std::size_t at = 0;
    for (std::size_t n = 0; n < SpellingNames; ++n) {
        made.start[n] = static_cast<std::uint16_t>(at);
        for (const char c : spelling_names[n])
            made.text[at++] = c;
    }
    made.start[SpellingNames] = static_cast<std::uint16_t>(at);
    return made;
}();
static_assert([] {
    for (std::size_t n = 0; n < SpellingNames; ++n)
        if (spelling_text.name(n) != spelling_names[n])
            return false;
    return true;
}());

// The text of the prefix `p`: its shift, control and alt words in that order.
struct PrefixText {
    std::array<char, 24> text{};
    std::size_t size = 0;
    constexpr std::string_view view() const { return {text.data(), size}; }
};
constexpr PrefixText prefixText(std::size_t p)
{
    PrefixText made;
    for (const std::string_view word :
         {shift_prefixes[p / 16], control_prefixes[p % 4], alt_prefixes[p / 4 % 4]})
        for (const char c : word)
            made.text[made.size++] = c;
    return made;
}
constexpr auto prefix_texts = [] {
    std::array<PrefixText, PrefixCount> texts{};
    for (std::size_t p = 0; p < PrefixCount; ++p)
        texts[p] = prefixText(p);
    return texts;
}();

// What resolveKeysym makes of a token without a letter mark, for the tokens
// above, through the name table as it does: a whole name of the table, or
// modifier prefixes before a name of the table or a system key. (The
// character names, its last resort, give none of these tokens anything.)
constexpr Resolved resolveSpelling(std::string_view sym)
{
    if (const NameEntry *entry = name_table.find(sym))
        return entry->whole;
    Resolved none;
    if (sym.size() <= 1 || isDigit(sym.front()))
        return none;
    std::uint32_t zefmod = 0;
    if (stripPrefixes(sym, zefmod)) {
        if (const NameEntry *entry = name_table.find(sym)) {
            Resolved r = entry->rest;
            if (r.ok)
                r.zefcode |= zefmod;
            return r;
        }
    }
    if (const std::uint16_t sys = systemCode(sym)) {
        Resolved r;
        r.ok = true;
        r.flags = IsSystem;
        r.special = sys;
        r.zefcode = KeyEscape | zefmod;
        return r;
    }
    return none;
}

struct Spelling {
    std::uint32_t zefcode = 0;
    std::uint16_t unicode = 0;
    std::uint16_t special = 0;
    std::uint8_t flags = 0;
    std::uint8_t prefix = 0;
    std::uint16_t name = 0; // index of spelling_names
};

constexpr unsigned SpellingSlotBits = 13;
constexpr std::size_t SpellingSlots = std::size_t{1} << SpellingSlotBits;
constexpr std::size_t MaxSpellings = SpellingSlots / 2;

constexpr std::size_t spellingSlot(std::uint16_t unicode, std::uint32_t zefcode, std::uint8_t flags,
                                   std::uint16_t special)
{
    const std::uint64_t key = std::uint64_t{zefcode} << 32 ^ std::uint64_t{unicode} << 16 ^
                              special ^ std::uint64_t{flags} << 56;
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - SpellingSlotBits));
}

struct SpellingTable {
    std::array<std::uint16_t, SpellingSlots> slots{};
    std::array<Spelling, MaxSpellings> entries{};
    std::size_t count = 0;
    bool full = false;

    constexpr std::size_t find(std::uint16_t unicode, std::uint32_t zefcode, std::uint8_t flags,
                               std::uint16_t special) const
    {
        std::size_t slot = spellingSlot(unicode, zefcode, flags, special);
        for (;; slot = (slot + 1) & (SpellingSlots - 1)) {
            const std::uint16_t index = slots[slot];
            if (index == EmptySlot)
                return slot;
            const Spelling &s = entries[index];
            if (s.zefcode == zefcode && s.unicode == unicode && s.flags == flags &&
                s.special == special)
                return slot;
        }
    }

    // Keeps the spelling that comes first in the order of the names (the
    // prefix, then the name), whatever order the spellings are added in.
    constexpr void add(const Resolved &r, std::size_t prefix, std::size_t name)
    {
        if (!r.ok)
            return;
        const std::size_t slot = find(r.unicode, r.zefcode, r.flags, r.special);
        if (slots[slot] != EmptySlot) {
            Spelling &kept = entries[slots[slot]];
            if (prefix < kept.prefix || (prefix == kept.prefix && name < kept.name)) {
                kept.prefix = static_cast<std::uint8_t>(prefix);
                kept.name = static_cast<std::uint16_t>(name);
            }
            return;
        }
        if (count == MaxSpellings) {
            full = true;
            return;
        }
        entries[count] = {r.zefcode,
                          r.unicode,
                          r.special,
                          r.flags,
                          static_cast<std::uint8_t>(prefix),
                          static_cast<std::uint16_t>(name)};
        slots[slot] = static_cast<std::uint16_t>(count++);
    }
};

// A base after modifier prefixes: the prefixes and any the base begins with
// (Control_ in Control_backslash) are stripped, and what is left is a name
// of the table or a system key. Each base's part is the same after every
// prefix; only the prefix's key-code bits change.
struct BaseRest {
    Resolved rest;              // without the prefix bits
    std::uint32_t baseBits = 0; // the bits of the base's own prefixes
};

constexpr BaseRest baseRest(std::string_view base)
{
    BaseRest made;
    stripPrefixes(base, made.baseBits);
    if (const NameEntry *entry = name_table.find(base)) {
        made.rest = entry->rest;
    } else if (const std::uint16_t sys = systemCode(base)) {
        made.rest.ok = true;
        made.rest.flags = IsSystem;
        made.rest.special = sys;
        made.rest.zefcode = KeyEscape;
    }
    return made;
}

// The key-code bits of a prefix's words.
constexpr std::uint32_t prefixBits(std::size_t p)
{
    std::uint32_t bits = 0;
    for (const std::string_view word :
         {shift_prefixes[p / 16], control_prefixes[p % 4], alt_prefixes[p / 4 % 4]}) {
        std::uint8_t modifier = 0;
        if (!word.empty() && findModifier(word.substr(0, word.size() - 1), modifier))
            bits |= zef_modifiers[modifier];
    }
    return bits;
}

// The tokens of a prefix and a base that are themselves names of the table
// (Control_a, a synonym): the table's whole resolution of such a name holds,
// as it does for the resolver.
struct WholeName {
    std::uint8_t prefix;
    std::uint16_t base;
    std::uint16_t entry; // of the name table
};
struct WholeNames {
    std::array<WholeName, MaxNames> names{};
    std::size_t count = 0;
    std::array<std::array<bool, SymbolBases>, PrefixCount> is{}; // by prefix and base
};

constexpr WholeNames whole_names = [] {
    std::array<std::int16_t, MaxNames> baseOfEntry{};
    baseOfEntry.fill(-1);
    for (std::size_t n = 0; n < SymbolBases; ++n)
        if (const NameEntry *entry = name_table.find(spelling_names[n]))
            baseOfEntry[static_cast<std::size_t>(entry - name_table.entries.data())] =
                static_cast<std::int16_t>(n);
    WholeNames whole;
    // A name as a shift word or none, a control word or none, an alt word or
    // none, then a base.
    for (std::size_t e = 0; e < name_table.count; ++e) {
        const std::string_view name = name_table.nameOf(name_table.entries[e]);
        for (std::size_t sh = 0; sh < 4; ++sh) {
            if (!name.starts_with(shift_prefixes[sh]))
                continue;
            const std::string_view afterShift = name.substr(shift_prefixes[sh].size());
            for (std::size_t c = 0; c < 4; ++c) {
                if (!afterShift.starts_with(control_prefixes[c]))
                    continue;
                const std::string_view afterControl = afterShift.substr(control_prefixes[c].size());
                for (std::size_t a = 0; a < 4; ++a) {
                    const std::size_t p = sh * 16 + a * 4 + c;
                    if (p == 0 || !afterControl.starts_with(alt_prefixes[a]))
                        continue;
                    const NameEntry *base =
                        name_table.find(afterControl.substr(alt_prefixes[a].size()));
                    const std::int16_t n = base ? baseOfEntry[static_cast<std::size_t>(
                                                      base - name_table.entries.data())]
                                                : -1;
                    if (n < 0)
                        continue;
                    whole.names[whole.count++] = {static_cast<std::uint8_t>(p),
                                                  static_cast<std::uint16_t>(n),
                                                  static_cast<std::uint16_t>(e)};
                    whole.is[p][static_cast<std::size_t>(n)] = true;
                }
            }
        }
    }
    return whole;
}();

constexpr SpellingTable spelling_table = [] {
    SpellingTable table;
    table.slots.fill(EmptySlot);
    for (std::size_t n = 0; n < SpellingNames; ++n)
        table.add(resolveSpelling(spelling_names[n]), 0, n);
    for (std::size_t k = 0; k < whole_names.count; ++k) {
        const WholeName &w = whole_names.names[k];
        table.add(name_table.entries[w.entry].whole, w.prefix, w.base);
    }
    // Every other prefixed token resolves as its base's rest with the bits of
    // the prefix; of the prefixes with the same bits, the first whose token
    // is no name of the table is the one kept.
    std::array<BaseRest, SymbolBases> rests{};
    for (std::size_t n = 0; n < SymbolBases; ++n)
        rests[n] = baseRest(spelling_names[n]);
    std::array<std::uint32_t, PrefixCount> bits{};
    for (std::size_t p = 1; p < PrefixCount; ++p)
        bits[p] = prefixBits(p);
    for (std::size_t first = 1; first < PrefixCount; ++first) {
        bool seen = false;
        for (std::size_t q = 1; q < first; ++q)
            seen = seen || bits[q] == bits[first];
        if (seen)
            continue;
        for (std::size_t n = 0; n < SymbolBases; ++n) {
            std::size_t p = first;
            while (p < PrefixCount && (bits[p] != bits[first] || whole_names.is[p][n]))
                ++p;
            if (p == PrefixCount)
                continue;
            Resolved r = rests[n].rest;
            r.zefcode |= bits[p] | rests[n].baseBits;
            table.add(r, p, n);
        }
    }
    return table;
}();

static_assert(!spelling_table.full, "more resolutions than the spelling table holds");

} // namespace

bool ZefKeyboardMap::spellKeysym(std::uint16_t unicode, std::uint32_t zefcode, std::uint8_t flags,
                                 std::uint16_t special, std::string_view &prefix,
                                 std::string_view &name)
{
    const std::uint16_t index =
        spelling_table.slots[spelling_table.find(unicode, zefcode, flags, special)];
    if (index == EmptySlot)
        return false;
    const Spelling &s = spelling_table.entries[index];
    prefix = prefix_texts[s.prefix].view();
    name = spelling_text.name(s.name);
    return true;
}
