// Every keymap of the installed console tree (console-data, i386) that kbd's
// loadkeys reads, converted and compared with what `loadkeys -m -u` (Unicode
// mode, the table written as C source) makes of the same file: of the
// key-levels where loadkeys stores a character, how many hold that character
// in the zefmap, and how many of loadkeys' compose rules the zefmap holds.
// The whole tree must carry at least 99 % of its key-levels and 98 % of its
// compose rules, and every map that stays below 100 % must be named in
// docs/guide.md with its cause. Skipped where the tree or loadkeys is missing.
#include "inputfile.h"
#include "keymapparser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path Tree = "/usr/share/keymaps/i386";

struct Loaded {
    // (combination, scan code) -> character, for the levels holding one.
    std::map<std::pair<int, int>, std::uint16_t> levels;
    std::vector<ZefKeyboardMap::Composing> compose;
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
        if (item.empty() || item == "0")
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

    std::vector<fs::path> maps;
    for (const auto &entry : fs::recursive_directory_iterator(Tree)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && entry.path().parent_path().filename() != "include" &&
            (name.ends_with(".kmap") || name.ends_with(".kmap.gz")))
            maps.push_back(entry.path());
    }
    std::sort(maps.begin(), maps.end());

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

} // namespace
