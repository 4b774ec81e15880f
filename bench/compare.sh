#!/usr/bin/env bash
# Whole-process benchmark of a conversion of the large generated keymap,
# measured side by side with `wc -w` and `loadkeys -m` over the same file, the
# growth of the cost with the size of the input, and a real keymap with its
# includes (de-latin1 of the console keymap tree) beside `loadkeys -m` and a
# process that does nothing.
#
# Usage: bench/compare.sh [build-dir]        (default: ./build, configured with
#                                             the default preset when missing)
# Environment: RUNS (rounds of every measurement, default 7), LOADKEYS_RUNS
# (default 3), LOADKEYS_TIMEOUT (seconds per run, default 120), SMALL_RUNS
# (rounds of the real keymap, default 301), PEER_RUNS (rounds of the small
# runs against their peers, default 101), ONLY=peers (the small runs against
# their peers alone), XKBPEER (the peer of zefxkb, when the build has none),
# KEEP=1 keeps the generated files.
#
# Every figure is the median of the rounds; the rounds of the programs that
# are compared alternate, so that a change of the machine's load falls on all
# of them alike. `loadkeys` (Debian's kbd package) is installed with apt-get
# when missing and when this runs as root; without it its comparison is
# skipped, and a run of it that fails or outlives the time limit is reported
# as such.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build}
runs=${RUNS:-7}
loadkeys_runs=${LOADKEYS_RUNS:-3}
loadkeys_timeout=${LOADKEYS_TIMEOUT:-120}
small_runs=${SMALL_RUNS:-301}
peer_runs=${PEER_RUNS:-101}
only=${ONLY:-all}
keys=255
columns=256

if [ ! -f "$build/CMakeCache.txt" ]; then
    if [ "$build" != "$root/build" ]; then
        echo "compare.sh: $build is no configured build directory" >&2
        exit 2
    fi
    (cd "$root" && cmake --preset default >/dev/null)
fi
# The runs below work in a directory of their own: the build by its whole path.
build=$(cd "$build" && pwd)
cmake --build "$build" --target zefconv zefdump genkeymap benchrun >/dev/null
# zefxkb and its peer, where libxkbcommon is installed.
cmake --build "$build" --target zefxkb xkbpeer >/dev/null 2>&1 || true
# The floor of the small runs, where the tree has it.
cmake --build "$build" --target startfloor >/dev/null 2>&1 || true
zefconv=$build/zefconv/zefconv
zefdump=$build/zefdump/zefdump
zefxkb=$build/zefxkb/zefxkb
xkbpeer=${XKBPEER:-$build/bench/xkbpeer}
genkeymap=$build/keymapgen/genkeymap
benchrun=$build/bench/benchrun
startfloor=$build/bench/startfloor

if ! command -v loadkeys >/dev/null 2>&1; then
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
        echo "Installing kbd for loadkeys ..."
        export DEBIAN_FRONTEND=noninteractive
        { apt-get update -qq && apt-get install -y -qq --no-install-recommends kbd; } >/dev/null 2>&1 ||
            echo "  apt-get could not install kbd"
    fi
fi
have_loadkeys=0
command -v loadkeys >/dev/null 2>&1 && have_loadkeys=1

work=$(mktemp -d "${TMPDIR:-/tmp}/zefconv-bench-XXXXXX")
if [ "${KEEP:-0}" = 1 ]; then
    echo "Files kept in $work"
else
    trap 'rm -rf "$work"' EXIT
fi

