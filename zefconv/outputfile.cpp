// Library part: files (declared in outputfile.h).

#include "outputfile.h"
#include "kernelfilesystem.h"
#include "paths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/magic.h>
#include <new>
#include <random>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

int retried(auto call)
{
    int r;
    do
        r = call();
    while (r < 0 && errno == EINTR);
    return r;
}

// What a signal that ends the run undoes first, in fixed storage the signal
// handler reads: the replacement that has a name (removed), the output this
// run made (removed, if it is still the file made), and the old bytes of an
// output written in place (written back).
char g_pending[PATH_MAX];
volatile std::sig_atomic_t g_hasPending = 0;
char g_created[PATH_MAX];
dev_t g_createdDevice = 0;
ino_t g_createdInode = 0;
volatile std::sig_atomic_t g_hasCreated = 0;
int g_restoreFd = -1;
const char *g_restoreBytes = nullptr;
std::size_t g_restoreSize = 0;
volatile std::sig_atomic_t g_hasRestore = 0;
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Only calls that may be made in a signal handler.
bool writeBack(int fd, const char *bytes, std::size_t size)
{
    if (::ftruncate(fd, 0) != 0)
        return false;
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool isFile(const char *path, dev_t device, ino_t inode)
{
    struct stat st;
    return ::lstat(path, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

extern "C" void undoAndEnd(int signal)
{
    const int saved = errno;
    if (g_hasPending)
        ::unlink(g_pending);
    g_hasPending = 0;
    if (g_hasRestore)
        writeBack(g_restoreFd, g_restoreBytes, g_restoreSize);
    g_hasRestore = 0;
    if (g_hasCreated && isFile(g_created, g_createdDevice, g_createdInode))
        ::unlink(g_created);
    g_hasCreated = 0;
    errno = saved;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void watchSignals()
{
    static bool watching = false;
    if (watching)
        return;
    watching = true;
    for (const int s : EndingSignals) {
        struct sigaction old {};
        // A signal ignored when the program started stays ignored.
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = undoAndEnd;
        sigemptyset(&action.sa_mask);
        sigaction(s, &action, nullptr);
    }
}

void watchPending(const std::string &path)
{
    if (path.size() >= sizeof g_pending)
        return;
    std::memcpy(g_pending, path.c_str(), path.size() + 1);
    g_hasPending = 1;
    watchSignals();
}

void forgetPending()
{
    g_hasPending = 0;
}

// Blocks the signals that end the run while the replacement is given a name
// and renamed, so that no name is left behind between the two steps.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t set;
        sigemptyset(&set);
        for (const int s : EndingSignals)
            sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, &m_old);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &m_old, nullptr); }
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
    sigset_t m_old;
};

// Whether the file system of `fd` writes a file's data to the disk before a
// rename of it over another file reaches the disk (ext4 with its default
// auto_da_alloc, and btrfs, do so for just this use), or keeps nothing on a
// disk (tmpfs, ramfs): there a sync would only cost the run its time (a
// fifth of a small conversion on ext4). Elsewhere (xfs, NFS, ...) the new
// file is synced before it is renamed.
bool writesBeforeRenaming(int fd)
{
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC: // ext2, ext3 and ext4 alike
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
        return true;
    default:
        return false;
    }
}

// The extended attributes of `from` (its ACL among them, as
// system.posix_acl_access) given to `to`, as `cp -a` keeps them. Where the
// file system has none, or one may not be set (security.* for a user, say),
// the replacement goes without it: the mode and owner are still the output's.
void copyAttributes(int from, int to)
{
    ssize_t size = flistxattr(from, nullptr, 0);
    if (size <= 0)
        return;
    std::string names(static_cast<std::size_t>(size), '\0');
    size = flistxattr(from, names.data(), names.size());
    if (size <= 0)
        return;
    names.resize(static_cast<std::size_t>(size));
    std::string value;
    for (std::size_t at = 0; at < names.size();) {
        const char *name = names.c_str() + at;
        at += std::strlen(name) + 1;
        const ssize_t length = fgetxattr(from, name, nullptr, 0);
        if (length < 0)
            continue;
        value.resize(static_cast<std::size_t>(length));
        const ssize_t got = fgetxattr(from, name, value.data(), value.size());
        if (got >= 0)
            fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0);
    }
}

