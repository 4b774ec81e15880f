// The cost of typing through a map and of writing a map back as a keymap
// source, at several sizes, so that Google Benchmark's fit shows how each
// grows: typing 1 MB of key events (struct input_event records, through the
// event reader and the keyboard model) and the source of the largest map
// (every scan code in all 256 combinations).
#include "keyboardmodel.h"
#include "keyevents.h"
#include "keymapsource.h"
#include "keysyms.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <linux/input.h>
#include <string>
#include <vector>

using namespace ZefKeyboardMap;

namespace {

// A map like the console's: letters, Shift, a dead acute with its rules.
const std::vector<Mapping> &typingMap()
{
    static const std::vector<Mapping> keymap = [] {
        std::vector<Mapping> m;
        m.push_back({40, 0x27, 0x01001251, ModPlain, IsDead, 0});
        m.push_back({42, NoUnicode, 0x01000020, ModPlain, IsModifier, ModShift});
        for (std::uint16_t key = 16; key <= 25; ++key)
            for (std::uint8_t c = 0; c < 2; ++c)
                m.push_back({key, static_cast<std::uint16_t>((c ? 'A' : 'a') + key - 16),
                             static_cast<std::uint32_t>('A' + key - 16), c, IsLetter, 0});
        std::sort(m.begin(), m.end());
        return m;
    }();
    return keymap;
}

// Events of `bytes` bytes: a shifted letter, a dead key and a letter, a
// letter held until it repeats.
std::string eventBytes(std::size_t bytes)
{
    std::string out;
    const auto add = [&](int code, int value) {
        input_event e[2] = {};
        e[0].type = EV_KEY;
        e[0].code = static_cast<std::uint16_t>(code);
        e[0].value = value;
        e[1].type = EV_SYN;
        out.append(reinterpret_cast<const char *>(e), sizeof e);
    };
    for (int k = 0; out.size() < bytes; ++k) {
        const int letter = 16 + k % 10;
        add(42, 1), add(letter, 1), add(letter, 0), add(42, 0);
        add(40, 1), add(40, 0), add(letter, 1), add(letter, 2), add(letter, 0);
    }
    out.resize(bytes / sizeof(input_event) * sizeof(input_event));
    return out;
}

void TypeEvents(benchmark::State &state)
{
    const std::string events = eventBytes(static_cast<std::size_t>(state.range(0)));
    const std::vector<Composing> compose = {{0x27, 'a', 0xe1}, {0x27, 'e', 0xe9}};
    std::size_t typed = 0;
    for (auto _ : state) {
        KeyboardModel model(typingMap(), compose);
        ZefKeyboardMap::KeyEventReader reader([&](const ZefKeyboardMap::KeyEvent &e) {
            typed += model.event(e.code, e.kind).text.size();
        });
        std::string error;
        // In the pieces a read of a device gives.
        for (std::size_t at = 0; at < events.size(); at += 64 * 1024)
            reader.feed(events.data() + at, std::min<std::size_t>(64 * 1024, events.size() - at),
                        error);
        reader.finish(error);
    }
    benchmark::DoNotOptimize(typed);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * events.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(TypeEvents)->RangeMultiplier(2)->Range(128 << 10, 2 << 20)->Complexity(benchmark::oN);

// The first `keys` scan codes of the largest map, each in all 256
// combinations, with symbols of every kind the source writes.
std::vector<Mapping> largestMap(std::uint16_t keys)
{
    std::vector<Mapping> pool;
    for (const char *token : {"a", "+b", "Shift", "Control_c", "Meta_x", "dead_acute", "Console_9",
                              "U+20ac", "eacute", "F5", "KP_1", "Return", "VoidSymbol"}) {
        Mapping m{};
        if (resolveKeysym(token, m.unicode, m.zefcode, m.flags, m.special) &&
            m.zefcode != KeyUnknown)
            pool.push_back(m);
    }
    std::vector<Mapping> map;
    map.reserve(std::size_t{keys} * 256);
    for (std::uint16_t key = 1; key <= keys; ++key)
        for (unsigned c = 0; c < 256; ++c) {
            Mapping m = pool[(key + c) % pool.size()];
            m.keycode = key;
            m.modifiers = static_cast<std::uint8_t>(c);
            map.push_back(m);
        }
    return map;
}

void WriteSource(benchmark::State &state)
{
    const std::vector<Mapping> map = largestMap(static_cast<std::uint16_t>(state.range(0)));
    std::vector<Composing> compose;
    for (std::size_t k = 0; k < map.size() / 10; ++k)
        compose.push_back({0x27, static_cast<std::uint16_t>('a' + k % 26),
                           static_cast<std::uint16_t>(0xc0 + k % 64)});
    std::size_t written = 0;
    for (auto _ : state) {
        written = 0;
        const auto problems = writeKeymapSource(
            map, compose, [&written](std::string_view part) { written += part.size(); });
        benchmark::DoNotOptimize(problems);
    }
    state.counters["records"] = static_cast<double>(map.size() + compose.size());
    state.counters["source_bytes"] = static_cast<double>(written);
    state.SetComplexityN(static_cast<std::int64_t>(map.size()));
}
BENCHMARK(WriteSource)
    ->Arg(96)
    ->Arg(192)
    ->Arg(384)
    ->Arg(767)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
