// Placeholder until the decoder lands: Latin-1 only.
#include "charsetdecoder.h"

struct CharsetDecoder::State {};

CharsetDecoder::CharsetDecoder() = default;
CharsetDecoder::CharsetDecoder(std::string_view) : m_valid(false) {}
CharsetDecoder::~CharsetDecoder() = default;
CharsetDecoder::CharsetDecoder(CharsetDecoder &&other) noexcept
    : m_state(other.m_state), m_valid(other.m_valid)
{
    other.m_state = nullptr;
}
CharsetDecoder &CharsetDecoder::operator=(CharsetDecoder &&other) noexcept
{
    m_state = other.m_state;
    m_valid = other.m_valid;
    other.m_state = nullptr;
    return *this;
}
bool CharsetDecoder::isValid() const { return m_valid; }
std::u16string CharsetDecoder::decode(std::string_view bytes)
{
    std::u16string out;
    for (char c : bytes)
        out.push_back(static_cast<unsigned char>(c));
    return out;
}
