// Library part: libzefmap, the C library (declared in zefmap.h).
//
// libzefmap: the C interface of zefmap.h over the library's own pieces: the
// zefmap decoder that zefdump reads maps with, the keyboard model that it
// types through, and the key event reader of its --events. No exception
// leaves a function of the interface.
#include "zefmap.h"

#include "inputfile.h"
#include "keyboardmodel.h"
#include "keyevents.h"
#include "text.h"
#include "zefmapdecoder.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

using namespace ZefKeyboardMap;

// C callers hold this type only as a pointer, so its C++ members can change without touching the
// interface. decode makes it and zefmap_free ends it.
struct zefmap {
    KeyboardTables tables;
};

// zefmap.h promises that a state stays usable after its map is freed, so the model must keep its
// own copies and no references into the tables handed over here.
struct zefmap_state {
    explicit zefmap_state(const KeyboardTables &tables) : model(tables.keymap, tables.keycompose) {}
    KeyboardModel model;
};

struct zefmap_event_reader {
    // The lambda copies the handler and the `data` pointer, not what `data` points to, which must
    // therefore stay valid for as long as the reader can call the handler.
    zefmap_event_reader(zefmap_key_handler handler, void *data, bool records)
        : reader(
              [handler, data](const KeyEvent &e) {
                  // The kind is cast by its number, so KeyEventKind and zefmap_key_direction must
                  // agree: 0 release, 1 press, 2 repeat.
                  handler(data, e.code, static_cast<zefmap_key_direction>(e.kind));
              },
              records)
    {
    }
    KeyEventReader reader;
};

namespace {

const char *statusText(zefmap_status code)
{
    // There is no default case: a C caller can pass a number that is no enumerator, and it falls
    // through to the last return.
    switch (code) {
    case ZEFMAP_OK:
        return "success";
    case ZEFMAP_ERROR_READ:
        return "the file cannot be read";
    case ZEFMAP_ERROR_NOT_ZEFMAP:
        return "not a zefmap";
    case ZEFMAP_ERROR_VERSION:
        return "unsupported zefmap version";
    case ZEFMAP_ERROR_TRUNCATED:
        return "truncated zefmap";
    case ZEFMAP_ERROR_TRAILING:
        return "bytes after the last record";
    case ZEFMAP_ERROR_NO_MEMORY:
        return "out of memory";
    case ZEFMAP_ERROR_ARGUMENT:
        return "invalid argument";
    case ZEFMAP_ERROR_EVENTS:
        return "damaged key event stream";
    }
    return "unknown status";
}

// Fills `error` (when given) with the code and the message, cut to fit.
void setError(zefmap_error *error, zefmap_status code, const std::string &message)
{
    if (!error)
        return;
    error->code = code;
    // The text goes through "%s" so that a percent sign in a file name is printed as it stands.
    // snprintf cuts at 255 bytes and still writes the NUL.
    std::snprintf(error->message, sizeof error->message, "%s", message.c_str());
}

// Clears the message as well as the code, so that an error struct used for several calls does not
// keep the text of an earlier failure.
void setOk(zefmap_error *error)
{
    if (error) {
        error->code = ZEFMAP_OK;
        error->message[0] = '\0';
    }
}

// Turns the decoder's faults into the public codes, whose numbers callers depend on. A new
// ZefmapFault needs its case here, or it is reported as ZEFMAP_ERROR_NOT_ZEFMAP.
zefmap_status statusOf(ZefmapFault fault)
{
    switch (fault) {
    case ZefmapFault::None:
        return ZEFMAP_OK;
    case ZefmapFault::NotZefmap:
        return ZEFMAP_ERROR_NOT_ZEFMAP;
    case ZefmapFault::Version:
        return ZEFMAP_ERROR_VERSION;
    case ZefmapFault::Truncated:
        return ZEFMAP_ERROR_TRUNCATED;
    case ZefmapFault::Trailing:
        return ZEFMAP_ERROR_TRAILING;
    }
    return ZEFMAP_ERROR_NOT_ZEFMAP;
}

// The common end of both loaders. `prefix` goes before the decoder's message: the file loader
// gives the path and a colon, the buffer loader nothing. It allocates and can throw, so it has to
// be called inside a try block.
zefmap *decode(const unsigned char *data, std::size_t size, zefmap_error *error,
               const std::string &prefix)
{
    // The unique_ptr owns the map until release() hands it to the caller, so a fault or an
    // exception on the way frees it.
    auto map = std::make_unique<zefmap>();
    std::string message;
    const ZefmapFault fault = decodeZefmap(data, size, map->tables, message);
    if (fault != ZefmapFault::None) {
        setError(error, statusOf(fault), prefix + message);
        return nullptr;
    }
    setOk(error);
    return map.release();
}

zefmap_mapping mappingOf(const Mapping &m)
{
    // The values go in by position, so they must follow the field order of zefmap_mapping. The
    // names shift on the way: keycode here is the public scancode, and zefcode is the public
    // keycode.
    return {m.keycode, m.unicode, m.zefcode, m.modifiers, m.flags, m.special};
}

unsigned lockBits(const LockState &locks)
{
    // Caps Lock and Scroll Lock on together, for example, give 0x01 | 0x04 = 0x05.
    return (locks.caps ? ZEFMAP_LOCK_CAPS : 0u) | (locks.num ? ZEFMAP_LOCK_NUM : 0u) |
           (locks.scroll ? ZEFMAP_LOCK_SCROLL : 0u);
}

// The units typed as code points and as UTF-8, paired as toUtf8 pairs them.
// The text is at most two units (at most eight bytes of UTF-8).
void fillCharacters(const std::u16string &text, zefmap_event &out)
{
    out.length = 0;
    std::size_t bytes = 0;
    // The loop has no step of its own, since nextCodePoint moves `i` on. A surrogate pair becomes
    // one character of four bytes, two ordinary units become two characters. The limit on length
    // keeps the writes inside characters[2], and eight bytes with the NUL fit utf8[16].
    for (std::size_t i = 0; i < text.size() && out.length < 2;) {
        const std::uint32_t c = nextCodePoint(text, i);
        out.characters[out.length++] = c;
        bytes += Text::encodeUtf8(c, out.utf8 + bytes);
    }
    out.utf8[bytes] = '\0';
}

// A step of an event reader, which gives false with a message for a damaged
// stream: 1, or 0 with the error.
template <typename Step> int readerStep(zefmap_error *error, Step step)
{
    try {
        std::string message;
        if (!step(message)) {
            setError(error, ZEFMAP_ERROR_EVENTS, message);
            return 0;
        }
        setOk(error);
        return 1;
    } catch (...) {
        // Whatever the step throws ends here and is reported as memory running out.
        setError(error, ZEFMAP_ERROR_NO_MEMORY, "out of memory");
    }
    return 0;
}

} // namespace

