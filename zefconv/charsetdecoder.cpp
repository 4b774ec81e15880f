// Library part: the keymap reader.
//
// Character-set decoding of compose characters. Latin-1 is done here; every
// other character set goes through iconv, converting to UTF-32BE so that each
// character arrives as one big-endian code point whatever the host's byte
// order, and is split into UTF-16 units here.
#include "charsetdecoder.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iconv.h>
#include <utility>

namespace {

constexpr char16_t ReplacementCharacter = 0xFFFD;

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return false;
    }
    return true;
}

// Only a plain name is handed to iconv. iconv reads an empty name as the
// character set of the user's locale, which would make a keymap decode
// differently from one machine to the next; a slash starts iconv's modifiers
// ("//TRANSLIT", "//IGNORE"), which would change what bad input gives; a NUL
// byte would cut the name short. No character-set name contains either.
bool isPlainName(std::string_view name)
{
    return !name.empty() && name.find('\0') == std::string_view::npos &&
           name.find('/') == std::string_view::npos;
}

void appendCodePoint(std::u16string &out, std::uint32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        out.push_back(ReplacementCharacter);
    } else if (c >= 0x10000) {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

} // namespace

struct CharsetDecoder::State {
    explicit State(iconv_t descriptor) : cd(descriptor) {}
    ~State() { iconv_close(cd); }
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    enum class Stop { Done, Incomplete, Invalid };

    // Converts `held` from its start, appending the characters obtained.
    // `stop` is the offset of the first byte not consumed.
    Stop convert(std::u16string &out, std::size_t &stop);
    // Makes iconv give up the characters it keeps back (some character sets
    // wait for a combining mark that may follow a letter) and return to its
    // initial state; the shift state of a set with escape sequences does not
    // last from one decode to the next.
    void flush(std::u16string &out);
    void feed(char byte, std::u16string &out);
    void appendOutput(const char *begin, const char *end, std::u16string &out);

    iconv_t cd;
    // The bytes of a character begun but not yet complete.
    std::string held;
};

void CharsetDecoder::State::appendOutput(const char *begin, const char *end, std::u16string &out)
{
    for (const char *p = begin; p + 4 <= end; p += 4) {
        const auto byte = [p](int i) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i]));
        };
        appendCodePoint(out, byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3));
    }
}

CharsetDecoder::State::Stop CharsetDecoder::State::convert(std::u16string &out, std::size_t &stop)
{
    char *in = held.data();
    std::size_t inLeft = held.size();
    for (;;) {
        char buffer[64];
        char *outPos = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(cd, &in, &inLeft, &outPos, &outLeft);
        const int error = errno;
        appendOutput(buffer, outPos, out);
        stop = static_cast<std::size_t>(in - held.data());
        if (result != static_cast<std::size_t>(-1))
            return Stop::Done;
        if (error == E2BIG && outPos != buffer)
            continue;
        return error == EINVAL ? Stop::Incomplete : Stop::Invalid;
    }
}

void CharsetDecoder::State::flush(std::u16string &out)
{
    for (;;) {
        char buffer[64];
        char *outPos = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(cd, nullptr, nullptr, &outPos, &outLeft);
        const int error = errno;
        appendOutput(buffer, outPos, out);
        if (result != static_cast<std::size_t>(-1) || error != E2BIG || outPos == buffer)
            return;
    }
}

// Bytes are given to iconv one at a time, after the held ones, so that when a
// byte breaks a held character the held bytes give one U+FFFD together and the
// byte is then decoded on its own.
void CharsetDecoder::State::feed(char byte, std::u16string &out)
{
    for (;;) {
        held.push_back(byte);
        std::size_t stop = 0;
        switch (convert(out, stop)) {
        case Stop::Done:
            held.clear();
            return;
        case Stop::Incomplete:
            held.erase(0, stop);
            return;
        case Stop::Invalid: {
            // Characters kept back come before the replacement.
            flush(out);
            out.push_back(ReplacementCharacter);
            const bool brokeHeldBytes = stop + 1 < held.size();
            held.clear();
            if (!brokeHeldBytes)
                return;
            break; // decode the byte afresh
        }
        }
    }
}

CharsetDecoder::CharsetDecoder() = default;

CharsetDecoder::CharsetDecoder(std::string_view name) : m_valid(false)
{
    if (!isPlainName(name))
        return;
    // The keymap language's own word for a UTF-8 keymap. iconv knows a set of
    // that name too, a two-byte one, which is not what a keymap means by it.
    const std::string iconvName =
        equalsIgnoringAsciiCase(name, "unicode") ? "UTF-8" : std::string(name);
    const iconv_t cd = iconv_open("UTF-32BE", iconvName.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return;
    m_state = std::make_unique<State>(cd);
    m_valid = true;
}

CharsetDecoder::~CharsetDecoder() = default;

CharsetDecoder::CharsetDecoder(CharsetDecoder &&other) noexcept
    : m_state(std::move(other.m_state)), m_valid(other.m_valid)
{
    other.m_valid = true;
}

CharsetDecoder &CharsetDecoder::operator=(CharsetDecoder &&other) noexcept
{
    if (this != &other) {
        m_state = std::move(other.m_state);
        m_valid = other.m_valid;
        other.m_valid = true;
    }
    return *this;
}

bool CharsetDecoder::isValid() const
{
    return m_valid;
}

std::u16string CharsetDecoder::decode(std::string_view bytes)
{
    std::u16string out;
    if (!m_state) {
        for (char c : bytes)
            out.push_back(static_cast<unsigned char>(c));
        return out;
    }
    for (char byte : bytes)
        m_state->feed(byte, out);
    m_state->flush(out);
    return out;
}
