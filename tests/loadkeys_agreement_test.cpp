// Every keymap of the installed console tree (console-data, i386) that kbd's
// loadkeys reads, converted and compared with what `loadkeys -m -u` (Unicode
// mode, the table written as C source) makes of the same file: of the
// key-levels where loadkeys stores a character, how many hold that character
// in the zefmap, and how many of loadkeys' compose rules the zefmap holds.
// The whole tree must carry at least 99 % of its key-levels and 98 % of its
// compose rules, and every map that stays below 100 % must be named in
// docs/guide.md with its cause. Skipped where the tree or loadkeys is missing.
#include "inputfile.h"
#include "keyboardmodel.h"
#include "keymapparser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path Tree = "/usr/share/keymaps/i386";

// The keymaps of the installed tree (not its include files), in name order.
std::vector<fs::path> treeMaps()
{
    std::vector<fs::path> maps;
    for (const auto &entry : fs::recursive_directory_iterator(Tree)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && entry.path().parent_path().filename() != "include" &&
            (name.ends_with(".kmap") || name.ends_with(".kmap.gz")))
            maps.push_back(entry.path());
    }
    std::sort(maps.begin(), maps.end());
    return maps;
}

struct Loaded {
    // (combination, scan code) -> character, for the levels holding one.
    std::map<std::pair<int, int>, std::uint16_t> levels;
    std::vector<ZefKeyboardMap::Composing> compose;
    // The tables as loaded: the action code of every key of each keymap
    // (combination) that loadkeys defines; empty for the others.
    std::array<std::vector<std::uint16_t>, 256> tables;
};

bool hasLoadkeys()
{
    return std::system("loadkeys --version >/dev/null 2>&1") == 0;
}

// The output of `loadkeys -m -u` on `path`; false when loadkeys refuses it.
bool runLoadkeys(const fs::path &path, std::string &out)
{
    const std::string command = "loadkeys -m -u '" + path.string() + "' 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    return pclose(pipe) == 0;
}

// The character a loadkeys action code stands for, 0xffff for none: a
// Unicode value, or a Latin-1 or letter code, from the blank on.
std::uint16_t characterOf(unsigned value)
{
    if (value < 0xf000)
        return value >= 0x20 ? static_cast<std::uint16_t>(value) : 0xffff;
    const unsigned type = value >> 8, byte = value & 0xff;
    if ((type == 0xf0 || type == 0xfb) && byte >= 0x20 && byte != 0x7f)
        return static_cast<std::uint16_t>(byte);
    return 0xffff;
}

// A C character literal or number of the accent table at `p`.
std::uint16_t readChar(const std::string &s, std::size_t &p)
{
    while (s[p] == ' ' || s[p] == '\t')
        ++p;
    if (s[p] == '\'') {
        // A character, an escaped one, or an octal escape (the 8-bit table
        // that loadkeys writes for some keymaps with a charset line).
        std::uint16_t c = static_cast<unsigned char>(s[p + 1]);
        std::size_t end = p + 2;
        if (s[p + 1] == '\\') {
            c = static_cast<unsigned char>(s[p + 2]);
            end = p + 3;
            if (c >= '0' && c <= '7') {
                c = 0;
                while (s[end - 1] >= '0' && s[end - 1] <= '7')
                    c = static_cast<std::uint16_t>(c * 8 + (s[end++ - 1] - '0'));
                --end;
            }
        }
        p = s.find('\'', end) + 1;
        return c;
    }
    std::size_t used = 0;
    const unsigned long v = std::stoul(s.substr(p, 12), &used, 0);
    p += used;
    return static_cast<std::uint16_t>(v);
}

