/* Types the word "zefmap" (by the keys of a US keyboard) through each map
 * given, and prints what each typed, one line a map. */
#include <zefmap.h>

#include <stdio.h>

int main(int argc, char **argv)
{
    static const uint16_t keys[] = {44, 18, 33, 50, 30, 25}; /* z e f m a p */
    int i;
    size_t k;
    for (i = 1; i < argc; ++i) {
        struct zefmap_error error;
        struct zefmap *map = zefmap_load_file(argv[i], &error);
        struct zefmap_state *state;
        if (!map) {
            fprintf(stderr, "typeword: %s\n", error.message);
            return 1;
        }
        state = zefmap_state_new(map);
        for (k = 0; k < sizeof keys / sizeof keys[0]; ++k) {
            struct zefmap_event event;
            zefmap_state_key(state, keys[k], ZEFMAP_KEY_PRESS, &event);
            fputs(event.utf8, stdout);
            zefmap_state_key(state, keys[k], ZEFMAP_KEY_RELEASE, &event);
        }
        putchar('\n');
        zefmap_state_free(state);
        zefmap_free(map);
    }
    return 0;
}
