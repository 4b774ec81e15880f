#!/usr/bin/env bash
# Whole-process benchmark of zefdump on maps of 64 MiB, the most it reads:
# every mode, its median time and its peak memory.
#
# Usage: bench/zefdump_bench.sh [build-dir]   (default: ./build, configured with
#                                              the default preset when missing)
# Environment: RUNS (runs of every mode, default 3), TIMEOUT (seconds a run may
# take, default 300), COUNT=1 (also the listing's instructions a compose rule,
# through valgrind), KEEP=1 keeps the generated files.
#
# The maps (bench/genzefmap): a.zefmap and b.zefmap, 196,352 mappings (every
# scan code in all 256 combinations, a dead acute on every key) and about 10.8
# million compose rules, different in the two; bad.zefmap, 5.6 million mapping
# records with three problems each. Outputs go to /dev/null.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build}
runs=${RUNS:-3}
timeout=${TIMEOUT:-300}

if [ ! -f "$build/CMakeCache.txt" ]; then
    if [ "$build" != "$root/build" ]; then
        echo "zefdump_bench.sh: $build is no configured build directory" >&2
        exit 2
    fi
    (cd "$root" && cmake --preset default >/dev/null)
fi
cmake --build "$build" --target zefdump genzefmap benchrun >/dev/null
zefdump=$build/zefdump/zefdump
benchrun=$build/bench/benchrun

work=$(mktemp -d "${TMPDIR:-/tmp}/zefdump-bench-XXXXXX")
if [ "${KEEP:-0}" = 1 ]; then
    echo "Files kept in $work"
else
    trap 'rm -rf "$work"' EXIT
fi

"$build/bench/genzefmap" --kind sound --seed 1 "$work/a.zefmap"
"$build/bench/genzefmap" --kind sound --seed 2 "$work/b.zefmap"
"$build/bench/genzefmap" --kind bad "$work/bad.zefmap"
cat "$work"/*.zefmap >/dev/null # into the page cache

echo "Machine: $(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Maps: a.zefmap and b.zefmap $(stat -c %s "$work/a.zefmap") bytes," \
    "bad.zefmap $(stat -c %s "$work/bad.zefmap") bytes; $runs runs of each mode"
echo
printf '  %-34s %10s %14s  %s\n' mode median "peak RSS" status

# measure LABEL args...: the median of the runs and the peak memory.
measure() {
    local label=$1
    shift
    "$benchrun" --runs "$runs" --timeout "$timeout" --stderr "$work/err" -- "$zefdump" "$@" |
        awk -v label="$label" '$1 == "summary" {
            for (i = 2; i < NF; i += 2) v[$i] = $(i + 1)
            printf "  %-34s %8.0f ms %10.1f MiB  %s\n", label, v["median"] * 1000, v["maxrss_kib"] / 1024, v["status"] }'
}

measure "listing" "$work/a.zefmap"
# The listing's time against its target of two seconds.
"$benchrun" --runs "$runs" --timeout "$timeout" -- "$zefdump" "$work/a.zefmap" |
    awk '$1 == "summary" { for (i = 2; i < NF; i += 2) v[$i] = $(i + 1)
        printf "  %-34s %8.2f     (target: at most 1) %s\n", "listing / 2 s", v["median"] / 2,
            (v["median"] <= 2) ? "met" : "NOT met" }'
if [ "${COUNT:-0}" = 1 ] && command -v valgrind >/dev/null 2>&1; then
    # Instructions a compose rule: the listings of an 8 MiB map and of one with
    # no rule, counted by callgrind, whatever the machine's load.
    "$build/bench/genzefmap" --kind sound --bytes 8388608 "$work/s8.zefmap"
    "$build/bench/genzefmap" --kind sound --bytes 2356240 "$work/s0.zefmap"
    count() {
        valgrind --tool=callgrind --callgrind-out-file="$work/$1.cg" "$zefdump" "$work/$1.zefmap" \
            >/dev/null 2>&1
        awk '/^summary:/ { print $2; exit }' "$work/$1.cg"
    }
    rules=$(od -An -tu1 -j12 -N4 "$work/s8.zefmap" | awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4 }')
    awk -v a="$(count s8)" -v b="$(count s0)" -v n="$rules" 'BEGIN {
        printf "  %-34s %8.0f instructions a compose rule\n", "listing", (a - b) / n }'
fi
measure "--json" --json "$work/a.zefmap"
measure "--header" --header "$work/a.zefmap"
measure "--check (sound map)" --check "$work/a.zefmap"
measure "--check (a problem in every record)" --check "$work/bad.zefmap"
measure "--diff" --diff="$work/b.zefmap" "$work/a.zefmap"
measure "--how-to-type=U+00E9" --how-to-type=U+00E9 "$work/a.zefmap"
measure "--svg" --svg "$work/a.zefmap"
measure "--html" --html "$work/a.zefmap"
measure "--kmap" --kmap "$work/a.zefmap"
echo
echo "(--check of the map of bad records and --diff end with status 1: problems and differences found)"
