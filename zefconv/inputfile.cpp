// Library part: files (declared in inputfile.h).

#include "inputfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {
constexpr std::size_t BufferSize = 1 << 16;
// The buffer of a regular file smaller than BufferSize holds the file and a
// byte more (so that one read finds its end), but no less than this.
constexpr std::size_t SmallBufferSize = 512;

std::uint64_t g_readLimit = UINT64_MAX;
std::uint64_t g_read = 0;
bool g_readExceeded = false;
std::string g_systemFailure;

void noteSystemFailure(const char *what, const std::string &name, int error)
{
    if (g_systemFailure.empty())
        g_systemFailure = std::string(what) + " '" + name + "': " + std::strerror(error);
}

} // namespace

void InputFile::limitBytesRead(std::uint64_t bytes)
{
    g_readLimit = bytes;
    g_read = 0;
    g_readExceeded = false;
}

bool InputFile::bytesReadExceeded()
{
    return g_readExceeded;
}

std::uint64_t InputFile::bytesRead()
{
    return g_read;
}

bool InputFile::countBytesRead(std::uint64_t bytes)
{
    if (bytes > g_readLimit - std::min(g_read, g_readLimit))
        return false;
    g_read += bytes;
    return true;
}

const std::string &InputFile::systemFailure()
{
    return g_systemFailure;
}

void InputFile::clearSystemFailure()
{
    g_systemFailure.clear();
}

InputFile::InputFile(std::string name) : m_name(std::move(name)) {}

InputFile::~InputFile()
{
    close();
}

bool InputFile::open()
{
    return openWith(O_RDONLY | O_CLOEXEC, false);
}

bool InputFile::openRegular(std::optional<dev_t> ordinaryDevice)
{
    // Not blocking, so that a FIFO without a writer is refused at once.
    return openWith(O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, true, ordinaryDevice);
}

bool InputFile::openWith(int flags, bool regularOnly, std::optional<dev_t> ordinaryDevice)
{
    close();
    m_openFailure = OpenFailure::Missing;
    m_openErrno = ENOENT;
    if (m_name.find('\0') != std::string::npos)
        return false; // no file has such a name
    int fd;
    do
        fd = ::open(m_name.c_str(), flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return failedOpen(errno);
    struct stat st;
    const bool known = fstat(fd, &st) == 0;
    if (!known) {
        const int why = errno;
        ::close(fd);
        return failedOpen(why);
    }
    // The files of one device lie on one file system.
    if (S_ISDIR(st.st_mode) ||
        (regularOnly &&
         (!S_ISREG(st.st_mode) || (st.st_dev != ordinaryDevice && onKernelFileSystem(fd))))) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENOENT;
        return false;
    }
    // A regular file reads the same without blocking or with it, so the flag
    // that kept the open from waiting stays until a read would wait (readRaw).
    m_nonblocking = (flags & O_NONBLOCK) != 0;
    if (m_nonblocking && !S_ISREG(st.st_mode) && !dropNonblocking(fd)) {
        const int why = errno;
        ::close(fd);
        return failedOpen(why);
    }
    m_openFailure = OpenFailure::None;
    m_openErrno = 0;
    return adopt(fd, st);
}

bool InputFile::dropNonblocking(int fd)
{
    // F_SETFL sets the status flags alone, of which O_NONBLOCK is the only
    // one the file was opened with.
    if (fcntl(fd, F_SETFL, 0) != 0)
        return false;
    m_nonblocking = false;
    return true;
}

bool InputFile::failedOpen(int error)
{
    m_openErrno = error;
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EISDIR:
    case ENXIO:
    case ENODEV:
        m_openFailure = OpenFailure::Missing;
        break;
    case EACCES:
    case EPERM:
        m_openFailure = OpenFailure::Refused;
        break;
    default:
        // No descriptors, no memory, an I/O error, ...
        m_openFailure = OpenFailure::System;
        noteSystemFailure("could not open", m_name, error);
        break;
    }
    errno = error;
    return false;
}

