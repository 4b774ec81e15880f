// Micro-benchmarks of the reader's inner pieces: the tokenizer, the symbol
// resolver, the table update, and the whole reader on the benchmark keymap
// without the cost of a process.
#include "inputfile.h"
#include "keymapgen.h"
#include "keymapparser.h"
#include "keysyms.h"
#include "parserpeer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// One block of the benchmark keymap: 255 key lines of 256 symbols.
const std::string &keymapText()
{
    static const std::string text = keymapgen::makeKeymap(255, 1);
    return text;
}

std::vector<std::string_view> keymapLines()
{
    std::vector<std::string_view> lines;
    std::string_view rest = keymapText();
    while (!rest.empty()) {
        const auto nl = rest.find('\n');
        lines.push_back(rest.substr(0, nl + 1));
        rest.remove_prefix(nl + 1);
    }
    return lines;
}

// Every symbol token of the block, in file order.
const std::vector<std::string> &symbolTokens()
{
    static const std::vector<std::string> tokens = [] {
        std::vector<std::string> out;
        KeymapParser::Tokens tokens;
        for (const std::string_view line : keymapLines()) {
            KeymapParserTestPeer::tokenize(line, tokens);
            if (tokens.list.size() > 3 && tokens.list[0] == "keycode")
                out.insert(out.end(), tokens.list.begin() + 3, tokens.list.end());
        }
        return out;
    }();
    return tokens;
}

KeymapParser::DiagnosticLog quiet()
{
    return [](std::string_view) {};
}

