// Library part: the vocabulary (declared in charnames.h).

#include "charnames.h"

#include "namehash.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace ZefKeyboardMap {

namespace {

constexpr char_name_t kbd_names[] = {
#include "kbdnames.inc"
};

// Each name with its character.
constexpr NameValue x11_names[] = {
#include "x11names.inc"
};

constexpr std::size_t MaxNames = std::size(kbd_names) + std::size(x11_names);

// The rows of both tables in one hash table: kbd's names, then the X11 names
// that kbd does not know. A name that both know must stand for the same
// character in both (checked below).
struct Names {
    std::array<char_name_t, MaxNames> rows{};
    NameHash<13> hash;
    std::size_t count = 0;
    bool unique = true; // no name twice in kbd's table
    bool agree = true;

    // The slot of `name`, or the empty slot where it would go.
    constexpr std::size_t find(std::string_view name) const
    {
        return hash.find(name, [this](std::uint16_t index) { return rows[index].name; });
    }
    constexpr void insert(std::size_t slot, const char_name_t &row)
    {
        rows[count] = row;
        hash.set(slot, static_cast<std::uint16_t>(count++));
    }
};
static_assert(MaxNames * 2 < decltype(Names::hash)::Slots);
constexpr std::uint16_t Empty = decltype(Names::hash)::Empty;

constexpr Names names = [] {
    Names n;
    for (const char_name_t &row : kbd_names) {
        const std::size_t slot = n.find(row.name);
        if (n.hash.at(slot) != Empty)
            n.unique = false;
        else
            n.insert(slot, row);
    }
    for (const NameValue &row : x11_names) {
        const std::size_t slot = n.find(row.name);
        if (n.hash.at(slot) == Empty) {
            n.insert(slot, {row.name, row.value, CharNameUnicode});
            continue;
        }
        const char_name_t &kbd = n.rows[n.hash.at(slot)];
        if (kbd.kind == CharNameUnicode && kbd.value != row.value)
            n.agree = false;
    }
    return n;
}();
static_assert(names.unique, "a character name stands twice");
static_assert(names.agree, "kbd and X11 give a name different characters");

} // namespace

const char_name_t *const char_names = names.rows.data();
const std::size_t char_names_size = names.count;

constexpr kernel_keysym_t kernel_keysyms[] = {
#include "kernelkeysyms.inc"
};

constexpr bool ascending = [] {
    for (std::size_t i = 1; i < std::size(kernel_keysyms); ++i)
        if (kernel_keysyms[i - 1].value >= kernel_keysyms[i].value)
            return false;
    return true;
}();
static_assert(ascending);

constexpr Composing usual_compose[] = {
#include "usualcompose.inc"
};
static_assert(std::size(usual_compose) == 68);

const std::size_t kernel_keysyms_size = std::size(kernel_keysyms);
const std::size_t usual_compose_size = std::size(usual_compose);

const char_name_t *findCharName(std::string_view name)
{
    const std::uint16_t index = names.hash.at(names.find(name));
    return index == Empty ? nullptr : &names.rows[index];
}

const char *kernelKeysymName(std::uint32_t value)
{
    const auto it =
        std::lower_bound(std::begin(kernel_keysyms), std::end(kernel_keysyms), value,
                         [](const kernel_keysym_t &row, std::uint32_t v) { return row.value < v; });
    return it != std::end(kernel_keysyms) && it->value == value ? it->name : nullptr;
}

bool parseKbdNumber(std::string_view digits, std::uint32_t &value)
{
    unsigned base = 10;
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
        if (d >= base)
            return false;
        v = v * base + d;
        if (v > 0xFFFF)
            return false;
    }
    value = v;
    return true;
}

} // namespace ZefKeyboardMap
