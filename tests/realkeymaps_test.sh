#!/usr/bin/env bash
# Converts keymaps that nobody here wrote, in both output forms: every keymap of
# the installed console keymap tree (Debian's console-data), and keymaps that
# ckbcomp (console-setup) makes from the installed XKB layouts (xkb-data).
#
# Every run must end with exit code 0, or with 4 where the reading stores no
# mapping at all (some Amiga, Sun and Mac maps start with scan code 0 or a
# hexadecimal one, which ends the reading of the file at once); both forms must
# end alike, with the same messages, and every output must pass zefcheck. At the
# end it prints the totals: files converted, warnings, the most frequent ones.
#
# Usage: realkeymaps_test.sh <zefconv> <zefcheck> <work directory>
# Exits with 77 (skipped) when the keymap tree, ckbcomp or the XKB data is missing.
set -euo pipefail

zefconv=$1
zefcheck=$2
work=$3
keymaps=/usr/share/keymaps
xkb=/usr/share/X11/xkb
min_generated=50

if [ ! -d "$keymaps" ] || ! command -v ckbcomp >/dev/null || [ ! -f "$xkb/rules/base.lst" ]; then
    echo "skipped: needs $keymaps (console-data), ckbcomp (console-setup) and $xkb (xkb-data)"
    exit 77
fi

rm -rf "$work"
mkdir -p "$work/out" "$work/ckbcomp"

# The tree as installed, unpacked, so that includes resolve as on a system.
cp -R "$keymaps" "$work/keymaps"
find "$work/keymaps" -name '*.gz' -exec gunzip -f {} +

# Every layout, the first variant of each, and some layouts in a legacy
# character set (those keymaps have compose lines).
{
    awk '/^! /{ section = $2; next }
         section == "layout" && NF { print $1 }
         section == "variant" && NF { sub(":", "", $2); if (!seen[$2]++) print $2 "-" $1, $2, $1 }' \
        "$xkb/rules/base.lst" | awk 'NF == 1 { print $1, $1; next } { print }'
    for pair in cz:ISO-8859-2 pl:ISO-8859-2 de:ISO-8859-15 fr:ISO-8859-15 ru:KOI8-R ua:KOI8-U \
                gr:ISO-8859-7 il:ISO-8859-8 tr:ISO-8859-9 lt:ISO-8859-13 th:TIS-620 by:CP1251; do
        echo "${pair%%:*}-${pair#*:} -charmap ${pair#*:} ${pair%%:*}"
    done
} >"$work/ckbcomp/jobs"

generate() {
    local name=$1
    shift
    if ! ckbcomp "$@" >"$work/ckbcomp/$name.kmap" 2>"$work/ckbcomp/$name.log" ||
        [ ! -s "$work/ckbcomp/$name.kmap" ]; then
        rm -f "$work/ckbcomp/$name.kmap"
        echo "$name" >>"$work/ckbcomp/failed"
    fi
}
export -f generate
export work
xargs -L 1 -P "$(nproc)" bash -c 'generate "$@"' _ <"$work/ckbcomp/jobs"

generated=$(find "$work/ckbcomp" -name '*.kmap' | wc -l)
if [ "$generated" -lt "$min_generated" ]; then
    echo "FAIL: ckbcomp made only $generated keymaps, at least $min_generated are needed"
    exit 1
fi

failures=0
converted=0
empty=()

fail() {
    echo "FAIL: $1: $2"
    failures=$((failures + 1))
}

