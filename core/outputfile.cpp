/*
 * Gathers output in a fixed buffer and passes it to a descriptor with plain system calls. Small
 * writes are copied inline by the header; the rest reach writeSlow, which calls flush each time
 * the buffer is full. The first failure sets m_failed, and from then on bytes are dropped until
 * open clears it. Call refusal after open and before anything is flushed, because the first flush
 * with data empties an existing file.
 */
#include "outputfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OutputFile::OutputFile(std::string name)
    : m_name(std::move(name)), m_buffer(std::make_unique_for_overwrite<char[]>(BufferSize))
{
}

OutputFile::~OutputFile()
{
    close();
}

std::unique_ptr<OutputFile> OutputFile::fromDescriptor(int fd, std::string name)
{
    // m_truncate stays false here, so a file that standard output was redirected to keeps what it
    // holds.
    auto file = std::make_unique<OutputFile>(std::move(name));
    file->m_fd = fd;
    file->m_owned = false;
    return file;
}

bool OutputFile::open()
{
    if (m_name.find('\0') != std::string::npos)
        return false; // no file has such a name
    int fd;
    do
        fd = ::open(m_name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat st;
    // Only a regular file with content is marked for emptying; ftruncate on a FIFO would fail, and
    // that failure would stick.
    m_truncate = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    m_fd = fd;
    m_failed = false;
    m_used = 0;
    return true;
}

bool OutputFile::close()
{
    if (m_fd < 0)
        return !m_failed;
    flush();
    if (m_owned && ::close(m_fd) != 0)
        m_failed = true;
    // Cleared even after a failed close, so that the destructor's own close does not touch the
    // descriptor again.
    m_fd = -1;
    return !m_failed;
}

std::string OutputFile::refusal(const std::vector<InputFile::Identity> &inputs) const
{
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0)
        return {};
    const InputFile::Identity self{st.st_dev, st.st_ino};
    // Comparing device and inode also finds an input reached through a link or another path, and
    // comes first so that an empty input is refused too.
    if (std::find(inputs.begin(), inputs.end(), self) != inputs.end())
        return "'" + m_name + "' is one of the inputs";
    if (!S_ISREG(st.st_mode) || st.st_size == 0)
        return {};
    // The first bytes of a zefmap (its magic, big-endian) or of a header.
    static constexpr std::string_view zefmap("ZEFM", 4);
    static constexpr std::string_view header("#ifndef ZEFEVDEVKEYBOARDHANDLER_DEFAULTMAP_H");
    std::string start(header.size(), '\0');
    const int fd = ::open(m_name.c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t n = -1;
    if (fd >= 0) {
        struct stat again;
        // The file read must be the one open for writing.
        if (fstat(fd, &again) == 0 && again.st_dev == st.st_dev && again.st_ino == st.st_ino) {
            do
                n = ::pread(fd, start.data(), start.size(), 0);
            while (n < 0 && errno == EINTR);
        }
        ::close(fd);
    }
    // A file that cannot be opened or read leaves this empty, matches neither start and is
    // therefore refused.
    start.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (start.starts_with(zefmap) || start.starts_with(header))
        return {};
    return "'" + m_name + "' exists and is not a zefmap or header; it was left as it is";
}

bool OutputFile::flush()
{
    // With nothing buffered the old content stays, so closing after a run without output changes
    // nothing.
    if (m_truncate && m_used > 0 && !m_failed) {
        m_truncate = false;
        int r;
        do
            r = ::ftruncate(m_fd, 0);
        while (r != 0 && errno == EINTR);
        if (r != 0)
            m_failed = true;
    }
    // A write may take only part: if 4096 of 65536 bytes go out, the next call starts at offset
    // 4096.
    std::size_t done = 0;
    while (!m_failed && done < m_used) {
        ssize_t n = ::write(m_fd, m_buffer.get() + done, m_used - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            m_failed = true;
    }
    m_used = 0;
    return !m_failed;
}

bool OutputFile::writeSlow(const char *data, std::size_t size)
{
    if (m_fd < 0)
        m_failed = true;
    while (!m_failed && size > 0) {
        // With 65530 bytes used, a 10-byte write copies 6, flushes, then copies 4.
        if (m_used == BufferSize && !flush())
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
    // The first pass used up the argument list, so it is started again.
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
