// Arbitrary bytes as a keymap. The bytes are written as i386/qwerty/fuzz.kmap
// inside a copy of a small keymap tree (fuzz/fixtures), read from the tree's
// root, so that include lines reach real files: beside the keymap, in the
// sibling include directory and in the working directory, among them files
// that include themselves or each other and files with charset lines. Both
// output forms are generated into memory and checked, and an input of up to
// ReferenceBytes must give the same results, tables, warnings and output
// bytes as the reference reader, which runs every step literally (its table
// search grows with the square of the records, so a larger input is only
// checked), and its tokenizer and resolver must give what their references
// give on every line and token of the input. The plain file and the same
// input compressed with gzip, under the same name, must each give the reader
// exactly the input's lines (all that the compressed reading can change; see
// compareCompressed). An input that starts with the gzip magic is itself read
// as a stream. Any fault aborts.
#include "conversioncheck.h"
#include "inputfile.h"
#include "keymapparser.h"
#include "keysyms.h"
#include "reference.h"
#include "support/readercompare.h"
#include "tokenizer.h"
#include "workparent.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

namespace fs = std::filesystem;

const char *const KeymapName = "i386/qwerty/fuzz.kmap";
constexpr std::size_t ReferenceBytes = 8192;
fs::path g_tree;
// The tree's root and the fuzzer's own working directory. The reading is done
// from the tree's root, while libFuzzer's own file names stay relative to the
// directory it was started in.
int g_treeDirectory = -1;
int g_startDirectory = -1;

void removeTree()
{
    std::error_code ec;
    fs::remove_all(g_tree, ec);
}

[[noreturn]] void fault(const std::string &what)
{
    std::fprintf(stderr, "keymap_fuzzer: %s\n", what.c_str());
    std::abort();
}

void writeKeymap(const std::uint8_t *data, std::size_t size)
{
    const int fd = open(KeymapName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        fault("cannot write the keymap");
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0)
            fault("cannot write the keymap");
        done += static_cast<std::size_t>(n);
    }
    close(fd);
}

// The pieces on the input itself: every line's tokens as the tokenizer takes
// them, a batch at a time, against the byte-wise rules, and every token
// resolved against the resolver's steps in table order, the bytes of the
// character set that numbers and some names stand for too.
void comparePieces(std::string_view text)
{
    LineTokens tokens;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size() - 1) + 1;
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end);
        const std::vector<std::string> expected = reference::referenceTokenize(line);
        tokens.start(line);
        std::size_t i = 0;
        for (; tokens.has(i); ++i) {
            if (i >= expected.size() || tokens[i] != expected[i])
                fault("the tokenizer and the byte-wise rules differ");
            std::uint16_t u1, u2, s1, s2;
            std::uint32_t z1, z2;
            std::uint8_t f1, f2;
            const bool ok = ZefKeyboardMap::resolveKeysym(tokens[i], u1, z1, f1, s1);
            if (ok != reference::referenceResolve(tokens[i], u2, z2, f2, s2) ||
                (ok && (u1 != u2 || z1 != z2 || f1 != f2 || s1 != s2)))
                fault("the resolver and its steps in table order differ");
            std::uint8_t b1 = 0, b2 = 0, g1 = 0, g2 = 0;
            bool n1 = false, n2 = false;
            const bool byte = ZefKeyboardMap::charsetKeysym(tokens[i], b1, g1, n1);
            if (byte != reference::referenceCharsetByte(tokens[i], b2, g2, n2) ||
                (byte && (b1 != b2 || g1 != g2 || n1 != n2)))
                fault("the character-set bytes of the resolver and of its steps differ");
        }
        if (i != expected.size())
            fault("the tokenizer and the byte-wise rules differ");
    }
}

// The lines of `text` as the reader must be given them: up to and with each
// line feed, and what is left after the last one.
std::vector<std::string_view> linesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size() - 1) + 1;
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return lines;
}

