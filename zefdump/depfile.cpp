/*
 * Turns a list of keymap sources into one make rule naming the files they draw on. One parser
 * takes the sources in order, and the names it gathered are then made absolute and freed of
 * repeats. Writing the rule is a separate step that only escapes and joins the names it is given.
 */
#include "depfile.h"

#include "inputfile.h"
#include "keymapparser.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace ZefDump {

bool filesRead(const std::vector<std::string> &sources, std::vector<std::string> &files,
               std::string &error)
{
    files.clear();
    KeymapParser parser([](const KeymapWarning &) {}); // zefconv reports them
    for (const std::string &source : sources) {
        InputFile file(source);
        // Cleared so that an old error is not reported when open() fails without setting errno;
        // ENOENT stands in then.
        errno = 0;
        if (!file.open()) {
            error = source + ": " + std::strerror(errno ? errno : ENOENT);
            return false;
        }
        if (!parser.parseKmap(file)) {
            error = source + ": no key definition read, zefconv would fail";
            return false;
        }
    }
    for (const std::string &name : parser.filesRead()) {
        std::error_code ec;
        std::string path = std::filesystem::absolute(name, ec).lexically_normal().string();
        // Without an absolute form, the name stays as the parser gave it.
        if (ec)
            path = name;
        // Compared after normalising, so "./a" and "a" count as one file.
        if (std::find(files.begin(), files.end(), path) == files.end())
            files.push_back(std::move(path));
    }
    return true;
}

namespace {

std::string escaped(std::string_view name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == ' ' || c == '#') {
            // Backslashes just before it stand for themselves doubled.
            for (std::size_t k = i; k > 0 && name[k - 1] == '\\'; --k)
                out += '\\';
            out += '\\';
        } else if (c == '$') {
            out += '$';
        }
        out += c;
    }
    return out;
}

} // namespace

std::string makeRule(std::string_view target, const std::vector<std::string> &files)
{
    std::string rule = escaped(target) + ":";
    for (const std::string &file : files)
        rule += " " + escaped(file);
    return rule + "\n";
}

} // namespace ZefDump