Loaded parseLoadkeys(const std::string &out)
{
    Loaded loaded;
    const std::size_t maps = out.find("*key_maps[MAX_NR_KEYMAPS] = {");
    if (maps == std::string::npos)
        return loaded;
    std::istringstream list(out.substr(maps + 29, out.find('}', maps) - maps - 29));
    std::string item;
    for (int index = 0; std::getline(list, item, ','); ++index) {
        item.erase(std::remove_if(item.begin(), item.end(), ::isspace), item.end());
        if (item.empty() || item == "0" || index >= 256)
            continue;
        const std::size_t at = out.find("short " + item + "[NR_KEYS] = {");
        if (at == std::string::npos)
            continue;
        std::size_t p = out.find('{', at) + 1;
        const std::size_t end = out.find('}', p);
        for (int keycode = 0; p < end; ++keycode) {
            p = out.find("0x", p);
            if (p == std::string::npos || p > end)
                break;
            std::size_t used = 0;
            const unsigned value = static_cast<unsigned>(std::stoul(out.substr(p, 6), &used, 16));
            p += used;
            loaded.tables[static_cast<std::size_t>(index)].resize(256, 0xf200);
            if (keycode < 256)
                loaded.tables[static_cast<std::size_t>(index)][static_cast<std::size_t>(keycode)] =
                    static_cast<std::uint16_t>(value);
            if (const std::uint16_t c = characterOf(value); c != 0xffff)
                loaded.levels[{index, keycode}] = c;
        }
    }
    std::size_t p = out.find("accent_table[MAX_DIACR] = {");
    if (p == std::string::npos)
        return loaded;
    const std::size_t end = out.find("\n};", p);
    p = out.find('{', p) + 1;
    while ((p = out.find('{', p)) != std::string::npos && p < end) {
        ++p;
        ZefKeyboardMap::Composing rule{};
        rule.first = readChar(out, p);
        p = out.find(',', p) + 1;
        rule.second = readChar(out, p);
        p = out.find(',', p) + 1;
        rule.result = readChar(out, p);
        loaded.compose.push_back(rule);
    }
    return loaded;
}

struct Figures {
    std::size_t levels = 0, levels_carried = 0, rules = 0, rules_carried = 0;
    // Levels that only kbd's rule for a lone symbol fills: loadkeys puts a
    // key line's only symbol into every combination in use (a letter in its
    // two cases), where this format stores it once, or the letter's sixteen
    // combinations. The zefmap holds the key's plain level and nothing at
    // this one, and loadkeys holds the plain level's character here too.
    std::size_t filled = 0;
};

bool otherCase(std::uint16_t a, std::uint16_t b)
{
    return ((a >= 'a' && a <= 'z') || (a >= 'A' && a <= 'Z')) && (a ^ 0x20) == b;
}

Figures compare(const Loaded &loaded, const KeymapParser &parser)
{
    Figures f;
    std::map<std::pair<int, int>, std::uint16_t> zef;
    for (const ZefKeyboardMap::Mapping &m : parser.keymap())
        zef[{m.modifiers, m.keycode}] = m.unicode;
    for (const auto &[level, c] : loaded.levels) {
        ++f.levels;
        const auto it = zef.find(level);
        if (it != zef.end() && it->second == c) {
            ++f.levels_carried;
            continue;
        }
        const auto plain = loaded.levels.find({0, level.second});
        if (it == zef.end() && zef.count({0, level.second}) && plain != loaded.levels.end() &&
            (plain->second == c || otherCase(plain->second, c)))
            ++f.filled;
    }
    std::vector<ZefKeyboardMap::Composing> left = parser.keycompose();
    for (const ZefKeyboardMap::Composing &rule : loaded.compose) {
        ++f.rules;
        const auto it = std::find_if(left.begin(), left.end(), [&](const auto &r) {
            return r.first == rule.first && r.second == rule.second && r.result == rule.result;
        });
        if (it != left.end()) {
            ++f.rules_carried;
            left.erase(it);
        }
    }
    return f;
}

std::string percent(std::size_t part, std::size_t whole)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", whole ? 100.0 * part / whole : 100.0);
    return text;
}

