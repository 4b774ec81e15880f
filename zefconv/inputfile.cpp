/*
 * Reads a file through one 64 KiB buffer and hands it out line by line, each line keeping its
 * '\n'. Once open() has succeeded, fill() replaces the buffer whenever the unread part, m_begin up
 * to m_end, is used up; atEnd() and both readLine() forms rely on it. End of file and a read error
 * each stop further reads until an open() succeeds again.
 */
#include "inputfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr std::size_t BufferSize = 1 << 16;
}

InputFile::InputFile(std::string name) : m_name(std::move(name)) {}

InputFile::~InputFile()
{
    close();
}

bool InputFile::open()
{
    close();
    if (m_name.find('\0') != std::string::npos)
        return false; // no file has such a name
    int fd;
    do
        fd = ::open(m_name.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat st;
    // A directory can be opened read-only, but read() on it fails, so it is refused here.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_identity = {st.st_dev, st.st_ino};
    m_buffer = std::make_unique_for_overwrite<char[]>(BufferSize);
    m_begin = m_end = 0;
    m_eof = m_error = false;
    return true;
}

void InputFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_buffer.reset();
    m_begin = m_end = 0;
}

// Call only when the unread part is empty. The new bytes overwrite the old, so a view from
// readLine() into the buffer ends here.
bool InputFile::fill()
{
    if (m_fd < 0 || m_eof || m_error)
        return false;
    m_begin = m_end = 0;
    for (;;) {
        ssize_t n = ::read(m_fd, m_buffer.get(), BufferSize);
        if (n > 0) {
            m_end = static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0) {
            m_eof = true;
            return false;
        }
        if (errno != EINTR) {
            m_error = true;
            return false;
        }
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
