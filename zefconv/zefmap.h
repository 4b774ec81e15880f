/* Library part: libzefmap, the C library.
 *
 * libzefmap: a zefmap loaded on a device, its records read, and key events
 * typed through it as zefmap(5), "KEYBOARD MODEL", has it (the model that
 * zefdump --type follows). C99, valid C and C++.
 *
 *     struct zefmap_error error;
 *     struct zefmap *map = zefmap_load_file("us.zefmap", &error);
 *     if (!map) { fprintf(stderr, "%s\n", error.message); return 1; }
 *     struct zefmap_state *state = zefmap_state_new(map);
 *     struct zefmap_event event;
 *     zefmap_state_key(state, 30, ZEFMAP_KEY_PRESS, &event);   (types "a")
 *     zefmap_state_key(state, 30, ZEFMAP_KEY_RELEASE, &event);
 *     zefmap_state_free(state);
 *     zefmap_free(map);
 *
 * Every function checks its arguments: a null map, state or output is an
 * error (or does nothing), never a crash. A map and a state may be used by one
 * thread at a time; distinct objects by distinct threads. Nothing allocates
 * after zefmap_state_new: a key event costs no allocation. */
#ifndef ZEFMAP_H
#define ZEFMAP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version; zefmap_version() gives the one linked. */
#define ZEFMAP_VERSION_MAJOR 0
#define ZEFMAP_VERSION_MINOR 1
#define ZEFMAP_VERSION_PATCH 0

/* "0.1.0": the version of the library linked. */
const char *zefmap_version(void);

/* What went wrong. Each code has its text (zefmap_status_text); an error
 * also carries a message that says where: "truncated zefmap: 3 mappings and
 * 0 compose rules need 52 bytes, the file has 40". */
enum zefmap_status {
    ZEFMAP_OK = 0,
    ZEFMAP_ERROR_READ = 1,       /* the file cannot be opened or read, is larger than
                                    64 MiB, or its gzip compression is damaged */
    ZEFMAP_ERROR_NOT_ZEFMAP = 2, /* no ZEFM magic */
    ZEFMAP_ERROR_VERSION = 3,    /* a version other than 1 */
    ZEFMAP_ERROR_TRUNCATED = 4,  /* shorter than its header or its two counts say */
    ZEFMAP_ERROR_TRAILING = 5,   /* bytes after the last record */
    ZEFMAP_ERROR_NO_MEMORY = 6,  /* the memory ran out */
    ZEFMAP_ERROR_ARGUMENT = 7,   /* a null pointer or a value out of range */
    ZEFMAP_ERROR_EVENTS = 8      /* a stream of key events that is neither format */
};

/* An error: its code and a message of at most 255 bytes, NUL-terminated. */
struct zefmap_error {
    enum zefmap_status code;
    char message[256];
};

/* The text of a status code ("truncated zefmap"); "unknown status" for any
 * other value. */
const char *zefmap_status_text(enum zefmap_status code);

/* Modifier combinations: a combination is an OR of these bits. */
#define ZEFMAP_MOD_SHIFT 0x01u
#define ZEFMAP_MOD_ALTGR 0x02u
#define ZEFMAP_MOD_CONTROL 0x04u
#define ZEFMAP_MOD_ALT 0x08u
#define ZEFMAP_MOD_SHIFTL 0x10u
#define ZEFMAP_MOD_SHIFTR 0x20u
#define ZEFMAP_MOD_CTRLL 0x40u
#define ZEFMAP_MOD_CTRLR 0x80u

/* The flags of a mapping record. */
#define ZEFMAP_FLAG_DEAD 0x01u
#define ZEFMAP_FLAG_LETTER 0x02u
#define ZEFMAP_FLAG_MODIFIER 0x04u
#define ZEFMAP_FLAG_SYSTEM 0x08u

/* A record's character when it has none. */
#define ZEFMAP_NO_CHARACTER 0xffffu
/* The largest scan code a map holds records for. */
#define ZEFMAP_MAX_SCANCODE 0x2ffu

