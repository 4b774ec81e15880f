// Library part: the zefmap format.
//
// Records, constants and the record layout of the zefmap format, shared by the
// reader, the output generators and anything that loads a zefmap back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZefKeyboardMap {

// A modifier combination, as a Linux console keymap index.
enum Modifiers : std::uint8_t {
    ModPlain = 0x00,
    ModShift = 0x01,
    ModAltGr = 0x02,
    ModControl = 0x04,
    ModAlt = 0x08,
    ModShiftL = 0x10,
    ModShiftR = 0x20,
    ModCtrlL = 0x40,
    ModCtrlR = 0x80,
};

enum Flags : std::uint8_t {
    IsDead = 0x01,
    IsLetter = 0x02,
    IsModifier = 0x04,
    IsSystem = 0x08,
};

// Values of `special` when IsSystem is set.
enum System : std::uint16_t {
    SystemConsoleFirst = 0x100,
    SystemConsoleMask = 0x7f,
    SystemConsoleLast = 0x17f,
    SystemConsolePrevious = 0x180,
    SystemConsoleNext = 0x181,
    SystemReboot = 0x200,
    SystemZap = 0x300,
};

constexpr std::uint32_t FileMagic = 0x5A45464D; // "ZEFM" big-endian
constexpr std::uint32_t FileVersion = 1;
constexpr std::size_t HeaderSize = 16;
constexpr std::size_t MappingSize = 12;
constexpr std::size_t ComposingSize = 6;

constexpr std::uint16_t MaxScanCode = 0x2ff;
constexpr std::uint16_t NoUnicode = 0xffff;

// Key codes of the keyboard handler.
constexpr std::uint32_t KeyEscape = 0x01000000; // also the code of every system key
constexpr std::uint32_t KeyUnknown = 0x01ffffff;
constexpr std::uint32_t KeyDeadFirst = 0x01001250;
constexpr std::uint32_t KeyDeadLast = 0x01001262;
constexpr std::uint32_t KeyCapsLock = 0x01000024;
constexpr std::uint32_t KeyNumLock = 0x01000025;
constexpr std::uint32_t KeyScrollLock = 0x01000026;
constexpr std::uint32_t KeyCompose = 0x01001120;

// Modifier bits OR'ed into key codes.
constexpr std::uint32_t ShiftModifier = 0x02000000;
constexpr std::uint32_t ControlModifier = 0x04000000;
constexpr std::uint32_t AltModifier = 0x08000000;
constexpr std::uint32_t MetaModifier = 0x10000000;
constexpr std::uint32_t KeypadModifier = 0x20000000;
constexpr std::uint32_t KeyModifierMask =
    ShiftModifier | ControlModifier | AltModifier | MetaModifier | KeypadModifier;

struct Mapping {
    std::uint16_t keycode;  // evdev scan code, 1 to 0x2ff
    std::uint16_t unicode;  // character produced, 0xffff for none
    std::uint32_t zefcode;  // key code
    std::uint8_t modifiers; // Modifiers combination this mapping holds for
    std::uint8_t flags;     // Flags
    std::uint16_t special;  // modifier bits of a modifier key, or a System code

    friend bool operator==(const Mapping &, const Mapping &) = default;
};

struct Composing {
    std::uint16_t first;
    std::uint16_t second;
    std::uint16_t result;

    friend bool operator==(const Composing &, const Composing &) = default;
};

// The order of the key mapping table: by scan code, then by modifier bits.
inline bool operator<(const Mapping &a, const Mapping &b)
{
    if (a.keycode != b.keycode)
        return a.keycode < b.keycode;
    return a.modifiers < b.modifiers;
}

// Record writers. `Writer` is any big-endian writer with writeU8/writeU16/writeU32;
// the fields go out in declaration order, which is the file's record layout.
// The mapping writer is forced inline: the zefmap writer lays out every record
// with it, and out of line each of its stores reloads the writer's position.
template <typename Writer>
[[gnu::always_inline]] inline Writer &writeMapping(Writer &out, const Mapping &m)
{
    out.writeU16(m.keycode);
    out.writeU16(m.unicode);
    out.writeU32(m.zefcode);
    out.writeU8(m.modifiers);
    out.writeU8(m.flags);
    out.writeU16(m.special);
    return out;
}

template <typename Writer> Writer &writeComposing(Writer &out, const Composing &c)
{
    out.writeU16(c.first);
    out.writeU16(c.second);
    out.writeU16(c.result);
    return out;
}

// Reads big-endian values from a byte buffer. Reading past the end fails the
// reader (sticky) and yields 0.
class BigEndianReader {
public:
    BigEndianReader(const unsigned char *data, std::size_t size) : m_data(data), m_size(size) {}

    std::uint8_t readU8() { return static_cast<std::uint8_t>(take(1)); }
    std::uint16_t readU16() { return static_cast<std::uint16_t>(take(2)); }
    std::uint32_t readU32() { return take(4); }

    bool ok() const { return m_ok; }
    std::size_t position() const { return m_pos; }
    std::size_t remaining() const { return m_size - m_pos; }

private:
    std::uint32_t take(std::size_t n)
    {
        if (!m_ok || m_size - m_pos < n) {
            m_ok = false;
            return 0;
        }
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v = (v << 8) | m_data[m_pos++];
        return v;
    }

    const unsigned char *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

// Record readers: the fields back in the order and widths they were written.
inline BigEndianReader &readMapping(BigEndianReader &in, Mapping &m)
{
    m.keycode = in.readU16();
    m.unicode = in.readU16();
    m.zefcode = in.readU32();
    m.modifiers = in.readU8();
    m.flags = in.readU8();
    m.special = in.readU16();
    return in;
}

inline BigEndianReader &readComposing(BigEndianReader &in, Composing &c)
{
    c.first = in.readU16();
    c.second = in.readU16();
    c.result = in.readU16();
    return in;
}

} // namespace ZefKeyboardMap
