// Both output forms of a reader's tables, written into memory-backed files by
// the real generators and checked by outputcheck: for the fuzzer and for tests
// of input that nobody wrote by hand.
#pragma once

#include "keymapparser.h"
#include "outputcheck.h"
#include "outputfile.h"

#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace outputcheck {

// The bytes that `write(file)` writes to a file in memory. False when the
// file could not be made, the writer failed or the bytes could not be read
// back.
template <typename Write> bool writeInMemory(Write write, std::string &data)
{
    const int fd = memfd_create("zefconv-output", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok;
    {
        const auto file = OutputFile::fromDescriptor(fd, "memory");
        ok = write(*file);
        ok = file->close() && ok; // flushes; the descriptor stays open
    }
    data.clear();
    char buffer[65536];
    for (off_t offset = 0;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, offset);
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
    ::close(fd);
    return ok;
}

// The bytes one generator of `parser` writes.
inline bool generateInMemory(const KeymapParser &parser, bool header, std::string &data)
{
    return writeInMemory(
        [&](OutputFile &file) {
            return header ? parser.generateHeader(file) : parser.generateZefmap(file);
        },
        data);
}

// Empty when the reader's table is in order and `zefmap` and `header`, what
// its generators wrote, are well formed and hold exactly the reader's tables;
// else what is wrong.
inline std::string checkConversion(const KeymapParser &parser, const std::string &zefmap,
                                   const std::string &header)
{
    if (auto problem = checkOrder(parser.keymap()); !problem.empty())
        return "table: " + problem;
    Tables tables;
    if (auto problem = checkBoth(zefmap, header, &tables); !problem.empty())
        return problem;
    if (tables.keymap != parser.keymap() || tables.keycompose != parser.keycompose())
        return "the outputs do not hold the reader's tables";
    return {};
}

// The same with both forms generated here.
inline std::string checkConversion(const KeymapParser &parser)
{
    std::string zefmap, header;
    if (!generateInMemory(parser, false, zefmap))
        return "generating the zefmap failed";
    if (!generateInMemory(parser, true, header))
        return "generating the header failed";
    return checkConversion(parser, zefmap, header);
}

} // namespace outputcheck
