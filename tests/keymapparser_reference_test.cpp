// The whole reader against the reference reader, which runs every step as it
// is stated: keymaps made here, among them lines of many batches, the
// examples, the fuzz corpus inside the fuzz fixture tree, and the keymaps of
// the installed console keymap tree.
#include "keymapgen.h"
#include "support/edgetokens.h"
#include "support/readercompare.h"
#include "testutil.h"
#include "tokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void expectSame(const std::vector<std::string> &paths)
{
    EXPECT_EQ(reference::compareWithReference(paths), "");
}

// The files named `extension` below `dir`, relative to it, in order.
std::vector<std::string> filesBelow(const fs::path &dir, const std::string &extension)
{
    std::vector<std::string> names;
    if (fs::is_directory(dir))
        for (const auto &entry : fs::recursive_directory_iterator(dir))
            if (entry.is_regular_file() && entry.path().extension() == extension)
                names.push_back(fs::relative(entry.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(KeymapParserReference, GeneratedKeymaps)
{
    testutil::TempDir dir;
    // A line longer than the reader's buffer, so that lines also cross its end.
    std::string text;
    keymapgen::appendKeyLine(text, 5, 50000, [](std::string &out, std::size_t i) {
        out += i % 3 ? "U+00e9" : "Meta_Control_b";
    });
    // A column list longer than the reader keeps at hand, and lines that
    // reach into it and past its end.
    text += "keymaps 0-255";
    for (int i = 0; i < 16; ++i)
        text += ",0-255";
    text += '\n';
    for (const int symbols : {4200, 4400})
        keymapgen::appendKeyLine(text, symbols / 100, symbols, [](std::string &out, std::size_t i) {
            out += i % 2 ? "U+0" + std::to_string(100 + i % 900) : "a";
        });
    text += keymapgen::makeKeymap(20, 3);
    text += R"(# every kind of line the reader knows
keymaps 0-2,4-5,8,12
keycode 30 = a
keycode 31 = +B
keycode 32 = eacute
shift keycode 33 = A
plain CONTROL keycode 34 = "Control_b"
foo keycode 35 = x
keycode 36 = "a" "U+00e9" a"b" "" b
keycode 37 = a nosuchkey b
keycode 38 = VoidSymbol Control_a Meta_Control_b Console_12 Console_012 Boot +dead_acute
keycode 39 = Shift_Control_h CONTROL_a Control_ _a U+zzzz Break
compose 'a' 'b' to 'c'
compose 'a' 'b' 'c'
strings as usual
alt_is_meta
keymaps 0,0
keycode 40 = one exclam
keymaps
keycode 41 = a b
keymaps 0-256
keycode 42 = Tab
keycode 30 = b
shift keycode 30 = A B
keycode 43 = a
)";
    const std::string first = dir.write("generated.kmap", text);
    const std::string second = dir.write("second.kmap", keymapgen::makeKeymap(25, 1, 9) +
                                                            "keycode 800 = a\nkeycode 44 = a\n");
    expectSame({first, second});
}

TEST(KeymapParserReference, LinesOfManyBatches)
{
    // Prefix words and "keycode" beyond the first batch, key lines whose
    // symbols, quoted ones too, span several batches, and the warnings of
    // each kind on such lines.
    const std::size_t many = 2 * LineTokens::BatchTokens + 77;
    testutil::TempDir dir;
    std::string text = "keymaps 0-255,0-255,0-255,0-255,0-255,0-255,0-255,0-255,0-255,0-255\n";
    std::string words;
    for (std::size_t i = 0; i < many; ++i)
        words += i % 3 ? "shift " : "nosuch ";
    text += words + "keycode 30 = a\n";   // prefix words, warnings for each unknown one
    text += words + "keycode 31 = a b\n"; // prefix words and two symbols: the file ends
    const std::string second_file =
        dir.write("second.kmap", "keycode 32 = b\n" + words + "keycode 33 = x\n");
    std::string filler;
    for (std::size_t i = 0; i < many; ++i)
        filler += "nokey ";
    std::string lines = filler + "keycode 34 = c d\n"; // "keycode" far into the line
    keymapgen::appendKeyLine(lines, 35, many, [](std::string &out, std::size_t i) {
        out += i % 7 == 0 ? "\"U+00e9\"" : i % 11 == 0 ? "\"Control_\"a" : "VoidSymbol";
    });
    keymapgen::appendKeyLine(lines, 36, 300 * 257 + 5, [](std::string &out, std::size_t i) {
        out += i % 2 ? "b" : "+c"; // more symbols than columns
    });
    keymapgen::appendKeyLine(lines, 37, many, [](std::string &out, std::size_t i) {
        out += i == LineTokens::BatchTokens + 3 ? "nosuchsymbol" : "a";
    });
    lines += "include " + filler + "\ncompose " + filler + "\ncharset " + filler + "\n";
    const std::string first = dir.write("lines.kmap", lines);
    expectSame({first});
    expectSame({dir.write("prefix.kmap", text), second_file, first});
}

TEST(KeymapParserReference, ExamplesFuzzCorpusAndRealKeymaps)
{
    const fs::path source(ZEFCONV_SOURCE_DIR);
    for (const std::string &name : filesBelow(source / "examples", ".kmap")) {
        testutil::WorkingDirectory cwd(source / "examples");
        SCOPED_TRACE(name);
        expectSame({name});
    }
    // Each corpus file where the fuzzer puts its input, read from the tree's root.
    testutil::TempDir tree;
    fs::copy(source / "fuzz/fixtures", tree.path(), fs::copy_options::recursive);
    for (const auto &entry : fs::directory_iterator(source / "fuzz/corpus")) {
        fs::copy_file(entry.path(), tree.path() / "i386/qwerty/fuzz.kmap",
                      fs::copy_options::overwrite_existing);
        testutil::WorkingDirectory cwd(tree.path());
        SCOPED_TRACE(entry.path().string());
        expectSame({"i386/qwerty/fuzz.kmap"});
    }
    // The installed keymap tree, unpacked, every keymap read from its root.
    const fs::path installed = "/usr/share/keymaps";
    if (!fs::is_directory(installed))
        GTEST_SKIP() << "no keymap tree at " << installed;
    testutil::TempDir copy;
    fs::copy(installed, copy.path(), fs::copy_options::recursive);
    ASSERT_EQ(
        std::system(
            ("find '" + copy.path().string() + "' -name '*.gz' -exec gunzip -f {} +").c_str()),
        0);
    const std::vector<std::string> names = filesBelow(copy.path(), ".kmap");
    EXPECT_GT(names.size(), 100u);
    testutil::WorkingDirectory cwd(copy.path());
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        expectSame({name});
    }
}

TEST(KeymapParserReference, SymbolsMetAgain)
{
    // Resolved tokens are kept by their bytes: the same bytes must give the
    // same fields, warnings and outcome every time, and tokens that differ in
    // any byte, their length included, must never be taken for each other.
    testutil::TempDir dir;
    std::string text = "keymaps 0-255\n";
    const std::vector<std::string> edges = edgetokens::tokens();
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < edges.size(); ++i) {
            // Each edge token inside a line, then as the line's last token,
            // where fewer than sixteen bytes follow it.
            text += "keycode " + std::to_string(1 + i) + " = b " + edges[i] + " c\n";
            text += "keycode " + std::to_string(20 + i) + " = b c " + edges[i] + "\n";
            text += "keycode " + std::to_string(40 + i) + " = b " + edges[i];
        }
        text += '\n';
    }
    // More distinct tokens than are kept: the later ones are resolved anew
    // each time they are met.
    for (int round = 0; round < 2; ++round) {
        for (int key = 0; key < 40; ++key)
            keymapgen::appendKeyLine(text, 100 + key, 250, [&](std::string &out, std::size_t i) {
                char code[8];
                std::snprintf(code, sizeof code, "U+%04x", key * 250 + static_cast<int>(i));
                out += code;
            });
    }
    text += "keycode 200 = a b U+zzzz c\nkeycode 201 = a b U+zzzz c\n";
    expectSame({dir.write("edges.kmap", text)});
}

TEST(KeymapParserReference, TableAsSeenBetweenFiles)
{
    // The table read back after one file and again after the next, which
    // replaces records, adds some before and after the others and adds a scan
    // code of its own.
    testutil::TempDir dir;
    const std::string first = dir.write("first.kmap", "keycode 30 = a b c\nkeycode 40 = x y\n");
    const std::string second =
        dir.write("second.kmap", "keymaps 0-3\nkeycode 30 = q VoidSymbol z w\n"
                                 "keycode 2 = one\nkeycode 767 = a b\nshift keycode 40 = Y\n");
    EXPECT_EQ(reference::compareWithReference({first}), "");
    EXPECT_EQ(reference::compareWithReference({first, second}), "");
    testutil::RecordingParser reader;
    reader.parseFile(first);
    reader.parseFile(second);
    EXPECT_EQ(reader.parser.keymap().size(), 9u);
    EXPECT_EQ(reader.parser.keymap().back().keycode, 767);
}