TEST(LoadkeysAgreement, TheTreeCarriesItsCharactersAndComposeRules)
{
    if (!fs::is_directory(Tree) || !hasLoadkeys())
        GTEST_SKIP() << "needs " << Tree << " (console-data) and loadkeys (kbd)";

    const std::vector<fs::path> maps = treeMaps();

    std::string guide;
    {
        std::ifstream in(fs::path(ZEFCONV_SOURCE_DIR) / "docs" / "guide.md");
        guide.assign(std::istreambuf_iterator<char>(in), {});
    }

    Figures total;
    std::size_t read = 0;
    for (const fs::path &path : maps) {
        std::string out;
        if (!runLoadkeys(path, out))
            continue;
        ++read;
        const Loaded loaded = parseLoadkeys(out);
        KeymapParser parser([](const KeymapWarning &) {});
        InputFile file(path.string());
        ASSERT_TRUE(file.open()) << path;
        parser.parseKmap(file);
        const Figures f = compare(loaded, parser);
        total.levels += f.levels;
        total.levels_carried += f.levels_carried;
        total.rules += f.rules;
        total.rules_carried += f.rules_carried;
        total.filled += f.filled;
        if (f.levels_carried + f.filled < f.levels || f.rules_carried < f.rules) {
            std::string name = fs::relative(path, Tree.parent_path()).string();
            if (name.ends_with(".gz"))
                name.resize(name.size() - 3);
            std::printf("below 100 %%: %s: key-levels %zu of %zu (%s; %zu more filled by "
                        "kbd's lone-symbol rule), compose rules %zu of %zu (%s)\n",
                        name.c_str(), f.levels_carried, f.levels - f.filled,
                        percent(f.levels_carried, f.levels - f.filled).c_str(), f.filled,
                        f.rules_carried, f.rules, percent(f.rules_carried, f.rules).c_str());
            EXPECT_NE(guide.find("`" + name + "`"), std::string::npos)
                << name << " stays below 100 % and docs/guide.md does not name it";
        }
    }
    const std::size_t own = total.levels - total.filled;
    std::printf("%zu maps that loadkeys reads: key-levels %zu of %zu (%s), %zu of them filled by "
                "kbd's lone-symbol rule; of the other %zu, %s carried; compose rules %zu of %zu "
                "(%s)\n",
                read, total.levels_carried, total.levels,
                percent(total.levels_carried, total.levels).c_str(), total.filled, own,
                percent(total.levels_carried, own).c_str(), total.rules_carried, total.rules,
                percent(total.rules_carried, total.rules).c_str());
    EXPECT_GT(read, 100u);
    EXPECT_GE(total.levels_carried * 100, own * 99);
    EXPECT_GE(total.rules_carried * 100, total.rules * 98);
}

// What a console types with the tables loadkeys loads, in Unicode mode: a
// small model of the kernel's keyboard rules. A key's action code is looked
// up in the keymap of the combination held (nothing happens when the map has
// no such keymap); a character of the letter type is looked up with Shift
// toggled while Caps Lock is on (when that keymap exists); a dead key or the
// Compose key makes the next character go through the accent table; the
// keypad types its characters (Num Lock on). Meta and the other action types
// type no character.
class Console {
public:
    Console(const Loaded &loaded, const std::vector<ZefKeyboardMap::Composing> &accents)
        : m_tables(loaded.tables), m_accents(accents)
    {
    }

    // A press of `key` with the combination `held` in force.
    void press(std::uint16_t key, int held)
    {
        const std::vector<std::uint16_t> &table = m_tables[static_cast<std::size_t>(held)];
        if (table.empty() || key >= table.size())
            return;
        std::uint16_t code = table[key];
        if (code < 0xf000) {
            unicode(code);
            return;
        }
        unsigned type = (code >> 8) - 0xf0u;
        if (type == LetterType) {
            type = LatinType;
            const std::vector<std::uint16_t> &shifted =
                m_tables[static_cast<std::size_t>(held ^ 1)];
            if (caps && !shifted.empty())
                code = shifted[key];
        }
        const unsigned value = code & 0xffu;
        switch (type) {
        case LatinType:
            unicode(value);
            break;
        case PadType:
            if (value < sizeof pad_chars - 1)
                text += static_cast<char16_t>(pad_chars[value]);
            break;
        case DeadType:
            dead(accentOf(code));
            break;
        case Dead2Type:
            dead(value);
            break;
        case MetaType:
            text += u'\x1b'; // an escape before the byte: no character
            break;
        case SpecType:
            if (value == SpecCaps)
                caps = !caps;
            else if (value == SpecCapsOn)
                caps = true;
            else if (value == SpecCompose)
                m_compose_next = true;
            break;
        default:
            break;
        }
    }

