/* Types a key sequence through a zefmap with libzefmap and prints the text,
 * as zefdump --type prints it, for the test that compares the two.
 * Usage: libzefmap_type ZEFMAP KEYS, where KEYS are scan codes, + between
 * keys held together and spaces between chords ("42+30 57"). */
#include "zefmap.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void key(struct zefmap_state *state, unsigned long code, enum zefmap_key_direction d)
{
    struct zefmap_event event;
    zefmap_state_key(state, (uint16_t)code, d, &event);
    fputs(event.utf8, stdout);
}

int main(int argc, char **argv)
{
    struct zefmap_error error;
    struct zefmap *map;
    struct zefmap_state *state;
    const char *at;
    if (argc != 3) {
        fprintf(stderr, "usage: libzefmap_type ZEFMAP KEYS\n");
        return 2;
    }
    map = zefmap_load_file(argv[1], &error);
    if (!map) {
        fprintf(stderr, "%s\n", error.message);
        return 1;
    }
    state = zefmap_state_new(map);
    for (at = argv[2]; *at;) {
        unsigned long keys[16];
        size_t count = 0, i;
        while (*at == ' ')
            ++at;
        while (*at && *at != ' ') {
            char *end;
            const unsigned long code = strtoul(at, &end, 0);
            if (end == at || count == 16 || code > 0xffff) {
                fprintf(stderr, "bad keys at '%s'\n", at);
                return 2;
            }
            keys[count++] = code;
            at = *end == '+' ? end + 1 : end;
        }
        for (i = 0; i < count; ++i)
            key(state, keys[i], ZEFMAP_KEY_PRESS);
        while (count-- > 0)
            key(state, keys[count], ZEFMAP_KEY_RELEASE);
    }
    putchar('\n');
    zefmap_state_free(state);
    zefmap_free(map);
    return 0;
}
