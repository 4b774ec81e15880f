// A file's bytes mapped read-only, whole: what a run reads once and scans, such
// as the rules' lists and the locale's Compose file.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace ZefXkb {

// A regular file's bytes, mapped read-only: empty where it cannot be read (or
// is empty).
class MappedFile {
public:
    explicit MappedFile(const std::string &path);
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    std::string_view text() const { return {m_data, m_size}; }
    // Whether the file was read, an empty one too; false where it could not
    // be opened or mapped, or is no regular file.
    bool read() const { return m_read; }

private:
    const char *m_data = nullptr;
    std::size_t m_size = 0;
    bool m_read = false;
};

// The line of `text` that begins at `start`, without its line feed; `start`
// moves on to the next line's first byte (past the end after the last line).
inline std::string_view nextLine(std::string_view text, std::size_t &start)
{
    const void *feed = std::memchr(text.data() + start, '\n', text.size() - start);
    const std::size_t end =
        feed ? static_cast<std::size_t>(static_cast<const char *>(feed) - text.data())
             : text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    return line;
}

} // namespace ZefXkb
