// genkeymap [--keys N] [--repeat R] [--seed S] [output]
//
// Writes the large keymap of the benchmarks (keymapgen.h): `keymaps 0-255`,
// then a block of N key lines of 256 symbols each, written R times. Without
// an output name the keymap goes to the standard output.
#include "keymapgen.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

bool readCount(const char *text, long max, long &value)
{
    char *end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && errno == 0 && value >= 1 && value <= max;
}

int usage()
{
    std::fprintf(stderr, "Usage: genkeymap [--keys N] [--repeat R] [--seed S] [output]\n"
                         "  --keys    key lines per block, scan codes 1 to N (1-767, default 767)\n"
                         "  --repeat  how many times the block is written (default 1)\n"
                         "  --seed    seed of the symbol choice (default 1)\n");
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    long keys = 767, repeat = 1, seed = 1;
    const char *output = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        long *value = nullptr;
        long max = 1000000;
        if (arg == "--keys") {
            value = &keys;
            max = 767;
        } else if (arg == "--repeat") {
            value = &repeat;
        } else if (arg == "--seed") {
            value = &seed;
        }
        if (value) {
            if (i + 1 == argc || !readCount(argv[++i], max, *value))
                return usage();
        } else if (!output && !arg.starts_with("-")) {
            output = argv[i];
        } else {
            return usage();
        }
    }

    std::FILE *out = output ? std::fopen(output, "wb") : stdout;
    if (!out) {
        std::fprintf(stderr, "genkeymap: cannot write '%s': %s\n", output, std::strerror(errno));
        return 2;
    }
    // The keymap text of one repeat holds the head and one block; the block
    // is then written again for every further repeat.
    const std::string once =
        keymapgen::makeKeymap(static_cast<int>(keys), 1, static_cast<std::uint64_t>(seed));
    const std::string_view block = std::string_view(once).substr(once.find('\n') + 1);
    bool ok = std::fwrite(once.data(), 1, once.size(), out) == once.size();
    for (long r = 1; ok && r < repeat; ++r)
        ok = std::fwrite(block.data(), 1, block.size(), out) == block.size();
    if (std::fclose(out) != 0)
        ok = false;
    if (!ok) {
        std::fprintf(stderr, "genkeymap: writing '%s' failed\n",
                     output ? output : "the standard output");
        return 2;
    }
    return 0;
}
