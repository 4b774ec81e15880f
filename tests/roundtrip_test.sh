#!/usr/bin/env bash
# The way back from a zefmap to a keymap source: for every keymap given, the
# zefmap that zefconv makes of it is written back by zefdump --kmap, and that
# source, converted again, must give the same zefmap byte for byte, with no
# warning and nothing left out.
#
# Usage: roundtrip_test.sh <zefconv> <zefdump> <work directory> tree|files FILE...
#   tree:  every keymap of the installed console tree (/usr/share/keymaps), and
#          us with each compose file of the tree after it (their character
#          sets); skipped (77) when the tree is missing.
#   files: the keymaps named (the examples, the fuzz corpus).
# A keymap that zefconv refuses (exit 4: nothing read) is passed over.
set -uo pipefail

zefconv=$1
zefdump=$2
work=$3
what=$4
shift 4

keymaps=/usr/share/keymaps
jobs=()
if [ "$what" = tree ]; then
    if [ ! -d "$keymaps" ]; then
        echo "skipped: needs $keymaps (console-data)"
        exit 77
    fi
    while IFS= read -r map; do
        jobs+=("$map")
    done < <(find "$keymaps" -name '*.kmap*' -type f | sort)
    us=$(find "$keymaps" -path '*qwerty/us.kmap*' | head -n 1)
    while IFS= read -r compose; do
        jobs+=("$us $compose")
    done < <(find "$keymaps" -name 'compose.*' -type f | sort)
else
    jobs=("$@")
fi

rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

checked=0 passed_over=0 failed=0
for job in "${jobs[@]}"; do
    read -r -a inputs <<<"$job"
    if ! "$zefconv" "${inputs[@]}" map.zefmap >/dev/null 2>&1; then
        passed_over=$((passed_over + 1))
        continue
    fi
    checked=$((checked + 1))
    "$zefdump" --kmap map.zefmap >map.kmap 2>dump.err
    status=$?
    if [ "$status" -ne 0 ]; then
        echo "FAILED: $job: zefdump --kmap ended with $status:"
        head -n 5 dump.err
        failed=$((failed + 1))
        continue
    fi
    if ! "$zefconv" map.kmap back.zefmap 2>back.err >/dev/null || [ -s back.err ]; then
        echo "FAILED: $job: the source written back does not convert cleanly:"
        head -n 5 back.err
        failed=$((failed + 1))
        continue
    fi
    if ! cmp -s map.zefmap back.zefmap; then
        echo "FAILED: $job: the source written back converts into another zefmap:"
        "$zefdump" --diff=back.zefmap map.zefmap | head -n 5
        failed=$((failed + 1))
    fi
done

echo "$checked maps written back and converted again, $passed_over passed over (refused by zefconv), $failed failed"
[ "$checked" -gt 0 ] && [ "$failed" -eq 0 ]