bool InputFile::openStandardInput()
{
    close();
    const int fd = fcntl(0, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct stat st;
    const bool known = fstat(fd, &st) == 0;
    if (!known || S_ISDIR(st.st_mode)) {
        const int why = known ? EISDIR : errno;
        ::close(fd);
        errno = why;
        return false;
    }
    return adopt(fd, st);
}

bool InputFile::adopt(int fd, const struct stat &st)
{
    m_fd = fd;
    m_identity = {st.st_dev, st.st_ino};
    m_regular = S_ISREG(st.st_mode);
    // Most keymaps and the files they include are a few kilobytes: the
    // memory a run touches is theirs, not a full buffer each.
    m_capacity = BufferSize;
    m_size = 0;
    if (m_regular && st.st_size >= 0 && static_cast<std::uint64_t>(st.st_size) < BufferSize) {
        m_size = static_cast<std::size_t>(st.st_size);
        m_capacity = std::max(m_size + 1, SmallBufferSize);
    }
    m_buffer = std::make_unique_for_overwrite<char[]>(m_capacity);
    m_begin = m_end = 0;
    m_eof = m_error = m_started = m_whole = false;
    return true;
}

void InputFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_nonblocking = false;
    m_buffer.reset();
    m_inflater.reset();
    m_begin = m_end = 0;
}

bool InputFile::readRaw(char *to, std::size_t size, std::size_t &got)
{
    for (;;) {
        const ssize_t n = ::read(m_fd, to, size);
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return true;
        }
        if (errno == EINTR)
            continue;
        // A file system whose regular file would make the read wait gets a
        // read that waits.
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && m_nonblocking && dropNonblocking(m_fd))
            continue;
        noteSystemFailure("could not read", m_name, errno);
        m_error = true;
        return false;
    }
}

bool InputFile::fill()
{
    if (!fillBuffer())
        return false;
    g_read += m_end - m_begin;
    if (g_read > g_readLimit) [[unlikely]] {
        g_readExceeded = m_error = true;
        m_begin = m_end = 0;
        return false;
    }
    return true;
}

bool InputFile::fillBuffer()
{
    if (m_fd < 0 || m_eof || m_error)
        return false;
    m_begin = m_end = 0;
    if (m_inflater)
        return inflateMore();
    if (m_whole) {
        m_eof = true;
        return false;
    }
    std::size_t got;
    if (!readRaw(m_buffer.get(), m_capacity, got))
        return false;
    if (!m_started) {
        m_started = true;
        // A small file's first read asks for a byte more than the file holds:
        // when it gives the file's size, that was the whole file, and no read
        // is needed to find the end.
        m_whole = m_size > 0 && got == m_size;
        // Two bytes tell the gzip magic, also from a pipe that gives one at a time.
        std::size_t more = 1;
        while (got == 1 && more != 0 && !m_whole)
            if (!readRaw(m_buffer.get() + 1, m_capacity - 1, more))
                return false;
            else
                got += more;
        if (got >= 2 && m_buffer[0] == '\x1f' && m_buffer[1] == '\x8b') {
            m_end = got;
            return startStream() && inflateMore();
        }
    }
    if (got == 0) {
        m_eof = true;
        return false;
    }
    m_end = got;
    return true;
}

// The state of a gzip stream being decompressed into the line buffer.
struct InputFile::Inflater {
    z_stream stream{};
    // The compressed bytes: as large as the file's buffer was (as the file,
    // for a small one).
    std::unique_ptr<char[]> packed;
    std::size_t packedSize = 0;
    bool started = false;
    bool packedEnd = false;   // no compressed byte is left to read
    bool memberEnded = false; // the last member's trailer was read
    bool failed = false;      // the stream is damaged: reading ends after what it gave
    ~Inflater()
    {
        if (started)
            inflateEnd(&stream);
    }
};

bool InputFile::startStream()
{
    m_inflater = std::make_unique<Inflater>();
    Inflater &z = *m_inflater;
    if (inflateInit2(&z.stream, 16 + MAX_WBITS) != Z_OK) {
        m_error = true;
        return false;
    }
    z.started = true;
    z.packedSize = m_capacity;
    z.packed = std::make_unique_for_overwrite<char[]>(z.packedSize);
    // The bytes read so far are the start of the stream.
    std::memcpy(z.packed.get(), m_buffer.get(), m_end);
    z.stream.next_in = reinterpret_cast<Bytef *>(z.packed.get());
    z.stream.avail_in = static_cast<uInt>(m_end);
    z.packedEnd = m_whole;
    m_begin = m_end = 0;
    // What it expands to takes a full buffer, whatever the file's size.
    if (m_capacity < BufferSize) {
        m_buffer = std::make_unique_for_overwrite<char[]>(BufferSize);
        m_capacity = BufferSize;
    }
    return true;
}

