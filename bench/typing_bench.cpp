// The cost of typing through a map and of writing a map back as a keymap
// source, at several sizes, so that Google Benchmark's fit shows how each
// grows: typing 1 MB of key events (struct input_event records, through the
// event reader and the keyboard model) and the source of the largest map
// (every scan code in all 256 combinations). Loading a zefmap and typing
// 1 MiB of events through libzefmap beside the same through the keyboard
// model as zefdump does, with the allocations each key event makes.
#include "keyboardmodel.h"
#include "keyevents.h"
#include "keymapsource.h"
#include "keysyms.h"
#include "zefmap.h"
#include "zefmapdecoder.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <linux/input.h>
#include <new>
#include <string>
#include <vector>

using namespace ZefKeyboardMap;

// Every allocation of the program (libzefmap's too: the shared library takes
// the program's operator new) is counted.
namespace {
std::atomic<std::size_t> g_allocations{0};
}

// g++ takes the free of what this operator new gave for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void *operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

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

// The events in the pieces a read of a device gives.
template <typename Feed> void inPieces(const std::string &events, Feed feed)
{
    for (std::size_t at = 0; at < events.size(); at += 64 * 1024)
        feed(events.data() + at, std::min<std::size_t>(64 * 1024, events.size() - at));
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
        inPieces(events,
                 [&](const char *piece, std::size_t size) { reader.feed(piece, size, error); });
        reader.finish(error);
    }
    benchmark::DoNotOptimize(typed);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * events.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(TypeEvents)->RangeMultiplier(2)->Range(128 << 10, 2 << 20)->Complexity(benchmark::oN);

// typingMap() and its rules as the bytes of a zefmap.
std::vector<unsigned char> typingZefmap(const std::vector<Composing> &compose)
{
    struct Bytes {
        std::vector<unsigned char> out;
        void writeU8(std::uint8_t v) { out.push_back(v); }
        void writeU16(std::uint16_t v) { writeU8(std::uint8_t(v >> 8)), writeU8(std::uint8_t(v)); }
        void writeU32(std::uint32_t v)
        {
            writeU16(std::uint16_t(v >> 16)), writeU16(std::uint16_t(v));
        }
    } b;
    b.writeU32(FileMagic);
    b.writeU32(FileVersion);
    b.writeU32(static_cast<std::uint32_t>(typingMap().size()));
    b.writeU32(static_cast<std::uint32_t>(compose.size()));
    for (const Mapping &m : typingMap())
        writeMapping(b, m);
    for (const Composing &c : compose)
        writeComposing(b, c);
    return b.out;
}

const std::vector<Composing> typingRules = {{0x27, 'a', 0xe1}, {0x27, 'e', 0xe9}};

// What zefdump --events does, but for the output: the map decoded, the
// keyboard model made from it, the events read and typed.
void LoadAndTypeModel(benchmark::State &state)
{
    const std::string events = eventBytes(1 << 20);
    const std::vector<unsigned char> bytes = typingZefmap(typingRules);
    std::size_t typed = 0;
    for (auto _ : state) {
        KeyboardTables tables;
        std::string error;
        decodeZefmap(bytes, tables, error);
        KeyboardModel model(tables.keymap, tables.keycompose);
        KeyEventReader reader(
            [&](const KeyEvent &e) { typed += toUtf8(model.event(e.code, e.kind).text).size(); });
        inPieces(events,
                 [&](const char *piece, std::size_t size) { reader.feed(piece, size, error); });
        reader.finish(error);
    }
    benchmark::DoNotOptimize(typed);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * events.size()));
}
BENCHMARK(LoadAndTypeModel);

struct LibraryTyping {
    zefmap_state *state;
    std::size_t typed = 0;
    std::size_t keyEvents = 0;
    std::size_t allocations = 0; // made inside zefmap_state_key
};

void onLibraryKey(void *data, std::uint16_t scancode, zefmap_key_direction direction)
{
    auto *t = static_cast<LibraryTyping *>(data);
    zefmap_event event;
    const std::size_t before = g_allocations.load(std::memory_order_relaxed);
    zefmap_state_key(t->state, scancode, direction, &event);
    t->allocations += g_allocations.load(std::memory_order_relaxed) - before;
    t->typed += std::strlen(event.utf8);
    ++t->keyEvents;
}

// The same through libzefmap's C interface: the map loaded from memory, a
// state made, the events read by its event reader and typed.
void LoadAndTypeLibrary(benchmark::State &state)
{
    const std::string events = eventBytes(1 << 20);
    const std::vector<unsigned char> bytes = typingZefmap(typingRules);
    LibraryTyping t{};
    for (auto _ : state) {
        zefmap *map = zefmap_load_buffer(bytes.data(), bytes.size(), nullptr);
        t.state = zefmap_state_new(map);
        zefmap_event_reader *reader = zefmap_event_reader_new(onLibraryKey, &t, 1);
        inPieces(events, [&](const char *piece, std::size_t size) {
            zefmap_event_reader_feed(reader, piece, size, nullptr);
        });
        zefmap_event_reader_finish(reader, nullptr);
        zefmap_event_reader_free(reader);
        zefmap_state_free(t.state);
        zefmap_free(map);
    }
    benchmark::DoNotOptimize(t.typed);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * events.size()));
    state.counters["key_events"] = static_cast<double>(t.keyEvents / state.iterations());
    state.counters["allocations_per_key_event"] =
        static_cast<double>(t.allocations) / static_cast<double>(t.keyEvents);
    if (t.allocations > 0)
        state.SkipWithError("a key event allocated");
}
BENCHMARK(LoadAndTypeLibrary);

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
