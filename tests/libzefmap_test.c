/* libzefmap from C: loading (from memory and from a file) and every kind of
 * damage, the records, typing through a small map (modifiers, Caps Lock, a
 * dead key and its rules, the Compose key, repeats, a system key, reset), key
 * events from a stream, and null arguments. Compiled as C99 with every
 * warning an error. Usage: libzefmap_test DIRECTORY (for its files). */
#include "zefmap.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Counts failed checks across the whole run. A failed check prints its place and carries on, so
   one run can report several; main turns a nonzero total into exit status 1. */
static int failures = 0;

/* The do/while (0) wrapper makes the macro a single statement, which lets it be the whole body of
   a loop, as in test_event_streams. It doesn't leave the calling function, so a test that can't go
   on after a failure has to return by itself. */
#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);          \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

/* Each argument is evaluated once, into a_ and e_, and then used for both the comparison and the
   message. Both must be non-null, since they go straight to strcmp. */
#define CHECK_TEXT(actual, expected)                                                               \
    do {                                                                                           \
        const char *a_ = (actual), *e_ = (expected);                                               \
        if (strcmp(a_, e_) != 0) {                                                                 \
            fprintf(stderr, "%s:%d: \"%s\", expected \"%s\"\n", __FILE__, __LINE__, a_, e_);       \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

/* A zefmap written big-endian into a buffer. */
struct bytes {
    /* The largest map written here has 14 mappings and 2 compose rules: 16 + 14 * 12 + 2 * 6 = 196
       bytes. put relies on that staying below 1024. */
    unsigned char data[1024];
    /* Both the number of bytes filled and the place where put writes next. write_map sets it to 0
       first, so one buffer can serve several maps in turn. */
    size_t size;
};

/* Appends the low `width` bytes of value, highest byte first, whatever the byte order of the host.
   With value 0x0102 and width 2, i = 1 stores 0x01 and i = 0 stores 0x02. Width goes up to 4, the
   bytes an unsigned long is sure to have. */
static void put(struct bytes *b, unsigned long value, int width)
{
    int i;
    for (i = width - 1; i >= 0; --i)
        b->data[b->size++] = (unsigned char)(value >> (8 * i));
}

/* One mapping as written by hand in the table below. The size of a field in the zefmap comes from
   the widths that write_map passes to put, not from these types. */
struct record {
    unsigned scancode, character;
    unsigned long keycode;
    unsigned combination, flags, special;
};

/* The character of a record that types none, such as a modifier key. It fills the two-byte field
   and reads back unchanged, as test_loading_and_records checks for key 60. */
#define NONE 0xffffu
#define SHIFT ZEFMAP_MOD_SHIFT
#define CONTROL ZEFMAP_MOD_CONTROL
#define ALT ZEFMAP_MOD_ALT

/* The keymap of zefmap(5)'s worked examples, and a Compose key (127) and a
 * key that types e (18). */
static const struct record records[] = {
    {18, 'e', 'E', 0, ZEFMAP_FLAG_LETTER, 0},
    {18, 'E', 'E', SHIFT, ZEFMAP_FLAG_LETTER, 0},
    {29, NONE, 0x01000021, 0, ZEFMAP_FLAG_MODIFIER, CONTROL},
    {30, 'a', 'A', 0, ZEFMAP_FLAG_LETTER, 0},
    {30, 'A', 'A', SHIFT, ZEFMAP_FLAG_LETTER, 0},
    {30, 'a', 0x04000041, CONTROL, ZEFMAP_FLAG_LETTER, 0},
    {40, '\'', 0x01001251, 0, ZEFMAP_FLAG_DEAD, 0},
    {40, '"', 0x01001257, SHIFT, ZEFMAP_FLAG_DEAD, 0},
    {42, NONE, 0x01000020, 0, ZEFMAP_FLAG_MODIFIER, SHIFT},
    {56, NONE, 0x01000023, 0, ZEFMAP_FLAG_MODIFIER, ALT},
    {57, ' ', ' ', 0, 0, 0},
    {58, NONE, 0x01000024, 0, 0, 0},
    {60, NONE, 0x01000000, CONTROL | ALT, ZEFMAP_FLAG_SYSTEM, 0x101},
    {127, NONE, 0x01001120, 0, 0, 0},
};
/* Evaluates to 14. The order of the table matters as well as its length: tests fetch a record by
   its position (12 is key 60), and a smaller map consists of the first few rows. */
#define RECORDS (sizeof records / sizeof records[0])

/* Writes a 16-byte header, then 12 bytes for each mapping, then 6 for each compose rule. The
   version goes in unchecked, which lets test_damaged_maps ask for one the loader refuses. Three
   mappings with compose rules take 16 + 36 + 12 = 64 bytes, the size named in one of the expected
   messages. */
static void write_map(struct bytes *b, unsigned long version, size_t mappings, int compose)
{
    size_t i;
    b->size = 0;
    /* Big-endian, these four bytes are the letters Z, E, F and M, which the loader looks for
       first. */
    put(b, 0x5A45464Dul, 4);
    put(b, version, 4);
    put(b, mappings, 4);
    /* This count has to match the number of rules written at the end of the function; a rule added
       there without changing it would leave bytes after the last record. */
    put(b, compose ? 2 : 0, 4);
    /* Without the second condition, a count above RECORDS would read past the table. The header
       would still carry the larger count. */
    for (i = 0; i < mappings && i < RECORDS; ++i) {
        put(b, records[i].scancode, 2);
        put(b, records[i].character, 2);
        put(b, records[i].keycode, 4);
        put(b, records[i].combination, 1);
        put(b, records[i].flags, 1);
        put(b, records[i].special, 2);
    }
    if (compose) {
        /* A rule is the waiting character, the next one and the result: ' and a give 0xe1, ' and e
           give 0xe9. The typing tests depend on both. */
        put(b, '\'', 2), put(b, 'a', 2), put(b, 0xe1, 2);
        put(b, '\'', 2), put(b, 'e', 2), put(b, 0xe9, 2);
    }
}

/* Loads the full table with both compose rules. The caller owns the result and frees it with
   zefmap_free; it is NULL if loading failed, which the check records without stopping. The buffer
   ends with this function, so the tests also depend on the map keeping no pointer into it. */
static struct zefmap *example_map(void)
{
    struct bytes b;
    struct zefmap_error error;
    struct zefmap *map;
    write_map(&b, 1, RECORDS, 1);
    map = zefmap_load_buffer(b.data, b.size, &error);
    CHECK(map != NULL);
    CHECK(error.code == ZEFMAP_OK);
    return map;
}

static void test_loading_and_records(void)
{
    struct zefmap *map = example_map();
    struct zefmap_mapping m;
    struct zefmap_compose c;
    CHECK(zefmap_mapping_count(map) == RECORDS);
    CHECK(zefmap_compose_count(map) == 2);
    /* Index 12 is the record with two modifiers, a special value and no character, so a field read
       at the wrong offset or width shows up here. */
    CHECK(zefmap_get_mapping(map, 12, &m) == 1);
    CHECK(m.scancode == 60 && m.character == NONE && m.keycode == 0x01000000ul &&
          m.combination == (CONTROL | ALT) && m.flags == ZEFMAP_FLAG_SYSTEM && m.special == 0x101);
    CHECK(zefmap_get_compose(map, 1, &c) == 1);
    CHECK(c.first == '\'' && c.second == 'e' && c.result == 0xe9);
    /* Past the end: nothing is read, `out` is left alone. */
    m.scancode = 7;
    CHECK(zefmap_get_mapping(map, RECORDS, &m) == 0 && m.scancode == 7);
    /* Indexes start at 0, so 2 is the first one past the two rules. */
    CHECK(zefmap_get_compose(map, 2, &c) == 0);
    zefmap_free(map);

    /* A map of no records at all is a zefmap too. */
    {
        struct bytes b;
        write_map(&b, 1, 0, 0);
        /* A null error pointer is accepted when the caller doesn't want the details. */
        map = zefmap_load_buffer(b.data, b.size, NULL);
        CHECK(map != NULL && zefmap_mapping_count(map) == 0);
        zefmap_free(map);
    }
    CHECK_TEXT(zefmap_version(), "0.1.0");
}

static void test_damaged_maps(void)
{
    /* Each row writes a map that is whole and then changes its length, or asks for another
       version. The message is compared in full because its numbers come from the data: 2 mappings
       make 40 bytes, so cutting 27 leaves the 13 it names. */
    static const struct {
        int version, mappings, compose; /* the map written */
        long cut;                       /* bytes cut off (negative: added) */
        enum zefmap_status code;
        const char *message;
    } cases[] = {
        {1, 2, 0, 40, ZEFMAP_ERROR_TRUNCATED,
         "truncated zefmap: the header needs 16 bytes, the file has 0"},
        {1, 2, 0, 27, ZEFMAP_ERROR_TRUNCATED,
         "truncated zefmap: the header needs 16 bytes, the file has 13"},
        {1, 3, 1, 1, ZEFMAP_ERROR_TRUNCATED,
         "truncated zefmap: 3 mappings and 2 compose rules need 64 bytes, the file has 63"},
        {1, 3, 0, -2, ZEFMAP_ERROR_TRAILING, "2 bytes after the last record of the zefmap"},
        {2, 3, 0, 0, ZEFMAP_ERROR_VERSION, "unsupported zefmap version 2"},
    };
    size_t i;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        struct bytes b;
        struct zefmap_error error;
        write_map(&b, (unsigned long)cases[i].version, (size_t)cases[i].mappings,
                  cases[i].compose);
        /* The subtraction is done in signed arithmetic so that a negative cut lengthens the map: 3
           mappings make 52 bytes, and a cut of -2 gives 54, two more than the header accounts for. */
        b.size = (size_t)((long)b.size - cases[i].cut);
        CHECK(zefmap_load_buffer(b.data, b.size, &error) == NULL);
        CHECK(error.code == cases[i].code);
        CHECK_TEXT(error.message, cases[i].message);
    }
    {
        struct bytes b;
        struct zefmap_error error;
        write_map(&b, 1, 1, 0);
        b.data[0] = 'X';
        CHECK(zefmap_load_buffer(b.data, b.size, &error) == NULL);
        CHECK(error.code == ZEFMAP_ERROR_NOT_ZEFMAP);
        CHECK_TEXT(error.message, "not a zefmap (no ZEFM magic)");
        /* A count that would need more than any file holds. */
        write_map(&b, 1, 0, 0);
        /* Byte 8 is the highest byte of the mapping count, so the header now claims 0xff000000
           mappings in a file of 16 bytes. The size needed has to be worked out without wrapping
           round and compared with the real size before anything is allocated or read for it. */
        b.data[8] = 0xff;
        CHECK(zefmap_load_buffer(b.data, b.size, &error) == NULL);
        CHECK(error.code == ZEFMAP_ERROR_TRUNCATED);
        /* Larger than any zefmap: refused before a byte is read. */
        CHECK(zefmap_load_buffer(b.data, ((size_t)64 << 20) + 1, &error) == NULL);
        /* The length passed above is one byte over 64 MiB although the buffer holds 1024 bytes, so
           a loader that read first would run far past its end. */
        CHECK(error.code == ZEFMAP_ERROR_READ);
        CHECK_TEXT(error.message, "larger than 64 MiB, more than any zefmap");
        CHECK(zefmap_load_buffer(NULL, 16, &error) == NULL);
        CHECK(error.code == ZEFMAP_ERROR_ARGUMENT);
        CHECK(zefmap_load_file(NULL, &error) == NULL);
        CHECK(error.code == ZEFMAP_ERROR_ARGUMENT);
    }
    CHECK_TEXT(zefmap_status_text(ZEFMAP_ERROR_TRUNCATED), "truncated zefmap");
    /* A number outside the enum still gives a text and not NULL, so a caller can print the result
       directly. */
    CHECK_TEXT(zefmap_status_text((enum zefmap_status)99), "unknown status");
}

/* Loads through the file system, where messages start with a path. That part depends on dir, so
   strstr looks only for what follows it. dir must exist, be writable and hold no missing.zefmap;
   example.zefmap is overwritten and left behind. */
static void test_files(const char *dir)
{
    char path[4096];
    struct zefmap_error error;
    struct zefmap *map;
    struct bytes b;
    FILE *file;

    snprintf(path, sizeof path, "%s/missing.zefmap", dir);
    CHECK(zefmap_load_file(path, &error) == NULL);
    CHECK(error.code == ZEFMAP_ERROR_READ);
    CHECK(strstr(error.message, "missing.zefmap: No such file or directory") != NULL);
    /* On Linux a directory can be opened for reading and fail only at the first read, so this
       reaches a different failure from the missing file but expects the same code. */
    CHECK(zefmap_load_file(dir, &error) == NULL); /* a directory */
    CHECK(error.code == ZEFMAP_ERROR_READ);

    snprintf(path, sizeof path, "%s/example.zefmap", dir);
    write_map(&b, 1, RECORDS, 1);
    file = fopen(path, "wb");
    CHECK(file != NULL);
    if (!file)
        return;
    /* Writes 195 of the 196 bytes, so the header and all the mappings are there and only the last
       compose rule is incomplete. */
    fwrite(b.data, 1, b.size - 1, file); /* its last byte left out */
    fclose(file);
    CHECK(zefmap_load_file(path, &error) == NULL);
    CHECK(error.code == ZEFMAP_ERROR_TRUNCATED);
    CHECK(strstr(error.message, "example.zefmap: truncated zefmap: 14 mappings") != NULL);

    /* Mode "wb" empties the file first, so the whole map replaces the short one under the same
       path. */
    file = fopen(path, "wb");
    if (!file)
        return;
    fwrite(b.data, 1, b.size, file);
    fclose(file);
    map = zefmap_load_file(path, &error);
    CHECK(map != NULL && error.code == ZEFMAP_OK && zefmap_mapping_count(map) == RECORDS);
    zefmap_free(map);
}

/* Presses and releases the keys of a chord (pressed in order, released in
 * reverse) and appends the UTF-8 typed to `text`. */
static void chord(struct zefmap_state *state, const unsigned *keys, size_t count, char *text)
{
    struct zefmap_event event;
    size_t i;
    for (i = 0; i < count; ++i) {
        zefmap_state_key(state, (uint16_t)keys[i], ZEFMAP_KEY_PRESS, &event);
        strcat(text, event.utf8);
    }
    /* Testing i before lowering it visits count - 1 down to 0 and stops there; an unsigned i could
       never fail a test for i >= 0. */
    for (i = count; i-- > 0;) {
        zefmap_state_key(state, (uint16_t)keys[i], ZEFMAP_KEY_RELEASE, &event);
        /* A release is expected to type nothing. Appending its text anyway makes a character typed
           twice show up in the comparison. */
        strcat(text, event.utf8);
    }
}

static void test_typing(void)
{
    /* Chords of up to three keys, one after the other; 0 ends a chord. */
    static const struct {
        /* Unused places are zero, which marks the end both of a chord and of the list of chords. A
           chord of three keys has no zero after it, so the loops also stop at the array bounds. */
        unsigned keys[8][3];
        const char *text;
    } cases[] = {
        {{{30}, {42, 30}, {57}}, "aA "},
        {{{58}, {30}, {42, 30}, {58}, {30}}, "Aaa"},     /* Caps Lock toggles Shift for letters */
        {{{42, 57}}, " "},                               /* no Shift record: the plain one */
        {{{40}, {30}}, "\xc3\xa1"},                      /* dead acute, a: U+00E1 */
        {{{40}, {57}}, "'"},                             /* no rule: the dead key alone */
        {{{42, 40}, {30}}, "\"a"},                       /* no rule (", a) */
        {{{40}, {40}}, "'"},                             /* the same dead key twice */
        {{{40}, {42, 40}}, "'"},                         /* another one: the first types */
        {{{127}, {40}, {18}}, "\xc3\xa9"},               /* Compose ' e */
        {{{127}, {30}, {18}}, "ae"},                     /* Compose a e: no rule */
        {{{29, 30}}, ""},                                /* Control+A: a shortcut */
        {{{29, 56, 60}, {30}}, "a"},                     /* a system key types nothing */
        {{{99}, {30}}, "a"},                             /* a key without a record */
    };
    struct zefmap *map = example_map();
    struct zefmap_state *state = zefmap_state_new(map);
    size_t i, k, n;
    zefmap_free(map); /* the state keeps its own tables */
    CHECK(state != NULL);
    if (!state)
        return;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        char text[64] = "";
        /* Drops held keys, locks and a waiting dead key, so no row depends on the one before it. */
        zefmap_state_reset(state);
        for (k = 0; k < 8 && cases[i].keys[k][0]; ++k) {
            /* Counts the keys of the chord: {42, 30} gives n = 2, and {29, 56, 60} stops at 3
               without looking at a fourth. */
            for (n = 0; n < 3 && cases[i].keys[k][n]; ++n)
                ;
            chord(state, cases[i].keys[k], n, text);
        }
        if (strcmp(text, cases[i].text) != 0) {
            fprintf(stderr, "typing case %u: \"%s\", expected \"%s\"\n", (unsigned)i, text,
                    cases[i].text);
            ++failures;
        }
    }
    zefmap_state_free(state);
}