# once NAME TIMEOUT program args...: one run; appends "seconds maxrss_kib status
# page_faults" to $work/NAME.times and keeps the standard error of the last run.
once() {
    local name=$1 timeout=$2
    shift 2
    "$benchrun" --runs 1 --timeout "$timeout" --stderr "$work/$name.err" -- "$@" |
        awk '$1 == "run" { print $6, $8, $4, $10 }' >>"$work/$name.times"
}
# faults NAME: the median of the page faults
faults() { awk '{ print $4 }' "$work/$1.times" | sort -n | awk '{ f[NR] = $1 } END { print f[int((NR + 1) / 2)] }'; }
# median NAME, maxrss NAME, statuses NAME
median() { sort -n "$work/$1.times" | awk '{ t[NR] = $1 } END { if (NR % 2) print t[(NR + 1) / 2]; else print (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }
maxrss() { awk 'BEGIN { m = 0 } $2 > m { m = $2 } END { print m }' "$work/$1.times"; }
statuses() { awk '{ print $3 }' "$work/$1.times" | sort | uniq -c | awk '{ printf "%s%s x%s", sep, $2, $1; sep = ", " }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.1f ms", s * 1000 }'; }

echo "Generating keymaps: keymaps 0-255, $keys key lines of $columns symbols, the block repeated"
repeats="1 10 50 100"
[ "$only" = peers ] && repeats=50
for repeat in $repeats; do
    "$genkeymap" --keys "$keys" --repeat "$repeat" "$work/r$repeat.kmap"
    cat "$work/r$repeat.kmap" >/dev/null # into the page cache
done
printf 'keycode 1 = a b\n' >"$work/tiny.kmap"
size50=$(stat -c %s "$work/r50.kmap")
symbols_per_block=$((keys * columns))

# The conversion must be right before its speed counts: no warning, and a
# zefmap with the records of the block (all but those of VoidSymbol).
status=0
"$zefconv" "$work/r50.kmap" "$work/out.zefmap" 2>"$work/check.err" || status=$?
records=$(od -An -tu1 -j8 -N4 "$work/out.zefmap" | awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4 }')
# The compose rules: a keymap with dead keys and no compose line gets the usual ones.
composes=$(od -An -tu1 -j12 -N4 "$work/out.zefmap" | awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4 }')
if [ "$status" != 0 ] || [ -s "$work/check.err" ] || [ "$records" -lt $((keys * columns * 9 / 10)) ] ||
    [ "$(stat -c %s "$work/out.zefmap")" != $((16 + 12 * records + 6 * composes)) ]; then
    echo "The conversion of the large keymap is wrong (exit $status, $records records):" >&2
    head -5 "$work/check.err" >&2
    exit 1
fi

echo
echo "Machine: $(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Locale: LANG=${LANG:-} LC_ALL=${LC_ALL:-} ($(wc --version | head -1))"
[ "$have_loadkeys" = 1 ] && echo "loadkeys: $(loadkeys -V 2>&1 | head -1)"
echo
if [ "$only" != peers ]; then
    echo "Large keymap: $size50 bytes, $((symbols_per_block * 50)) symbols; $runs rounds" \
        "(loadkeys: $loadkeys_runs, at most ${loadkeys_timeout} s each)"
    for round in $(seq 1 "$runs"); do
        once zefconv50 600 "$zefconv" "$work/r50.kmap" "$work/out.zefmap"
        once wc50 600 wc -w "$work/r50.kmap"
        if [ "$have_loadkeys" = 1 ] && [ "$round" -le "$loadkeys_runs" ]; then
            once loadkeys50 "$loadkeys_timeout" loadkeys -m "$work/r50.kmap"
        fi
    done

    z=$(median zefconv50)
    w=$(median wc50)
    printf '  %-12s median %10s   peak RSS %6s KiB   (%s)\n' zefconv "$(ms "$z")" "$(maxrss zefconv50)" "$(statuses zefconv50)"
    printf '  %-12s median %10s   peak RSS %6s KiB   (%s)\n' "wc -w" "$(ms "$w")" "$(maxrss wc50)" "$(statuses wc50)"
    if [ "$have_loadkeys" = 1 ]; then
        l=$(median loadkeys50)
        printf '  %-12s median %10s   peak RSS %6s KiB   (%s)\n' "loadkeys -m" "$(ms "$l")" "$(maxrss loadkeys50)" "$(statuses loadkeys50)"
    fi
    echo
    awk -v z="$z" -v w="$w" 'BEGIN {
        printf "  zefconv / wc -w        = %.2f   (target: at most 0.35) %s\n", z / w, (z / w <= 0.35) ? "met" : "NOT met" }'
    if [ "$have_loadkeys" = 1 ]; then
        if grep -qv 'exit:0' <(awk '{ print $3 }' "$work/loadkeys50.times"); then
            echo "  loadkeys -m did not finish cleanly ($(statuses loadkeys50)); its last message:"
            head -3 "$work/loadkeys50.err" | sed 's/^/    /'
            echo "  so the ratio below compares with a run that stopped early"
        fi
        awk -v z="$z" -v l="$l" 'BEGIN {
            printf "  loadkeys -m / zefconv  = %.0f   (target: at least 150) %s\n", l / z, (l / z >= 150) ? "met" : "NOT met" }'
    else
        echo "  loadkeys -m / zefconv  = not measured (no loadkeys)"
    fi

    echo
    echo "Growth with the input: the block 1, 10 and 100 times; $runs rounds each"
    for round in $(seq 1 "$runs"); do
        once tiny 600 "$zefconv" "$work/tiny.kmap" "$work/out.zefmap"
        for repeat in 1 10 100; do
            once "zefconv$repeat" 600 "$zefconv" "$work/r$repeat.kmap" "$work/out.zefmap"
        done
    done
    fixed=$(median tiny)
    echo "  a one-line keymap (the fixed cost of a run): $(ms "$fixed")"
    for repeat in 1 10 50 100; do
        t=$(median "zefconv$repeat")
        bytes=$(stat -c %s "$work/r$repeat.kmap")
        awk -v t="$t" -v f="$fixed" -v n=$((symbols_per_block * repeat)) -v r="$repeat" -v b="$bytes" \
            -v rss="$(maxrss "zefconv$repeat")" 'BEGIN {
            printf "  %3d repeats: %9.1f ms  %6.1f ns/symbol, %6.1f ns/symbol beyond the fixed cost; peak RSS %d KiB for %d KiB of input\n",
                r, t * 1000, t * 1e9 / n, (t - f) * 1e9 / n, rss, b / 1024 }'
    done
    awk -v f="$fixed" -v n=$symbols_per_block -v t1="$(median zefconv1)" -v t10="$(median zefconv10)" \
        -v t100="$(median zefconv100)" 'BEGIN {
        a = t1 / n; b = t10 / (10 * n); c = t100 / (100 * n)
        hi = a; if (b > hi) hi = b; if (c > hi) hi = c
        lo = a; if (b < lo) lo = b; if (c < lo) lo = c
        printf "  spread of the time per symbol over 1, 10, 100 repeats, whole runs:     %.2fx (target: at most 1.5x) %s\n", hi / lo, (hi / lo <= 1.5) ? "met" : "NOT met"
        a = (t1 - f) / n; b = (t10 - f) / (10 * n); c = (t100 - f) / (100 * n)
        hi = a; if (b > hi) hi = b; if (c > hi) hi = c
        lo = a; if (b < lo) lo = b; if (c < lo) lo = c
        printf "  the same beyond the fixed cost of a run:                              %.2fx %s\n", hi / lo, (hi / lo <= 1.5) ? "met" : "NOT met"
        # What each further block adds: the first block also creates every
        # record, which later blocks only replace, and the output holds them.
        a = (t10 - t1) / (9 * n); b = (t100 - t10) / (90 * n)
        hi = a > b ? a : b; lo = a > b ? b : a
        printf "  cost of a further block: %.1f ns/symbol from 1 to 10 repeats, %.1f from 10 to 100: %.2fx %s\n", a * 1e9, b * 1e9, hi / lo, (hi / lo <= 1.5) ? "met" : "NOT met" }'

    # Peak memory against twice the input plus the tables: the key mapping table
    # (256 slots of 12 bytes for each scan code in use) and the cache of resolved
    # symbols (4096 slots of 32 bytes).
    awk -v rss="$(maxrss zefconv100)" -v b="$(stat -c %s "$work/r100.kmap")" -v keys=$keys 'BEGIN {
        tables = (keys * 256 * 12 + 4096 * 32) / 1024
        bound = 2 * b / 1024 + tables
        printf "  peak RSS at 100 repeats: %d KiB; twice the input plus the tables: %d KiB %s\n", rss, bound, (rss < bound) ? "met" : "NOT met" }'
