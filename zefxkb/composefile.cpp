#include "composefile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace ZefXkb {

namespace {

// libxkbcommon's default X locale tree (XLOCALEDIR moves it; then the whole
// reading is left to libxkbcommon).
constexpr const char *LocaleDir = "/usr/share/X11/locale";

bool opens(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The blanks of the tree's files and of the Compose format: space, tab, line
// feed, vertical tab, form feed and carriage return.
constexpr auto spaces = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'})
        table[c] = true;
    return table;
}();
bool isSpace(char c)
{
    return spaces[static_cast<unsigned char>(c)];
}
// What ends a left value: a blank or the colon.
constexpr auto leftEnds = [] {
    std::array<bool, 256> table = spaces;
    table[':'] = true;
    return table;
}();

// `name` looked up in a file of the tree whose lines are "LEFT: RIGHT"
// (locale.alias, compose.dir), the first match from the left or from the
// right, read as libxkbcommon reads them: blanks, line ends among them,
// before either value, the colon optional, the rest of the line ignored.
std::optional<std::string> lookUp(const char *file, bool fromLeft, std::string_view name)
{
    const MappedFile map(std::string(LocaleDir) + "/" + file);
    const std::string_view text = map.text();
    const char *s = text.data();
    const char *end = s + text.size();
    // The rest of a line, up to its line feed.
    const auto lineEnd = [&](const char *from) {
        const void *feed = std::memchr(from, '\n', static_cast<std::size_t>(end - from));
        return feed ? static_cast<const char *>(feed) : end;
    };
    while (s < end) {
        while (s < end && isSpace(*s))
            ++s;
        if (s < end && *s == '#') {
            s = lineEnd(s);
            continue;
        }
        const char *left = s;
        while (s < end && !leftEnds[static_cast<unsigned char>(*s)])
            ++s;
        const std::string_view leftValue(left, static_cast<std::size_t>(s - left));
        if (s < end && *s == ':')
            ++s;
        while (s < end && isSpace(*s))
            ++s;
        const char *right = s;
        // From the left, the right value counts only where the left one
        // matched; the rest of its line is passed over either way.
        if (fromLeft && leftValue != name) {
            s = lineEnd(s);
            continue;
        }
        while (s < end && !isSpace(*s))
            ++s;
        const std::string_view rightValue(right, static_cast<std::size_t>(s - right));
        s = lineEnd(s);
        if (fromLeft || rightValue == name)
            return std::string(fromLeft ? rightValue : leftValue);
    }
    return std::nullopt;
}

} // namespace

std::string localeComposeFile(const std::string &locale)
{
    if (secure_getenv("XCOMPOSEFILE") || secure_getenv("XLOCALEDIR"))
        return {};
    const char *configHome = secure_getenv("XDG_CONFIG_HOME");
    const char *home = secure_getenv("HOME");
    if (configHome && configHome[0] == '/' ? opens(std::string(configHome) + "/XCompose")
                                           : home && opens(std::string(home) + "/.config/XCompose"))
        return {};
    if (home && opens(std::string(home) + "/.XCompose"))
        return {};
    std::string name = lookUp("locale.alias", true, locale).value_or(locale);
    // libxkbcommon reads the C locale's table as en_US.UTF-8's (compose.dir
    // gives C a Latin-1 file).
    if (name == "C")
        name = "en_US.UTF-8";
    const std::optional<std::string> file = lookUp("compose.dir", false, name);
    if (!file || file->empty())
        return {};
    return file->front() == '/' ? *file : std::string(LocaleDir) + "/" + *file;
}

std::vector<xkb_keysym_t> ComposeLines::followers(xkb_keysym_t first) const
{
    const auto [from, to] =
        std::equal_range(pairs.begin(), pairs.end(), std::array{first, xkb_keysym_t{0}},
                         [](const auto &a, const auto &b) { return a[0] < b[0]; });
    std::vector<xkb_keysym_t> keysyms;
    for (auto at = from; at != to; ++at)
        keysyms.push_back((*at)[1]);
    return keysyms;
}

std::vector<xkb_keysym_t> ComposeLines::followers(xkb_keysym_t first, xkb_keysym_t second) const
{
    const auto [from, to] = std::equal_range(
        triples.begin(), triples.end(), std::array{first, second, xkb_keysym_t{0}},
        [](const auto &a, const auto &b) { return a[0] < b[0] || (a[0] == b[0] && a[1] < b[1]); });
    std::vector<xkb_keysym_t> keysyms;
    for (auto at = from; at != to; ++at)
        keysyms.push_back((*at)[2]);
    return keysyms;
}

namespace {

// The keysym names of a file, each resolved once, with what the needs make
// of it.
class KeysymNames {
public:
    struct Name {
        xkb_keysym_t keysym;
        bool first, second; // among the needs' first keysyms, among the seconds
        bool alone;         // its keysym is a sequence alone (so far)
        bool dropped;       // a rule of it was passed over, not needed and not alone
    };

