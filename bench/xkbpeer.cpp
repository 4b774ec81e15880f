// xkbpeer LAYOUT [VARIANT]
//
// What libxkbcommon itself does for a layout, as one process: the keymap of
// the layout compiled from the evdev rules (model pc105, as zefxkb compiles
// it) and the Compose table of en_US.UTF-8 read. The peer of a zefxkb run in
// bench/compare.sh. Exits 1 when either fails.
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "Usage: xkbpeer LAYOUT [VARIANT]\n");
        return 2;
    }
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names = {"evdev", "pc105", argv[1], argc == 3 ? argv[2] : nullptr,
                                  nullptr};
    xkb_keymap *keymap =
        context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    xkb_compose_table *compose = context ? xkb_compose_table_new_from_locale(
                                               context, "en_US.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS)
                                         : nullptr;
    const int status = keymap && compose ? 0 : 1;
    xkb_compose_table_unref(compose);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return status;
}
