// Library part: files.
//
// A keymap file opened for reading: whole lines of any length, read through a
// large buffer straight from the file descriptor. A file that starts with the
// gzip magic is read decompressed, as a stream.
#pragma once

#include "kernelfilesystem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// The bytes the programs read in one run, all inputs and includes together,
// decompressed: hundreds of times what the largest real keymap trees hold,
// and read in seconds.
constexpr std::uint64_t MaxBytesRead = std::uint64_t{256} << 20;

class InputFile {
public:
    // Which file this is, to tell two names of the same file apart.
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        friend bool operator==(const Identity &, const Identity &) = default;
    };

    explicit InputFile(std::string name);
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    // Opens the file for reading. Fails for a missing or unreadable file and for
    // a directory, which has no lines to read.
    bool open();
    // The same, but fails for anything that is not a regular file (a device, a
    // FIFO, a socket) and for a file of the kernel's own file systems (/proc,
    // /sys, debugfs and the like, whose files read without end or wait),
    // without blocking in the open and without reading it: for files that a
    // keymap names, which must not make the run read forever. A file on
    // `ordinaryDevice`, a device whose file system the caller found to be none
    // of the kernel's, is not asked about its file system again.
    bool openRegular(std::optional<dev_t> ordinaryDevice = std::nullopt);
    // Reads standard input (a copy of its descriptor, so that closing this
    // file leaves it open), named "-".
    bool openStandardInput();
    void close();
    bool isOpen() const { return m_fd >= 0; }

    // Bounds the bytes that all files of the process read from now on
    // (decompressed bytes for a compressed file) to `bytes`: a read beyond
    // fails like a read error. There is no bound until this is called.
    static void limitBytesRead(std::uint64_t bytes);
    // Whether a read has failed because of that bound.
    static bool bytesReadExceeded();
    // The bytes read so far under that bound, and `bytes` more counted as
    // read, as a file read again from what was kept of it is: false, counting
    // nothing, when they would pass the bound.
    static std::uint64_t bytesRead();
    static bool countBytesRead(std::uint64_t bytes);
    // Why a file of the process could not be opened or read for a reason of
    // the system (no descriptors left, no memory, an I/O error): "could not
    // open 'NAME': REASON" or "could not read 'NAME': REASON"; empty while
    // there was none. The first such failure is kept; a run that has one
    // must not go on as if the file had been read.
    static const std::string &systemFailure();
    static void clearSystemFailure();

    // How the last open failed.
    enum class OpenFailure {
        None,
        // No such file, or one passed over (a directory, a device, a FIFO, a
        // file of the kernel's file systems for openRegular()).
        Missing,
        // There, but the user may not read it (the reason in openErrno()).
        Refused,
        // A reason of the system, which systemFailure() holds.
        System,
    };
    OpenFailure openFailure() const { return m_openFailure; }
    int openErrno() const { return m_openErrno; }

    // The name the file was opened under, as it was given.
    const std::string &name() const { return m_name; }
    Identity identity() const { return m_identity; }
    // Whether the open file is a regular file (not a pipe, a device, ...).
    bool isRegular() const { return m_regular; }

    // True when no byte is left; may read ahead to find out.
    bool atEnd();
    // True once a read has failed; the file then counts as ended.
    bool error() const { return m_error; }
    // Replaces `line` with the next line, its line feed kept when it has one.
    // Returns false when there was nothing left to read.
    bool readLine(std::string &line);
    // The same without a copy: `line` is set to a view of the next line in the
    // file's buffer or, for a line that crosses the end of the buffer, in
    // `spill`. The view stays valid until the next call of readLine or atEnd.
    bool readLine(std::string_view &line, std::string &spill);
    // The next bytes, as many as are at hand, decompressed where the file is
    // compressed; the view stays valid until the next read. False at the end
    // and after a failed read.
    bool readBlock(std::string_view &block);

private:
    struct Inflater;

    bool openWith(int flags, bool regularOnly, std::optional<dev_t> ordinaryDevice = std::nullopt);
    // Reads that wait from now on; false when the flag could not be changed.
    bool dropNonblocking(int fd);
    bool failedOpen(int error);
    bool adopt(int fd, const struct stat &st);
    bool fill();
    bool fillBuffer();
    bool readRaw(char *to, std::size_t size, std::size_t &got);
    bool startStream();
    bool inflateMore();

    std::string m_name;
    int m_fd = -1;
    Identity m_identity;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity = 0;
    // The size of a small regular file when it was opened (0 for any other).
    std::size_t m_size = 0;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    bool m_regular = false;
    bool m_eof = false;
    // The first read gave the whole of a small file: the next one finds its end.
    bool m_whole = false;
    // Opened without blocking, and a read may still return at once.
    bool m_nonblocking = false;
    bool m_error = false;
    OpenFailure m_openFailure = OpenFailure::None;
    int m_openErrno = 0;
    // Whether the first bytes have been looked at for the gzip magic.
    bool m_started = false;
    // Set while the file is read decompressed.
    std::unique_ptr<Inflater> m_inflater;
};

// Reads a whole file, decompressed where it is compressed, into `bytes`; "-"
// is standard input. Fails when it holds more than `limit` bytes, which keeps
// a device such as /dev/zero from filling the memory. On failure `error` says
// why, in a few words ("No such file or directory"). `regular`, when given,
// tells whether it is a regular file; `damaged`, whether the failure is a
// damaged compressed stream, whose bytes up to the damage are then in `bytes`.
bool readWholeFile(const std::string &name, std::vector<unsigned char> &bytes, std::string &error,
                   std::size_t limit, bool *regular = nullptr, bool *damaged = nullptr);
