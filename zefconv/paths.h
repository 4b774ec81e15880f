// Library part: files.
//
// Lexical path handling for the include search. Directories are plain strings;
// going up and entering a subdirectory succeed only when the result exists.
#pragma once

#include <string>
#include <string_view>

namespace Paths {

// The part of `name` before its last slash; "." when it has none, "/" for a
// file directly in the root.
std::string directoryOf(std::string_view name);

// Replaces `dir` by its parent, lexically ("." gives "..", "a/b" gives "a",
// "a" gives ".", "/a" gives "/"). False, leaving `dir` alone, when there is no
// parent (the root) or the parent does not exist as a directory.
bool goUp(std::string &dir);

// The same for the directory of a file that was opened under a name in it:
// where the directory's last part is a name, its parent is a directory that
// the open went through ("a/b/c.kmap" opened: "a" is one), and is not looked at
// again; ".." and "." parents are.
bool goUpFromOpened(std::string &dir);

// Replaces `dir` by its subdirectory `name`; false, leaving `dir` alone, when
// that is no existing directory.
bool enter(std::string &dir, std::string_view name);

// The process's working directory as an absolute path; empty if unknown.
std::string currentDirectory();

// `dir`, one slash (none added after a trailing one), `name`. An absolute
// `name` is returned as it is.
std::string join(std::string_view dir, std::string_view name);

bool isDirectory(const std::string &path);

} // namespace Paths