/* One state runs through the whole function, so the order of the calls matters: a modifier stays
   held until its release or a reset, and a dead key waits for the next key. */
static void test_events(void)
{
    struct zefmap *map = example_map();
    struct zefmap_state *state = zefmap_state_new(map);
    struct zefmap_event e;
    /* Eight bytes are too few for the console action and enough for "reboot", so both the cut and
       the whole text are checked with one buffer. */
    char action[8];

    /* Shift held: the event says what is held and which record served. */
    CHECK(zefmap_state_key(state, 42, ZEFMAP_KEY_PRESS, &e) == ZEFMAP_EFFECT_MODIFIER);
    CHECK(zefmap_state_held(state) == SHIFT);
    CHECK(zefmap_state_key(state, 30, ZEFMAP_KEY_PRESS, &e) == ZEFMAP_EFFECT_CHARACTER);
    CHECK(e.held == SHIFT && e.combination == SHIFT && e.has_record && e.record.character == 'A');
    CHECK(e.keycode == 'A' && e.length == 1 && e.characters[0] == 'A');
    CHECK_TEXT(e.utf8, "A");
    /* A letter repeats; a modifier's repeat does nothing. */
    CHECK(zefmap_state_key(state, 30, ZEFMAP_KEY_REPEAT, &e) == ZEFMAP_EFFECT_CHARACTER);
    CHECK(zefmap_state_key(state, 42, ZEFMAP_KEY_REPEAT, &e) == ZEFMAP_EFFECT_NONE);
    CHECK(zefmap_state_key(state, 30, ZEFMAP_KEY_RELEASE, &e) == ZEFMAP_EFFECT_NONE);
    CHECK(zefmap_state_key(state, 42, ZEFMAP_KEY_RELEASE, &e) == ZEFMAP_EFFECT_MODIFIER);
    /* Pressing, repeating and releasing key 42 leaves nothing held; a repeat counted as a second
       press would leave Shift behind. */
    CHECK(zefmap_state_held(state) == 0);

    /* A dead key waits, then a rule gives one character of two bytes. */
    CHECK(zefmap_state_key(state, 40, ZEFMAP_KEY_PRESS, &e) == ZEFMAP_EFFECT_DEAD);
    CHECK(e.length == 0 && e.utf8[0] == '\0' && zefmap_state_waiting(state) == '\'');
    CHECK(zefmap_state_key(state, 57, ZEFMAP_KEY_PRESS, &e) == ZEFMAP_EFFECT_CHARACTER);
    /* There is no rule for ' and a space, so the space only ends the wait: the dead key's
       character is typed once and the space itself is not. */
    CHECK(e.length == 1 && e.characters[0] == '\'');
    CHECK(zefmap_state_key(state, 40, ZEFMAP_KEY_PRESS, &e) == ZEFMAP_EFFECT_DEAD);
    CHECK(zefmap_state_key(state, 18, ZEFMAP_KEY_PRESS, &e) == ZEFMAP_EFFECT_CHARACTER);
    CHECK(e.length == 1 && e.characters[0] == 0xe9);
    CHECK_TEXT(e.utf8, "\xc3\xa9");
    /* Asks the rules directly, without key presses. The order of the two characters is that of the
       rule, the waiting one first. */
    CHECK(zefmap_state_compose(state, '\'', 'a') == 0xe1);
    CHECK(zefmap_state_compose(state, 'a', 'a') == ZEFMAP_NO_CHARACTER);

    /* The locks, and reset. */
    CHECK(zefmap_state_key(state, 58, ZEFMAP_KEY_PRESS, &e) == ZEFMAP_EFFECT_LOCK);
    /* The event reports the locks as they were when the key was pressed, the state as they are
       afterwards, so the two differ for this one press. */
    CHECK(e.locks == 0 && zefmap_state_locks(state) == ZEFMAP_LOCK_CAPS);
    /* The event pointer may be null when only the change of state matters. Shift is left held here
       on purpose for the reset to clear. */
    zefmap_state_key(state, 42, ZEFMAP_KEY_PRESS, NULL);
    zefmap_state_reset(state);
    CHECK(zefmap_state_locks(state) == 0 && zefmap_state_held(state) == 0);

    /* Control+Alt+F2: a system key, its action in words. */
    zefmap_state_key(state, 29, ZEFMAP_KEY_PRESS, NULL);
    zefmap_state_key(state, 56, ZEFMAP_KEY_PRESS, NULL);
    CHECK(zefmap_state_key(state, 60, ZEFMAP_KEY_PRESS, &e) == ZEFMAP_EFFECT_SYSTEM);
    CHECK(e.special == 0x101 && e.keycode == 0x01000000ul && e.length == 0);
    /* Returns the length of the full text, 9, even though only 7 characters and the NUL fit. As
       with snprintf, a result not below the buffer size means the text was cut. */
    CHECK(zefmap_system_action_text(e.special, action, sizeof action) == 9);
    CHECK_TEXT(action, "console"); /* cut to fit, NUL-terminated */
    CHECK(zefmap_system_action_text(ZEFMAP_SYSTEM_REBOOT, action, sizeof action) == 6);
    CHECK_TEXT(action, "reboot");
    /* Alt has to go before the next press. Control stays held alone, which selects key 30's
       Control record; with both held there is no record for that combination. */
    CHECK(zefmap_state_key(state, 56, ZEFMAP_KEY_RELEASE, &e) == ZEFMAP_EFFECT_MODIFIER);
    /* Control+A: a shortcut, reported by its key code. */
    CHECK(zefmap_state_key(state, 30, ZEFMAP_KEY_PRESS, &e) == ZEFMAP_EFFECT_SHORTCUT);
    CHECK(e.keycode == 0x04000041ul && e.length == 0);

    /* Out of range and without a record: nothing, and said so. */
    CHECK(zefmap_state_key(state, 99, ZEFMAP_KEY_PRESS, &e) == ZEFMAP_EFFECT_NONE);
    /* The scan code is still filled in when no record served, so a caller can tell which key it
       was. */
    CHECK(!e.has_record && e.keycode == 0 && e.scancode == 99);
    CHECK(zefmap_state_key(state, 0xffff, ZEFMAP_KEY_PRESS, &e) == ZEFMAP_EFFECT_NONE);
    /* Key 30 has a record, so only the direction, which is none of press, release and repeat, can
       be the reason for doing nothing. */
    CHECK(zefmap_state_key(state, 30, (enum zefmap_key_direction)3, &e) == ZEFMAP_EFFECT_NONE);
    zefmap_state_free(state);
    zefmap_free(map);
}

