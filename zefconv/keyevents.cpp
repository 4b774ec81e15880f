// Library part: typing (declared in keyevents.h).

#include "keyevents.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <linux/input.h>

namespace ZefKeyboardMap {

namespace {

constexpr std::size_t RecordSize = sizeof(struct input_event);
// The longest line of evemu text read: its own lines are under a hundred
// bytes, so a longer one is no such text, and the memory a stream without a
// line feed takes stays bounded.
constexpr std::size_t MaxLineBytes = 4096;
// What of a bad line a message quotes.
constexpr std::size_t QuotedBytes = 80;

// `text` for a message: its first QuotedBytes bytes (not cutting a UTF-8
// character) and "..." when there is more.
std::string quoted(std::string_view text)
{
    if (text.size() <= QuotedBytes)
        return "\"" + std::string(text) + "\"";
    std::size_t cut = QuotedBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80)
        --cut;
    return "\"" + std::string(text.substr(0, cut)) + "\"...";
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// A hexadecimal field of an evemu event line.
bool hexField(std::string_view field, unsigned &value)
{
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
    return ec == std::errc() && end == field.data() + field.size();
}

} // namespace

KeyEventReader::KeyEventReader(Handler handler, bool records)
    : m_handler(std::move(handler)), m_format(records ? Format::Records : Format::Unknown)
{
}

void KeyEventReader::event(unsigned type, unsigned code, long value)
{
    if (type != EV_KEY || code < 1 || code > MaxScanCode || value < 0 || value > 2)
        return;
    m_handler({static_cast<std::uint16_t>(code), static_cast<KeyEventKind>(value)});
}

bool KeyEventReader::decide(bool atEnd)
{
    if (m_format != Format::Unknown)
        return true;
    static const std::string_view evemu[] = {"# EVEMU", "N:", "I:", "E:"};
    for (std::string_view prefix : evemu) {
        if (startsWith(m_pending, prefix)) {
            m_format = Format::Evemu;
            return true;
        }
    }
    // Too short to tell yet, unless no more is coming.
    if (!atEnd && m_pending.size() < 7) {
        for (std::string_view prefix : evemu)
            if (startsWith(prefix, m_pending))
                return false;
    }
    m_format = Format::Records;
    return true;
}

bool KeyEventReader::line(std::string_view text, std::string &error)
{
    ++m_line;
    if (text.size() > MaxLineBytes)
        return tooLong(text, error);
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    if (!startsWith(text, "E:"))
        return true; // the description of the device, comments
    // "E: 0.000001 0001 001e 0001	# EV_KEY / KEY_A 1"
    std::string_view rest = text.substr(2);
    const std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    std::string_view fields[4];
    std::size_t count = 0;
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(" \t");
        if (start == std::string_view::npos)
            break;
        rest.remove_prefix(start);
        const std::size_t end = std::min(rest.find_first_of(" \t"), rest.size());
        if (count == 4) {
            count = 5;
            break;
        }
        fields[count++] = rest.substr(0, end);
        rest.remove_prefix(end);
    }
    unsigned type = 0, code = 0;
    long value = 0;
    const std::string_view v = count == 4 ? fields[3] : std::string_view();
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    // The value matters for key events only.
    const bool valueRead = ec == std::errc() && end == v.data() + v.size();
    if (count != 4 || !hexField(fields[1], type) || !hexField(fields[2], code) ||
        (type == EV_KEY && !valueRead)) {
        error = "line " + std::to_string(m_line) +
                ": an event line is \"E: TIME TYPE CODE VALUE\", not " + quoted(text);
        return false;
    }
    event(type, code, value);
    return true;
}

bool KeyEventReader::feed(const char *data, std::size_t size, std::string &error)
{
    m_pending.append(data, size);
    if (!decide(false))
        return true;
    std::size_t used = 0;
    if (m_format == Format::Records) {
        for (; m_pending.size() - used >= RecordSize; used += RecordSize) {
            struct input_event e;
            std::memcpy(&e, m_pending.data() + used, RecordSize);
            event(e.type, e.code, e.value);
        }
        m_bytes += used;
    } else {
        // Each byte is looked at once: a line's start that has no line feed
        // yet is not searched again.
        for (;;) {
            const std::size_t end = m_pending.find('\n', std::max(used, m_scanned));
            if (end == std::string::npos)
                break;
            if (!line(std::string_view(m_pending).substr(used, end - used), error))
                return false;
            used = end + 1;
        }
        if (m_pending.size() - used > MaxLineBytes) {
            ++m_line;
            return tooLong(std::string_view(m_pending).substr(used), error);
        }
    }
    m_pending.erase(0, used);
    m_scanned = m_pending.size();
    return true;
}

bool KeyEventReader::tooLong(std::string_view text, std::string &error)
{
    error = "line " + std::to_string(m_line) + ": longer than " + std::to_string(MaxLineBytes) +
            " bytes, so no evemu text: " + quoted(text);
    return false;
}

bool KeyEventReader::finish(std::string &error)
{
    decide(true);
    if (m_format == Format::Records) {
        if (!feed("", 0, error))
            return false;
        if (!m_pending.empty()) {
            error = "the stream ends " + std::to_string(m_pending.size()) +
                    " bytes into an event "
                    "record after " +
                    std::to_string(m_bytes) + " bytes (records are " + std::to_string(RecordSize) +
                    " bytes: struct input_event of this machine)";
            return false;
        }
        return true;
    }
    if (!feed("", 0, error))
        return false;
    if (!m_pending.empty() && !line(m_pending, error))
        return false;
    m_pending.clear();
    return true;
}

} // namespace ZefKeyboardMap
