// genzefmap [--kind sound|distinct|bad] [--seed N] [--bytes N] OUT
//
// Writes a large zefmap for the benchmarks of zefdump, at most --bytes bytes
// (default 64 MiB, the most zefdump reads). A size the kind cannot make (a
// sound or distinct map needs room for its mappings, a bad one for one
// record; at most 2^32 - 1 of each kind, and 2^24 distinct rules) is refused
// with the usage message.
//
// sound: every scan code from 1 to 767 in all 256 combinations (196,352
//        mappings; the plain combination of every key a dead acute, the shift
//        combination an e, the others letters and named keys), then compose
//        rules up to the size: the first character one of four dead
//        characters, the second a letter, the result random, and one rule in
//        a hundred giving U+00E9. The records are right, so --check finds
//        nothing; the seed changes the rules, so that two maps differ.
// distinct: the mappings of sound, then compose rules up to the size, each
//        for a pair of characters of its own (U+0100 to U+10FF, then U+1000
//        to U+1FFF), the pairs in a scrambled order, the results random: a
//        keyboard keeps every rule, and two seeds differ in nearly every rule.
// bad:   mapping records up to the size, each out of order and with unknown
//        flag bits and a special code on a plain key, so that --check finds
//        three problems in every record.
#include "keyboardmap.h"

#include "keymapgen.h"
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

using namespace ZefKeyboardMap;

namespace {

// The keymap generator's random numbers, 32 bits of them at a time.
struct Random {
    keymapgen::Random source;
    std::uint32_t next() { return static_cast<std::uint32_t>(source.next() >> 16); }
};

void put16(std::vector<unsigned char> &out, std::uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}
void put32(std::vector<unsigned char> &out, std::uint32_t v)
{
    put16(out, v >> 16);
    put16(out, v & 0xffff);
}
void putMapping(std::vector<unsigned char> &out, const Mapping &m)
{
    put16(out, m.keycode);
    put16(out, m.unicode);
    put32(out, m.zefcode);
    out.push_back(m.modifiers);
    out.push_back(m.flags);
    put16(out, m.special);
}

int usage(const std::string &why = {})
{
    if (!why.empty())
        std::fprintf(stderr, "genzefmap: %s\n", why.c_str());
    std::fprintf(stderr,
                 "Usage: genzefmap [--kind sound|distinct|bad] [--seed N] [--bytes N] OUT\n");
    return 2;
}

// A whole decimal number, nothing after it.
bool number(const char *text, std::uint64_t &value)
{
    if (*text < '0' || *text > '9')
        return false;
    char *end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && *end == '\0';
}

// The mappings of a sound map: every scan code in all 256 combinations.
constexpr std::uint64_t SoundMappings = std::uint64_t{MaxScanCode} * 256;
// The pairs of characters of a distinct map's rules.
constexpr std::uint64_t DistinctPairs = std::uint64_t{1} << 24;

} // namespace