bool InputFile::inflateMore()
{
    Inflater &z = *m_inflater;
    for (;;) {
        if (z.failed) {
            m_error = true;
            return false;
        }
        if (z.stream.avail_in == 0 && !z.packedEnd) {
            std::size_t got;
            if (!readRaw(z.packed.get(), z.packedSize, got))
                return false;
            z.packedEnd = got == 0;
            z.stream.next_in = reinterpret_cast<Bytef *>(z.packed.get());
            z.stream.avail_in = static_cast<uInt>(got);
        }
        if (z.memberEnded) {
            // Another member may follow, as in files joined one after the other.
            if (z.stream.avail_in == 0) {
                m_eof = true;
                return false;
            }
            inflateReset(&z.stream);
            z.memberEnded = false;
        }
        z.stream.next_out = reinterpret_cast<Bytef *>(m_buffer.get());
        z.stream.avail_out = static_cast<uInt>(m_capacity);
        const int r = inflate(&z.stream, Z_NO_FLUSH);
        m_end = m_capacity - z.stream.avail_out;
        if (r == Z_STREAM_END)
            z.memberEnded = true;
        else if (r != Z_OK && !(r == Z_BUF_ERROR && !z.packedEnd))
            z.failed = true; // damaged, or cut short: no byte is left to go on
        else if (r == Z_OK && z.packedEnd && z.stream.avail_in == 0 && m_end == 0)
            z.failed = true;
        if (m_end > 0)
            return true;
    }
}

bool InputFile::atEnd()
{
    // May refill the buffer; a failed read also counts as the end.
    if (m_begin < m_end)
        return false;
    return !fill();
}

bool InputFile::readLine(std::string &line)
{
    line.clear();
    bool any = false;
    for (;;) {
        // A last line without '\n' still returns true; only a call that got no bytes returns
        // false.
        if (m_begin == m_end && !fill())
            return any;
        any = true;
        const char *start = m_buffer.get() + m_begin;
        const std::size_t available = m_end - m_begin;
        const void *nl = std::memchr(start, '\n', available);
        if (nl) {
            const std::size_t n = static_cast<const char *>(nl) - start + 1;
            line.append(start, n);
            m_begin += n;
            return true;
        }
        line.append(start, available);
        m_begin = m_end;
    }
}

bool InputFile::readLine(std::string_view &line, std::string &spill)
{
    if (m_begin == m_end && !fill())
        return false;
    const char *start = m_buffer.get() + m_begin;
    const std::size_t available = m_end - m_begin;
    if (const void *nl = std::memchr(start, '\n', available)) {
        const std::size_t n = static_cast<const char *>(nl) - start + 1;
        line = std::string_view(start, n);
        m_begin += n;
        return true;
    }
    // The rest of the buffer begins the line; the next reads complete it.
    spill.assign(start, available);
    m_begin = m_end;
    for (;;) {
        if (!fill())
            break;
        start = m_buffer.get();
        const void *nl = std::memchr(start, '\n', m_end);
        const std::size_t n = nl ? static_cast<const char *>(nl) - start + 1 : m_end;
        spill.append(start, n);
        // With "cd" spilled and "e\nf" read next, n is 2: spill becomes "cde\n" and "f" stays
        // unread.
        m_begin = n;
        if (nl)
            break;
    }
    line = spill;
    return true;
}

bool InputFile::readBlock(std::string_view &block)
{
    if (m_begin == m_end && !fill())
        return false;
    block = std::string_view(m_buffer.get() + m_begin, m_end - m_begin);
    m_begin = m_end;
    return true;
}

bool readWholeFile(const std::string &name, std::vector<unsigned char> &bytes, std::string &error,
                   std::size_t limit, bool *regular, bool *damaged)
{
    bytes.clear();
    if (damaged)
        *damaged = false;
    InputFile file(name);
    errno = 0;
    if (!(name == "-" ? file.openStandardInput() : file.open())) {
        error = std::strerror(errno ? errno : ENOENT);
        return false;
    }
    if (regular)
        *regular = file.isRegular();
    errno = 0;
    std::string_view block;
    while (file.readBlock(block)) {
        if (block.size() > limit - bytes.size()) {
            error = "larger than " + std::to_string(limit >> 20) +
                    " MiB, more than any zefmap or keymap";
            return false;
        }
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    if (file.error()) {
        error = errno ? std::strerror(errno) : "damaged compressed data";
        if (damaged)
            *damaged = errno == 0;
        return false;
    }
    return true;
}
