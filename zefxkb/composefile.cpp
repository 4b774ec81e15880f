#include "composefile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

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
bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// `name` looked up in a file of the tree whose lines are "LEFT: RIGHT"
// (locale.alias, compose.dir), the first match from the left or from the
// right, read as libxkbcommon reads them: blanks, line ends among them,
// before either value, the colon optional, the rest of the line ignored.
std::optional<std::string> lookUp(const char *file, bool fromLeft, std::string_view name)
{
    std::string text;
    if (!readComposeFile(std::string(LocaleDir) + "/" + file, text))
        return std::nullopt;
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
        while (s < end && !isSpace(*s) && *s != ':')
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

bool readComposeFile(const std::string &path, std::string &text)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Read into the string itself, in steps of its size or more, until the
    // end: the size that fstat gives is only where to start.
    struct stat status {};
    const std::size_t step = ::fstat(fd, &status) == 0 && status.st_size > 0
                                 ? static_cast<std::size_t>(status.st_size) + 1
                                 : 65536;
    std::size_t used = 0;
    text.clear();
    ssize_t n = 0;
    do {
        if (used == text.size())
            text.resize(used + step);
        n = ::read(fd, text.data() + used, text.size() - used);
        if (n > 0)
            used += static_cast<std::size_t>(n);
    } while (n > 0 || (n < 0 && errno == EINTR));
    ::close(fd);
    text.resize(used);
    return n == 0;
}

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

bool composeLinesFor(std::string_view text, const std::vector<xkb_keysym_t> &firsts,
                     std::string &kept)
{
    kept.clear();
    // The first keysyms the file names (a few dozen, each many times): the
    // keysym, whether a sequence of it alone is there, whether it is kept.
    struct First {
        xkb_keysym_t keysym;
        bool alone = false, kept = false;
    };
    std::vector<First> named;
    std::unordered_map<std::string_view, std::size_t> byName;
    struct Rule {
        std::size_t begin, end; // the line, with its line feed where it has one
        std::size_t first;      // in `named`
    };
    std::vector<Rule> rules;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t feed = text.find('\n', at);
        const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
        std::size_t p = at;
        while (p < end && text[p] != '\n' && isSpace(text[p]))
            ++p;
        if (p == end || text[p] == '\n' || text[p] == '#') {
            at = end;
            continue;
        }
        if (text[p] != '<')
            return false;
        const std::size_t close = text.find('>', p);
        if (close == std::string_view::npos || close >= end)
            return false;
        const std::string_view name = text.substr(p + 1, close - p - 1);
        const auto [known, fresh] = byName.try_emplace(name, named.size());
        if (fresh) {
            const xkb_keysym_t keysym =
                xkb_keysym_from_name(std::string(name).c_str(), XKB_KEYSYM_NO_FLAGS);
            if (keysym == XKB_KEY_NoSymbol)
                return false;
            named.push_back(First{keysym});
        }
        std::size_t q = close + 1;
        while (q < end && text[q] != '\n' && isSpace(text[q]))
            ++q;
        // A longer sequence after the keysym's sequence alone overrides it,
        // and libxkbcommon then drops the keysyms stored beside it in its
        // tree, whichever they are: only the whole file shows which.
        First &first = named[known->second];
        if (q < end && text[q] == ':')
            first.alone = true;
        else if (first.alone)
            return false;
        rules.push_back(Rule{at, end, known->second});
        at = end;
    }
    // A table holds so many nodes; a rule has at most ten keysyms, each a
    // node at most, and a file that might hold more is left whole.
    constexpr std::size_t MaxNodes = 65535;
    if (rules.size() * 10 >= MaxNodes &&
        static_cast<std::size_t>(std::count(text.begin(), text.end(), '<')) >= MaxNodes)
        return false;

    // Several names may stand for one keysym (dead_tilde, dead_perispomeni).
    std::vector<xkb_keysym_t> keptKeysyms = firsts;
    for (const First &first : named)
        if (first.alone)
            keptKeysyms.push_back(first.keysym);
    std::sort(keptKeysyms.begin(), keptKeysyms.end());
    for (First &first : named)
        first.kept = std::binary_search(keptKeysyms.begin(), keptKeysyms.end(), first.keysym);
    // Each of `firsts` begins longer sequences only: one that begins none
    // composes nothing, and one that is a sequence alone lets the next
    // keysym start afresh, among rules not kept.
    for (const xkb_keysym_t wanted : firsts) {
        bool begins = false;
        for (const First &first : named) {
            if (first.keysym != wanted)
                continue;
            if (first.alone)
                return false;
            begins = true;
        }
        if (!begins)
            return false;
    }
    std::size_t size = 0;
    for (const Rule &rule : rules)
        if (named[rule.first].kept)
            size += rule.end - rule.begin;
    kept.reserve(size);
    for (const Rule &rule : rules)
        if (named[rule.first].kept)
            kept.append(text.substr(rule.begin, rule.end - rule.begin));
    return true;
}

} // namespace ZefXkb
