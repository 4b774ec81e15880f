// Small helpers shared by the tests: temporary directory trees, running the
// built program, and reading keymap text through a parser that records its
// warnings.
#pragma once

#include "inputfile.h"
#include "keymapparser.h"
#include "support/gzipped.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testutil {

namespace fs = std::filesystem;

// The summary the program prints after `count` warnings.
inline std::string summary(int count)
{
    return "\nParsing the specified keymap(s) produced " + std::to_string(count) +
           " warning(s).\nYour generated zefmap might not be complete.\n";
}

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "zefconv-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const fs::path &path() const { return m_path; }

    // Writes `content` to `relative` (directories made as needed); returns its path.
    std::string write(const std::string &relative, std::string_view content) const
    {
        const fs::path file = m_path / relative;
        fs::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return file.string();
    }

    std::string operator/(const std::string &relative) const
    {
        return (m_path / relative).string();
    }

private:
    fs::path m_path;
};

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Changes the working directory for the lifetime of the object.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const fs::path &dir) : m_old(fs::current_path())
    {
        fs::current_path(dir);
    }
    ~WorkingDirectory()
    {
        std::error_code ec;
        fs::current_path(m_old, ec);
    }
    WorkingDirectory(const WorkingDirectory &) = delete;
    WorkingDirectory &operator=(const WorkingDirectory &) = delete;

private:
    fs::path m_old;
};

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string slurp(int fd)
{
    std::string data;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        data.append(buffer, static_cast<std::size_t>(n));
    return data;
}

struct RunOptions {
    std::string cwd;           // the working directory; the caller's when empty
    int input = -1;            // the descriptor standard input reads; /dev/null when -1
    bool unprivileged = false; // as the user nobody, when running as root

    static RunOptions in(std::string dir) { return {std::move(dir), -1, false}; }
    static RunOptions withInput(int fd) { return {{}, fd, false}; }
    // Root opens any file whatever its mode; only a user without the right
    // shows what an unreadable file does.
    static RunOptions unprivilegedIn(std::string dir) { return {std::move(dir), -1, true}; }
};

// The argument vector of execv: the program's name, its arguments, a null.
inline std::vector<char *> argumentVector(const std::string &program,
                                          const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Runs `program` with `args` and collects its exit code and both outputs.
inline RunResult run(const std::string &program, const std::vector<std::string> &args,
                     const RunOptions &options = {})
{
    // World-writable, so that an unprivileged child can write its outputs there.
    const fs::path capture =
        fs::temp_directory_path() / ("zefconv-run-" + std::to_string(getpid()));
    fs::create_directories(capture);
    fs::permissions(capture, fs::perms::all);
    const fs::path out = capture / "out";
    const fs::path err = capture / "err";
    // The build tree may lie in a directory that only its owner may enter (a
    // checkout in a private temporary directory): an unprivileged child runs
    // a copy of the program from the world-readable capture directory.
    std::string exe = program;
    if (options.unprivileged) {
        const fs::path copy = capture / "program";
        fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        exe = copy.string();
    }
    std::fflush(nullptr); // or the child would print what the parent still buffers
    const pid_t pid = fork();
    if (pid == 0) {
        const uid_t nobody = 65534;
        if (options.unprivileged && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(126);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
            _exit(127);
        const int in = options.input >= 0 ? options.input : open("/dev/null", O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
            _exit(127);
        std::vector<char *> argv = argumentVector(program, args);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    RunResult result;
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readFile(out.string());
    result.err = readFile(err.string());
    std::error_code ec;
    fs::remove_all(capture, ec);
    return result;
}

inline RunResult runZefconv(const std::vector<std::string> &args, const std::string &cwd = {})
{
    return run(ZEFCONV_BINARY, args, RunOptions::in(cwd));
}

inline RunResult runZefconv(const std::vector<std::string> &args, const RunOptions &options)
{
    return run(ZEFCONV_BINARY, args, options);
}

// Runs `program` with `args` and both its standard output and its standard
// error on a terminal (a pseudo-terminal): returns what the terminal showed,
// its line ends back to line feeds, and the exit code.
inline RunResult runOnTerminal(const std::string &program, const std::vector<std::string> &args,
                               const std::string &cwd = {})
{
    RunResult result;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    const std::string slave = ptsname(master);
    // Held open here too, so that the terminal stays while the child runs.
    const int held = open(slave.c_str(), O_RDWR | O_NOCTTY);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int tty = open(slave.c_str(), O_RDWR | O_NOCTTY);
        const int null = open("/dev/null", O_RDWR);
        if (tty < 0 || null < 0 || dup2(null, 0) < 0 || dup2(tty, 1) < 0 || dup2(tty, 2) < 0)
            _exit(127);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(127);
        std::vector<char *> argv = argumentVector(program, args);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    fcntl(master, F_SETFL, O_NONBLOCK);
    const auto drain = [&] {
        char buffer[4096];
        ssize_t n;
        while ((n = read(master, buffer, sizeof buffer)) > 0)
            result.out.append(buffer, static_cast<std::size_t>(n));
    };
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        drain();
        usleep(1000);
    }
    drain();
    close(held);
    close(master);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::erase(result.out, '\r');
    return result;
}

// A parser whose warning lines are collected instead of printed.
struct RecordingParser {
    std::string log;
    KeymapParser parser{[this](const KeymapWarning &warning) { log += warningText(warning); }};

    bool parseFile(const std::string &path)
    {
        InputFile file(path);
        if (!file.open())
            throw std::runtime_error("cannot open " + path);
        return parser.parseKmap(file);
    }

    // The warning lines, without their line feeds.
    std::vector<std::string> warnings() const
    {
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < log.size()) {
            const auto end = log.find('\n', start);
            lines.push_back(log.substr(start, end - start));
            start = end == std::string::npos ? log.size() : end + 1;
        }
        return lines;
    }
};

// Reads `text` as the keymap file `name` in a temporary directory.
struct ParsedText {
    TempDir dir;
    RecordingParser reader;
    bool result = false;
    std::string path;

    explicit ParsedText(std::string_view text, const std::string &name = "test.kmap")
    {
        path = dir.write(name, text);
        result = reader.parseFile(path);
    }

    std::vector<ZefKeyboardMap::Mapping> keymap() const { return reader.parser.keymap(); }
    const std::vector<ZefKeyboardMap::Composing> &compose() const
    {
        return reader.parser.keycompose();
    }

    // Warnings as "line N: message", the file name left out.
    std::vector<std::string> warnings() const
    {
        std::vector<std::string> out;
        const std::string prefix = "Warning: keymap file '" + path + "', ";
        for (const auto &w : reader.warnings())
            out.push_back(w.rfind(prefix, 0) == 0 ? w.substr(prefix.size()) : "?" + w);
        return out;
    }
};

} // namespace testutil