    KeysymNames(const std::vector<xkb_keysym_t> &firsts, const std::vector<xkb_keysym_t> &seconds)
        : m_firsts(firsts), m_seconds(seconds)
    {
    }

    Name &operator()(std::string_view name)
    {
        // A file names the same first keysym line after line.
        if (m_last && name == m_lastName)
            return *m_last;
        const auto [at, fresh] = m_names.try_emplace(name);
        if (fresh) {
            const xkb_keysym_t keysym =
                xkb_keysym_from_name(std::string(name).c_str(), XKB_KEYSYM_NO_FLAGS);
            at->second =
                Name{keysym, has(m_firsts, keysym), has(m_seconds, keysym), isAlone(keysym), false};
        }
        m_lastName = name;
        m_last = &at->second;
        return at->second;
    }

    // The keysym is a sequence alone, under each of its names.
    void markAlone(xkb_keysym_t keysym)
    {
        m_alone.insert(std::lower_bound(m_alone.begin(), m_alone.end(), keysym), keysym);
        for (auto &[name, known] : m_names)
            if (known.keysym == keysym) {
                known.alone = true;
                m_droppedAlone = m_droppedAlone || known.dropped;
            }
    }
    // Whether a keysym whose rules were passed over became a sequence alone
    // later, so that those rules are kept after all.
    bool droppedAlone() const { return m_droppedAlone; }
    bool isAlone(xkb_keysym_t keysym) const { return has(m_alone, keysym); }

    static bool has(const std::vector<xkb_keysym_t> &sorted, xkb_keysym_t keysym)
    {
        return std::binary_search(sorted.begin(), sorted.end(), keysym);
    }

private:
    const std::vector<xkb_keysym_t> &m_firsts, &m_seconds;
    std::vector<xkb_keysym_t> m_alone;                  // sorted
    std::unordered_map<std::string_view, Name> m_names; // nodes stay where they are
    std::string_view m_lastName;
    Name *m_last = nullptr;
    bool m_droppedAlone = false;
};

// One rule line read as far as the kept lines need it, or a run of the rules
// of one first keysym not needed, with the comments between them.
struct RuleLine {
    std::uint32_t begin, end; // the lines, with the last one's line feed where it has one
    KeysymNames::Name *firstName = nullptr;
    xkb_keysym_t keysyms[3] = {XKB_KEY_NoSymbol, XKB_KEY_NoSymbol, XKB_KEY_NoSymbol};
    std::uint8_t length = 0; // 1, 2, or 3 for three keysyms or more
    bool needed = false;     // its first keysym is one of the needs'
    bool second = false;     // and its second one of the seconds
    bool longer = false;     // more keysyms than those read
    bool kept = false;
};

void sortOut(auto &items)
{
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
}

enum class LinesRead { Kept, Whole, Again };

// composeLinesFor, where a rule whose first keysym is not needed is passed
// over while that keysym is no sequence alone (it is kept only if it is one
// at the end), unless `every` rule is to be looked at: Again where such a
// keysym became a sequence alone further on.
LinesRead readComposeLines(std::string_view text, const ComposeNeeds &needs, ComposeLines &kept,
                           bool every)
{
    kept = ComposeLines{};
    std::vector<xkb_keysym_t> firsts = needs.firsts, seconds = needs.seconds;
    sortOut(firsts);
    sortOut(seconds);
    KeysymNames names(firsts, seconds);
    // The blanks of a line: libxkbcommon's spaces but the line feed.
    static constexpr auto blank = [] {
        std::array<bool, 256> table{};
        for (const unsigned char c : {' ', '\t', '\v', '\f', '\r'})
            table[c] = true;
        return table;
    }();
    const auto skipBlanks = [&](std::size_t &p, std::size_t end) {
        while (p < end && blank[static_cast<unsigned char>(text[p])])
            ++p;
    };

    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        return LinesRead::Whole;
    // Room for a rule every 64 bytes, which a file does not reach: the
    // entries are not moved as they come, and the room not used is not
    // touched.
    std::vector<RuleLine> rules;
    rules.reserve(text.size() / 64);
    std::size_t ruleLines = 0;
    // Whether the rule line before is in `rules`, the end of its last entry.
    bool previousStored = false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t feed = text.find('\n', at);
        const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
        RuleLine rule{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(end)};
        at = end;
        std::size_t p = rule.begin;
        skipBlanks(p, end);
        if (p == end || text[p] == '\n' || text[p] == '#')
            continue;
        // Up to three keysyms, each followed by the colon or another; past
        // the first only for the first keysyms needed.
        for (;;) {
            if (text[p] != '<')
                return LinesRead::Whole;
            const void *found = std::memchr(text.data() + p, '>', end - p);
            if (!found)
                return LinesRead::Whole;
            const auto close =
                static_cast<std::size_t>(static_cast<const char *>(found) - text.data());
            KeysymNames::Name &name = names(text.substr(p + 1, close - p - 1));
            if (name.keysym == XKB_KEY_NoSymbol)
                return LinesRead::Whole;
            if (rule.length == 0) {
                rule.needed = name.first;
                rule.firstName = &name;
            } else if (rule.length == 1) {
                rule.second = name.second;
            }
            rule.keysyms[rule.length++] = name.keysym;
            p = close + 1;
            skipBlanks(p, end);
            if (p >= end || (text[p] != ':' && text[p] != '<'))
                return LinesRead::Whole;
            rule.longer = text[p] == '<';
            if (!rule.longer || !rule.needed || rule.length == 3)
                break;
        }
        // A longer sequence after a keysym's sequence alone overrides that
        // one, and libxkbcommon then drops the keysyms stored beside it in
        // its tree, whichever they are: only the whole file shows which.
        const bool longer = rule.length > 1 || rule.longer;
        if (longer && rule.firstName->alone)
            return LinesRead::Whole;
        if (!longer && !rule.firstName->alone)
            names.markAlone(rule.keysyms[0]);
        ++ruleLines;
        // A first keysym not needed keeps its rules whole or not at all, and
        // only where it is a sequence alone.
        if (!rule.needed && !every && !rule.firstName->alone) {
            rule.firstName->dropped = true;
            previousStored = false;
        } else if (!rule.needed && previousStored && !rules.back().needed &&
                   rules.back().firstName == rule.firstName) {
            rules.back().end = rule.end;
        } else {
            rules.push_back(rule);
            previousStored = true;
        }
    }
    if (names.droppedAlone())
        return LinesRead::Again;
    // A table holds so many nodes; a rule has at most ten keysyms, each a
    // node at most, and a file that might hold more is left whole.
    constexpr std::size_t MaxNodes = 65535;
    if (ruleLines * 10 >= MaxNodes &&
        static_cast<std::size_t>(std::count(text.begin(), text.end(), '<')) >= MaxNodes)
        return LinesRead::Whole;