    // The keymap of a combination; empty where loadkeys defines none.
    const std::vector<std::uint16_t> &table(int held) const
    {
        return m_tables[static_cast<std::size_t>(held)];
    }

    // The action code at a key and combination, K_HOLE where there is none.
    std::uint16_t code(int held, std::uint16_t key) const
    {
        const std::vector<std::uint16_t> &table = m_tables[static_cast<std::size_t>(held)];
        return table.empty() || key >= table.size() ? 0xf200 : table[key];
    }

    // The combinations that the map's own modifier and lock keys reach from
    // plain, each key looked up in the combination in force before it.
    std::vector<int> reachable() const
    {
        std::vector<int> reached{0};
        std::array<bool, 256> seen{};
        seen[0] = true;
        for (std::size_t q = 0; q < reached.size(); ++q)
            for (std::uint16_t key = 1; key < 256; ++key) {
                const std::uint16_t c = code(reached[q], key);
                const unsigned type = (c >> 8) - 0xf0u, bit = c & 0xffu;
                if (c < 0xf000 || bit >= 8 || (type != ShiftType && type != LockType && type != 12))
                    continue;
                const int next = type == ShiftType ? reached[q] | 1 << bit : reached[q] ^ 1 << bit;
                if (!seen[static_cast<std::size_t>(next)]) {
                    seen[static_cast<std::size_t>(next)] = true;
                    reached.push_back(next);
                }
            }
        std::sort(reached.begin(), reached.end());
        return reached;
    }

    static constexpr unsigned LatinType = 0, SpecType = 2, PadType = 3, DeadType = 4, ShiftType = 7,
                              MetaType = 8, LockType = 10, LetterType = 11, Dead2Type = 13;
    // The accent of a dead key's action code.
    static std::uint16_t accentOf(std::uint16_t code)
    {
        const unsigned value = code & 0xffu;
        if ((code >> 8) - 0xf0u == Dead2Type)
            return static_cast<std::uint16_t>(value);
        return value < sizeof dead_chars - 1 ? static_cast<unsigned char>(dead_chars[value]) : 0;
    }
    static constexpr unsigned SpecCaps = 7, SpecCapsOn = 13, SpecCompose = 14;

    std::u16string text;
    bool caps = false;

private:
    static constexpr char pad_chars[] = "0123456789+-*/\r,.?()#";
    static constexpr char dead_chars[] = "`'^~\",_U.*=ckio#o!?+-)(:n;$@";

    void unicode(unsigned value)
    {
        if (m_diacr)
            value = diacritic(value);
        if (m_compose_next) {
            m_compose_next = false;
            m_diacr = value;
            return;
        }
        text += static_cast<char16_t>(value);
    }
    void dead(unsigned value) { m_diacr = m_diacr ? diacritic(value) : value; }
    // The waiting accent with `c`: the rule's result; the accent alone after
    // a blank or itself; otherwise the accent is typed and `c` goes on.
    unsigned diacritic(unsigned c)
    {
        const unsigned d = m_diacr;
        m_diacr = 0;
        for (const ZefKeyboardMap::Composing &rule : m_accents)
            if (rule.first == d && rule.second == c)
                return rule.result;
        if (c == ' ' || c == d)
            return d;
        text += static_cast<char16_t>(d);
        return c;
    }