# convert <directory> <keymap name relative to it>: both forms, run from that directory.
convert() {
    local dir=$1 name=$2
    local out="$work/out/${dir##*/}_${name//\//_}"
    local code=0 hcode=0
    (cd "$dir" && "$zefconv" "$name" "$out.zefmap") 2>"$out.err" || code=$?
    (cd "$dir" && "$zefconv" --header "$name" "$out.h") 2>"$out.herr" || hcode=$?
    converted=$((converted + 1))

    if [ "$code" != "$hcode" ]; then
        fail "$name" "exit code $code for the zefmap, $hcode for the header"
    elif ! cmp -s "$out.err" "$out.herr"; then
        fail "$name" "the two forms print different messages"
    elif [ "$code" = 0 ]; then
        local problem
        if ! problem=$("$zefcheck" "$out.zefmap" "$out.h"); then
            fail "$name" "$problem"
        fi
    elif [ "$code" = 4 ]; then
        if [ -e "$out.zefmap" ] || [ -e "$out.h" ]; then
            fail "$name" "exit code 4 but the output it made is left"
        elif [ "$(tail -n 1 "$out.err")" != "Parsing kmap '$name' failed." ]; then
            fail "$name" "exit code 4 without its message"
        elif ! grep -q ': keycode out of range \[0\.\.0x2ff\]$' "$out.err"; then
            fail "$name" "exit code 4, but no scan code ended the reading"
        fi
        empty+=("$name")
    else
        fail "$name" "exit code $code: $(tail -n 3 "$out.err")"
    fi
}

tree_files=0
while IFS= read -r name; do
    convert "$work/keymaps" "$name"
    tree_files=$((tree_files + 1))
done < <(cd "$work/keymaps" && find . -name '*.kmap' -printf '%P\n' | LC_ALL=C sort)

# The installed tree read as it is, compressed files and includes, gives the
# same zefmap, byte for byte, as its unpacked copy.
compressed=0
while IFS= read -r name; do
    installed=$name
    [ -f "$keymaps/$name.gz" ] && installed=$name.gz
    [ "$installed" != "$name" ] && compressed=$((compressed + 1))
    out="$work/out/installed_${name//\//_}"
    code=0
    (cd "$keymaps" && "$zefconv" "$installed" "$out.zefmap") 2>"$out.err" || code=$?
    # (A run that fails leaves no output in either tree.)
    copy=$work/out/keymaps_${name//\//_}.zefmap
    if [ -e "$out.zefmap" ] || [ -e "$copy" ]; then
        if ! cmp -s "$out.zefmap" "$copy"; then
            fail "$installed" "read from the installed tree (exit code $code), the zefmap differs from the unpacked copy's"
        fi
    fi
done < <(cd "$work/keymaps" && find . -name '*.kmap' -printf '%P\n' | LC_ALL=C sort)

while IFS= read -r name; do
    convert "$work/ckbcomp" "$name"
done < <(cd "$work/ckbcomp" && find . -name '*.kmap' -printf '%P\n' | LC_ALL=C sort)

{
    echo "Converted $converted keymaps in both forms: $tree_files of the keymap tree," \
        "$generated made by ckbcomp ($(wc -l <"$work/ckbcomp/jobs") asked for)."
    echo "Read again from the installed tree: $tree_files keymaps ($compressed compressed)," \
        "each giving the zefmap of its unpacked copy."
    echo "Exit code 4 (no mapping stored) for ${#empty[@]}: ${empty[*]}"
    cat "$work"/out/keymaps_*.err "$work"/out/ckbcomp_*.err | grep '^Warning: keymap file ' >"$work/warnings" || true
    echo "Warnings in all: $(wc -l <"$work/warnings")" \
        "(keymap tree: $(cat "$work"/out/keymaps_*.err | grep -c '^Warning: keymap file ' || true)," \
        "ckbcomp: $(cat "$work"/out/ckbcomp_*.err | grep -c '^Warning: keymap file ' || true))."
    # sed reads its input to the end: head would leave sort writing into a
    # closed pipe now and then, a failure under pipefail.
    echo "Most frequent warnings:"
    sed -E 's/^Warning: keymap file .*, line [0-9]+: //; s/^(symbol could not be parsed: ).*/\1<symbol>/' \
        "$work/warnings" | sort | uniq -c | sort -rn | sed -n 1,10p
    echo "Most frequent symbols that could not be parsed:"
    sed -nE 's/^Warning: keymap file .*, line [0-9]+: symbol could not be parsed: //p' \
        "$work/warnings" | sort | uniq -c | sort -rn | sed -n 1,15p
} | tee "$work/summary.txt"

if [ "$failures" -gt 0 ]; then
    echo "$failures conversions failed"
    exit 1
fi
