// Library part: the vocabulary (declared in keynames.h).

#include "keynames.h"

#include "keyboardmap.h"
#include "namehash.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace ZefKeyboardMap {

namespace {

// Each name with its scan code.
constexpr NameValue key_names[] = {
#include "keynames.inc"
};

// Folds ASCII letters only, whatever the locale, and works at compile time; all other bytes come
// back as they are.
constexpr char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The names in a hash table built at compile time, whatever their case; of
// two rows with one name, the first is kept.
using KeyNameHash = NameHash<11, true>;
// Keeps empty slots in the table, since the search for a name that is not there must end on one;
// findKernelKey takes that as its miss.
static_assert(std::size(key_names) * 2 < KeyNameHash::Slots);

// The hash stores row numbers, not names; its search calls this to get the name behind a number.
constexpr std::string_view nameOfRow(std::uint16_t index)
{
    return key_names[index].name;
}

constexpr KeyNameHash key_name_hash = [] {
    KeyNameHash hash;
    for (std::size_t i = 0; i < std::size(key_names); ++i) {
        const std::size_t slot = hash.find(key_names[i].name, nameOfRow);
        if (hash.at(slot) == KeyNameHash::Empty)
            hash.set(slot, static_cast<std::uint16_t>(i));
    }
    return hash;
}();

// The first name of each scan code.
const auto first_names = [] {
    // Null marks a code as not yet named, so a later row cannot replace the first, and it is also
    // what kernelKeyName returns for a code without a name. Rows above MaxScanCode are skipped, as
    // they would index past the end.
    std::array<const char *, MaxScanCode + 1> names{};
    for (const NameValue &row : key_names)
        if (row.value <= MaxScanCode && !names[row.value])
            names[row.value] = row.name;
    return names;
}();

// Reads the whole text as a number up to 0xffff and leaves `scancode` untouched on failure; 0
// passes, so the caller checks the range. "0x2ff" goes 2, 2 * 16 + 15 = 47, 47 * 16 + 15 = 767.
bool parseScanCode(std::string_view text, std::uint16_t &scancode)
{
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return false;
    unsigned value = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && lower(c) >= 'a' && lower(c) <= 'f')
            digit = static_cast<unsigned>(lower(c) - 'a' + 10);
        else
            return false;
        value = value * base + digit;
        // Tested after each digit, so a long run of digits cannot wrap around into a valid code.
        if (value > 0xffff)
            return false;
    }
    scancode = static_cast<std::uint16_t>(value);
    return true;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

const char *kernelKeyName(std::uint16_t scancode)
{
    return scancode <= MaxScanCode ? first_names[scancode] : nullptr;
}

bool findKernelKey(std::string_view name, std::uint16_t &scancode)
{
    // A bare "key_" keeps its prefix, so the name looked up is not empty.
    if (name.size() > 4 && lower(name[0]) == 'k' && lower(name[1]) == 'e' &&
        lower(name[2]) == 'y' && name[3] == '_')
        name.remove_prefix(4);
    const std::uint16_t index = key_name_hash.at(key_name_hash.find(name, nameOfRow));
    if (index == KeyNameHash::Empty)
        return false;
    scancode = key_names[index].value;
    return true;
}

// Appends to `chords`; on failure the chords of the words before the bad one remain there. Empty
// or blank text succeeds and adds nothing.
bool parseKeySequence(std::string_view text, std::vector<KeyChord> &chords, std::string &error)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t at = 0;
    while (at < text.size()) {
        if (blank(text[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !blank(text[end]))
            ++end;
        const std::string_view word = text.substr(at, end - at);
        KeyChord chord;
        std::size_t from = 0;
        for (;;) {
            const std::size_t plus = word.find('+', from);
            const std::string_view key =
                word.substr(from, plus == std::string_view::npos ? plus : plus - from);
            // Catches "+a", "a++b" and "a+"; in the last, `from` equals the word's length, which
            // substr accepts and answers with an empty view.
            if (key.empty()) {
                error = "'" + std::string(word) + "': a + with no key beside it";
                return false;
            }
            // A number is a scan code; a word that only begins with a digit
            // may still be a name (102nd, the key beside the left Shift).
            std::uint16_t scancode = 0;
            const bool number = isDigit(key[0]) && parseScanCode(key, scancode);
            if (number ? scancode < 1 || scancode > MaxScanCode : !findKernelKey(key, scancode)) {
                // The first character picks the message: 70000 overflows parseScanCode, is then
                // tried as a name, and is still reported as a scan code out of range.
                error =
                    "'" + std::string(key) +
                    (isDigit(key[0]) ? "' is no scan code from 1 to " + std::to_string(MaxScanCode)
                                     : std::string("' is no key name"));
                return false;
            }
            chord.push_back(scancode);
            if (plus == std::string_view::npos)
                break;
            from = plus + 1;
        }
        chords.push_back(std::move(chord));
        at = end;
    }
    return true;
}

} // namespace ZefKeyboardMap
