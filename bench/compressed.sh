#!/usr/bin/env bash
# Peak memory of reading a compressed keymap: a gzip stream that expands to a
# line of 100 MB between two short ones, read as it is and from its unpacked
# copy. A compressed file is read as a stream, so both runs need about the
# longest line and a few MiB beside it, not the size of the file.
#
# Usage: bench/compressed.sh [build-dir]        (default: ./build)
# Environment: RUNS (default 3), SIZE (bytes of the long line, default 100 MiB).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build}
runs=${RUNS:-3}
size=${SIZE:-$((100 << 20))}

if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "compressed.sh: $build is no configured build directory" >&2
    exit 2
fi
cmake --build "$build" --target zefconv benchrun >/dev/null
zefconv=$build/zefconv/zefconv
benchrun=$build/bench/benchrun

work=$(mktemp -d "${TMPDIR:-/tmp}/zefconv-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# One symbol token of `size` bytes: refused with a warning, which goes to /dev/null.
{
    echo "keycode 2 = one"
    printf 'keycode 3 = '
    head -c "$size" /dev/zero | tr '\0' 'x'
    echo
    echo "keycode 4 = four"
} >"$work/long.kmap"
gzip -k -9 "$work/long.kmap"
echo "Long line: $size bytes; the file: $(stat -c %s "$work/long.kmap") bytes," \
    "compressed: $(stat -c %s "$work/long.kmap.gz") bytes."

for input in long.kmap long.kmap.gz; do
    summary=$("$benchrun" --runs "$runs" -- "$zefconv" "$work/$input" "$work/out.zefmap" | tail -n 1)
    printf '%-14s %s\n' "$input" "$summary"
done
