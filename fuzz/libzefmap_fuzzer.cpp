// Arbitrary bytes through libzefmap's C interface: loaded as a zefmap, and
// read as a stream of key events (records or evemu text, in pieces of a few
// bytes) typed through the map loaded, or a small fixed one when the bytes
// are no zefmap. What must hold, beside no crash and no sanitizer report:
//  - a map loads exactly when its length is what its header's counts say;
//    a refusal has a code and a message; each pair of characters of its
//    rules gives the result of the first rule for it;
//  - every key event gives at most two characters, whose UTF-8 is at most
//    eight bytes, and no text without a press or repeat;
//  - what is held after an event is what the next event says was held.
// Any fault aborts.
#include "zefmap.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

[[noreturn]] void fault(const char *what)
{
    std::fprintf(stderr, "libzefmap_fuzzer: %s\n", what);
    std::abort();
}

std::uint32_t bigEndian(const std::uint8_t *p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Shift on 42, a letter on 30, a dead key on 40 with one rule, Compose on 127.
const unsigned char fixedMap[] = {
    'Z', 'E', 'F',  'M',  0,    0, 0,   1,  0,    0,    0, 5,   0,    0,    0,   1,    0,
    30,  0,   'a',  0,    0,    0, 'A', 0,  2,    0,    0, 0,   30,   0,    'A', 0,    0,
    0,   'A', 1,    2,    0,    0, 0,   40, 0,    '\'', 1, 0,   0x12, 0x51, 0,   1,    0,
    0,   0,   42,   0xff, 0xff, 1, 0,   0,  0x20, 0,    4, 0,   1,    0,    127, 0xff, 0xff,
    1,   0,   0x11, 0x20, 0,    0, 0,   0,  0,    '\'', 0, 'a', 0,    0xe1,
};

struct Typing {
    zefmap_state *state;
    std::uint8_t held;
};

void check(const zefmap_event &e, std::uint8_t heldBefore)
{
    if (e.length > 2 || std::strlen(e.utf8) > 8)
        fault("an event typed more than two characters");
    if (e.length > 0 && e.direction == ZEFMAP_KEY_RELEASE)
        fault("a release typed");
    if (e.held != heldBefore)
        fault("the event's held modifiers are not those held before it");
}

void onKey(void *data, std::uint16_t scancode, zefmap_key_direction direction)
{
    auto *typing = static_cast<Typing *>(data);
    zefmap_event e;
    zefmap_state_key(typing->state, scancode, direction, &e);
    check(e, typing->held);
    typing->held = zefmap_state_held(typing->state);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    zefmap_error error;
    zefmap *map = zefmap_load_buffer(data, size, &error);
    const bool sound =
        size >= 16 && bigEndian(data) == 0x5A45464D && bigEndian(data + 4) == 1 &&
        16 + 12 * std::uint64_t{bigEndian(data + 8)} + 6 * std::uint64_t{bigEndian(data + 12)} ==
            size;
    if (sound != (map != nullptr))
        fault(map ? "a damaged map loaded" : "a sound map was refused");
    if (!map && (error.code == ZEFMAP_OK || error.message[0] == '\0'))
        fault("a refusal without a code or a message");

    zefmap *typed = map ? map : zefmap_load_buffer(fixedMap, sizeof fixedMap, nullptr);
    if (!typed)
        fault("the fixed map does not load");
    Typing typing{zefmap_state_new(typed), 0};
    if (map) {
        // Every key of the map pressed, held until it repeats, and let go.
        zefmap_mapping m;
        for (std::size_t i = 0; zefmap_get_mapping(map, i, &m); ++i) {
            for (const zefmap_key_direction d :
                 {ZEFMAP_KEY_PRESS, ZEFMAP_KEY_REPEAT, ZEFMAP_KEY_RELEASE})
                onKey(&typing, m.scancode, d);
        }
        // Each pair of characters gives the result of its first rule.
        zefmap_compose c, first;
        for (std::size_t i = 0; zefmap_get_compose(map, i, &c); ++i) {
            for (std::size_t j = 0; zefmap_get_compose(map, j, &first); ++j)
                if (first.first == c.first && first.second == c.second)
                    break;
            if (zefmap_state_compose(typing.state, c.first, c.second) != first.result)
                fault("a pair of characters does not give its first rule's result");
        }
    }
    zefmap_state_reset(typing.state);
    typing.held = 0;

    zefmap_event_reader *reader = zefmap_event_reader_new(onKey, &typing, 0);
    bool ok = true;
    for (std::size_t at = 0; ok && at < size; at += 7)
        ok = zefmap_event_reader_feed(reader, data + at, size - at < 7 ? size - at : 7, &error);
    if (ok)
        zefmap_event_reader_finish(reader, &error);
    zefmap_event_reader_free(reader);
    zefmap_state_free(typing.state);
    if (typed != map)
        zefmap_free(typed);
    zefmap_free(map);
    return 0;
}
