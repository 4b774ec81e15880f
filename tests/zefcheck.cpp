// zefcheck <zefmap> <header>: checks the structure of both output forms of one
// conversion and that they hold the same tables. Prints what is wrong and
// exits with 1, or exits with 0 and prints nothing.
#include "outputcheck.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool readAll(const char *path, std::string &data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "Usage: zefcheck <zefmap> <header>\n");
        return 2;
    }
    std::string zefmap, header;
    if (!readAll(argv[1], zefmap) || !readAll(argv[2], header)) {
        std::fprintf(stderr, "zefcheck: cannot read '%s' or '%s'\n", argv[1], argv[2]);
        return 2;
    }
    const std::string problem = outputcheck::checkBoth(zefmap, header);
    if (!problem.empty()) {
        std::printf("%s\n", problem.c_str());
        return 1;
    }
    return 0;
}
