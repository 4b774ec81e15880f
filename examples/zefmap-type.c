/* zefmap-type: types the key events of an event device, or of a recording,
 * through a zefmap with libzefmap, and says what each key did.
 *
 *   zefmap-type us.zefmap /dev/input/event3     (a keyboard, until Control+C)
 *   zefmap-type --text us.zefmap session.evemu  (only the text typed)
 *
 * EVENTS is an event device, a recording of its struct input_event records,
 * or the text evemu-record writes; "-" or nothing is standard input. Reading
 * a device needs the right to read it (often the group "input"). */
#define _POSIX_C_SOURCE 200809L

#include <zefmap.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static volatile sig_atomic_t interrupted = 0;

static void on_interrupt(int signal_number)
{
    (void)signal_number;
    interrupted = 1;
}

struct typing {
    struct zefmap_state *state;
    int text_only;
};

static const char *effect_text(enum zefmap_effect effect)
{
    switch (effect) {
    case ZEFMAP_EFFECT_NONE:
        return "nothing";
    case ZEFMAP_EFFECT_CHARACTER:
        return "types";
    case ZEFMAP_EFFECT_KEY:
        return "a key, no character";
    case ZEFMAP_EFFECT_SHORTCUT:
        return "a shortcut";
    case ZEFMAP_EFFECT_DEAD:
        return "dead key";
    case ZEFMAP_EFFECT_MODIFIER:
        return "modifier";
    case ZEFMAP_EFFECT_LOCK:
        return "lock toggled";
    case ZEFMAP_EFFECT_SYSTEM:
        return "system action";
    }
    return "?";
}

/* One line an event: "press 30: held 0x01 locks 0x00: types "A" U+0041 (key
 * code 0x00000041)". */
static void on_key(void *data, uint16_t scancode, enum zefmap_key_direction direction)
{
    static const char *const directions[] = {"release", "press", "repeat"};
    struct typing *typing = (struct typing *)data;
    struct zefmap_event event;
    size_t i;
    zefmap_state_key(typing->state, scancode, direction, &event);
    if (typing->text_only) {
        fputs(event.utf8, stdout);
        fflush(stdout);
        return;
    }
    printf("%-7s %3u: held 0x%02x locks 0x%02x: %s", directions[direction], (unsigned)scancode,
           (unsigned)event.held, event.locks, effect_text(event.effect));
    if (event.length > 0) {
        printf(" \"%s\"", event.utf8);
        for (i = 0; i < event.length; ++i)
            printf(" U+%04lX", (unsigned long)event.characters[i]);
    }
    if (event.effect == ZEFMAP_EFFECT_SYSTEM) {
        char action[32];
        zefmap_system_action_text(event.special, action, sizeof action);
        printf(" (%s)", action);
    }
    if (event.has_record)
        printf(" (key code 0x%08lx)", (unsigned long)event.keycode);
    putchar('\n');
    fflush(stdout);
}

int main(int argc, char **argv)
{
    struct typing typing = {NULL, 0};
    struct zefmap_error error;
    struct zefmap *map;
    struct zefmap_event_reader *reader;
    struct sigaction action;
    struct stat status;
    const char *events;
    char buffer[4096];
    int fd, device, ok = 1, arg = 1;

    if (arg < argc && strcmp(argv[arg], "--text") == 0) {
        typing.text_only = 1;
        ++arg;
    }
    if (argc - arg < 1 || argc - arg > 2) {
        fprintf(stderr, "Usage: zefmap-type [--text] ZEFMAP [EVENTS]\n");
        return 2;
    }
    map = zefmap_load_file(argv[arg], &error);
    if (!map) {
        fprintf(stderr, "zefmap-type: %s\n", error.message);
        return 1;
    }
    typing.state = zefmap_state_new(map);
    zefmap_free(map); /* the state keeps what it needs */
    if (!typing.state) {
        fprintf(stderr, "zefmap-type: out of memory\n");
        return 1;
    }

    events = arg + 1 < argc ? argv[arg + 1] : "-";
    fd = strcmp(events, "-") == 0 ? 0 : open(events, O_RDONLY);
    if (fd < 0) {
        fprintf(stderr, "zefmap-type: %s: %s\n", events, strerror(errno));
        return 1;
    }
    /* An event device gives records from its first byte. */
    device = fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) && !isatty(fd);
    reader = zefmap_event_reader_new(on_key, &typing, device);
    if (!reader) {
        fprintf(stderr, "zefmap-type: out of memory\n");
        return 1;
    }

    memset(&action, 0, sizeof action);
    action.sa_handler = on_interrupt; /* no SA_RESTART: a blocked read returns */
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, NULL);
    sigaction(SIGTERM, &action, NULL);

    while (ok && !interrupted) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            snprintf(error.message, sizeof error.message, "%s", strerror(errno));
            ok = 0;
        } else if (n == 0) {
            break;
        } else {
            ok = zefmap_event_reader_feed(reader, buffer, (size_t)n, &error);
        }
    }
    if (ok && !interrupted)
        ok = zefmap_event_reader_finish(reader, &error);
    if (typing.text_only)
        putchar('\n');
    if (!ok)
        fprintf(stderr, "zefmap-type: %s: %s\n", events, error.message);
    zefmap_event_reader_free(reader);
    zefmap_state_free(typing.state);
    if (fd != 0)
        close(fd);
    return ok ? 0 : 1;
}