// The keymap file, opened as the reader opens it and read with the calls the
// reader makes, must give exactly `lines`, without a failed read.
void compareLines(const std::vector<std::string_view> &lines, const char *what)
{
    InputFile file(KeymapName);
    if (!file.open())
        fault("cannot open the keymap");
    std::string spill;
    std::string_view line;
    std::size_t i = 0;
    while (!file.atEnd() && !file.error() && file.readLine(line, spill)) {
        if (i >= lines.size() || line != lines[i])
            fault(std::string("the ") + what + " input gives other lines than it holds");
        ++i;
    }
    if (file.error() || i != lines.size())
        fault(std::string("the ") + what + " input gives other lines than it holds");
}

// The input as a gzip stream, at the fastest level (which still makes the
// reader decompress every kind of block), with one compressor kept for the
// whole run.
z_stream g_deflate{};
std::string g_packed;

std::string_view gzipped(const std::uint8_t *data, std::size_t size)
{
    if (deflateReset(&g_deflate) != Z_OK)
        fault("cannot reset the compressor");
    g_packed.resize(deflateBound(&g_deflate, static_cast<uLong>(size)));
    g_deflate.next_in = const_cast<Bytef *>(data);
    g_deflate.avail_in = static_cast<uInt>(size);
    g_deflate.next_out = reinterpret_cast<Bytef *>(g_packed.data());
    g_deflate.avail_out = static_cast<uInt>(g_packed.size());
    if (deflate(&g_deflate, Z_FINISH) != Z_STREAM_END)
        fault("cannot compress the input");
    return {g_packed.data(), g_deflate.total_out};
}

// The input, written again under the same name as a gzip stream, must read
// as it did plain. The reader sees of its main file only the lines it is
// given, whether a read failed, and the file's name and identity (the same
// file, rewritten in place); while it is being read it is on the reader's
// stack of files, so no include reaches it again. Its tables and warnings can
// therefore differ from the plain reading's only where the lines do: the
// plain file and the compressed one must both give the input's own lines.
void compareCompressed(const std::uint8_t *data, std::size_t size)
{
    const std::vector<std::string_view> lines =
        linesOf({reinterpret_cast<const char *>(data), size});
    compareLines(lines, "plain");
    const std::string_view packed = gzipped(data, size);
    writeKeymap(reinterpret_cast<const std::uint8_t *>(packed.data()), packed.size());
    compareLines(lines, "compressed");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::string pattern = (fuzzWorkParent() / "zefconv-fuzz-XXXXXX").string();
    if (deflateInit2(&g_deflate, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        fault("cannot start the compressor");
    if (!mkdtemp(pattern.data()))
        fault("cannot make a temporary directory");
    g_tree = pattern;
    fs::copy(ZEFCONV_FUZZ_FIXTURES, g_tree, fs::copy_options::recursive);
    std::atexit(removeTree);
    g_treeDirectory = open(g_tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    g_startDirectory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (g_treeDirectory < 0 || g_startDirectory < 0)
        fault("cannot open the working directories");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The working directory is the last place an include is looked for.
    if (fchdir(g_treeDirectory) != 0)
        fault("cannot enter the tree");
    writeKeymap(data, size);
    // What must hold of any reading: the result tells whether the table is
    // empty, the count of warnings is not negative, and both output forms are
    // well formed and hold the tables (for a small input: the reference's).
    const auto check = [](const KeymapParser &parser) -> std::string {
        return parser.parseWarningCount() < 0 ? "negative warning count" : "";
    };
    if (size <= ReferenceBytes) {
        comparePieces({reinterpret_cast<const char *>(data), size});
        if (const std::string problem = reference::compareWithReference({KeymapName}, check);
            !problem.empty())
            fault(problem);
    } else {
        KeymapParser parser([](const KeymapWarning &) {});
        InputFile file(KeymapName);
        if (!file.open())
            fault("cannot open the keymap");
        if (parser.parseKmap(file) == parser.keymap().empty())
            fault("the result does not tell whether the table is empty");
        if (parser.parseWarningCount() < 0)
            fault("negative warning count");
        if (const std::string problem = outputcheck::checkConversion(parser); !problem.empty())
            fault(problem);
    }
    if (!(size >= 2 && data[0] == 0x1f && data[1] == 0x8b))
        compareCompressed(data, size);
    if (fchdir(g_startDirectory) != 0)
        fault("cannot leave the tree");
    return 0;
}