/* What on_key needs, handed to it through the reader's data pointer. It must outlive the reader;
   the state is made and freed by the test. */
struct typed {
    struct zefmap_state *state;
    char text[64];
    unsigned events;
};

/* Called by the reader for each key event; turns it into text through the state, as a program
   using the library would. */
static void on_key(void *data, uint16_t scancode, enum zefmap_key_direction direction)
{
    struct typed *typed = (struct typed *)data;
    struct zefmap_event e;
    zefmap_state_key(typed->state, scancode, direction, &e);
    /* Strictly less leaves room for the NUL: 63 bytes in all still fit in 64. Text that doesn't
       fit is left out whole, so no UTF-8 sequence is split. */
    if (strlen(typed->text) + strlen(e.utf8) < sizeof typed->text)
        strcat(typed->text, e.utf8);
    /* Counts events that type nothing too, such as releases, so a lost or repeated event shows
       even when the text is right. */
    ++typed->events;
}

static void test_event_streams(void)
{
    /* Codes are hexadecimal: 002a is key 42 (Shift) and 001e is key 30. Only lines of type 0001
       are key events, seven of them; the 0004 and 0000 lines must not reach on_key. Shift with the
       letter types A, then the press and the repeat (value 0002) type a twice. */
    static const char evemu[] = "# EVEMU 1.3\n"
                                "N: a keyboard\n"
                                "E: 0.000001 0004 0004 458756\t# EV_MSC / MSC_SCAN\n"
                                "E: 0.000001 0001 002a 0001\t# EV_KEY / KEY_LEFTSHIFT 1\n"
                                "E: 0.000002 0001 001e 0001\n"
                                "E: 0.000002 0000 0000 0000\n"
                                "E: 0.000003 0001 001e 0000\n"
                                "E: 0.000004 0001 002a 0000\n"
                                "E: 0.000005 0001 001e 0001\n"
                                "E: 0.000006 0001 001e 0002\n"
                                "E: 0.000007 0001 001e 0000"; /* no last line feed */
    struct zefmap *map = example_map();
    struct typed typed;
    struct zefmap_error error;
    struct zefmap_event_reader *reader;
    size_t i;

    typed.state = zefmap_state_new(map);
    typed.text[0] = '\0';
    typed.events = 0;
    reader = zefmap_event_reader_new(on_key, &typed, 0);
    CHECK(reader != NULL);
    /* A byte at a time, as a slow pipe would give them. */
    for (i = 0; i + 1 < sizeof evemu; ++i)
        CHECK(zefmap_event_reader_feed(reader, evemu + i, 1, &error) == 1);
    /* The last line has no line feed, so only this call can tell that it is complete. The seventh
       event and the final count depend on it. */
    CHECK(zefmap_event_reader_finish(reader, &error) == 1);
    CHECK_TEXT(typed.text, "Aaa");
    CHECK(typed.events == 7);
    zefmap_event_reader_free(reader);

    /* A damaged event line: what came before is typed, then the error. */
    zefmap_state_reset(typed.state);
    typed.text[0] = '\0';
    reader = zefmap_event_reader_new(on_key, &typed, 0);
    {
        /* The second line has a time, a type and a code but no value. The size passed on leaves
           out the terminating NUL, which is not part of the stream. */
        static const char bad[] = "E: 0.1 0001 001e 1\nE: 0.2 0001 001e\n";
        CHECK(zefmap_event_reader_feed(reader, bad, sizeof bad - 1, &error) == 0);
        CHECK(error.code == ZEFMAP_ERROR_EVENTS);
        CHECK_TEXT(error.message,
                   "line 2: an event line is \"E: TIME TYPE CODE VALUE\", not \"E: 0.2 0001 001e\"");
        CHECK_TEXT(typed.text, "a");
    }
    zefmap_event_reader_free(reader);

    /* Records of a device, cut short at the end. */
    reader = zefmap_event_reader_new(on_key, &typed, 1);
    /* Three bytes are not an error yet, since the rest of the record could come with the next
       call. Only finish knows that nothing follows. */
    CHECK(zefmap_event_reader_feed(reader, "abc", 3, &error) == 1);
    CHECK(zefmap_event_reader_finish(reader, &error) == 0);
    CHECK(error.code == ZEFMAP_ERROR_EVENTS);
    CHECK(strstr(error.message, "the stream ends 3 bytes into an event record") != NULL);
    zefmap_event_reader_free(reader);
    /* A reader without a callback would have nowhere to send its events, so none is made. */
    CHECK(zefmap_event_reader_new(NULL, NULL, 0) == NULL);

    zefmap_state_free(typed.state);
    zefmap_free(map);
}

