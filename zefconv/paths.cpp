// Library part: files (declared in paths.h).

#include "paths.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace Paths {

// Works on directory paths as text, asking the file system only for the working directory and
// whether a path is a directory. goUp(), goUpFromOpened() and enter() build the new path in a
// local string and move it into the caller's only on success. A failed step therefore leaves the
// caller's path as it was.
std::string directoryOf(std::string_view name)
{
    const auto slash = name.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    if (slash == 0)
        return "/";
    return std::string(name.substr(0, slash));
}

bool isDirectory(const std::string &path)
{
    struct stat st;
    // stat() follows symbolic links, so a link to a directory counts; a failed call gives false.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// The parent of `dir` lexically, as goUp() takes it; false for the root.
// `named` tells whether the last part of `dir` is a name (not "." or "..").
bool lexicalParent(const std::string &dir, std::string &parent, bool &named)
{
    std::string d = dir;
    // A trailing slash would leave an empty last part. One character stays, so "//" ends as the
    // root.
    while (d.size() > 1 && d.back() == '/')
        d.pop_back();
    if (d.empty() || d == "/")
        return false;
    const auto slash = d.rfind('/');
    const std::string_view last =
        slash == std::string::npos ? std::string_view(d) : std::string_view(d).substr(slash + 1);
    named = last != ".." && last != ".";
    if (last == "..") {
        // Cutting off the ".." would lead down again, so "a/.." becomes "a/../..".
        parent = d + "/..";
    } else if (last == ".") {
        parent = d.substr(0, d.size() - 1) + "..";
    } else if (slash == std::string::npos) {
        parent = ".";
    } else if (slash == 0) {
        parent = "/";
    } else {
        // Purely textual: where b is a symbolic link, "a/b" still gives "a".
        parent = d.substr(0, slash);
    }
    return true;
}

} // namespace

bool goUp(std::string &dir)
{
    std::string parent;
    bool named;
    if (!lexicalParent(dir, parent, named) || !isDirectory(parent))
        return false;
    dir = std::move(parent);
    return true;
}

bool goUpFromOpened(std::string &dir)
{
    std::string parent;
    bool named;
    // named is set only when lexicalParent() succeeds, so it must be tested after that call.
    if (!lexicalParent(dir, parent, named) || (!named && !isDirectory(parent)))
        return false;
    dir = std::move(parent);
    return true;
}

bool enter(std::string &dir, std::string_view name)
{
    std::string sub = join(dir, name);
    if (!isDirectory(sub))
        return false;
    dir = std::move(sub);
    return true;
}

std::string currentDirectory()
{
    // Room for a usual path first, not PATH_MAX bytes written over.
    std::string buffer(256, '\0');
    for (;;) {
        if (getcwd(buffer.data(), buffer.size())) {
            buffer.resize(std::strlen(buffer.data()));
            return buffer;
        }
        // ERANGE means the buffer is too small, so it grows to 512, 1024 and so on; another error
        // ends the search.
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string join(std::string_view dir, std::string_view name)
{
    if (!name.empty() && name.front() == '/')
        return std::string(name);
    std::string path(dir);
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

} // namespace Paths
