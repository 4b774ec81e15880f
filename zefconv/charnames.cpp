// Library part: the vocabulary (declared in charnames.h).

#include "charnames.h"

#include "charnametables.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace ZefKeyboardMap {

using CharNameTables::Empty;
using CharNameTables::kernel_keysym_names;
using CharNameTables::names;

constexpr Composing usual_compose[] = {
#include "usualcompose.inc"
};
// Pins the row count, so a usualcompose.inc that gains or loses a rule stops the build.
static_assert(std::size(usual_compose) == 68);

const std::size_t usual_compose_size = std::size(usual_compose);

const char_name_row_t *findCharName(std::string_view name)
{
    // For an unknown name find() gives the free slot, which holds Empty; that must be tested
    // before indexing the rows.
    const std::uint16_t index = names.hash.at(names.find(name));
    return index == Empty ? nullptr : &names.rows[index];
}

const char *kernelKeysymName(std::uint32_t value)
{
    const auto &values = kernel_keysym_names.values;
    const auto it = std::lower_bound(values.begin(), values.end(), value);
    // lower_bound gives the first value not below the one sought, so a gap in the codes lands on a
    // neighbour.
    if (it == values.end() || *it != value)
        return nullptr;
    return kernel_keysym_names.text.at(
        kernel_keysym_names.offsets[static_cast<std::size_t>(it - values.begin())]);
}

bool parseKbdNumber(std::string_view digits, std::uint32_t &value)
{
    unsigned base = 10;
    // A bare "0x" is too short for this branch, turns octal and fails at the 'x'; a lone "0" stays
    // decimal.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    } else if (digits.size() > 1 && digits[0] == '0') {
        base = 8;
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return false;
    std::uint32_t v = 0;
    for (const char c : digits) {
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        // Refuses "08" and "1a", whose digits exceed their base.
        if (d >= base)
            return false;
        v = v * base + d;
        // Checked at each digit, so v never wraps: at most 0xFFFF * 16 + 15 = 0xFFFFF.
        if (v > 0xFFFF)
            return false;
    }
    // Written only on success; a refused number leaves the caller's value untouched.
    value = v;
    return true;
}

} // namespace ZefKeyboardMap