fi

# A real keymap of ordinary size with its includes, from the console keymap
# tree unpacked: zefconv against loadkeys -m on the same file, both named by
# their full path from the work directory, and /bin/true for what any process
# costs. Page faults are the median minor faults of the runs.
real=/usr/share/keymaps/i386/qwertz/de-latin1.kmap.gz
echo
if [ ! -f "$real" ]; then
    echo "Real keymap: not measured ($real is missing; Debian's console-data has it)"
    exit 0
fi
cp -R /usr/share/keymaps "$work/keymaps"
find "$work/keymaps" -name '*.gz' -exec gunzip -f {} +
de=$work/keymaps/i386/qwertz/de-latin1.kmap
[ "$only" = peers ] || echo "Real keymap: de-latin1 with its includes ($(cat "$de" | wc -c) bytes and the files it includes); $small_runs rounds"
cd "$work"
[ "$only" = peers ] && small_runs=0
for round in $(seq 1 "$small_runs"); do
    once de_zefconv 60 "$zefconv" "$de" "$work/de.zefmap"
    [ "$have_loadkeys" = 1 ] && once de_loadkeys 60 loadkeys -m "$de"
    once de_true 60 /bin/true
done
for name in zefconv loadkeys true; do
    [ -f "$work/de_$name.times" ] || continue
    [ "$only" = peers ] && continue
    label=$name
    [ "$name" = loadkeys ] && label="loadkeys -m"
    printf '  %-12s median %8s   page faults %4s   peak RSS %6s KiB   (%s)\n' "$label" \
        "$(awk -v s="$(median "de_$name")" 'BEGIN { printf "%.2f ms", s * 1000 }')" \
        "$(faults "de_$name")" "$(maxrss "de_$name")" "$(statuses "de_$name")"