    // The rules kept: those of a first keysym needed and a second of the
    // needs, and every rule of a keysym alone. Each first keysym needed
    // begins longer sequences only: one that begins none composes nothing,
    // one that is a sequence alone lets the next keysym start afresh, among
    // rules not kept; and one whose rules go on with none of the seconds
    // keeps its first rule, so that it still waits for more.
    struct FirstRules {
        std::size_t first;
        bool kept;
    };
    std::map<xkb_keysym_t, FirstRules> firstRules;
    // The first two keysyms of the rules of two keysyms of the firsts
    // needed, with their lines: a longer sequence after the two as a sequence
    // of their own overrides that, as above.
    const auto two = [](const RuleLine &rule) {
        return std::uint64_t{rule.keysyms[0]} << 32 | rule.keysyms[1];
    };
    std::vector<std::pair<std::uint64_t, std::size_t>> twos;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        RuleLine &rule = rules[i];
        if (!rule.needed) {
            rule.kept = rule.firstName->alone;
            continue;
        }
        FirstRules &f = firstRules.try_emplace(rule.keysyms[0], FirstRules{i, false}).first->second;
        if (rule.length == 2 && !rule.longer)
            twos.emplace_back(two(rule), i);
        rule.kept = rule.second;
        f.kept = f.kept || rule.second;
    }
    for (const xkb_keysym_t first : firsts) {
        const auto at = firstRules.find(first);
        if (at == firstRules.end() || names.isAlone(first))
            return LinesRead::Whole;
        if (!at->second.kept)
            rules[at->second.first].kept = true;
    }
    std::sort(twos.begin(), twos.end());
    for (std::size_t i = 0; i < rules.size() && !twos.empty(); ++i) {
        if (!rules[i].needed || rules[i].length < 3)
            continue;
        const std::uint64_t key = two(rules[i]);
        const auto at = std::lower_bound(twos.begin(), twos.end(), std::pair{key, std::size_t{0}});
        if (at != twos.end() && at->first == key && at->second < i)
            return LinesRead::Whole;
    }

    std::size_t size = 0;
    for (const RuleLine &rule : rules)
        size += rule.kept ? rule.end - rule.begin : 0;
    kept.text.reserve(size);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (!rules[i].kept)
            continue;
        const RuleLine &rule = rules[i];
        kept.text.append(text.substr(rule.begin, rule.end - rule.begin));
        if (!rule.needed)
            continue;
        kept.pairs.push_back({rule.keysyms[0], rule.keysyms[1]});
        if (rule.length == 3)
            kept.triples.push_back({rule.keysyms[0], rule.keysyms[1], rule.keysyms[2]});
    }
    sortOut(kept.pairs);
    sortOut(kept.triples);
    return LinesRead::Kept;
}

} // namespace

bool composeLinesFor(std::string_view text, const ComposeNeeds &needs, ComposeLines &kept)
{
    LinesRead read = readComposeLines(text, needs, kept, false);
    if (read == LinesRead::Again)
        read = readComposeLines(text, needs, kept, true);
    if (read == LinesRead::Kept)
        return true;
    kept = ComposeLines{};
    return false;
}

} // namespace ZefXkb