extern "C" {

#define ZEFMAP_TEXT(n) #n
// The extra level is needed: arguments of # are not expanded, so ZEFMAP_TEXT used directly would
// give the name of the macro. Passed through here they become 0, 1 and 0 first, and the adjacent
// literals join to "0.1.0".
#define ZEFMAP_VERSION_OF(a, b, c) ZEFMAP_TEXT(a) "." ZEFMAP_TEXT(b) "." ZEFMAP_TEXT(c)

const char *zefmap_version(void)
{
    return ZEFMAP_VERSION_OF(ZEFMAP_VERSION_MAJOR, ZEFMAP_VERSION_MINOR, ZEFMAP_VERSION_PATCH);
}

const char *zefmap_status_text(enum zefmap_status code)
{
    return statusText(code);
}

struct zefmap *zefmap_load_file(const char *path, struct zefmap_error *error)
{
    if (!path) {
        setError(error, ZEFMAP_ERROR_ARGUMENT, "no file name");
        return nullptr;
    }
    try {
        // "-" is a file of that name here, not standard input.
        const std::string name = std::strcmp(path, "-") == 0 ? "./-" : path;
        std::vector<unsigned char> bytes;
        std::string message;
        if (!readWholeFile(name, bytes, message, MaxZefmapBytes)) {
            // The message names the path as the caller gave it, so a file "-" is not reported as
            // "./-".
            setError(error, ZEFMAP_ERROR_READ, std::string(path) + ": " + message);
            return nullptr;
        }
        return decode(bytes.data(), bytes.size(), error, std::string(path) + ": ");
    } catch (...) {
        setError(error, ZEFMAP_ERROR_NO_MEMORY, "out of memory");
    }
    return nullptr;
}

struct zefmap *zefmap_load_buffer(const void *data, size_t size, struct zefmap_error *error)
{
    // Null with a size of 0 passes this test and is refused by the decoder as truncated, since it
    // lacks even a header.
    if (!data && size > 0) {
        setError(error, ZEFMAP_ERROR_ARGUMENT, "no bytes given");
        return nullptr;
    }
    // Holds a buffer to the same limit as a file, with the same status code. The shift turns the
    // limit in bytes into the 64 of the message.
    if (size > MaxZefmapBytes) {
        setError(error, ZEFMAP_ERROR_READ,
                 "larger than " + std::to_string(MaxZefmapBytes >> 20) +
                     " MiB, more than any zefmap");
        return nullptr;
    }
    try {
        return decode(static_cast<const unsigned char *>(data), size, error, "");
    } catch (...) {
        setError(error, ZEFMAP_ERROR_NO_MEMORY, "out of memory");
    }
    return nullptr;
}

void zefmap_free(struct zefmap *map)
{
    delete map;
}

size_t zefmap_mapping_count(const struct zefmap *map)
{
    return map ? map->tables.keymap.size() : 0;
}

size_t zefmap_compose_count(const struct zefmap *map)
{
    return map ? map->tables.keycompose.size() : 0;
}

int zefmap_get_mapping(const struct zefmap *map, size_t index, struct zefmap_mapping *out)
{
    // The index is unsigned, so a negative number from the caller arrives as a huge one and fails
    // the range test too.
    if (!map || !out || index >= map->tables.keymap.size())
        return 0;
    *out = mappingOf(map->tables.keymap[index]);
    return 1;
}

int zefmap_get_compose(const struct zefmap *map, size_t index, struct zefmap_compose *out)
{
    if (!map || !out || index >= map->tables.keycompose.size())
        return 0;
    const Composing &c = map->tables.keycompose[index];
    *out = {c.first, c.second, c.result};
    return 1;
}

struct zefmap_state *zefmap_state_new(const struct zefmap *map)
{
    if (!map)
        return nullptr;
    try {
        return new zefmap_state(map->tables);
    } catch (...) {
        return nullptr;
    }
}

void zefmap_state_free(struct zefmap_state *state)
{
    delete state;
}

void zefmap_state_reset(struct zefmap_state *state)
{
    if (state)
        state->model.reset();
}

enum zefmap_effect zefmap_state_key(struct zefmap_state *state, uint16_t scancode,
                                    enum zefmap_key_direction direction, struct zefmap_event *out)
{
    // C lets any integer into an enum parameter, so the direction is tested as a number before it
    // is cast to KeyEventKind.
    const int kind = static_cast<int>(direction);
    if (!state || kind < ZEFMAP_KEY_RELEASE || kind > ZEFMAP_KEY_REPEAT) {
        // A refused event still fills `out`, with zeros beside the caller's own scan code and
        // direction, so that no result of an earlier event is read again.
        if (out) {
            *out = zefmap_event{};
            out->scancode = scancode;
            out->direction = direction;
        }
        return ZEFMAP_EFFECT_NONE;
    }
    // No allocation here: the text typed is at most two units, which the
    // string holds in itself.
    const KeyResult r = state->model.event(scancode, static_cast<KeyEventKind>(direction));
    // Another cast by number: the model's effects must keep the values of zefmap_effect.
    const auto effect = static_cast<zefmap_effect>(r.effect);
    if (!out)
        return effect;
    out->effect = effect;
    out->direction = direction;
    out->scancode = r.scancode;
    out->held = r.held;
    out->combination = r.combination;
    out->locks = lockBits(r.locks);
    out->has_record = r.record != nullptr;
    // The record is copied, so the caller's event does not depend on the state or its tables
    // afterwards.
    out->record = r.record ? mappingOf(*r.record) : zefmap_mapping{};
    out->keycode = r.zefcode;
    out->special = r.special;
    // fillCharacters writes only the slots it uses. Without this, an event that types one
    // character would keep the second one of an earlier event.
    out->characters[0] = out->characters[1] = 0;
    fillCharacters(r.text, *out);
    return effect;
}

uint8_t zefmap_state_held(const struct zefmap_state *state)
{
    return state ? state->model.heldModifiers() : 0;
}

unsigned zefmap_state_locks(const struct zefmap_state *state)
{
    return state ? lockBits(state->model.locks()) : 0;
}

uint16_t zefmap_state_waiting(const struct zefmap_state *state)
{
    // zefmap.h promises ZEFMAP_NO_CHARACTER here, so NoUnicode must have the same value.
    return state ? state->model.waitingDead() : NoUnicode;
}

uint16_t zefmap_state_compose(const struct zefmap_state *state, uint16_t first, uint16_t second)
{
    return state ? state->model.compose(first, second) : NoUnicode;
}

size_t zefmap_system_action_text(uint16_t special, char *buffer, size_t size)
{
    try {
        const std::string text = systemActionText(special);
        if (buffer && size > 0)
            std::snprintf(buffer, size, "%s", text.c_str());
        // The length leaves out the NUL and does not depend on the buffer, so a caller can ask
        // with a null buffer first: "previous console" gives 16 and needs 17 bytes.
        return text.size();
    } catch (...) {
        if (buffer && size > 0)
            buffer[0] = '\0';
        return 0;
    }
}

struct zefmap_event_reader *zefmap_event_reader_new(zefmap_key_handler handler, void *data,
                                                    int records)
{
    if (!handler)
        return nullptr;
    try {
        return new zefmap_event_reader(handler, data, records != 0);
    } catch (...) {
        return nullptr;
    }
}

void zefmap_event_reader_free(struct zefmap_event_reader *reader)
{
    delete reader;
}

int zefmap_event_reader_feed(struct zefmap_event_reader *reader, const void *bytes, size_t size,
                             struct zefmap_error *error)
{
    if (!reader || (!bytes && size > 0)) {
        setError(error, ZEFMAP_ERROR_ARGUMENT, "no reader or no bytes given");
        return 0;
    }
    // Capturing by reference is enough, because readerStep runs the lambda before it returns.
    return readerStep(error, [&](std::string &message) {
        return reader->reader.feed(static_cast<const char *>(bytes), size, message);
    });
}

// Belongs after the last feed: pieces may end anywhere, so only the end of the stream shows that a
// record was cut short.
int zefmap_event_reader_finish(struct zefmap_event_reader *reader, struct zefmap_error *error)
{
    if (!reader) {
        setError(error, ZEFMAP_ERROR_ARGUMENT, "no reader given");
        return 0;
    }
    return readerStep(error, [&](std::string &message) { return reader->reader.finish(message); });
}

} // extern "C"