done
if [ "$have_loadkeys" = 1 ] && [ "$only" != peers ]; then
    awk -v z="$(median de_zefconv)" -v l="$(median de_loadkeys)" -v t="$(median de_true)" 'BEGIN {
        printf "  zefconv / loadkeys -m  = %.2f   (target: at most 1) %s; beyond a process that does nothing: %.2f ms against %.2f ms\n",
            z / l, (z <= l) ? "met" : "NOT met", (z - t) * 1000, (l - t) * 1000 }'
fi

# Small runs against their peers, side by side: each figure is the ratio of
# two medians whose runs alternate, and, where valgrind is installed, of the
# instructions that callgrind counts (the same on a busy machine).
echo
echo "Small runs against their peers: $peer_runs rounds each, the runs of a figure alternating"
gzip -c "$de" >"$de.gz" # beside it, where its includes are found
"$zefconv" "$de" "$work/de.zefmap" 2>/dev/null
"$zefconv" "$root/examples/us.kmap" "$work/small.zefmap" 2>/dev/null
have_xkb=0
[ -x "$zefxkb" ] && [ -x "$xkbpeer" ] && "$xkbpeer" de 2>/dev/null && have_xkb=1
# zefxkb as zefconv: its summary to /dev/null (the peer prints nothing), each
# layout into a map of its own (a rebuild), and apart the map replaced by the
# other layout's in turn, the summary into an emptied file.
if [ "$have_xkb" = 1 ]; then
    for layout in de fr; do
        "$zefxkb" --layout "$layout" "$work/p_$layout.zefmap" 2>/dev/null
    done
