#!/usr/bin/env bash
# Builds the two fuzzers with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer; the program's libraries built with the same
# flags) in build-fuzz/ through the "fuzz" preset, and runs them side by side
# for SECONDS (default 60) each: the keymap fuzzer (the reader) on JOBS
# workers (default 1), from the seeds in fuzz/corpus and examples/, and the
# zefdump fuzzer (damaged zefmaps and keymap sources through every mode of
# zefdump) on a quarter as many, at least one, from fuzz/zefdump-corpus, and
# the libzefmap fuzzer (bytes as a zefmap and as key events through the C
# library) on one worker, from fuzz/libzefmap-corpus. The
# inputs they find go to build-fuzz/corpus, build-fuzz/zefdump-corpus and
# build-fuzz/libzefmap-corpus; a
# crashing input is kept in build-fuzz/artifacts and ends the run with a
# failure. Every input in fuzz/regressions is run through the keymap fuzzer
# first, and every one in fuzz/zefdump-regressions through the zefdump fuzzer.
#
# Usage: fuzz/run.sh [SECONDS] [JOBS]
set -euo pipefail

seconds=${1:-60}
jobs=${2:-1}
fuzz=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$fuzz")
build=$root/build-fuzz

(cd "$root" && cmake --preset fuzz >/dev/null)
cmake --build "$build" --target keymap_fuzzer zefdump_fuzzer libzefmap_fuzzer -j "${BUILD_JOBS:-6}"
mkdir -p "$build/corpus" "$build/zefdump-corpus" "$build/libzefmap-corpus" "$build/artifacts"

keymap_fuzzer=$build/fuzz/keymap_fuzzer
zefdump_fuzzer=$build/fuzz/zefdump_fuzzer
libzefmap_fuzzer=$build/fuzz/libzefmap_fuzzer
if compgen -G "$fuzz/regressions/*" >/dev/null; then
    "$keymap_fuzzer" "$fuzz"/regressions/*
fi
if compgen -G "$fuzz/zefdump-regressions/*" >/dev/null; then
    "$zefdump_fuzzer" "$fuzz"/zefdump-regressions/*
fi

# Short allocation stacks and a smaller quarantine: AddressSanitizer's
# bookkeeping of the many small allocations of a run otherwise takes a third
# of the time. A crash found is still found; run its input again with
# ASAN_OPTIONS= for the full stacks.
export ASAN_OPTIONS=${ASAN_OPTIONS-malloc_context_size=2:quarantine_size_mb=16}
# Inputs of up to 4 KiB: longer ones take more of each run and reach no other code.
common=(-max_total_time="$seconds" -timeout=10 -max_len=4096
    -artifact_prefix="$build/artifacts/" -print_final_stats=1)
workers() {
    if [ "$1" -gt 1 ]; then
        echo "-fork=$1"
    fi
}
zefdump_jobs=$(((jobs + 3) / 4))

"$zefdump_fuzzer" "${common[@]}" $(workers "$zefdump_jobs") "$build/zefdump-corpus" \
    "$fuzz/zefdump-corpus" >"$build/zefdump_fuzzer.log" 2>&1 &
zefdump_pid=$!
"$libzefmap_fuzzer" "${common[@]}" "$build/libzefmap-corpus" "$fuzz/libzefmap-corpus" \
    >"$build/libzefmap_fuzzer.log" 2>&1 &
libzefmap_pid=$!
status=0
"$keymap_fuzzer" "${common[@]}" -dict="$fuzz/keymap.dict" $(workers "$jobs") \
    "$build/corpus" "$fuzz/corpus" "$root/examples" || status=$?
zefdump_status=0
wait "$zefdump_pid" || zefdump_status=$?
libzefmap_status=0
wait "$libzefmap_pid" || libzefmap_status=$?
echo "--- zefdump_fuzzer (its whole output: $build/zefdump_fuzzer.log)"
grep -E '^(stat::|Done |==[0-9]+==|SUMMARY|zefdump_fuzzer:)' "$build/zefdump_fuzzer.log" || true
if [ "$zefdump_status" -ne 0 ]; then
    tail -n 60 "$build/zefdump_fuzzer.log"
    echo "FAILED: zefdump_fuzzer (exit status $zefdump_status)" >&2
fi
echo "--- libzefmap_fuzzer (its whole output: $build/libzefmap_fuzzer.log)"
grep -E '^(stat::|Done |==[0-9]+==|SUMMARY|libzefmap_fuzzer:)' "$build/libzefmap_fuzzer.log" || true
if [ "$libzefmap_status" -ne 0 ]; then
    tail -n 60 "$build/libzefmap_fuzzer.log"
    echo "FAILED: libzefmap_fuzzer (exit status $libzefmap_status)" >&2
fi
[ "$status" -eq 0 ] && [ "$zefdump_status" -eq 0 ] && [ "$libzefmap_status" -eq 0 ]