    const std::array<std::vector<std::uint16_t>, 256> &m_tables;
    const std::vector<ZefKeyboardMap::Composing> &m_accents;
    unsigned m_diacr = 0;
    bool m_compose_next = false;
};

// A printable character among the text's units: no control byte, no escape.
bool typesCharacter(const std::u16string &text)
{
    return std::any_of(text.begin(), text.end(), [](char16_t c) {
        return c >= 0x20 && c != 0x7f && (c < 0x80 || c >= 0xa0);
    });
}

// A key of a map in a combination: where the console types something.
struct Place {
    int held = 0;
    std::uint16_t key = 0;
};

// The two differences the converter keeps on purpose (zefconv(1) says why).
const std::string KeptMinPlus = "KP_MinPlus types \u00b1 on the device, ? on the console (kept)";
const std::string KeptCodePointLetters =
    "Caps Lock on a letter that loadkeys stores as a code point (beyond ASCII, or a byte of the "
    "map's character set): the console leaves it alone, the device obeys the letter mark (kept)";

struct Tally {
    std::size_t agree = 0, all = 0;
    void add(bool same) { ++all, agree += same; }
    void add(const Tally &t) { all += t.all, agree += t.agree; }
};

struct Typing {
    Tally plain, caps, dead, compose;
    // How many differences each cause explains, by what was typed and why.
    std::map<std::string, std::size_t> causes;
};

std::string keysText(const std::vector<Place> &places)
{
    std::string text;
    for (const Place &p : places)
        text += (text.empty() ? "" : ", ") + std::string("combination ") + std::to_string(p.held) +
                " key " + std::to_string(p.key);
    return text;
}

