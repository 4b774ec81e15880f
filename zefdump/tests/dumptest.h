// Shared pieces of the zefdump tests: a small map with one of each kind of
// key, zefmap bytes made by the converter's own writer, and running the
// built programs.
#pragma once

#include "keymapparser.h"
#include "loadmap.h"
#include "outputfile.h"
#include "testutil.h"

#include <cstdio>
#include <string>
#include <vector>

namespace dumptest {

using namespace ZefKeyboardMap;

// Escape, a dead acute, a letter with its shift, control and altgr
// combinations, AltGr+Q, Shift, a console switch, and two compose rules.
inline ZefDump::KeyboardTables sampleTables()
{
    ZefDump::KeyboardTables t;
    t.keymap = {
        {1, 0xffff, 0x01000000, ModPlain, 0, 0},
        {13, 0x0027, 0x01001251, ModPlain, IsDead, 0},
        {16, 0x0040, 0x00000040, ModAltGr, 0, 0},
        {18, 0x0065, 0x00000045, ModPlain, IsLetter, 0},
        {18, 0x0045, 0x00000045, ModShift, IsLetter, 0},
        {18, 0x20ac, 0x01ffffff, ModAltGr, 0, 0},
        {18, 0x0065, 0x04000045, ModControl, IsLetter, 0},
        {42, 0xffff, 0x01000020, ModPlain, IsModifier, ModShift},
        {59, 0xffff, 0x01000000, ModAlt, IsSystem, 0x102},
    };
    t.keycompose = {{0x0027, 0x0065, 0x00e9}, {0x0060, 0x0061, 0x00e0}};
    return t;
}

// The zefmap bytes of `tables`, written by the converter's writer.
inline std::string zefmapBytes(const testutil::TempDir &dir, const ZefDump::KeyboardTables &tables)
{
    const std::string path = dir / "bytes.zefmap";
    OutputFile out(path);
    if (!out.open() || !writeZefmap(tables.keymap, tables.keycompose, out) || !out.close())
        throw std::runtime_error("cannot write " + path);
    return testutil::readFile(path);
}

inline std::vector<unsigned char> asBytes(const std::string &s)
{
    return {s.begin(), s.end()};
}

inline testutil::RunResult runZefdump(const std::vector<std::string> &args,
                                      const std::string &cwd = {})
{
    // What the test printed so far must not be printed again by the child.
    std::fflush(nullptr);
    return testutil::run(ZEFDUMP_BINARY, args, testutil::RunOptions::in(cwd));
}

} // namespace dumptest
