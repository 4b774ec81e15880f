#!/usr/bin/env bash
# Builds the keymap fuzzer with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer; the program's library built with the same
# flags) in build-fuzz/ through the "fuzz" preset, and runs it for SECONDS
# (default 60) on JOBS workers (default 1), from the seeds in fuzz/corpus and
# examples/. The inputs it finds go to build-fuzz/corpus; a crashing input is
# kept in build-fuzz/artifacts and ends the run with a failure. Every input in
# fuzz/regressions is run first.
#
# Usage: fuzz/run.sh [SECONDS] [JOBS]
set -euo pipefail

seconds=${1:-60}
jobs=${2:-1}
fuzz=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$fuzz")
build=$root/build-fuzz

(cd "$root" && cmake --preset fuzz >/dev/null)
cmake --build "$build" --target keymap_fuzzer -j "${BUILD_JOBS:-6}"
mkdir -p "$build/corpus" "$build/artifacts"

fuzzer=$build/fuzz/keymap_fuzzer
if compgen -G "$fuzz/regressions/*" >/dev/null; then
    "$fuzzer" "$fuzz"/regressions/*
fi

# Short allocation stacks and a smaller quarantine: AddressSanitizer's
# bookkeeping of the many small allocations of a run otherwise takes a third
# of the time. A crash found is still found; run its input again with
# ASAN_OPTIONS= for the full stacks.
export ASAN_OPTIONS=${ASAN_OPTIONS-malloc_context_size=2:quarantine_size_mb=16}
# Inputs of up to 4 KiB: longer ones take more of each run and reach no other code.
options=(-max_total_time="$seconds" -timeout=10 -max_len=4096 -dict="$fuzz/keymap.dict"
    -artifact_prefix="$build/artifacts/" -print_final_stats=1)
if [ "$jobs" -gt 1 ]; then
    options+=(-fork="$jobs")
fi
"$fuzzer" "${options[@]}" "$build/corpus" "$fuzz/corpus" "$root/examples"
