// zefxkb's cost: every layout of the evdev rules list and the first variant of
// each (about 180 pairs) compiled and converted, and typed on in every state
// through the keyboard model; one layout end to end, against libxkbcommon's
// own compile and Compose table; and one layout taken apart into the compile,
// the reading of the Compose table (the whole, and the part a layout needs)
// and the conversion itself.
#include "deadkeys.h"
#include "keyboardmodel.h"
#include "keymapparser.h"
#include "layoutconverter.h"
#include "layoutlist.h"
#include "outputfile.h"
#include "xkblayout.h"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

namespace {

const std::vector<std::pair<std::string, std::string>> &pairs()
{
    static const auto list = ZefXkb::layoutPairs();
    return list;
}

ZefXkb::LayoutNames names(const std::string &layout, const std::string &variant = {})
{
    ZefXkb::LayoutNames n;
    n.layout = layout;
    n.variant = variant;
    return n;
}

// Compile, convert and write every pair, as the program would, reading the
// Compose table once, as one run of the program would for its layout.
void BM_AllPairs(benchmark::State &state)
{
    if (pairs().empty()) {
        state.SkipWithError("no rules list (Debian: xkb-data)");
        return;
    }
    std::size_t mappings = 0;
    for (auto _ : state) {
        ZefXkb::XkbLayout layout;
        ZefXkb::ComposeTable compose(layout.context(), "en_US.UTF-8");
        for (const auto &[name, variant] : pairs()) {
            if (!layout.compile(names(name, variant))) {
                state.SkipWithError(("cannot compile " + name).c_str());
                return;
            }
            const ZefXkb::Conversion c = ZefXkb::convertLayout(layout.keymap(), compose);
            OutputFile out("/dev/null");
            out.open();
            writeZefmap(c.keymap, c.keycompose, out);
            out.close();
            mappings += c.keymap.size();
        }
    }
    state.counters["pairs"] = static_cast<double>(pairs().size());
    state.counters["per_pair"] =
        benchmark::Counter(static_cast<double>(pairs().size() * state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    benchmark::DoNotOptimize(mappings);
}
BENCHMARK(BM_AllPairs)->Unit(benchmark::kMillisecond);

// The layout sweep's work on the zefmap side: every pair converted, then
// every key pressed in every combination of Shift, AltGr, Control and Alt
// with Caps Lock off and on, through the keyboard model.
void BM_AllPairsTyped(benchmark::State &state)
{
    if (pairs().empty()) {
        state.SkipWithError("no rules list (Debian: xkb-data)");
        return;
    }
    std::size_t typed = 0;
    for (auto _ : state) {
        ZefXkb::XkbLayout layout;
        ZefXkb::ComposeTable compose(layout.context(), "en_US.UTF-8");
        ZefXkb::UsKeyCodes us;
        for (const auto &[name, variant] : pairs()) {
            if (!layout.compile(names(name, variant))) {
                state.SkipWithError(("cannot compile " + name).c_str());
                return;
            }
            const ZefXkb::Conversion c = ZefXkb::convertLayout(layout.keymap(), compose, us);
            const ZefKeyboardMap::KeyboardModel model(c.keymap, c.keycompose);
            for (std::uint16_t scan = 1; scan <= 0x2ff; ++scan)
                for (int caps = 0; caps < 2; ++caps)
                    for (std::uint8_t combination = 0; combination < 16; ++combination)
                        typed += model.recordFor(scan, combination, caps) != nullptr;
        }
    }
    state.counters["per_pair"] =
        benchmark::Counter(static_cast<double>(pairs().size() * state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    benchmark::DoNotOptimize(typed);
}
BENCHMARK(BM_AllPairsTyped)->Unit(benchmark::kMillisecond);

// One layout as one run of the program makes it: compiled, its Compose
// table read, converted (the us key codes compiled as well) and written;
// against libxkbcommon's own compile and Compose table of the same layout.
void BM_OneLayout(benchmark::State &state, const char *layoutName)
{
    for (auto _ : state) {
        ZefXkb::XkbLayout layout;
        if (!layout.compile(names(layoutName))) {
            state.SkipWithError("cannot compile");
            return;
        }
        ZefXkb::ComposeTable compose(layout.context(), "en_US.UTF-8");
        const ZefXkb::Conversion c = ZefXkb::convertLayout(layout.keymap(), compose);
        OutputFile out("/dev/null");
        out.open();
        writeZefmap(c.keymap, c.keycompose, out);
        out.close();
    }
}
BENCHMARK_CAPTURE(BM_OneLayout, de, "de")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OneLayout, ru, "ru")->Unit(benchmark::kMillisecond);

void BM_CompileAndCompose(benchmark::State &state, const char *layoutName)
{
    for (auto _ : state) {
        ZefXkb::XkbLayout layout;
        benchmark::DoNotOptimize(layout.compile(names(layoutName)));
        ZefXkb::ComposeTable compose(layout.context(), "en_US.UTF-8");
        benchmark::DoNotOptimize(compose.get());
    }
}
BENCHMARK_CAPTURE(BM_CompileAndCompose, de, "de")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompileAndCompose, ru, "ru")->Unit(benchmark::kMillisecond);

// libxkbcommon's own compile of one layout.
void BM_Compile(benchmark::State &state, const char *layoutName)
{
    ZefXkb::XkbLayout layout;
    for (auto _ : state)
        benchmark::DoNotOptimize(layout.compile(names(layoutName)));
}
BENCHMARK_CAPTURE(BM_Compile, de, "de")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Compile, us, "us")->Unit(benchmark::kMillisecond);

// What a run adds to the compile: the Compose table of the locale (read only
// for a layout with dead keys) and the conversion with its compose rules.
// libxkbcommon's whole table, as its own clients read it:
void BM_ComposeTable(benchmark::State &state)
{
    ZefXkb::XkbLayout layout;
    for (auto _ : state) {
        ZefXkb::ComposeTable compose(layout.context(), "en_US.UTF-8");
        benchmark::DoNotOptimize(compose.get());
    }
}
BENCHMARK(BM_ComposeTable)->Unit(benchmark::kMillisecond);

// The table that the conversion of `de` reads: the rules of its dead keys
// and of what it types, picked from the locale's file.
void BM_ComposeLines(benchmark::State &state)
{
    ZefXkb::XkbLayout layout;
    if (!layout.compile(names("de"))) {
        state.SkipWithError("cannot compile");
        return;
    }
    ZefXkb::ComposeNeeds needs;
    for (xkb_keycode_t key = xkb_keymap_min_keycode(layout.keymap());
         key <= xkb_keymap_max_keycode(layout.keymap()); ++key)
        for (xkb_level_index_t level = 0;
             level < xkb_keymap_num_levels_for_key(layout.keymap(), key, 0); ++level) {
            const xkb_keysym_t *syms = nullptr;
            const int n = xkb_keymap_key_get_syms_by_level(layout.keymap(), key, 0, level, &syms);
            for (int i = 0; i < n; ++i) {
                needs.seconds.push_back(syms[i]);
                if (ZefKeyboardMap::deadKey(syms[i]))
                    needs.firsts.push_back(syms[i]);
            }
        }
    for (auto _ : state) {
        ZefXkb::ComposeTable compose(layout.context(), "en_US.UTF-8");
        benchmark::DoNotOptimize(compose.forNeeds(needs));
    }
}
BENCHMARK(BM_ComposeLines)->Unit(benchmark::kMillisecond);

void BM_Convert(benchmark::State &state, const char *layoutName)
{
    ZefXkb::XkbLayout layout;
    if (!layout.compile(names(layoutName))) {
        state.SkipWithError("cannot compile");
        return;
    }
    // The table of the layout's rules read once, before.
    ZefXkb::ComposeTable compose(layout.context(), "en_US.UTF-8");
    ZefXkb::convertLayout(layout.keymap(), compose);
    for (auto _ : state)
        benchmark::DoNotOptimize(ZefXkb::convertLayout(layout.keymap(), compose));
}
BENCHMARK_CAPTURE(BM_Convert, de, "de")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Convert, fr, "fr")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Convert, us, "us")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