// A name for the replacement of `path`, beside it: hidden, and plainly the
// unfinished output of this program ("out.zefmap" gives
// ".out.zefmap.zefconv-XXXXXX", X random letters and digits).
std::string replacementName(const std::string &path)
{
    // Unlike from run to run and between runs at once; a name taken is tried
    // again with the next.
    static std::mt19937_64 random{[] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return static_cast<std::uint64_t>(now.tv_nsec) ^
               (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
               (static_cast<std::uint64_t>(getpid()) << 40);
    }()};
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // Within the longest name a directory holds (255 bytes), however long
    // the output's own.
    base.resize(std::min<std::size_t>(base.size(), 200));
    std::string name = dir + "." + base + ".zefconv-";
    for (int i = 0; i < 6; ++i)
        name += letters[random() % (sizeof letters - 1)];
    return name;
}

} // namespace

OutputFile::OutputFile(std::string name)
    : m_name(std::move(name)), m_buffer(std::make_unique_for_overwrite<char[]>(BufferSize))
{
}

OutputFile::~OutputFile()
{
    // A file of the program's own that was not closed is flushed and closed;
    // an output not completed is left as it was before the run.
    if (!m_owned)
        close();
    else
        abandon();
}

std::unique_ptr<OutputFile> OutputFile::fromDescriptor(int fd, std::string name)
{
    auto file = std::make_unique<OutputFile>(std::move(name));
    file->m_fd = fd;
    file->m_owned = false;
    file->m_terminal = isatty(fd) == 1;
    // A file size limit fails the write rather than end the run.
    std::signal(SIGXFSZ, SIG_IGN);
    return file;
}

bool OutputFile::open()
{
    if (m_name.find('\0') != std::string::npos)
        return false; // no file has such a name
    const int fd = openOrCreate();
    if (fd < 0)
        return false;
    m_fd = fd;
    m_failed = false;
    m_used = 0;
    m_flushed = false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_terminal = isatty(fd) == 1;
        return true;
    }
    // A symbolic link stays: its target is replaced.
    std::string path = m_name;
    struct stat link;
    if (lstat(m_name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char *real = realpath(m_name.c_str(), nullptr);
        path = real ? real : "";
        std::free(real);
    }
    if (m_created)
        watchCreated(path.empty() ? m_name : path, st.st_dev, st.st_ino);
    // A file size limit fails the write rather than end the run.
    std::signal(SIGXFSZ, SIG_IGN);
    // The replacement is made when the first bytes go to it (push()): a run
    // whose output holds its bytes already makes none.
    if (!path.empty()) {
        m_fd = -1;
        m_target = fd;
        m_path = path;
        m_pending = true;
        return true;
    }
    m_truncate = st.st_size > 0;
    return true;
}

