// Micro-benchmarks of the reader's pieces, each through its own header and
// beside its literal reference: the tokenizer, the symbol resolver, the cache
// of resolved tokens, the key table, and the whole reader on the benchmark
// keymap without the cost of a process.
#include "inputfile.h"
#include "keymapgen.h"
#include "keymapparser.h"
#include "keysyms.h"
#include "keytable.h"
#include "reference.h"
#include "symbolcache.h"
#include "tokenizer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

using namespace ZefKeyboardMap;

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

// Every symbol token of the block, in file order, as views of its text.
const std::vector<std::string_view> &symbolTokens()
{
    static const std::vector<std::string_view> tokens = [] {
        std::vector<std::string_view> out;
        LineTokens tokens;
        for (const std::string_view line : keymapLines()) {
            tokens.start(line);
            if (tokens.has(3) && tokens[0] == "keycode")
                for (std::size_t i = 3; tokens.has(i); ++i)
                    out.push_back(tokens[i]);
        }
        return out;
    }();
    return tokens;
}

void BM_Tokenize(benchmark::State &state)
{
    const std::vector<std::string_view> lines = keymapLines();
    LineTokens tokens;
    std::size_t bytes = 0, count = 0;
    for (auto _ : state) {
        for (const std::string_view line : lines) {
            tokens.start(line);
            std::size_t i = 0;
            while (tokens.has(i))
                i += tokens.heldFrom(i);
            benchmark::DoNotOptimize(tokens.from(0));
            count += i;
            bytes += line.size();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(count));
}
BENCHMARK(BM_Tokenize);

void BM_TokenizeReference(benchmark::State &state)
{
    const std::vector<std::string_view> lines = keymapLines();
    std::size_t bytes = 0, count = 0;
    for (auto _ : state) {
        for (const std::string_view line : lines) {
            const std::vector<std::string> tokens = reference::referenceTokenize(line);
            benchmark::DoNotOptimize(tokens.data());
            count += tokens.size();
            bytes += line.size();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(count));
}
BENCHMARK(BM_TokenizeReference);

// The mix of symbols the benchmark keymap holds, in its order, each resolved
// by `resolve(token, unicode, zefcode, flags, special)`.
template <typename Resolve> void resolveSymbolMix(benchmark::State &state, Resolve resolve)
{
    const std::vector<std::string_view> &tokens = symbolTokens();
    std::uint16_t unicode, special;
    std::uint32_t zefcode;
    std::uint8_t flags;
    for (auto _ : state) {
        for (const std::string_view token : tokens) {
            const bool ok = resolve(token, unicode, zefcode, flags, special);
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(zefcode);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * tokens.size()));
}

void BM_ResolveSymbolMix(benchmark::State &state)
{
    resolveSymbolMix(state, resolveKeysym);
}
BENCHMARK(BM_ResolveSymbolMix);

void BM_ResolveSymbolMixReference(benchmark::State &state)
{
    resolveSymbolMix(state, reference::referenceResolve);
}
BENCHMARK(BM_ResolveSymbolMixReference);

// The same through the cache of resolved tokens, as the reader's loop over a
// key definition line takes them: after the first block, one lookup each.
void BM_SymbolCacheMix(benchmark::State &state)
{
    SymbolCache cache(resolveKeysym);
    const std::vector<std::string_view> &tokens = symbolTokens();
    const char *const end = keymapText().data() + keymapText().size();
    for (auto _ : state) {
        for (const std::string_view token : tokens) {
            const SymbolCache::Entry &r = cache.resolve(token, end);
            benchmark::DoNotOptimize(r.record.zefcode);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * tokens.size()));
}
BENCHMARK(BM_SymbolCacheMix);

// One kind of symbol at a time.
void BM_ResolveSymbol(benchmark::State &state, std::string_view token)
{
    std::uint16_t unicode, special;
    std::uint32_t zefcode;
    std::uint8_t flags;
    for (auto _ : state) {
        benchmark::DoNotOptimize(token.data());
        const bool ok = resolveKeysym(token, unicode, zefcode, flags, special);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(zefcode);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_ResolveSymbol, letter, std::string_view("a"));
BENCHMARK_CAPTURE(BM_ResolveSymbol, code_point, std::string_view("U+00e9"));
BENCHMARK_CAPTURE(BM_ResolveSymbol, latin1_name, std::string_view("eacute"));
BENCHMARK_CAPTURE(BM_ResolveSymbol, keypad, std::string_view("KP_Enter"));
BENCHMARK_CAPTURE(BM_ResolveSymbol, modifier_key, std::string_view("Shift"));
BENCHMARK_CAPTURE(BM_ResolveSymbol, prefixed, std::string_view("Meta_Control_b"));
BENCHMARK_CAPTURE(BM_ResolveSymbol, synonym, std::string_view("PageUp"));
BENCHMARK_CAPTURE(BM_ResolveSymbol, dead_key, std::string_view("dead_grave"));
BENCHMARK_CAPTURE(BM_ResolveSymbol, console, std::string_view("Console_12"));
BENCHMARK_CAPTURE(BM_ResolveSymbol, unknown, std::string_view("NoSuchKeyName"));

// Storing `keys` x 256 records, `rounds` times over, into a fresh key table
// or the reference list (argument 0), which searches from its first record.
template <typename Table, typename Store>
void fillTable(benchmark::State &state, std::uint16_t keys, int rounds, Store store)
{
    for (auto _ : state) {
        Table table;
        for (int round = 0; round < rounds; ++round)
            for (std::uint16_t keycode = 1; keycode <= keys; ++keycode)
                for (unsigned m = 0; m < 256; ++m)
                    store(table, Mapping{keycode, static_cast<std::uint16_t>(round), 0x41,
                                         static_cast<std::uint8_t>(m), 0, 0});
        benchmark::DoNotOptimize(&table);
    }
    state.SetItemsProcessed(state.iterations() * keys * 256 * rounds);
}

void BM_KeyTable(benchmark::State &state)
{
    const auto keys = static_cast<std::uint16_t>(state.range(0));
    fillTable<KeyTable>(state, keys, 4, [](KeyTable &t, const Mapping &m) { t.store(m); });
}
BENCHMARK(BM_KeyTable)->Arg(16)->Arg(255);

void BM_KeyTableReference(benchmark::State &state)
{
    const auto keys = static_cast<std::uint16_t>(state.range(0));
    fillTable<reference::ReferenceTable>(
        state, keys, 4, [](reference::ReferenceTable &t, const Mapping &m) { t.update(m); });
}
BENCHMARK(BM_KeyTableReference)->Arg(16);

// The whole reader over the benchmark keymap read from a file, the block 1, 10
// or 50 times: lines, tokens, symbols and table, without the cost of a
// process. The time per symbol shows how the cost grows. The reference reader
// beside it reads 16 key lines of the block.
template <typename Reader> void readKeymap(benchmark::State &state, int keys, long repeat)
{
    char path[] = "/tmp/zefconv-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("cannot make a temporary file");
        return;
    }
    const std::string text = keymapgen::makeKeymap(keys, repeat);
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written) {
        unlink(path);
        state.SkipWithError("cannot write the temporary file");
        return;
    }
    for (auto _ : state) {
        Reader reader;
        InputFile file(path);
        if (!file.open()) {
            state.SkipWithError("cannot open the temporary file");
            break;
        }
        const bool ok = reader.parseKmap(file);
        benchmark::DoNotOptimize(ok);
    }
    unlink(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * keys * 256 * repeat));
}

struct QuietParser : KeymapParser {
    QuietParser() : KeymapParser([](const KeymapWarning &) {}) {}
};

void BM_ParseKmap(benchmark::State &state)
{
    readKeymap<QuietParser>(state, 255, state.range(0));
}
BENCHMARK(BM_ParseKmap)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_ParseKmap16Keys(benchmark::State &state)
{
    readKeymap<QuietParser>(state, 16, 1);
}
BENCHMARK(BM_ParseKmap16Keys)->Unit(benchmark::kMillisecond);

void BM_ParseKmap16KeysReference(benchmark::State &state)
{
    readKeymap<reference::ReferenceReader>(state, 16, 1);
}
BENCHMARK(BM_ParseKmap16KeysReference)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