// Types every key in every combination the console's modifier keys reach,
// with Caps Lock off and on, where the console types a character (a key the
// console leaves without one may type the key's plain character on the
// device, which falls back to it), every dead key with the base of each of its
// rules and the Compose key with each rule, on the console and through the
// keyboard model with the same keys. The places where the two differ go to
// `differences`, one line each.
Typing compareTyping(const Loaded &loaded, const std::vector<ZefKeyboardMap::Composing> &accents,
                     const KeymapParser &parser, const std::string &name, std::ostream &differences)
{
    using namespace ZefKeyboardMap;
    Typing t;
    const Console reference(loaded, accents);
    KeyboardModel model(parser.keymap(), parser.keycompose());
    const auto holding = model.holdingKeys();
    const std::vector<int> reached = reference.reachable();

    const auto onConsole = [&](const std::vector<Place> &places, bool caps) {
        Console console(loaded, accents);
        console.caps = caps;
        for (const Place &p : places)
            console.press(p.key, p.held);
        return console.text;
    };
    // The same keys on the device: the keys that hold each combination, then
    // the key; Caps Lock by the key that is Caps Lock on the console.
    std::optional<std::uint16_t> capsKey;
    for (std::uint16_t key = 1; key < 256 && !capsKey; ++key)
        if (const std::uint16_t c = reference.code(0, key); c == 0xf207 || c == 0xf20d)
            capsKey = key;
    const auto onDevice = [&](const std::vector<Place> &places, bool caps) {
        model.reset();
        if (caps)
            model.type({*capsKey});
        std::u16string text;
        for (const Place &p : places) {
            if (!holding[static_cast<std::size_t>(p.held)])
                return std::u16string(u"(combination out of reach)");
            KeyChord keys = *holding[static_cast<std::size_t>(p.held)];
            keys.push_back(p.key);
            text += model.type(keys);
        }
        return text;
    };
    // Why a key typed otherwise on the device, as far as the tables tell.
    const auto cause = [&](const std::vector<Place> &places, bool caps,
                           const std::u16string &device) -> std::string {
        for (const Place &p : places)
            if (!holding[static_cast<std::size_t>(p.held)])
                return "a combination that no modifier key of the zefmap holds";
        const Place &last = places.back();
        const std::uint16_t c = reference.code(last.held, last.key);
        const unsigned type = (c >> 8) - 0xf0u, value = c & 0xffu;
        if (c >= 0xf000 && type == Console::PadType && value == 17)
            return KeptMinPlus;
        const Mapping *r = model.find(last.key, static_cast<std::uint8_t>(last.held));
        if (caps && places.size() == 1) {
            const bool shiftedMap = !reference.table(last.held ^ 1).empty();
            if (c >= 0xf000 && type == Console::LetterType && !shiftedMap)
                return "Caps Lock on a letter in a combination whose Shift partner the keymap "
                       "does not define: the console keeps the letter, the device's letter line "
                       "holds all sixteen combinations";
            if (c < 0xf000 && r && (r->flags & IsLetter))
                return KeptCodePointLetters;
            if (c >= 0xf000 && type == Console::LetterType && r && !(r->flags & IsLetter))
                return "Caps Lock on a key that a line of several symbols redefines: kbd keeps "
                       "the letter type of the earlier line";
        }
        if (device.empty() && !r && !model.find(last.key, ModPlain))
            return "the key has no record in the zefmap";
        return "other";
    };
    const auto compare = [&](Tally &tally, const char *what, const std::vector<Place> &places,
                             bool caps, bool always) {
        const std::u16string console = onConsole(places, caps), device = onDevice(places, caps);
        if (!always && !typesCharacter(console))
            return;
        tally.add(console == device);
        if (console == device)
            return;
        const std::string why = cause(places, caps, device);
        ++t.causes[std::string(what) + ": " + why];
        differences << name << ": " << what << ": " << keysText(places) << ": console '"
                    << toUtf8(console) << "', device '" << toUtf8(device) << "' (" << why << ")\n";
    };

    // Where each character is typed first, and the dead keys and the Compose
    // key, in the order of combinations and keys.
    std::map<std::uint16_t, Place> typedAt, deadAt;
    std::optional<Place> composeAt;
    for (const int held : reached)
        for (std::uint16_t key = 1; key < 256; ++key) {
            compare(t.plain, "typed", {{held, key}}, false, false);
            if (capsKey)
                compare(t.caps, "typed with Caps Lock", {{held, key}}, true, false);
            const std::uint16_t c = reference.code(held, key);
            const unsigned type = (c >> 8) - 0xf0u;
            if (c >= 0xf000 && (type == Console::DeadType || type == Console::Dead2Type)) {
                deadAt.try_emplace(Console::accentOf(c), Place{held, key});
            } else if (c == 0xf20e && !composeAt) {
                composeAt = Place{held, key};
            }
            const std::u16string typed = onConsole({{held, key}}, false);
            if (typed.size() == 1 && typesCharacter(typed))
                typedAt.try_emplace(typed[0], Place{held, key});
        }
    for (const Composing &rule : accents) {
        const auto dead = deadAt.find(rule.first), base = typedAt.find(rule.second),
                   first = typedAt.find(rule.first);
        if (dead != deadAt.end() && base != typedAt.end())
            compare(t.dead, "dead key and base", {dead->second, base->second}, false, true);
        if (composeAt && first != typedAt.end() && base != typedAt.end())
            compare(t.compose, "Compose and rule", {*composeAt, first->second, base->second}, false,
                    true);
    }
    return t;
}

// The accent table of a console that loads no compose rule: its built-in
// one, the same as kbd's usual rules.
std::vector<ZefKeyboardMap::Composing> builtInAccents(const fs::path &dir)
{
    const fs::path file = dir / "usual.kmap";
    std::ofstream(file) << "keycode 1 = Escape\ncompose as usual\n";
    std::string out;
    EXPECT_TRUE(runLoadkeys(file, out));
    return parseLoadkeys(out).compose;
}

std::string figure(const char *what, const Tally &t)
{
    return std::string(what) + " " + std::to_string(t.agree) + " of " + std::to_string(t.all) +
           " (" + percent(t.agree, t.all) + ")";
}