/* The system actions of a system key (the record's special field). */
#define ZEFMAP_SYSTEM_CONSOLE_FIRST 0x100u /* console 1; console n is FIRST + n - 1 */
#define ZEFMAP_SYSTEM_CONSOLE_LAST 0x17fu  /* console 128 */
#define ZEFMAP_SYSTEM_CONSOLE_PREVIOUS 0x180u
#define ZEFMAP_SYSTEM_CONSOLE_NEXT 0x181u
#define ZEFMAP_SYSTEM_REBOOT 0x200u
#define ZEFMAP_SYSTEM_ZAP 0x300u

/* One key mapping record, as zefmap(5) describes its fields. */
struct zefmap_mapping {
    uint16_t scancode;   /* the evdev scan code */
    uint16_t character;  /* the character (a UTF-16 unit), ZEFMAP_NO_CHARACTER for none */
    uint32_t keycode;    /* the key code */
    uint8_t combination; /* the modifier combination it holds for */
    uint8_t flags;       /* ZEFMAP_FLAG_* */
    uint16_t special;    /* a modifier key's bits, or a system action */
};

/* One compose rule: first and second give result. */
struct zefmap_compose {
    uint16_t first;
    uint16_t second;
    uint16_t result;
};

/* A loaded map. */
struct zefmap;

/* Loads a zefmap file (gzip-compressed too), with the checks zefdump makes:
 * the magic, version 1, a length that matches the two counts exactly, at
 * most 64 MiB. Null on failure, with `error` (which may be null) filled. */
struct zefmap *zefmap_load_file(const char *path, struct zefmap_error *error);
/* The same from `size` bytes in memory (not compressed); the bytes are copied. */
struct zefmap *zefmap_load_buffer(const void *data, size_t size, struct zefmap_error *error);
/* Frees a map; null does nothing. States made from it stay usable. */
void zefmap_free(struct zefmap *map);

/* The records, in the file's order. A get of an index out of range returns
 * 0 and leaves `out` alone; 1 when `out` was filled. */
size_t zefmap_mapping_count(const struct zefmap *map);
size_t zefmap_compose_count(const struct zefmap *map);
int zefmap_get_mapping(const struct zefmap *map, size_t index, struct zefmap_mapping *out);
int zefmap_get_compose(const struct zefmap *map, size_t index, struct zefmap_compose *out);

/* The three values of an evdev key event. */
enum zefmap_key_direction { ZEFMAP_KEY_RELEASE = 0, ZEFMAP_KEY_PRESS = 1, ZEFMAP_KEY_REPEAT = 2 };

/* What a key event did. */
enum zefmap_effect {
    ZEFMAP_EFFECT_NONE = 0,      /* a release, a key without a record, an ignored repeat */
    ZEFMAP_EFFECT_CHARACTER = 1, /* typed the characters of the event */
    ZEFMAP_EFFECT_KEY = 2,       /* a key that is no character (cursor, function key) */
    ZEFMAP_EFFECT_SHORTCUT = 3,  /* a key code with the control, alt or meta bit: types nothing */
    ZEFMAP_EFFECT_DEAD = 4,      /* a dead key, now waiting (or typing when it ended another);
                                    also the Compose key and the character after it */
    ZEFMAP_EFFECT_MODIFIER = 5,  /* a modifier key pressed or let go */
    ZEFMAP_EFFECT_LOCK = 6,      /* Caps Lock, Num Lock or Scroll Lock toggled */
    ZEFMAP_EFFECT_SYSTEM = 7     /* a system key: `special` names the action */
};

/* Lock bits. */
#define ZEFMAP_LOCK_CAPS 0x01u
#define ZEFMAP_LOCK_NUM 0x02u
#define ZEFMAP_LOCK_SCROLL 0x04u

