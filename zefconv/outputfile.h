// Library part: files.
//
// The output file and the two writers the generators attach to it.
#pragma once

#include "inputfile.h"
#include "terminal.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

class OutputFile {
public:
    // How the bytes reach the output.
    enum class Mode {
        // A new file beside a regular output, renamed over it by close(): the
        // output holds its old bytes until then. The new file is made when
        // the first bytes go to it; where none can be made then (a directory
        // that is not writable), the output is written in place after all.
        Replace,
        // Into the output itself: a device, a FIFO, standard output, or a
        // regular file beside which no file can be made (a directory that is
        // not writable). An existing regular file keeps its bytes until the
        // first of the new ones is written; they are read into memory then,
        // and written back when the run fails or a signal ends it.
        InPlace,
    };

    explicit OutputFile(std::string name);
    // An output not completed by close() is left as before the run (see
    // abandon()); a descriptor given to fromDescriptor() is flushed.
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // An already open descriptor, such as standard output; it is not closed.
    static std::unique_ptr<OutputFile> fromDescriptor(int fd, std::string name);

    // Opens the output for writing, creating a missing one (which the run
    // removes again unless it completes), and for a
    // regular file (the target of a symbolic link) makes its replacement in
    // the same directory. Nothing of the output is changed yet.
    bool open();
    // Why the open output must not be written over, or empty when it may be:
    // it is one of the files in `inputs`, or it is a regular, non-empty file
    // that holds neither a zefmap nor a header (some other file of the user's,
    // named as the output by a slip). Devices, FIFOs and empty files may be.
    std::string refusal(const std::vector<InputFile::Identity> &inputs) const;
    // Flushes what is buffered and, for a replacement, makes it durable and
    // renames it over the output with the output's permissions; false when
    // any byte failed to reach the file, or the close or the rename failed
    // (the output then keeps its old bytes). An output that already holds
    // exactly the new bytes (all of them still in the buffer) stays the file
    // it is, with its times set to now, as a replacement would have them.
    bool close();
    // Removes a replacement not yet completed; the output is left as it was.
    void discard();
    // Leaves the output as it was before the run: the replacement is
    // removed, the old bytes of an output written in place are written back,
    // and an output this run made is removed (if the file at its name is
    // still the one made). False when the old bytes could not be written
    // back. A signal that ends the run does the same first; only a run
    // killed outright (SIGKILL) or a machine that stops cannot.
    bool abandon();

    const std::string &name() const { return m_name; }
    Mode mode() const
    {
        return m_replacement.empty() && !m_unnamed && !m_pending ? Mode::InPlace : Mode::Replace;
    }

    // Buffered; false once any write or flush has failed (the failure sticks).
    bool write(const char *data, std::size_t size)
    {
        // The common case, a few bytes that fit in the buffer, without a call.
        if ((m_fd >= 0 || m_pending) && !m_failed && size <= BufferSize - m_used) {
            std::memcpy(m_buffer.get() + m_used, data, size);
            m_used += size;
            return true;
        }
        return writeSlow(data, size);
    }
    bool write(std::string_view text) { return write(text.data(), text.size()); }
    // Writes what is buffered, so that the status covers it; a replacement's
    // bytes may stay in the buffer until close(), whose result covers them.
    bool flush();
    bool ok() const { return !m_failed; }

private:
    static constexpr std::size_t BufferSize = 1 << 16;

    bool writeSlow(const char *data, std::size_t size);
    bool push();
    void startReplacement();
    bool writeAll(const char *data, std::size_t size);
    bool makeReplacement(const std::string &path);
    bool commit();
    bool holdsTheNewBytes();
    int openOrCreate();
    void watchCreated(const std::string &path, dev_t device, ino_t inode);
    void forgetCreated();
    bool keepOldBytes();

    std::string m_name;
    // Where the bytes go: the replacement, or the output itself.
    int m_fd = -1;
    // The output as opened, while a replacement is written beside it.
    int m_target = -1;
    // The file the replacement is renamed to: the output, its link followed.
    std::string m_path;
    // The replacement's name while it has one (where files without a name
    // cannot be made), so that it can be removed.
    std::string m_replacement;
    // The replacement is a file without a name, given one only to be renamed.
    bool m_unnamed = false;
    // The output is to be replaced, but the replacement is not made yet
    // (m_fd is -1): the bytes so far are all in the buffer.
    bool m_pending = false;
    bool m_replacing = false;
    bool m_owned = true;
    // An existing regular file not yet emptied: done before the first write.
    bool m_truncate = false;
    // The old bytes of an output written in place, once it is emptied.
    std::unique_ptr<char[]> m_old;
    std::size_t m_oldSize = 0;
    // The output did not exist: this run made it, at m_createdPath.
    bool m_created = false;
    std::string m_createdPath;
    dev_t m_createdDevice = 0;
    ino_t m_createdInode = 0;
    bool m_failed = false;
    // A terminal: control characters are shown escaped.
    bool m_terminal = false;
    TerminalText m_shown;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_used = 0;
    // Some bytes have gone from the buffer to the file (see flush()).
    bool m_flushed = false;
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
    // covers all of them (a replacement's may wait for its close(), see
    // OutputFile::flush()).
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