TEST(LoadkeysAgreement, TheTreeTypesWhatTheConsoleTypes)
{
    if (!fs::is_directory(Tree) || !hasLoadkeys())
        GTEST_SKIP() << "needs " << Tree << " (console-data) and loadkeys (kbd)";
    const fs::path work =
        fs::temp_directory_path() / ("loadkeys-typing-" + std::to_string(getpid()));
    fs::create_directories(work);
    const std::vector<ZefKeyboardMap::Composing> usual = builtInAccents(work);
    fs::remove_all(work);
    ASSERT_EQ(usual.size(), 68u);

    const std::vector<fs::path> maps = treeMaps();

    // Every difference, in the build tree, for a reader who wants to know
    // where the figures come from.
    const fs::path listed = fs::path(ZEFCONV_TESTS_BINARY_DIR) / "loadkeys_typing_differences.txt";
    std::ofstream differences(listed);
    Typing total;
    for (const fs::path &path : maps) {
        std::string out;
        if (!runLoadkeys(path, out))
            continue;
        const Loaded loaded = parseLoadkeys(out);
        KeymapParser parser([](const KeymapWarning &) {});
        InputFile file(path.string());
        ASSERT_TRUE(file.open()) << path;
        parser.parseKmap(file);
        parser.addUsualComposeWhenNone();
        std::string name = fs::relative(path, Tree.parent_path()).string();
        const Typing t = compareTyping(loaded, loaded.compose.empty() ? usual : loaded.compose,
                                       parser, name, differences);
        if (t.plain.agree < t.plain.all || t.caps.agree < t.caps.all || t.dead.agree < t.dead.all ||
            t.compose.agree < t.compose.all)
            std::printf("%s: %s, %s, %s, %s\n", name.c_str(), figure("typed", t.plain).c_str(),
                        figure("with Caps Lock", t.caps).c_str(),
                        figure("dead key and base", t.dead).c_str(),
                        figure("Compose and rule", t.compose).c_str());
        total.plain.add(t.plain);
        total.caps.add(t.caps);
        total.dead.add(t.dead);
        total.compose.add(t.compose);
        for (const auto &[why, n] : t.causes)
            total.causes[why] += n;
    }
    std::printf("the tree: %s; %s; %s; %s\n",
                figure("characters, Caps Lock off", total.plain).c_str(),
                figure("characters, Caps Lock on", total.caps).c_str(),
                figure("dead key + base", total.dead).c_str(),
                figure("Compose + rule", total.compose).c_str());
    std::printf("the differences that remain, by cause:\n");
    for (const auto &[why, n] : total.causes)
        std::printf("%6zu  %s\n", n, why.c_str());
    // The same without the differences kept on purpose.
    const auto kept = [&](const char *what) {
        return total.causes[std::string(what) + ": " + KeptMinPlus] +
               total.causes[std::string(what) + ": " + KeptCodePointLetters];
    };
    const auto without = [](Tally t, std::size_t n) {
        t.all -= n;
        return t;
    };
    const Typing other{without(total.plain, kept("typed")),
                       without(total.caps, kept("typed with Caps Lock")),
                       without(total.dead, kept("dead key and base")),
                       without(total.compose, kept("Compose and rule")),
                       {}};
    std::printf("without the differences kept on purpose: %s; %s; %s; %s\n",
                figure("characters, Caps Lock off", other.plain).c_str(),
                figure("characters, Caps Lock on", other.caps).c_str(),
                figure("dead key + base", other.dead).c_str(),
                figure("Compose + rule", other.compose).c_str());
    // Per mille; the differences that remain are listed in the file above,
    // their causes in docs/guide.md.
    const auto atLeast = [](const Tally &t, std::size_t perMille) {
        EXPECT_GE(t.agree * 1000, t.all * perMille) << t.agree << " of " << t.all;
    };
    atLeast(total.plain, 985);
    atLeast(total.caps, 920);
    atLeast(total.dead, 950);
    atLeast(total.compose, 950);
    atLeast(other.caps, 970);
}

} // namespace
