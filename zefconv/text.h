// Library part: text and the command line.
//
// Text as the programs write and read it: UTF-8 with one strict decoder,
// code points as U+XXXX, numbers in hexadecimal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Text {

// Where text goes as it is made: standard output, standard error, a list of
// lines or a string in the tests. Each call is one piece, written as it is.
using Out = std::function<void(std::string_view text)>;

// UTF-8 for a code point; nothing for a surrogate or a value above U+10FFFF.
std::string utf8(std::uint32_t code);
// The same into `out` (room for 4 bytes), without a string; its length.
std::size_t encodeUtf8(std::uint32_t code, char *out);

// The length of the valid UTF-8 sequence that starts at `i`, or 0 when the
// bytes there are not one (a stray byte, a cut or overlong form, a surrogate,
// a value above U+10FFFF); `code` gets the character of a valid one.
std::size_t decodeUtf8(std::string_view text, std::size_t i, std::uint32_t &code);
// The same, for text that may go on in a piece not yet seen: Utf8Cut when
// the text ends inside what can still become a valid sequence.
constexpr std::size_t Utf8Cut = static_cast<std::size_t>(-1);
std::size_t decodeUtf8Prefix(std::string_view text, std::size_t i, std::uint32_t &code);
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

// Every character of a UTF-8 text, appended to `out`; false, with `out` as it
// was, when some bytes are no valid UTF-8.
bool decodeUtf8(std::string_view text, std::vector<std::uint32_t> &out);

// "U+00E9", four hexadecimal digits or more.
std::string codePointText(std::uint32_t code);

// "0x1f": the value in lower-case hexadecimal, at least `digits` digits.
std::string hex(std::uint32_t value, int digits);

} // namespace Text