void BM_Tokenize(benchmark::State &state)
{
    const std::vector<std::string_view> lines = keymapLines();
    KeymapParser::Tokens tokens;
    std::size_t bytes = 0, count = 0;
    for (auto _ : state) {
        for (const std::string_view line : lines) {
            KeymapParserTestPeer::tokenize(line, tokens);
            benchmark::DoNotOptimize(tokens.list.data());
            count += tokens.list.size();
            bytes += line.size();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(count));
}
BENCHMARK(BM_Tokenize);

// The tokenizer's rules byte by byte, every token copied: the plain path.
void BM_TokenizePlain(benchmark::State &state)
{
    const std::vector<std::string_view> lines = keymapLines();
    std::size_t bytes = 0, count = 0;
    for (auto _ : state) {
        for (const std::string_view line : lines) {
            const std::vector<std::string> tokens = KeymapParserTestPeer::tokenizePlain(line);
            benchmark::DoNotOptimize(tokens.data());
            count += tokens.size();
            bytes += line.size();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(count));
}
BENCHMARK(BM_TokenizePlain);

// The mix of symbols the benchmark keymap holds, in its order, each resolved
// by `resolve(token, unicode, zefcode, flags, special)`.
template <typename Resolve> void resolveSymbolMix(benchmark::State &state, Resolve resolve)
{
    const std::vector<std::string> &tokens = symbolTokens();
    std::uint16_t unicode, special;
    std::uint32_t zefcode;
    std::uint8_t flags;
    for (auto _ : state) {
        for (const std::string &token : tokens) {
            const bool ok = resolve(token, unicode, zefcode, flags, special);
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(zefcode);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * tokens.size()));
}

void BM_ParseSymbolMix(benchmark::State &state)
{
    const KeymapParser parser(quiet());
    resolveSymbolMix(state, [&parser](std::string_view token, std::uint16_t &unicode,
                                      std::uint32_t &zefcode, std::uint8_t &flags,
                                      std::uint16_t &special) {
        return KeymapParserTestPeer::parseSymbol(parser, token, unicode, zefcode, flags, special);
    });
}
BENCHMARK(BM_ParseSymbolMix);

// The same through the reader's cache of resolved tokens, as its loop over a
// key definition line takes them (views of the text of the keymap): after the
// first block, one lookup each.
void BM_ResolveCachedMix(benchmark::State &state)
{
    KeymapParser parser(quiet());
    const std::string &text = keymapText();
    std::vector<std::string_view> tokens;
    KeymapParser::Tokens line_tokens;
    for (const std::string_view line : keymapLines()) {
        KeymapParserTestPeer::tokenize(line, line_tokens);
        if (line_tokens.list.size() > 3 && line_tokens.list[0] == "keycode")
            tokens.insert(tokens.end(), line_tokens.list.begin() + 3, line_tokens.list.end());
    }
    const char *const end = text.data() + text.size();
    for (auto _ : state) {
        for (const std::string_view token : tokens) {
            const auto r = KeymapParserTestPeer::resolveCached(
                parser, token, static_cast<std::size_t>(end - token.data()));
            benchmark::DoNotOptimize(r.zefcode);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * tokens.size()));
}
BENCHMARK(BM_ResolveCachedMix);

// The same with every table scanned in row order: the plain resolver.
void BM_ParseSymbolMixPlain(benchmark::State &state)
{
    resolveSymbolMix(state, ZefKeyboardMap::parseSymbolPlain);
}
BENCHMARK(BM_ParseSymbolMixPlain);

// One kind of symbol at a time.
void BM_ParseSymbol(benchmark::State &state, std::string_view token)
{
    const KeymapParser parser(quiet());
    std::uint16_t unicode, special;
    std::uint32_t zefcode;
    std::uint8_t flags;
    for (auto _ : state) {
        benchmark::DoNotOptimize(token.data());
        const bool ok =
            KeymapParserTestPeer::parseSymbol(parser, token, unicode, zefcode, flags, special);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(zefcode);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_ParseSymbol, letter, std::string_view("a"));
BENCHMARK_CAPTURE(BM_ParseSymbol, code_point, std::string_view("U+00e9"));
BENCHMARK_CAPTURE(BM_ParseSymbol, latin1_name, std::string_view("eacute"));
BENCHMARK_CAPTURE(BM_ParseSymbol, keypad, std::string_view("KP_Enter"));
BENCHMARK_CAPTURE(BM_ParseSymbol, modifier_key, std::string_view("Shift"));
BENCHMARK_CAPTURE(BM_ParseSymbol, prefixed, std::string_view("Meta_Control_b"));
BENCHMARK_CAPTURE(BM_ParseSymbol, synonym, std::string_view("PageUp"));
BENCHMARK_CAPTURE(BM_ParseSymbol, dead_key, std::string_view("dead_grave"));
BENCHMARK_CAPTURE(BM_ParseSymbol, console, std::string_view("Console_12"));
BENCHMARK_CAPTURE(BM_ParseSymbol, unknown, std::string_view("NoSuchKeyName"));

// Storing 255 x 256 new records into an empty table.
void BM_UpdateMappingAppend(benchmark::State &state)
{
    for (auto _ : state) {
        KeymapParser parser(quiet());
        for (std::uint16_t keycode = 1; keycode <= 255; ++keycode)
            for (unsigned m = 0; m < 256; ++m)
                KeymapParserTestPeer::updateMapping(parser, keycode, static_cast<std::uint8_t>(m),
                                                    0x61, 0x41, 0, 0);
        benchmark::DoNotOptimize(KeymapParserTestPeer::mappingCount(parser));
    }
    state.SetItemsProcessed(state.iterations() * 255 * 256);
}
BENCHMARK(BM_UpdateMappingAppend);

// Overwriting every record of a full table, as a repeated block does.
void BM_UpdateMappingReplace(benchmark::State &state)
{
    KeymapParser parser(quiet());
    for (std::uint16_t keycode = 1; keycode <= 255; ++keycode)
        for (unsigned m = 0; m < 256; ++m)
            KeymapParserTestPeer::updateMapping(parser, keycode, static_cast<std::uint8_t>(m), 0x61,
                                                0x41, 0, 0);
    std::uint16_t unicode = 0;
    for (auto _ : state) {
        ++unicode;
        for (std::uint16_t keycode = 1; keycode <= 255; ++keycode)
            for (unsigned m = 0; m < 256; ++m)
                KeymapParserTestPeer::updateMapping(parser, keycode, static_cast<std::uint8_t>(m),
                                                    unicode, 0x41, 0, 0);
        benchmark::DoNotOptimize(KeymapParserTestPeer::mappingCount(parser));
    }
    state.SetItemsProcessed(state.iterations() * 255 * 256);
}
BENCHMARK(BM_UpdateMappingReplace);

// Overwriting every record of a table of 16 scan codes, searched from the first
// record and through the table by scan code: the search grows with the table.
void BM_UpdateMappingReplaceSmall(benchmark::State &state)
{
    KeymapParser parser(quiet());
    if (state.range(0) == 0)
        KeymapParserTestPeer::usePlainPaths(parser);
    const auto fill = [&](std::uint16_t unicode) {
        for (std::uint16_t keycode = 1; keycode <= 16; ++keycode)
            for (unsigned m = 0; m < 256; ++m)
                KeymapParserTestPeer::updateMapping(parser, keycode, static_cast<std::uint8_t>(m),
                                                    unicode, 0x41, 0, 0);
    };
    fill(0);
    std::uint16_t unicode = 0;
    for (auto _ : state) {
        fill(++unicode);
        benchmark::DoNotOptimize(KeymapParserTestPeer::mappingCount(parser));
    }
    state.SetItemsProcessed(state.iterations() * 16 * 256);
    state.SetLabel(state.range(0) == 0 ? "search from the first record" : "table by scan code");
}
BENCHMARK(BM_UpdateMappingReplaceSmall)->Arg(0)->Arg(1);

// The whole reader over the benchmark keymap read from a file, the block 1, 10
// or 50 times: lines, tokens, symbols and table, without the
// cost of a process. The time per symbol shows how the cost grows.
void BM_ParseKmap(benchmark::State &state)
{
    const long repeat = state.range(0);
    char path[] = "/tmp/zefconv-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("cannot make a temporary file");
        return;
    }
    const std::string text = keymapgen::makeKeymap(255, repeat);
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written) {
        unlink(path);
        state.SkipWithError("cannot write the temporary file");
        return;
    }
    for (auto _ : state) {
        KeymapParser parser(quiet());
        InputFile file(path);
        if (!file.open()) {
            state.SkipWithError("cannot open the temporary file");
            break;
        }
        const bool ok = parser.parseKmap(file);
        benchmark::DoNotOptimize(ok);
    }
    unlink(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 255 * 256 * repeat));
}
BENCHMARK(BM_ParseKmap)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
