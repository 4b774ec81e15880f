// The large keymap of the benchmarks, made in memory: a `keymaps 0-255` line,
// then a block of key lines (scan codes 1 to N) of 256 symbols each, the block
// written R times. Every symbol is one that the converter resolves without a
// warning and that other readers of the keymap language know too: letters,
// `U+` code points, named keys, modifier-prefixed names, system keys, synonyms
// and VoidSymbol, drawn from a fixed seed so that the text is the same on every
// run and every machine. Also the writer of key definition lines for keymaps
// made in code. Used by genkeymap, the micro-benchmarks and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace keymapgen {

constexpr int Columns = 256;

constexpr std::string_view named_keys[] = {
    "space",
    "exclam",
    "quotedbl",
    "numbersign",
    "dollar",
    "percent",
    "ampersand",
    "apostrophe",
    "parenleft",
    "parenright",
    "asterisk",
    "plus",
    "comma",
    "minus",
    "period",
    "slash",
    "zero",
    "one",
    "two",
    "three",
    "four",
    "five",
    "six",
    "seven",
    "eight",
    "nine",
    "colon",
    "semicolon",
    "less",
    "equal",
    "greater",
    "question",
    "at",
    "bracketleft",
    "backslash",
    "bracketright",
    "asciicircum",
    "underscore",
    "grave",
    "braceleft",
    "bar",
    "braceright",
    "asciitilde",
    "nobreakspace",
    "sterling",
    "section",
    "degree",
    "eacute",
    "egrave",
    "agrave",
    "ccedilla",
    "ssharp",
    "adiaeresis",
    "odiaeresis",
    "udiaeresis",
    "Adiaeresis",
    "ntilde",
    "F1",
    "F2",
    "F5",
    "F10",
    "F12",
    "F20",
    "BackSpace",
    "Tab",
    "Escape",
    "Delete",
    "Return",
    "Caps_Lock",
    "Num_Lock",
    "Scroll_Lock",
    "Insert",
    "Remove",
    "Prior",
    "Next",
    "Find",
    "Select",
    "Help",
    "Pause",
    "KP_0",
    "KP_5",
    "KP_9",
    "KP_Add",
    "KP_Subtract",
    "KP_Multiply",
    "KP_Divide",
    "KP_Enter",
    "KP_Comma",
    "KP_Period",
    "KP_MinPlus",
    "Down",
    "Left",
    "Right",
    "Up",
    "Shift",
    "AltGr",
    "Control",
    "Alt",
    "ShiftL",
    "ShiftR",
    "CtrlL",
    "CtrlR",
    "dead_grave",
    "dead_acute",
    "dead_circumflex",
    "dead_tilde",
    "dead_diaeresis",
    "dead_cedilla",
    "Compose",
};

constexpr std::string_view synonyms[] = {
    "Home", "End", "PageUp", "PageDown", "Shift_L", "Control_R", "Alt_R", "Control_h", "pound",
};

constexpr std::string_view prefixes[] = {"Control_", "Meta_", "Meta_Control_"};
constexpr std::string_view meta_rests[] = {"space", "Tab", "one", "eacute"};

constexpr std::string_view system_keys[] = {"Decr_Console", "Incr_Console", "Boot"};

// xorshift64: small, fast and the same everywhere.
struct Random {
    std::uint64_t state;
    std::uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

template <std::size_t N>
inline std::string_view pick(Random &random, const std::string_view (&list)[N])
{
    return list[random.below(N)];
}

inline void appendSymbol(std::string &out, Random &random)
{
    const std::size_t kind = random.below(100);
    if (kind < 32) {
        // A letter, now and then with the letter mark.
        const char base = random.below(2) ? 'a' : 'A';
        if (random.below(8) == 0)
            out += '+';
        out += static_cast<char>(base + random.below(26));
    } else if (kind < 52) {
        // A code point of the Latin blocks, up to U+01AF (which every reader
        // of the language knows also without Unicode mode).
        char text[8];
        std::snprintf(text, sizeof text, "U+%04x",
                      0xa0 + static_cast<unsigned>(random.below(0x110)));
        out += text;
    } else if (kind < 80) {
        out += pick(random, named_keys);
    } else if (kind < 90) {
        // Control with a lower-case letter, Meta with any letter or a few
        // names. Control_j alone is no keysym: its synonym Linefeed names no
        // key.
        const std::size_t prefix = random.below(3);
        out += prefixes[prefix];
        if (prefix == 1 && random.below(3) == 0) {
            out += pick(random, meta_rests);
        } else if (random.below(10) == 0) {
            out += "backslash";
        } else {
            char letter = static_cast<char>('a' + random.below(26));
            if (prefix == 0 && letter == 'j')
                letter = 'k';
            if (prefix == 1 && random.below(2) == 0)
                letter = static_cast<char>(letter - 0x20);
            out += letter;
        }
    } else if (kind < 96) {
        if (random.below(4) == 0) {
            out += pick(random, system_keys);
        } else {
            out += "Console_";
            out += std::to_string(1 + random.below(63));
        }
    } else if (kind < 98) {
        out += pick(random, synonyms);
    } else {
        out += "VoidSymbol";
    }
}

// Appends a key definition line of scan code `keycode` to `out`: its
// `count` symbols are appended by `symbol(out, i)`, each after a space.
template <typename Symbol>
void appendKeyLine(std::string &out, int keycode, std::size_t count, Symbol symbol)
{
    out += "keycode ";
    out += std::to_string(keycode);
    out += " =";
    for (std::size_t i = 0; i < count; ++i) {
        out += ' ';
        symbol(out, i);
    }
    out += '\n';
}

inline std::string makeBlock(int keys, Random &random)
{
    std::string block;
    for (int keycode = 1; keycode <= keys; ++keycode)
        appendKeyLine(block, keycode, Columns,
                      [&](std::string &out, std::size_t) { appendSymbol(out, random); });
    return block;
}

// The whole keymap text: the head, then the block `repeat` times.
inline std::string makeKeymap(int keys, long repeat, std::uint64_t seed = 1)
{
    Random random{0x9e3779b97f4a7c15ull ^ seed};
    const std::string block = makeBlock(keys, random);
    std::string text = "keymaps 0-255\n";
    text.reserve(text.size() + block.size() * static_cast<std::size_t>(repeat));
    for (long r = 0; r < repeat; ++r)
        text += block;
    return text;
}

} // namespace keymapgen
