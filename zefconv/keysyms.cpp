// The keysym resolver: turns one symbol token of a key definition line into
// its character, key code, flags and special code, and resolves modifier
// names. Also holds the constant name tables it searches.
#include "keysyms.h"
#include "keymapparser.h"

#include <algorithm>
#include <array>
#include <iterator>

using namespace ZefKeyboardMap;

namespace ZefKeyboardMap
{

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

constexpr symbol_map_t symbol_map[] = {
    // Latin-1 characters, by code; the codes never decrease. Single letters
    // have no row: they are resolved by rule.
    {"space", 0x20},
    {"exclam", 0x21},
    {"quotedbl", 0x22},
    {"numbersign", 0x23},
    {"dollar", 0x24},
    {"percent", 0x25},
    {"ampersand", 0x26},
    {"apostrophe", 0x27},
    {"parenleft", 0x28},
    {"parenright", 0x29},
    {"asterisk", 0x2A},
    {"plus", 0x2B},
    {"comma", 0x2C},
    {"minus", 0x2D},
    {"period", 0x2E},
    {"slash", 0x2F},
    {"zero", 0x30},
    {"one", 0x31},
    {"two", 0x32},
    {"three", 0x33},
    {"four", 0x34},
    {"five", 0x35},
    {"six", 0x36},
    {"seven", 0x37},
    {"eight", 0x38},
    {"nine", 0x39},
    {"colon", 0x3A},
    {"semicolon", 0x3B},
    {"less", 0x3C},
    {"equal", 0x3D},
    {"greater", 0x3E},
    {"question", 0x3F},
    {"at", 0x40},
    {"bracketleft", 0x5B},
    {"backslash", 0x5C},
    {"bracketright", 0x5D},
    {"asciicircum", 0x5E},
    {"underscore", 0x5F},
    {"grave", 0x60},
    {"braceleft", 0x7B},
    {"bar", 0x7C},
    {"braceright", 0x7D},
    {"asciitilde", 0x7E},
    {"nobreakspace", 0xA0},
    {"exclamdown", 0xA1},
    {"cent", 0xA2},
    {"sterling", 0xA3},
    {"currency", 0xA4},
    {"yen", 0xA5},
    {"brokenbar", 0xA6},
    {"section", 0xA7},
    {"diaeresis", 0xA8},
    {"copyright", 0xA9},
    {"ordfeminine", 0xAA},
    {"guillemotleft", 0xAB},
    {"notsign", 0xAC},
    {"hyphen", 0xAD},
    {"registered", 0xAE},
    {"macron", 0xAF},
    {"degree", 0xB0},
    {"plusminus", 0xB1},
    {"twosuperior", 0xB2},
    {"threesuperior", 0xB3},
    {"acute", 0xB4},
    {"micro", 0xB5},
    {"mu", 0xB5},
    {"paragraph", 0xB6},
    {"periodcentered", 0xB7},
    {"cedilla", 0xB8},
    {"onesuperior", 0xB9},
    {"masculine", 0xBA},
    {"guillemotright", 0xBB},
    {"onequarter", 0xBC},
    {"onehalf", 0xBD},
    {"threequarters", 0xBE},
    {"questiondown", 0xBF},
    {"Agrave", 0xC0},
    {"Aacute", 0xC1},
    {"Acircumflex", 0xC2},
    {"Atilde", 0xC3},
    {"Adiaeresis", 0xC4},
    {"Aring", 0xC5},
    {"AE", 0xC6},
    {"Ccedilla", 0xC7},
    {"Egrave", 0xC8},
    {"Eacute", 0xC9},
    {"Ecircumflex", 0xCA},
    {"Ediaeresis", 0xCB},
    {"Igrave", 0xCC},
    {"Iacute", 0xCD},
    {"Icircumflex", 0xCE},
    {"Idiaeresis", 0xCF},
    {"ETH", 0xD0},
    {"Ntilde", 0xD1},
    {"Ograve", 0xD2},
    {"Oacute", 0xD3},
    {"Ocircumflex", 0xD4},
    {"Otilde", 0xD5},
    {"Odiaeresis", 0xD6},
    {"multiply", 0xD7},
    {"Ooblique", 0xD8},
    {"Ugrave", 0xD9},
    {"Uacute", 0xDA},
    {"Ucircumflex", 0xDB},
    {"Udiaeresis", 0xDC},
    {"Yacute", 0xDD},
    {"THORN", 0xDE},
    {"ssharp", 0xDF},
    {"agrave", 0xE0},
    {"aacute", 0xE1},
    {"acircumflex", 0xE2},
    {"atilde", 0xE3},
    {"adiaeresis", 0xE4},
    {"aring", 0xE5},
    {"ae", 0xE6},
    {"ccedilla", 0xE7},
    {"egrave", 0xE8},
    {"eacute", 0xE9},
    {"ecircumflex", 0xEA},
    {"ediaeresis", 0xEB},
    {"igrave", 0xEC},
    {"iacute", 0xED},
    {"icircumflex", 0xEE},
    {"idiaeresis", 0xEF},
    {"eth", 0xF0},
    {"ntilde", 0xF1},
    {"ograve", 0xF2},
    {"oacute", 0xF3},
    {"ocircumflex", 0xF4},
    {"otilde", 0xF5},
    {"odiaeresis", 0xF6},
    {"division", 0xF7},
    {"oslash", 0xF8},
    {"ugrave", 0xF9},
    {"uacute", 0xFA},
    {"ucircumflex", 0xFB},
    {"udiaeresis", 0xFC},
    {"yacute", 0xFD},
    {"thorn", 0xFE},
    {"ydiaeresis", 0xFF},
    // Function keys.
    {"F1", 0x01000030},
    {"F2", 0x01000031},
    {"F3", 0x01000032},
    {"F4", 0x01000033},
    {"F5", 0x01000034},
    {"F6", 0x01000035},
    {"F7", 0x01000036},
    {"F8", 0x01000037},
    {"F9", 0x01000038},
    {"F10", 0x01000039},
    {"F11", 0x0100003A},
    {"F12", 0x0100003B},
    {"F13", 0x0100003C},
    {"F14", 0x0100003D},
    {"F15", 0x0100003E},
    {"F16", 0x0100003F},
    {"F17", 0x01000040},
    {"F18", 0x01000041},
    {"F19", 0x01000042},
    {"F20", 0x01000043},
    {"F21", 0x01000044},
    {"F22", 0x01000045},
    {"F23", 0x01000046},
    {"F24", 0x01000047},
    {"F25", 0x01000048},
    {"F26", 0x01000049},
    {"F27", 0x0100004A},
    {"F28", 0x0100004B},
    {"F29", 0x0100004C},
    {"F30", 0x0100004D},
    {"F31", 0x0100004E},
    {"F32", 0x0100004F},
    {"F33", 0x01000050},
    {"F34", 0x01000051},
    {"F35", 0x01000052},
    // Editing, lock and media keys. Delete shares the key code of BackSpace;
    // the Delete key of a PC keyboard is Remove. Break holds the unknown key
    // code, so it resolves to nothing.
    {"BackSpace", 0x01000003},
    {"Tab", 0x01000001},
    {"Escape", 0x01000000},
    {"Delete", 0x01000003},
    {"Return", 0x01000004},
    {"Break", KeyUnknown},
    {"Caps_Lock", 0x01000024},
    {"Num_Lock", 0x01000025},
    {"Scroll_Lock", 0x01000026},
    {"Caps_On", 0x01000024},
    {"Compose", 0x01001120},
    {"Bare_Num_Lock", 0x01000025},
    {"Find", 0x01000010},
    {"Insert", 0x01000006},
    {"Remove", 0x01000007},
    {"Select", 0x01000011},
    {"Prior", 0x01000016},
    {"Next", 0x01000017},
    {"Help", 0x01000058},
    {"Pause", 0x01000008},
    {"VolumeDown", 0x01000070},
    {"VolumeUp", 0x01000072},
    {"MediaTogglePlayPause", 0x01000086},
    {"MediaPlay", 0x01000080},
    {"MediaPause", 0x01000085},
    {"MediaStop", 0x01000081},
    {"MediaNext", 0x01000083},
    {"MediaPrevious", 0x01000082},
    {"AudioForward", 0x01000102},
    {"AudioRewind", 0x010000C5},
    {"Camera", 0x01100020},
    {"CameraFocus", 0x01100021},
    {"Call", 0x01100004},
    {"Hangup", 0x01100005},
    {"ToggleCallHangup", 0x01100007},
    {"VoiceDial", 0x01100008},
    {"LastNumberRedial", 0x01100009},
    // Keypad keys: the keypad bit together with the character code (the
    // Enter key: with the key code one above Return's).
    {"KP_0", 0x20000030},
    {"KP_1", 0x20000031},
    {"KP_2", 0x20000032},
    {"KP_3", 0x20000033},
    {"KP_4", 0x20000034},
    {"KP_5", 0x20000035},
    {"KP_6", 0x20000036},
    {"KP_7", 0x20000037},
    {"KP_8", 0x20000038},
    {"KP_9", 0x20000039},
    {"KP_Add", 0x2000002B},
    {"KP_Subtract", 0x2000002D},
    {"KP_Multiply", 0x2000002A},
    {"KP_Divide", 0x2000002F},
    {"KP_Enter", 0x21000005},
    {"KP_Comma", 0x2000002C},
    {"KP_Period", 0x2000002E},
    {"KP_MinPlus", 0x200000B1},
    // Dead keys; their characters are in symbol_dead_unicode.
    {"dead_grave", 0x01001250},
    {"dead_acute", 0x01001251},
    {"dead_circumflex", 0x01001252},
    {"dead_tilde", 0x01001253},
    {"dead_diaeresis", 0x01001257},
    {"dead_cedilla", 0x0100125B},
    // Cursor keys.
    {"Down", 0x01000015},
    {"Left", 0x01000012},
    {"Right", 0x01000014},
    {"Up", 0x01000013},
    // Modifier keys; the resolver takes their special code from modifier_map.
    {"Shift", 0x01000020},
    {"AltGr", 0x01001103},
    {"Control", 0x01000021},
    {"Alt", 0x01000023},
    {"ShiftL", 0x01000020},
    {"ShiftR", 0x01000020},
    {"CtrlL", 0x01000021},
    {"CtrlR", 0x01000021},
};
const std::size_t symbol_map_size = std::size(symbol_map);

// Whole names replaced once, before modifier prefixes are stripped. Linefeed
// has no row in symbol_map, so Control_j resolves to nothing.
constexpr symbol_synonyms_t symbol_synonyms[] = {
    {"Control_h", "BackSpace"},
    {"Control_i", "Tab"},
    {"Control_j", "Linefeed"},
    {"Home", "Find"},
    {"End", "Select"},
    {"PageUp", "Prior"},
    {"PageDown", "Next"},
    {"multiplication", "multiply"},
    {"pound", "sterling"},
    {"pilcrow", "paragraph"},
    {"Oslash", "Ooblique"},
    {"Shift_L", "ShiftL"},
    {"Shift_R", "ShiftR"},
    {"Control_L", "CtrlL"},
    {"Control_R", "CtrlR"},
    {"AltL", "Alt"},
    {"AltR", "AltGr"},
    {"Alt_L", "Alt"},
    {"Alt_R", "AltGr"},
    {"AltGr_L", "Alt"},
    {"AltGr_R", "AltGr"},
    {"tilde", "asciitilde"},
    {"circumflex", "asciicircum"},
    {"dead_ogonek", "dead_cedilla"},
    {"dead_caron", "dead_circumflex"},
    {"dead_breve", "dead_tilde"},
    {"dead_doubleacute", "dead_tilde"},
    {"no-break_space", "nobreakspace"},
    {"paragraph_sign", "section"},
    {"soft_hyphen", "hyphen"},
    {"rightanglequote", "guillemotright"},
};
const std::size_t symbol_synonyms_size = std::size(symbol_synonyms);

// The spacing character of each dead key.
constexpr symbol_dead_unicode_t symbol_dead_unicode[] = {
    {0x01001250, 0x0060}, // dead_grave: grave accent
    {0x01001251, 0x0027}, // dead_acute: apostrophe
    {0x01001252, 0x005E}, // dead_circumflex: circumflex accent
    {0x01001253, 0x007E}, // dead_tilde: tilde
    {0x01001257, 0x0022}, // dead_diaeresis: quotation mark
    {0x0100125B, 0x002C}, // dead_cedilla: comma
};
const std::size_t symbol_dead_unicode_size = std::size(symbol_dead_unicode);

static_assert(std::size(symbol_map) == 248);
static_assert(std::size(symbol_synonyms) == 31);
static_assert(std::size(symbol_dead_unicode) == 6);

} // namespace ZefKeyboardMap