/* One key event's result. */
struct zefmap_event {
    enum zefmap_effect effect;
    enum zefmap_key_direction direction;
    uint16_t scancode;
    uint8_t held;        /* the combination of the modifiers held at the event */
    uint8_t combination; /* the combination whose record was used */
    unsigned locks;      /* ZEFMAP_LOCK_* at the event */
    int has_record;      /* whether the key has a record for it (`record` is filled) */
    struct zefmap_mapping record;
    uint32_t keycode;       /* the record's key code, 0 without one */
    uint16_t special;       /* the record's special field: for ZEFMAP_EFFECT_SYSTEM the action */
    size_t length;          /* characters typed: 0, 1, or 2 (a dead key's and the next) */
    uint32_t characters[2]; /* their code points */
    char utf8[16];          /* the same in UTF-8, NUL-terminated */
};

/* The typing state of a keyboard on a map: held modifiers, the locks, a
 * waiting dead key. It keeps its own copy of the tables. */
struct zefmap_state;

/* Null when the map is null or the memory runs out. */
struct zefmap_state *zefmap_state_new(const struct zefmap *map);
void zefmap_state_free(struct zefmap_state *state);
/* Every key up, every lock off, no dead key waiting. */
void zefmap_state_reset(struct zefmap_state *state);

/* One key event. Returns the effect (also in `out`, which may be null);
 * ZEFMAP_EFFECT_NONE for a null state or a direction out of range. */
enum zefmap_effect zefmap_state_key(struct zefmap_state *state, uint16_t scancode,
                                    enum zefmap_key_direction direction, struct zefmap_event *out);

/* The combination of the modifier keys held. */
uint8_t zefmap_state_held(const struct zefmap_state *state);
/* ZEFMAP_LOCK_* bits of the locks that are on. */
unsigned zefmap_state_locks(const struct zefmap_state *state);
/* The character of the dead key waiting (or of the character typed after
 * Compose), ZEFMAP_NO_CHARACTER when none waits. */
uint16_t zefmap_state_waiting(const struct zefmap_state *state);

/* The result of the first compose rule for the two characters, or
 * ZEFMAP_NO_CHARACTER. */
uint16_t zefmap_state_compose(const struct zefmap_state *state, uint16_t first, uint16_t second);

/* A system action in words into `buffer` of `size` bytes, NUL-terminated and
 * cut to fit: "console 2", "previous console", "next console", "reboot",
 * "zap", or the code in hexadecimal. Returns the length of the whole text. */
size_t zefmap_system_action_text(uint16_t special, char *buffer, size_t size);

/* Key events from a stream: records of this machine's struct input_event
 * (an event device, a recording of one), or the text evemu-record writes.
 * The bytes come in pieces of any size; each EV_KEY event with a scan code of
 * 1 to 0x2ff and a value of 0, 1 or 2 goes to the handler, everything else
 * (synchronisation, scan codes, motion) is passed over. */
typedef void (*zefmap_key_handler)(void *data, uint16_t scancode,
                                   enum zefmap_key_direction direction);
struct zefmap_event_reader;

/* `records` nonzero: the stream is records (an event device); zero: the
 * format is told from the first bytes (evemu text begins with "# EVEMU" or a
 * line "N:", "I:" or "E:"). Null for a null handler or without memory. */
struct zefmap_event_reader *zefmap_event_reader_new(zefmap_key_handler handler, void *data,
                                                    int records);
void zefmap_event_reader_free(struct zefmap_event_reader *reader);
/* 0 with `error` filled (ZEFMAP_ERROR_EVENTS) for a stream that is neither
 * format; the events before the fault have been handed on. 1 otherwise. */
int zefmap_event_reader_feed(struct zefmap_event_reader *reader, const void *bytes, size_t size,
                             struct zefmap_error *error);
/* The end of the stream: a record cut short is an error; a last line without
 * its line feed is read. */
int zefmap_event_reader_finish(struct zefmap_event_reader *reader, struct zefmap_error *error);

#ifdef __cplusplus
}
#endif

#endif /* ZEFMAP_H */
