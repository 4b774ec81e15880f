#!/usr/bin/env bash
# libzefmap types what zefdump --type types: a table of maps (the example
# keymap, the worked example of zefmap(5) with a Compose key, real console
# keymaps and XKB layouts where they are installed) and key sequences
# (letters with Shift and Caps Lock, AltGr, dead keys and their rules, the
# Compose key, shortcuts, the keypad), each typed through both. The example
# program types a recording of key events as zefdump --events does.
# Usage: libzefmap_typing_test.sh ZEFCONV ZEFDUMP TYPER EXAMPLE DIR [ZEFXKB]
set -euo pipefail
zefconv=$1 zefdump=$2 typer=$3 example=$4 dir=$5 zefxkb=${6:-}
source=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$dir" && mkdir -p "$dir"

cat >"$dir/manual.kmap" <<'KMAP'
keymaps 0-2,4,8,12
keycode 42 = Shift
keycode 29 = Control
keycode 56 = Alt
keycode 58 = Caps_Lock
keycode 30 = +a
keycode 18 = +e
keycode 57 = space
keycode 40 = dead_acute dead_diaeresis
keycode 127 = Compose
control alt keycode 60 = Console_2
compose '\'' 'a' to 225
compose '\'' 'e' to 233
compose 'a' 'e' to 230
KMAP

maps=("$source/examples/us.kmap" "$dir/manual.kmap")
for tree in /usr/share/keymaps/i386/qwertz/de-latin1.kmap.gz /usr/share/keymaps/i386/azerty/fr-latin1.kmap.gz \
    /usr/share/keymaps/i386/qwerty/cz-lat2.kmap.gz; do
    [ -e "$tree" ] && maps+=("$tree")
done
zefmaps=()
for m in "${maps[@]}"; do
    out=$dir/$(basename "${m%%.*}").zefmap
    "$zefconv" "$m" "$out" 2>/dev/null
    zefmaps+=("$out")
done
if [ -n "$zefxkb" ] && [ -d /usr/share/X11/xkb/symbols ]; then
    for layout in "de nodeadkeys" "fr" "us intl" "ru"; do
        set -- $layout
        out=$dir/xkb-$1${2:+-$2}.zefmap
        "$zefxkb" --layout "$1" ${2:+--variant "$2"} "$out" 2>/dev/null
        zefmaps+=("$out")
    done
fi

sequences=(
    "16 17 18 19 20 21 22 23 24 25 30 31 32 33 34 35 36 37 38 44 45 46 47 48 49 50 57"
    "42+16 54+17 42+2 42+3 58 16 17 42+16 58 16 42+58 30"
    "2 3 4 5 6 7 8 9 10 11 12 13 26 27 39 40 41 43 51 52 53 86"
    "40 30 40 57 40 40 42+40 30 40 18 13 18 42+13 30 27 18 26 30 41 30"
    "100+16 100+18 100+3 100+8 100+12 100+40 30 100+41 18 100+42+30"
    "127 40 30 127 30 18 127 40 18 127 44 30"
    "29+30 56+30 29+56+60 29+46 30 56+2"
    "69 71 72 73 79 80 81 82 83 98 55 74 78 96 69 71"
)
status=0
for map in "${zefmaps[@]}"; do
    for keys in "${sequences[@]}"; do
        expected=$("$zefdump" --type="$keys" "$map")
        actual=$("$typer" "$map" "$keys")
        if [ "$expected" != "$actual" ]; then
            echo "$(basename "$map"), keys '$keys': libzefmap types '$actual', zefdump '$expected'" >&2
            status=1
        fi
    done
    for events in "$source/zefdump/tests/fixtures/shift-held.evemu"; do
        expected=$("$zefdump" --events="$events" "$map")
        actual=$("$example" --text "$map" "$events")
        if [ "$expected" != "$actual" ]; then
            echo "$(basename "$map"), $events: the example types '$actual', zefdump '$expected'" >&2
            status=1
        fi
    done
done
echo "${#zefmaps[@]} maps, ${#sequences[@]} sequences each"
exit $status