/* Each function has to accept a null object without crashing, and the ones that return something
   give their failure or empty value. */
static void test_null_arguments(void)
{
    struct zefmap_event e;
    struct zefmap_error error;
    zefmap_free(NULL);
    zefmap_state_free(NULL);
    zefmap_state_reset(NULL);
    zefmap_event_reader_free(NULL);
    CHECK(zefmap_state_new(NULL) == NULL);
    CHECK(zefmap_mapping_count(NULL) == 0 && zefmap_compose_count(NULL) == 0);
    CHECK(zefmap_get_mapping(NULL, 0, NULL) == 0);
    CHECK(zefmap_state_key(NULL, 30, ZEFMAP_KEY_PRESS, &e) == ZEFMAP_EFFECT_NONE);
    /* The event is filled in even without a state, so a caller that ignores the result can still
       use utf8 as an empty string. */
    CHECK(e.length == 0 && e.utf8[0] == '\0');
    CHECK(zefmap_state_waiting(NULL) == ZEFMAP_NO_CHARACTER);
    CHECK(zefmap_event_reader_feed(NULL, "", 0, &error) == 0 && error.code == ZEFMAP_ERROR_ARGUMENT);
    CHECK(zefmap_event_reader_finish(NULL, NULL) == 0);
    /* With no buffer at all the call only measures: it returns the 12 characters the text would
       need, without the NUL. */
    CHECK(zefmap_system_action_text(0x181, NULL, 0) == 12);
}

/* Exit status 2 means wrong usage, 1 at least one failed check, 0 none. Each test builds its own
   map, so a failure in one doesn't keep the others from running. */
int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: libzefmap_test DIRECTORY\n");
        return 2;
    }
    test_loading_and_records();
    test_damaged_maps();
    test_files(argv[1]);
    test_typing();
    test_events();
    test_event_streams();
    test_null_arguments();
    if (failures)
        fprintf(stderr, "%d check(s) failed\n", failures);
    return failures ? 1 : 0;
}