int OutputFile::openOrCreate()
{
    // An existing output is opened as it is; a missing one is made, and this
    // run then knows it made it. A symbolic link to a missing file makes its
    // target.
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = retried([&] { return ::open(m_name.c_str(), O_WRONLY | O_CLOEXEC); });
        if (fd >= 0 || errno != ENOENT)
            return fd;
        fd = retried(
            [&] { return ::open(m_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
        if (fd >= 0) {
            m_created = true;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
        struct stat link;
        if (lstat(m_name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            fd = retried(
                [&] { return ::open(m_name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666); });
            m_created = fd >= 0;
            return fd;
        }
        // Made by another run in between: opened as existing.
    }
    errno = EEXIST;
    return -1;
}

void OutputFile::watchCreated(const std::string &path, dev_t device, ino_t inode)
{
    m_createdPath = path;
    m_createdDevice = device;
    m_createdInode = inode;
    if (path.size() >= sizeof g_created)
        return;
    SignalsHeld held;
    std::memcpy(g_created, path.c_str(), path.size() + 1);
    g_createdDevice = device;
    g_createdInode = inode;
    g_hasCreated = 1;
    watchSignals();
}

void OutputFile::forgetCreated()
{
    m_created = false;
    g_hasCreated = 0;
}

bool OutputFile::abandon()
{
    bool restored = true;
    if (mode() == Mode::Replace) {
        discard();
    } else if (m_fd >= 0) {
        if (m_old) {
            SignalsHeld held;
            restored = writeBack(m_fd, m_old.get(), m_oldSize);
            g_hasRestore = 0;
            m_old.reset();
        }
        if (m_owned)
            ::close(m_fd);
        m_fd = -1;
    }
    m_used = 0;
    m_truncate = false;
    // The output made by this run goes, if it is still the file made.
    if (m_created) {
        SignalsHeld held;
        if (isFile(m_createdPath.c_str(), m_createdDevice, m_createdInode))
            ::unlink(m_createdPath.c_str());
        forgetCreated();
    }
    return restored;
}

bool OutputFile::makeReplacement(const std::string &path)
{
    // A file without a name leaves nothing behind however the run ends. It
    // is given a name, through /proc, only to be renamed over the output.
    const std::string dir = Paths::directoryOf(path);
    int fd = retried([&] { return ::open(dir.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600); });
    if (fd >= 0) {
        if (::access(("/proc/self/fd/" + std::to_string(fd)).c_str(), F_OK) == 0) {
            m_fd = fd;
            m_unnamed = m_replacing = true;
            return true;
        }
        ::close(fd);
    }
    // Else a file with a name, removed on every exit and on the signals that
    // end a run; only a run killed outright (SIGKILL) leaves it.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::string name = replacementName(path);
        SignalsHeld held;
        fd = retried(
            [&] { return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); });
        if (fd >= 0) {
            m_fd = fd;
            m_replacing = true;
            m_replacement = name;
            watchPending(name);
            return true;
        }
        if (errno != EEXIST)
            return false; // a directory not writable: the output is written in place
    }
    return false;
}

bool OutputFile::commit()
{
    // The output's permissions, and its owner where that can be kept.
    struct stat st;
    if (fstat(m_target, &st) == 0) {
        if ((st.st_uid != geteuid() || st.st_gid != getegid()) &&
            fchown(m_fd, st.st_uid, st.st_gid) != 0 &&
            fchown(m_fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
            // Not allowed: the replacement is the user's own.
        }
        if (fchmod(m_fd, st.st_mode & 07777) != 0)
            return false;
        // After the mode: an ACL set last is not changed by it.
        copyAttributes(m_target, m_fd);
    }
    // Every byte on the disk before the name points at them, where the file
    // system does not see to that itself.
    if (!writesBeforeRenaming(m_fd) && retried([&] { return ::fsync(m_fd); }) != 0 &&
        errno != EINVAL && errno != EROFS)
        return false;
    SignalsHeld held;
    if (!m_unnamed) {
        if (::rename(m_replacement.c_str(), m_path.c_str()) != 0)
            return false;
        m_replacement.clear();
        forgetPending();
        return true;
    }
    const std::string proc = "/proc/self/fd/" + std::to_string(m_fd);
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::string name = replacementName(m_path);
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (::rename(name.c_str(), m_path.c_str()) != 0) {
            ::unlink(name.c_str());
            return false;
        }
        return true;
    }
    return false;
}

bool OutputFile::holdsTheNewBytes()
{
    // The file at the output's name is still the one opened, a regular file
    // of just as many bytes, and they are the same bytes.
    struct stat target;
    if (fstat(m_target, &target) != 0 || !S_ISREG(target.st_mode) ||
        static_cast<std::uint64_t>(target.st_size) != m_used)
        return false;
    const int fd = retried(
        [&] { return ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0)
        return false;
    struct stat now;
    bool same = fstat(fd, &now) == 0 && now.st_dev == target.st_dev &&
                now.st_ino == target.st_ino && now.st_size == target.st_size;
    char old[8192];
    for (std::size_t done = 0; same && done < m_used;) {
        const ssize_t n =
            ::pread(fd, old, std::min(sizeof old, m_used - done), static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        same = n > 0 && std::memcmp(old, m_buffer.get() + done, static_cast<std::size_t>(n)) == 0;
        done += same ? static_cast<std::size_t>(n) : 0;
    }
    ::close(fd);
    if (!same)
        return false;
    // Its times are the run's, as a replacement's would be, and its bytes are
    // on the disk where a replacement would have been synced.
    return futimens(m_target, nullptr) == 0 &&
           (writesBeforeRenaming(m_target) || retried([&] { return ::fsync(m_target); }) == 0 ||
            errno == EINVAL || errno == EROFS);
}

bool OutputFile::close()
{
    if (m_fd < 0 && !m_pending)
        return !m_failed;
    // Bytes the output already holds are not written again: the old file
    // stays, which is what the replacement would give, and the run goes
    // without writing and renaming (a third of a small run's time on ext4).
    if (mode() == Mode::Replace && !m_failed && !m_flushed && !m_terminal && holdsTheNewBytes()) {
        discard();
        forgetCreated();
        return true;
    }
    push();
    if (m_terminal) {
        std::string rest;
        m_shown.finish(rest);
        if (!m_failed)
            writeAll(rest.data(), rest.size());
    }
    if (mode() == Mode::Replace && !m_failed && !commit())
        m_failed = true;
    if (m_failed) {
        abandon();
        return false;
    }
    if (mode() == Mode::Replace) {
        discard();
    } else {
        if (m_old) {
            g_hasRestore = 0;
            m_old.reset();
        }
        if (m_owned && ::close(m_fd) != 0)
            m_failed = true;
        m_fd = -1;
    }
    // Complete: the output stays, whether this run made it or not.
    forgetCreated();
    return !m_failed;
}

void OutputFile::discard()
{
    if (!m_replacement.empty()) {
        SignalsHeld held;
        ::unlink(m_replacement.c_str());
        m_replacement.clear();
        forgetPending();
    }
    if (m_fd >= 0 && m_owned)
        ::close(m_fd);
    if (m_target >= 0)
        ::close(m_target);
    m_fd = m_target = -1;
    m_unnamed = m_replacing = m_pending = false;
    m_used = 0;
}

std::string OutputFile::refusal(const std::vector<InputFile::Identity> &inputs) const
{
    const bool replacing = mode() == Mode::Replace;
    struct stat st;
    if ((m_fd < 0 && !m_pending) || fstat(replacing ? m_target : m_fd, &st) != 0)
        return {};
    const auto isInput = [&](const struct stat &s) {
        const InputFile::Identity self{s.st_dev, s.st_ino};
        return std::find(inputs.begin(), inputs.end(), self) != inputs.end();
    };
    if (isInput(st))
        return "'" + m_name + "' is one of the inputs";
    // The files of proc, sysfs and the like are views of the kernel (they
    // show as empty): what is written to them changes the system.
    if (S_ISREG(st.st_mode) && onKernelFileSystem(replacing ? m_target : m_fd))
        return "'" + m_name +
               "' is a file of the kernel (proc, sysfs or the like), not a file for a map";
    if (!S_ISREG(st.st_mode) || (!replacing && st.st_size == 0))
        return {};
    // Made by this run, and still the file it made: nothing to look at.
    if (m_created && isFile(m_createdPath.c_str(), m_createdDevice, m_createdInode))
        return {};
    // The first bytes of a zefmap (its magic, big-endian) or of a header, in
    // the file that is to be replaced: the one at the name now, as another
    // run may have replaced the one opened; written in place, the one opened.
    static constexpr std::string_view zefmap("ZEFM", 4);
    static constexpr std::string_view header("#ifndef ZEFEVDEVKEYBOARDHANDLER_DEFAULTMAP_H");
    std::string start(header.size(), '\0');
    const std::string &name = replacing ? m_path : m_name;
    const int fd =
        retried([&] { return ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    ssize_t n = -1;
    int why = fd < 0 ? errno : 0;
    if (fd >= 0) {
        struct stat now;
        if (fstat(fd, &now) == 0 &&
            (replacing ? S_ISREG(now.st_mode) && !isInput(now)
                       : now.st_dev == st.st_dev && now.st_ino == st.st_ino)) {
            if (now.st_size == 0) {
                ::close(fd);
                return {};
            }
            n = retried(
                [&] { return static_cast<int>(::pread(fd, start.data(), start.size(), 0)); });
            why = n < 0 ? errno : 0;
        }
        ::close(fd);
    }
    // What it holds cannot be told (no descriptors left, an I/O error): it is
    // not written over, and the reason is the system's.
    if (why != 0)
        return "'" + m_name + "' could not be read to tell what it holds (" + std::strerror(why) +
               "); it was left as it is";
    start.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (start.starts_with(zefmap) || start.starts_with(header))
        return {};
    return "'" + m_name + "' exists and is not a zefmap or header; it was left as it is";
}

bool OutputFile::keepOldBytes()
{
    // The output's old bytes, read whole before it is emptied, so that a run
    // that fails or is ended by a signal can write them back.
    struct stat st;
    if (fstat(m_fd, &st) != 0)
        return false;
    const int fd = retried([&] {
        return ::open(("/proc/self/fd/" + std::to_string(m_fd)).c_str(), O_RDONLY | O_CLOEXEC);
    });
    const int readable = fd >= 0 ? fd : retried([&] {
        return ::open(m_name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    });
    if (readable < 0)
        return false;
    struct stat now;
    bool kept = fstat(readable, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
    std::unique_ptr<char[]> bytes;
    std::size_t size = static_cast<std::size_t>(st.st_size);
    if (kept) {
        bytes.reset(new (std::nothrow) char[size > 0 ? size : 1]);
        kept = bytes != nullptr;
    }
    std::size_t done = 0;
    while (kept && done < size) {
        const ssize_t n =
            ::pread(readable, bytes.get() + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            kept = false;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(readable);
    if (!kept)
        return false;
    m_old = std::move(bytes);
    m_oldSize = done;
    SignalsHeld held;
    g_restoreFd = m_fd;
    g_restoreBytes = m_old.get();
    g_restoreSize = m_oldSize;
    g_hasRestore = 1;
    watchSignals();
    return true;
}

bool OutputFile::writeAll(const char *data, std::size_t size)
{
    m_flushed = m_flushed || size > 0;
    std::size_t done = 0;
    while (!m_failed && done < size) {
        const ssize_t n = ::write(m_fd, data + done, size - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            m_failed = true;
    }
    return !m_failed;
}

bool OutputFile::flush()
{
    // No one sees a replacement before close(): while the buffer holds all
    // of the output, its bytes wait there, so that close() can tell whether
    // the output holds them already; the status of close() covers them.
    if (mode() == Mode::Replace && !m_flushed)
        return !m_failed;
    return push();
}

void OutputFile::startReplacement()
{
    m_pending = false;
    if (makeReplacement(m_path))
        return;
    // No file can be made beside the output: it is written in place, its
    // old bytes kept until the new ones are complete.
    m_fd = m_target;
    m_target = -1;
    m_path.clear();
    struct stat st;
    m_truncate = fstat(m_fd, &st) != 0 || st.st_size > 0;
}

bool OutputFile::push()
{
    if (m_pending)
        startReplacement();
    if (m_truncate && m_used > 0 && !m_failed) {
        m_truncate = false;
        if (!keepOldBytes() || retried([&] { return ::ftruncate(m_fd, 0); }) != 0)
            m_failed = true;
    }
    if (m_terminal && m_used > 0) {
        std::string shown;
        m_shown.escape({m_buffer.get(), m_used}, shown);
        writeAll(shown.data(), shown.size());
    } else {
        writeAll(m_buffer.get(), m_used);
    }
    m_used = 0;
    return !m_failed;
}

bool OutputFile::writeSlow(const char *data, std::size_t size)
{
    if (m_fd < 0 && !m_pending)
        m_failed = true;
    while (!m_failed && size > 0) {
        if (m_used == BufferSize && !push())
            break;
        const std::size_t n = std::min(size, BufferSize - m_used);
        std::memcpy(m_buffer.get() + m_used, data, n);
        m_used += n;
        data += n;
        size -= n;
    }
    return !m_failed;
}

void TextWriter::writeFormatted(const char *format, ...)
{
    char small[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        m_file.write("", 0);
        return;
    }
    if (static_cast<std::size_t>(n) < sizeof small) {
        m_file.write(small, static_cast<std::size_t>(n));
        return;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    m_file.write(big.data(), static_cast<std::size_t>(n));
}

void TextWriter::endLine()
{
    m_file.write("\n", 1);
    m_file.flush();
}