namespace
{

// A hash table over the names of one table, filled at compile time with open
// addressing: each slot holds a row number or EmptySlot.
constexpr std::uint8_t EmptySlot = 0xff;

template <std::size_t N, std::size_t Slots> struct NameTable {
    std::array<std::string_view, N> names{};
    std::array<std::uint8_t, Slots> slots{};
    bool unique = true;
};

constexpr std::size_t hashName(std::string_view name)
{
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

template <std::size_t Slots, typename Row, std::size_t N>
constexpr NameTable<N, Slots> makeNameTable(const Row (&rows)[N], const char *Row::*name)
{
    // At most half full, so that every probe sequence is short and ends.
    static_assert(N < EmptySlot && Slots >= 2 * N && (Slots & (Slots - 1)) == 0);
    NameTable<N, Slots> table;
    table.slots.fill(EmptySlot);
    for (std::size_t row = 0; row < N; ++row) {
        table.names[row] = rows[row].*name;
        std::size_t slot = hashName(table.names[row]) & (Slots - 1);
        while (table.slots[slot] != EmptySlot) {
            if (table.names[table.slots[slot]] == table.names[row])
                table.unique = false;
            slot = (slot + 1) & (Slots - 1);
        }
        table.slots[slot] = static_cast<std::uint8_t>(row);
    }
    return table;
}

// The row whose name equals `name`, or -1.
template <std::size_t N, std::size_t Slots>
int findRow(const NameTable<N, Slots> &table, std::string_view name)
{
    for (std::size_t slot = hashName(name) & (Slots - 1); table.slots[slot] != EmptySlot;
         slot = (slot + 1) & (Slots - 1)) {
        if (table.names[table.slots[slot]] == name)
            return table.slots[slot];
    }
    return -1;
}

constexpr auto symbol_names = makeNameTable<512>(symbol_map, &symbol_map_t::symbol);
constexpr auto synonym_names = makeNameTable<64>(symbol_synonyms, &symbol_synonyms_t::from);
// A name twice in its table would let the hash lookup disagree with a scan in row order.
static_assert(symbol_names.unique);
static_assert(synonym_names.unique);

constexpr auto modifier_names = [] {
    std::array<std::string_view, modifier_map_size> names{};
    for (std::size_t i = 0; i < modifier_map_size; ++i)
        names[i] = modifier_map[i].symbol;
    return names;
}();

constexpr char toLowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Exactly four hexadecimal digits, nothing else.
bool parseHex4(std::string_view digits, std::uint16_t &value)
{
    if (digits.size() != 4)
        return false;
    std::uint16_t result = 0;
    for (const char c : digits) {
        std::uint16_t digit;
        if (isDigit(c))
            digit = static_cast<std::uint16_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint16_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint16_t>(c - 'A' + 10);
        else
            return false;
        result = static_cast<std::uint16_t>(result << 4 | digit);
    }
    value = result;
    return true;
}

// The System code a name stands for, 0 for none. A console number is a plain
// run of decimal digits with the value 1 to 128.
std::uint16_t systemCode(std::string_view sym)
{
    constexpr std::string_view console_prefix = "Console_";
    if (sym == "Decr_Console")
        return SystemConsolePrevious;
    if (sym == "Incr_Console")
        return SystemConsoleNext;
    if (sym.starts_with(console_prefix)) {
        const std::string_view digits = sym.substr(console_prefix.size());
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
    if (sym == "Boot")
        return SystemReboot;
    if (sym == "ZefZap")
        return SystemZap;
    return 0;
}

} // namespace

namespace ZefKeyboardMap
{

const symbol_map_t *findSymbol(std::string_view name)
{
    const int row = findRow(symbol_names, name);
    return row < 0 ? nullptr : &symbol_map[row];
}

const symbol_synonyms_t *findSynonym(std::string_view name)
{
    const int row = findRow(synonym_names, name);
    return row < 0 ? nullptr : &symbol_synonyms[row];
}

} // namespace ZefKeyboardMap

bool KeymapParser::parseModifier(std::string_view str, std::uint8_t &modifier)
{
    for (std::size_t i = 0; i < modifier_map_size; ++i) {
        const std::string_view name = modifier_names[i];
        if (str.size() == name.size() &&
            std::equal(str.begin(), str.end(), name.begin(),
                       [](char a, char b) { return toLowerAscii(a) == b; })) {
            modifier = modifier_map[i].modifier;
            return true;
        }
    }
    return false;
}

std::uint32_t KeymapParser::toZefModifiers(std::uint8_t modifiers)
{
    std::uint32_t zefmodifiers = 0;
    for (const auto &row : modifier_map)
        if (row.modifier & modifiers)
            zefmodifiers |= row.zefmodifier;
    return zefmodifiers;
}

bool KeymapParser::parseSymbol(std::string_view str, std::uint16_t &unicode, std::uint32_t &zefcode,
                               std::uint8_t &flags, std::uint16_t &special) const
{
    // The letter mark counts only as the token's first byte.
    std::string_view sym = str;
    if (!sym.empty() && sym.front() == '+') {
        flags = IsLetter;
        sym.remove_prefix(1);
    } else {
        flags = 0;
    }
    special = 0;
    zefcode = KeyUnknown;
    unicode = NoUnicode;

    if (sym == "VoidSymbol" || sym == "nul")
        return true;
    // An empty name is no keysym, and numeric keysyms are not supported.
    if (sym.empty() || isDigit(sym.front()))
        return false;

    if (sym.size() == 6 && (sym[0] == 'U' || sym[0] == 'u') && sym[1] == '+') {
        // A code point: no synonym, prefix or name lookup applies.
        if (!parseHex4(sym.substr(2), unicode))
            return false;
    } else {
        // Synonyms replace the whole name, once, before any prefix is stripped.
        if (const symbol_synonyms_t *synonym = findSynonym(sym))
            sym = synonym->to;

        std::uint32_t zefmod = 0;
        for (;;) {
            const std::size_t underpos = sym.find('_');
            if (underpos == std::string_view::npos || underpos == 0)
                break;
            std::uint8_t prefix;
            if (!parseModifier(sym.substr(0, underpos), prefix))
                break;
            zefmod |= toZefModifiers(prefix);
            sym.remove_prefix(underpos + 1);
        }

        std::uint8_t modcode = 0xff;
        if (parseModifier(sym, modcode)) {
            special = modcode;
            flags |= IsModifier;
        }

        if (const symbol_map_t *row = findSymbol(sym))
            zefcode = row->zefcode;

        if (zefcode == KeyUnknown && sym.size() == 1) {
            const char c = sym.front();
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

        // The character and the dead key are taken from the key code before
        // the prefix bits join it.
        if (zefcode != KeyUnknown && unicode == NoUnicode) {
            const std::uint32_t zefcode_no_mod = zefcode & ~KeyModifierMask;
            if (zefcode_no_mod <= 0xff)
                unicode = static_cast<std::uint16_t>(zefcode_no_mod);
        }

        if (zefcode >= KeyDeadFirst && zefcode <= KeyDeadLast) {
            flags = IsDead;
            const auto dead =
                std::find_if(std::begin(symbol_dead_unicode), std::end(symbol_dead_unicode),
                             [&](const symbol_dead_unicode_t &row) { return row.dead == zefcode; });
            if (dead != std::end(symbol_dead_unicode))
                unicode = dead->unicode;
        }

        if (zefcode == KeyUnknown && unicode == NoUnicode)
            return false;

        zefcode |= zefmod;
    }

    if (unicode >= 0x20 && unicode <= 0xff && zefcode == KeyUnknown)
        zefcode = unicode;
    return true;
}
