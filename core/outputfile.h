// The output file and the two writers the generators attach to it.
#pragma once

#include "inputfile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class OutputFile {
public:
    explicit OutputFile(std::string name);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // An already open descriptor, such as standard output; it is not closed.
    static std::unique_ptr<OutputFile> fromDescriptor(int fd, std::string name);

    // Opens the file for writing, creating a missing one. An existing file
    // keeps its bytes until the first of the new ones is written: a run that
    // ends before it writes leaves the file as it was.
    bool open();
    // Why the open output must not be written over, or empty when it may be:
    // it is one of the files in `inputs`, or it is a regular, non-empty file
    // that holds neither a zefmap nor a header (some other file of the user's,
    // named as the output by a slip). Devices, FIFOs and empty files may be.
    std::string refusal(const std::vector<InputFile::Identity> &inputs) const;
    // Flushes what is buffered and closes; false when any byte failed to reach
    // the file or the close itself failed.
    bool close();

    const std::string &name() const { return m_name; }

    // Buffered; false once any write or flush has failed (the failure sticks).
    bool write(const char *data, std::size_t size)
    {
        // The common case, a few bytes that fit in the buffer, without a call.
        if (m_fd >= 0 && !m_failed && size <= BufferSize - m_used) {
            std::memcpy(m_buffer.get() + m_used, data, size);
            m_used += size;
            return true;
        }
        return writeSlow(data, size);
    }
    bool write(std::string_view text) { return write(text.data(), text.size()); }
    bool flush();
    bool ok() const { return !m_failed; }

private:
    static constexpr std::size_t BufferSize = 1 << 16;

    bool writeSlow(const char *data, std::size_t size);

    std::string m_name;
    int m_fd = -1;
    bool m_owned = true;
    // An existing regular file not yet emptied: done before the first write.
    bool m_truncate = false;
    bool m_failed = false;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_used = 0;
};

// Big-endian values laid out in memory from `p` on; `p` moves past each.
struct BigEndianBytes {
    char *p;

    BigEndianBytes &writeU8(std::uint8_t v)
    {
        *p++ = static_cast<char>(v);
        return *this;
    }
    BigEndianBytes &writeU16(std::uint16_t v)
    {
        p[0] = static_cast<char>(v >> 8);
        p[1] = static_cast<char>(v);
        p += 2;
        return *this;
    }
    BigEndianBytes &writeU32(std::uint32_t v)
    {
        p[0] = static_cast<char>(v >> 24);
        p[1] = static_cast<char>(v >> 16);
        p[2] = static_cast<char>(v >> 8);
        p[3] = static_cast<char>(v);
        p += 4;
        return *this;
    }
};

// Big-endian values onto an output file. Its status is the file's: it fails
// when the file does not take all bytes of a write and stays failed.
class BigEndianWriter {
public:
    explicit BigEndianWriter(OutputFile &file) : m_file(file) {}

    BigEndianWriter &writeU8(std::uint8_t v)
    {
        char bytes[1];
        BigEndianBytes{bytes}.writeU8(v);
        return put(bytes);
    }
    BigEndianWriter &writeU16(std::uint16_t v)
    {
        char bytes[2];
        BigEndianBytes{bytes}.writeU16(v);
        return put(bytes);
    }
    BigEndianWriter &writeU32(std::uint32_t v)
    {
        char bytes[4];
        BigEndianBytes{bytes}.writeU32(v);
        return put(bytes);
    }

    // Pushes every buffered byte to the file, so that the status that follows
    // covers all of them.
    void flush() { m_file.flush(); }
    bool ok() const { return m_file.ok(); }

private:
    template <std::size_t N> BigEndianWriter &put(const char (&bytes)[N])
    {
        m_file.write(bytes, N);
        return *this;
    }

    OutputFile &m_file;
};

// Lines of text onto an output file.
class TextWriter {
public:
    explicit TextWriter(OutputFile &file) : m_file(file) {}

    void write(std::string_view text) { m_file.write(text); }
    // printf-style formatted text.
    void writeFormatted(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // Writes a line feed and flushes everything written so far.
    void endLine();
    bool ok() const { return m_file.ok(); }

private:
    OutputFile &m_file;
};
