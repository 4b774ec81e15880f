#!/usr/bin/env bash
# Builds the keymap fuzzer with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs it for SECONDS (default
# 60), from the seeds in fuzz/corpus and examples/. The inputs it finds go to
# build-fuzz/corpus; a crashing input is kept in build-fuzz/artifacts and ends
# the run with a failure. Every input in fuzz/regressions is run first.
#
# Usage: fuzz/run.sh [SECONDS]
set -euo pipefail

seconds=${1:-60}
fuzz=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$fuzz")
build=$root/build-fuzz

cmake -S "$fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
mkdir -p "$build/corpus" "$build/artifacts"

if compgen -G "$fuzz/regressions/*" >/dev/null; then
    "$build/keymap_fuzzer" "$fuzz"/regressions/*
fi

"$build/keymap_fuzzer" -max_total_time="$seconds" -timeout=10 -dict="$fuzz/keymap.dict" \
    -artifact_prefix="$build/artifacts/" -print_final_stats=1 \
    "$build/corpus" "$fuzz/corpus" "$root/examples"