int generate(int argc, char **argv)
{
    std::string kind = "sound";
    std::uint64_t seed = 1;
    std::uint64_t bytes = std::uint64_t{64} << 20;
    const char *path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if ((arg == "--kind" || arg == "--seed" || arg == "--bytes") && i + 1 < argc) {
            const char *value = argv[++i];
            if (arg == "--kind")
                kind = value;
            else if (!number(value, arg == "--seed" ? seed : bytes))
                return usage(std::string(arg) + " takes a whole number, not '" + value + "'");
        } else if (!path && !arg.starts_with("--")) {
            path = argv[i];
        } else {
            return usage();
        }
    }
    if (!path || (kind != "sound" && kind != "distinct" && kind != "bad"))
        return usage();
    const bool bad = kind == "bad";
    // The smallest size of the kind, and the records its header can count.
    const std::uint64_t least = HeaderSize + MappingSize * (bad ? 1 : SoundMappings);
    if (bytes < least)
        return usage("a " + kind + " map needs at least " + std::to_string(least) +
                     " bytes (--bytes " + std::to_string(bytes) + ")");
    const std::uint64_t records =
        bad ? (bytes - HeaderSize) / MappingSize
            : (bytes - HeaderSize - MappingSize * SoundMappings) / ComposingSize;
    if (records > 0xffffffffu)
        return usage("--bytes " + std::to_string(bytes) +
                     " makes more records than a zefmap "
                     "header counts");
    // Distinct pairs: 4,096 first characters and 4,096 second ones.
    if (kind == "distinct" && records > DistinctPairs)
        return usage("a distinct map holds at most " + std::to_string(DistinctPairs) +
                     " compose rules (--bytes " + std::to_string(bytes) + ")");

    Random random{{seed * 0x9e3779b97f4a7c15ull + 1}};
    std::vector<unsigned char> out;
    out.reserve(bytes);
    std::vector<Mapping> mappings;
    std::uint64_t rules = 0;
    if (!bad) {
        static const std::uint32_t named[] = {0x01000000, 0x01000001, 0x01000004, 0x01000012,
                                              0x01000013, 0x01000014, 0x01000015};
        for (std::uint16_t scan = 1; scan <= MaxScanCode; ++scan) {
            for (unsigned c = 0; c < 256; ++c) {
                Mapping m{scan, NoUnicode, KeyUnknown, static_cast<std::uint8_t>(c), 0, 0};
                if (c == ModPlain) {
                    m.unicode = 0x0027;
                    m.zefcode = 0x01001251; // dead_acute
                    m.flags = IsDead;
                } else if (c == ModShift) {
                    m.unicode = 0x0065;
                    m.zefcode = 0x45;
                    m.flags = IsLetter;
                } else if (c % 3 == 0) {
                    m.zefcode = named[random.next() % 7];
                } else {
                    const std::uint32_t letter = 'A' + random.next() % 26;
                    m.unicode = static_cast<std::uint16_t>(letter + 0x20);
                    m.zefcode = letter;
                    m.flags = IsLetter;
                }
                mappings.push_back(m);
            }
        }
        rules = records;
    } else {
        for (std::uint64_t k = 0; k < records; ++k) {
            // Scan codes falling: each record belongs before the one ahead of it.
            const auto scan = static_cast<std::uint16_t>(MaxScanCode - k % MaxScanCode);
            mappings.push_back({scan, 0x0061, 0x41, ModPlain, 0x80, 0x0001});
        }
    }

    put32(out, FileMagic);
    put32(out, FileVersion);
    put32(out, static_cast<std::uint32_t>(mappings.size()));
    put32(out, static_cast<std::uint32_t>(rules));
    for (const Mapping &m : mappings)
        putMapping(out, m);
    static const std::uint16_t dead[] = {0x0027, 0x0060, 0x005e, 0x007e};
    for (std::uint64_t k = 0; k < rules; ++k) {
        const std::uint32_t r = random.next();
        if (kind == "distinct") {
            // An odd multiplier scrambles the numbers below 2^24 without repeats.
            const std::uint32_t pair = static_cast<std::uint32_t>(k * 0x9e3779b1u) % DistinctPairs;
            put16(out, 0x0100 + pair / 4096);
            put16(out, 0x1000 + pair % 4096);
        } else {
            put16(out, dead[r % 4]);
            put16(out, 'a' + (r >> 2) % 26);
        }
        put16(out, (r >> 8) % 100 == 0 ? 0x00e9 : 0x00c0 + random.next() % 0x100);
    }

    std::FILE *file = std::fopen(path, "wb");
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() ||
        std::fclose(file) != 0) {
        std::perror(path);
        return 1;
    }
    return 0;
}

int main(int argc, char **argv)
{
    try {
        return generate(argc, argv);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "genzefmap: not enough memory for a map of that size\n");
        return 1;
    }
}
