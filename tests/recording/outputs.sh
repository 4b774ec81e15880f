#!/usr/bin/env bash
# The program's outputs on a fixed set of inputs, kept as digests: for every
# conversion the digest of its inputs, of the zefmap, of the header, of the
# standard error of both runs and their exit codes. `record` writes them to a
# file; `compare` runs the program again and fails on any difference, so that
# a change to the reader that is meant to keep what it writes is checked byte
# for byte.
#
# The inputs: the examples, the fuzz corpus (each file read inside the fuzz
# fixture tree, as the fuzzer reads it, and all of them in one run), keymaps
# made by genkeymap and the same keymaps changed line by line into every kind
# of line the reader knows, bad ones too, and the real keymaps: every keymap
# of the installed console keymap tree and those that ckbcomp makes from the
# installed XKB layouts. A real keymap whose input digest is not the recorded
# one (another version of the packages) is not compared; where the packages
# are missing the real keymaps are left out.
#
# Usage: outputs.sh record|compare <zefconv> <genkeymap> <recording> <work directory>
set -euo pipefail

mode=$1
zefconv=$(realpath "$2")
genkeymap=$(realpath "$3")
recording=$4
work=$5
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
keymaps=/usr/share/keymaps
xkb=/usr/share/X11/xkb

case $mode in
record | compare) ;;
*)
    echo "usage: outputs.sh record|compare <zefconv> <genkeymap> <recording> <work directory>" >&2
    exit 2
    ;;
esac

rm -rf "$work"
mkdir -p "$work/out" "$work/generated" "$work/fuzz"
results=$work/results

digest() { sha256sum "$@" | cut -c1-16; }

# convert SET NAME DIRECTORY INPUT...: both forms, run from DIRECTORY, one
# line of digests appended to the results.
convert() {
    local set=$1 name=$2 dir=$3
    shift 3
    local code=0 hcode=0
    (cd "$dir" && "$zefconv" "$@" "$work/out/z") 2>"$work/out/err" || code=$?
    (cd "$dir" && "$zefconv" --header "$@" "$work/out/h") 2>"$work/out/herr" || hcode=$?
    local inputs
    inputs=$(cd "$dir" && cat -- "$@" 2>/dev/null | digest)
    touch "$work/out/z" "$work/out/h"
    echo "$set/$name $inputs $(digest <"$work/out/z") $(digest <"$work/out/h")" \
        "$(digest <"$work/out/err") $(digest <"$work/out/herr") $code $hcode" >>"$results"
    rm -f "$work/out/z" "$work/out/h"
}

# The examples, one by one and together.
examples=()
while IFS= read -r name; do
    examples+=("$name")
    convert examples "$name" "$source_dir/examples" "$name"
done < <(cd "$source_dir/examples" && find . -name '*.kmap' -printf '%P\n' | LC_ALL=C sort)

# The fuzz corpus inside the fuzz fixture tree, each file where the fuzzer
# writes its input, then all the corpus files in one run.
# The run of all of them reads copies beside the tree, named relative to it, so
# that its warnings do not depend on where the source tree is.
cp -R "$source_dir/fuzz/fixtures/." "$work/fuzz/"
mkdir -p "$work/fuzz/all/corpus" "$work/fuzz/all/examples"
corpus=()
while IFS= read -r name; do
    corpus+=("all/corpus/$name")
    cp "$source_dir/fuzz/corpus/$name" "$work/fuzz/all/corpus/$name"
    cp "$source_dir/fuzz/corpus/$name" "$work/fuzz/i386/qwerty/fuzz.kmap"
    convert fuzz "$name" "$work/fuzz" i386/qwerty/fuzz.kmap
done < <(cd "$source_dir/fuzz/corpus" && find . -type f -printf '%P\n' | LC_ALL=C sort)
for name in "${examples[@]}"; do
    cp "$source_dir/examples/$name" "$work/fuzz/all/examples/$name"
done
convert fuzz all "$work/fuzz" "${corpus[@]}" "${examples[@]/#/all/examples/}"

