// Library part: typing.
//
// Key events from evdev: a recording of `struct input_event` records, the
// text that evemu-record writes, or a live event device, read as a stream.
#pragma once

#include "keyboardmodel.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ZefKeyboardMap {

struct KeyEvent {
    std::uint16_t code; // the scan code
    KeyEventKind kind;
};

// Turns the bytes of an event stream, fed in pieces of any size, into key
// events: EV_KEY events with a code of 1 to 0x2ff and a value of 0, 1 or 2;
// every other event (synchronisation, scan codes, relative motion) is passed
// over. The format is told from the first bytes: evemu text begins with
// "# EVEMU" or a line "N:", "I:" or "E:"; anything else is records of this
// machine's `struct input_event`.
class KeyEventReader {
public:
    using Handler = std::function<void(const KeyEvent &)>;
    // `records` when the stream is known to be records (an event device).
    explicit KeyEventReader(Handler handler, bool records = false);

    // False, with `error` saying where and why, for a stream that is neither
    // format; the events before the fault have been handed on. A line of
    // evemu text is at most 4096 bytes (the memory held stays bounded however
    // long a line without a line feed); the message quotes at most 80 bytes
    // of a bad one, as they are (shown escaped where it is printed).
    bool feed(const char *data, std::size_t size, std::string &error);
    // The end of the stream: a record cut short is an error; a last line
    // without its line feed is read.
    bool finish(std::string &error);

private:
    enum class Format { Unknown, Records, Evemu };
    bool decide(bool atEnd);
    bool line(std::string_view text, std::string &error);
    bool tooLong(std::string_view text, std::string &error);
    void event(unsigned type, unsigned code, long value);

    Handler m_handler;
    Format m_format;
    std::string m_pending;
    std::size_t m_scanned = 0; // bytes of m_pending known to hold no line feed
    std::size_t m_line = 0;    // evemu lines read
    std::size_t m_bytes = 0;   // bytes of records read, for messages
};

} // namespace ZefKeyboardMap