fi
# The conversions and loadkeys write their messages to /dev/null, as the
# output of `loadkeys -m` goes there: a file that the harness empties before
# each run and the program then writes is, on ext4, flushed to the disk when
# it is closed, which would charge zefconv's 55 warnings on de-latin1 with a
# write that loadkeys's output is spared (measured apart below). zefconv
# writes into a map of its own, which holds the map of the round before (a
# rebuild, whose output stays as it is), and apart into one that another
# conversion has written in between (so that it is replaced each time).
quiet() {
    local name=$1 timeout=$2
    shift 2
    "$benchrun" --runs 1 --timeout "$timeout" --stderr /dev/null -- "$@" |
        awk '$1 == "run" { print $6, $8, $4, $10 }' >>"$work/$name.times"
}
"$zefconv" "$de" "$work/pc.zefmap" 2>/dev/null
# What that conversion reads: the keymap, its includes (one of them twice, as
# its own directory is the include directory) and the map it leaves in place.
inc=$work/keymaps/i386/include
de_reads=("$de" "$inc/qwertz-layout.inc" "$inc/linux-with-alt-and-altgr.inc" "$inc/linux-keys-bare.inc"
    "$inc/linux-keys-bare.inc" "$inc/euro.inc" "$work/pc.zefmap")
for round in $(seq 1 "$peer_runs"); do
    quiet p_true 60 /bin/true
    quiet p_plain 60 "$zefconv" "$de" "$work/pc.zefmap"
    quiet p_gz 60 "$zefconv" "$de.gz" "$work/pc.zefmap"
    quiet p_replace 60 "$zefconv" "$de" "$work/px.zefmap"
    quiet p_other 60 "$zefconv" "$root/examples/us.kmap" "$work/px.zefmap"
    once p_messages 60 "$zefconv" "$de" "$work/pc.zefmap"
    if [ -x "$startfloor" ]; then
        quiet p_empty 60 "$startfloor"
        quiet p_floor 60 "$startfloor" "${de_reads[@]}"
    fi
    if [ "$have_loadkeys" = 1 ]; then
        quiet p_loadkeys 60 loadkeys -m -u "$de"
        quiet p_loadkeys_gz 60 loadkeys -m -u "$de.gz"
    fi
    once p_kmap 60 "$zefdump" --kmap "$work/small.zefmap"
    if [ "$have_xkb" = 1 ]; then
        for layout in de fr; do
            quiet "p_zefxkb_$layout" 60 "$zefxkb" --layout "$layout" "$work/p_$layout.zefmap"
            quiet "p_xkbpeer_$layout" 60 "$xkbpeer" "$layout"
            once "p_zefxkb_replace_$layout" 60 "$zefxkb" --layout "$layout" "$work/px_xkb.zefmap"
        done
    fi
done
# ratio LABEL NAME PEER TARGET: the ratio of the medians against its target.
ratio() {
    awk -v label="$1" -v a="$(median "$2")" -v b="$(median "$3")" -v goal="$4" 'BEGIN {
        printf "  %-52s %5.2fx  (%.2f ms against %.2f ms; target: at most %sx) %s\n", label, a / b,
            a * 1000, b * 1000, goal, (a / b <= goal) ? "met" : "NOT met" }'
}
ratio "zefconv de-latin1 / /bin/true" p_plain p_true 1.5
# share LABEL NAME PEER: a ratio without a target, for what the figure above leaves out.
share() {
    awk -v label="$1" -v a="$(median "$2")" -v b="$(median "$3")" 'BEGIN {
        printf "  %-52s %5.2fx  (%.2f ms against %.2f ms)\n", label, a / b, a * 1000, b * 1000 }'
}
share "  the same, replacing another map" p_replace p_true
share "  the same, its warnings into an emptied file" p_messages p_true
if [ -x "$startfloor" ]; then
    share "  the floor: an empty program linked as zefconv" p_empty p_true
    share "  the floor: that program reading what zefconv reads" p_floor p_true
fi
if [ "$have_loadkeys" = 1 ]; then
    ratio "zefconv / loadkeys -m -u, de-latin1 plain" p_plain p_loadkeys 0.35
    ratio "zefconv / loadkeys -m -u, de-latin1 .gz" p_gz p_loadkeys_gz 0.12
    if [ -x "$startfloor" ]; then
        share "  the floor, plain: reading what zefconv reads" p_floor p_loadkeys
        share "  the floor, .gz: an empty program" p_empty p_loadkeys_gz
    fi
else
    echo "  zefconv / loadkeys -m -u: not measured (no loadkeys)"