# Generated keymaps, and the same changed line by line: quotes, comments,
# prefix words, bad symbols, keymaps, compose, charset and include lines.
for spec in "1 1 1" "20 3 2" "255 1 3" "767 1 4" "40 2 5"; do
    read -r keys repeat seed <<<"$spec"
    name=k$keys-r$repeat-s$seed.kmap
    "$genkeymap" --keys "$keys" --repeat "$repeat" --seed "$seed" "$work/generated/$name"
    convert generated "$name" "$work/generated" "$name"
    awk -v seed="$seed" '
        NR % 7 == 1 { print "keymaps 0-" (NR % 256) ",300," (NR % 5) "-" (NR % 3) }
        NR % 11 == 2 { gsub(/ a /, " \"a\" "); gsub(/ b /, " \"b\"c ") }
        NR % 13 == 3 { sub(/=/, "= Control_Meta_x Hyper_L #") }
        NR % 17 == 4 { sub(/^keycode/, "shift control keycode") }
        NR % 19 == 5 { sub(/^keycode [0-9]+/, "keycode " (NR * 37 % 800)) }
        NR % 23 == 6 { print "compose '\''a'\'' '\''" NR % 10 "'\'' to " (NR % 300) }
        NR % 29 == 7 { print "charset \"iso-8859-" (NR % 16) "\"" }
        NR % 31 == 8 { print "include \"nowhere" NR "\"" }
        NR % 37 == 9 { print "strings as usual"; print "alt_is_meta"; print "keymaps" }
        NR % 41 == 10 { gsub(/U\+0/, "U+") }
        NR % 43 == 11 { sub(/^keycode [0-9]+ =/, "keycode 30 = VoidSymbol") }
        { print }
    ' "$work/generated/$name" >"$work/generated/mixed-$name"
    convert generated "mixed-$name" "$work/generated" "mixed-$name"
done
convert generated several "$work/generated" k20-r3-s2.kmap mixed-k40-r2-s5.kmap k1-r1-s1.kmap

# The real keymaps: the keymap tree unpacked, run from its root, and the
# keymaps that ckbcomp makes of every layout and the first variant of each.
if [ -d "$keymaps" ]; then
    cp -R "$keymaps" "$work/keymaps"
    find "$work/keymaps" -name '*.gz' -exec gunzip -f {} +
    while IFS= read -r name; do
        convert keymaps "$name" "$work/keymaps" "$name"
    done < <(cd "$work/keymaps" && find . -name '*.kmap' -printf '%P\n' | LC_ALL=C sort)
fi
if command -v ckbcomp >/dev/null && [ -f "$xkb/rules/base.lst" ]; then
    mkdir -p "$work/ckbcomp"
    awk '/^! /{ section = $2; next }
         section == "layout" && NF { print $1 }
         section == "variant" && NF { sub(":", "", $2); if (!seen[$2]++) print $2 "-" $1, $2, $1 }' \
        "$xkb/rules/base.lst" | awk 'NF == 1 { print $1, $1; next } { print }' >"$work/ckbcomp/jobs"
    generate() {
        ckbcomp "${@:2}" >"$work/ckbcomp/$1.kmap" 2>/dev/null || rm -f "$work/ckbcomp/$1.kmap"
    }
    export -f generate
    export work
    xargs -L 1 -P 6 bash -c 'generate "$@"' _ <"$work/ckbcomp/jobs"
    while IFS= read -r name; do
        convert ckbcomp "$name" "$work/ckbcomp" "$name"
    done < <(cd "$work/ckbcomp" && find . -name '*.kmap' -size +0 -printf '%P\n' | LC_ALL=C sort)
fi

if [ "$mode" = record ]; then
    {
        echo "# name, digests of the inputs, zefmap, header, standard error of both runs; exit codes"
        cat "$results"
    } >"$recording"
    echo "recorded $(wc -l <"$results") conversions in $recording"
    exit 0
fi

# A real keymap is compared only when its input is the recorded one; every
# other conversion must be there with the same input.
awk -v results="$results" '
    FNR == NR { if ($0 !~ /^#/) { want[$1] = $0; input[$1] = $2 } next }
    {
        real = $1 ~ /^(keymaps|ckbcomp)\//
        if (!($1 in want)) { if (!real) { print "not recorded: " $1; bad++ } else other++; next }
        seen[$1] = 1
        if ($2 != input[$1]) {
            if (real) { other++; next }
            print "input changed: " $1; bad++; next
        }
        if ($0 != want[$1]) { print "differs: " $1 "\n  recorded: " want[$1] "\n  now:      " $0; bad++ }
        else same++
    }
    END {
        for (n in want) if (!(n in seen) && n !~ /^(keymaps|ckbcomp)\//) { print "missing: " n; bad++ }
        printf "%d conversions the same as recorded, %d real keymaps not comparable here, %d differences\n",
            same, other, bad
        exit bad > 0
    }' "$recording" "$results"
