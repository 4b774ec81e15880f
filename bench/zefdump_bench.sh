#!/usr/bin/env bash
# Whole-process benchmark of zefdump on maps of 64 MiB, the most it reads:
# every mode, its median time and its peak memory, also as a multiple of the
# size of the maps it reads (the target: about 2).
#
# Usage: bench/zefdump_bench.sh [build-dir]   (default: ./build, configured with
#                                              the default preset when missing)
# Environment: RUNS (runs of every mode, default 3), TIMEOUT (seconds a run may
# take, default 300), COUNT=1 (also the listing's instructions a compose rule,
# through valgrind), KEEP=1 keeps the generated files.
#
# The maps (bench/genzefmap): a.zefmap and b.zefmap, 196,352 mappings (every
# scan code in all 256 combinations, a dead acute on every key) and about 10.8
# million compose rules, different in the two; c.zefmap and d.zefmap, the same
# mappings and 10.8 million rules each for a pair of characters of its own,
# nearly every one different in the two; bad.zefmap, 5.6 million mapping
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
"$build/bench/genzefmap" --kind distinct --seed 1 "$work/c.zefmap"
"$build/bench/genzefmap" --kind distinct --seed 2 "$work/d.zefmap"
"$build/bench/genzefmap" --kind bad "$work/bad.zefmap"
cat "$work"/*.zefmap >/dev/null # into the page cache

echo "Machine: $(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Maps: a, b, c and d.zefmap $(stat -c %s "$work/a.zefmap") bytes each," \
    "bad.zefmap $(stat -c %s "$work/bad.zefmap") bytes; $runs runs of each mode"
echo
printf '  %-38s %10s %14s %7s  %s\n' mode median "peak RSS" "x maps" status

# measure LABEL MAPS args...: the median of the runs and the peak memory, also
# against the size of the MAPS maps read (each 64 MiB).
measure() {
    local label=$1 maps=$2
    shift 2
    "$benchrun" --runs "$runs" --timeout "$timeout" --stderr "$work/err" -- "$zefdump" "$@" |
        awk -v label="$label" -v bytes="$((maps * $(stat -c %s "$work/a.zefmap")))" '$1 == "summary" {
            for (i = 2; i < NF; i += 2) v[$i] = $(i + 1)
            printf "  %-38s %8.0f ms %10.1f MiB %7.2f  %s\n", label, v["median"] * 1000,
                v["maxrss_kib"] / 1024, v["maxrss_kib"] * 1024 / bytes, v["status"] }'
}

measure "listing" 1 "$work/a.zefmap"
# The listing's time against its target of two seconds.
"$benchrun" --runs "$runs" --timeout "$timeout" -- "$zefdump" "$work/a.zefmap" |
    awk '$1 == "summary" { for (i = 2; i < NF; i += 2) v[$i] = $(i + 1)
        printf "  %-38s %8.2f     (target: at most 1) %s\n", "listing / 2 s", v["median"] / 2,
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
        printf "  %-38s %8.0f instructions a compose rule\n", "listing", (a - b) / n }'
fi
measure "listing (distinct rules)" 1 "$work/c.zefmap"
measure "--json" 1 --json "$work/a.zefmap"
measure "--header" 1 --header "$work/a.zefmap"
measure "--kmap" 1 --kmap "$work/a.zefmap"
measure "--kmap (a problem in every record)" 1 --kmap "$work/bad.zefmap"
measure "--check (sound map)" 1 --check "$work/a.zefmap"
measure "--check (a problem in every record)" 1 --check "$work/bad.zefmap"
measure "--diff" 2 --diff="$work/b.zefmap" "$work/a.zefmap"
measure "--diff (distinct rules, all changed)" 2 --diff="$work/d.zefmap" "$work/c.zefmap"
measure "--how-to-type=U+00E9" 1 --how-to-type=U+00E9 "$work/a.zefmap"
measure "--svg" 1 --svg "$work/a.zefmap"
measure "--html" 1 --html "$work/a.zefmap"
measure "--html (distinct rules)" 1 --html "$work/c.zefmap"
measure "--html (a problem in every record)" 1 --html "$work/bad.zefmap"
echo
echo "(--check of the map of bad records and --diff end with status 1: problems and differences found;"
echo " --kmap of it with status 3: records left out)"