fi
ratio "zefdump --kmap of examples/us.kmap's map / /bin/true" p_kmap p_true 3
if [ "$have_xkb" = 1 ]; then
    for layout in de fr; do
        ratio "zefxkb --layout $layout / libxkbcommon's compile + Compose" "p_zefxkb_$layout" \
            "p_xkbpeer_$layout" 1.0
        share "  the same, replacing the other layout's map" "p_zefxkb_replace_$layout" \
            "p_xkbpeer_$layout"
    done
else
    echo "  zefxkb / libxkbcommon: not measured (no zefxkb, or no layout data)"
fi

if ! command -v valgrind >/dev/null 2>&1 || ! command -v callgrind_annotate >/dev/null 2>&1; then
    echo "  (instruction counts: not measured, valgrind is not installed)"
    exit 0
fi
# instructions OUT program args...: "TOTAL BEFORE_MAIN" of one run under callgrind
# (before main: all that is not inside main, the loader and start-up most of it).
instructions() {
    local out=$work/$1.cg
    shift
    valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>&1 || true
    local total inmain
    total=$(awk '/^summary:/ { print $2; exit }' "$out")
    inmain=$(callgrind_annotate --inclusive=yes "$out" 2>/dev/null |
        awk '/[ :]main \[/ && !found { gsub(",", "", $1); found = $1 } END { print found }')
    echo "$total $((total - ${inmain:-0}))"
}
echo
echo "Instructions (callgrind), the same runs:"
read -r true_ir _ < <(instructions true /bin/true)
read -r plain_ir plain_start < <(instructions plain "$zefconv" "$de" "$work/pc.zefmap")
read -r gz_ir _ < <(instructions gz "$zefconv" "$de.gz" "$work/pc.zefmap")
"$zefconv" "$root/examples/us.kmap" "$work/px.zefmap" 2>/dev/null
read -r replace_ir _ < <(instructions replace "$zefconv" "$de" "$work/px.zefmap")
read -r kmap_ir _ < <(instructions kmap "$zefdump" --kmap "$work/small.zefmap")
read -r _ dump_start < <(instructions dumpversion "$zefdump" --version)
irs() {
    awk -v label="$1" -v a="$2" -v b="$3" 'BEGIN {
        printf "  %-52s %5.2fx  (%.2f M against %.2f M)\n", label, a / b, a / 1e6, b / 1e6 }'
}
irs "zefconv de-latin1 / /bin/true" "$plain_ir" "$true_ir"
irs "  the same, replacing another map" "$replace_ir" "$true_ir"
if [ "$have_loadkeys" = 1 ]; then
    read -r lk_ir _ < <(instructions loadkeys loadkeys -m -u "$de")
    read -r lkgz_ir _ < <(instructions loadkeysgz loadkeys -m -u "$de.gz")
    irs "zefconv / loadkeys -m -u, de-latin1 plain" "$plain_ir" "$lk_ir"
    irs "zefconv / loadkeys -m -u, de-latin1 .gz" "$gz_ir" "$lkgz_ir"
fi
irs "zefdump --kmap of the small map / /bin/true" "$kmap_ir" "$true_ir"
awk -v z="$plain_start" -v d="$dump_start" 'BEGIN {
    printf "  %-52s %5.2f M  (zefconv: %.2f M; target: at most 0.3 M) %s\n", "zefdump before main",
        d / 1e6, z / 1e6, (d <= 300000) ? "met" : "NOT met" }'
if [ "$have_xkb" = 1 ]; then
    read -r _ xkb_start < <(instructions xkbversion "$zefxkb" --version)
    awk -v x="$xkb_start" 'BEGIN {
        printf "  %-52s %5.2f M  (target: at most 0.3 M) %s\n", "zefxkb before main", x / 1e6,
            (x <= 300000) ? "met" : "NOT met" }'
    for layout in de fr; do
        read -r x_ir _ < <(instructions "xkb$layout" "$zefxkb" --layout "$layout" "$work/p_$layout.zefmap")
        read -r p_ir _ < <(instructions "peer$layout" "$xkbpeer" "$layout")
        irs "zefxkb --layout $layout / libxkbcommon's compile + Compose" "$x_ir" "$p_ir"
    done
fi
