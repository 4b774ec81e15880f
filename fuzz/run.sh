#!/usr/bin/env bash
# Builds the two fuzzers with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer; the program's libraries built with the same
# flags) in build-fuzz/ through the "fuzz" preset, and runs them side by side
# for SECONDS (default 60) each: the keymap fuzzer (the reader) on JOBS
# workers (default 1), from the seeds in fuzz/corpus and examples/, and the
# zefdump fuzzer (damaged zefmaps and keymap sources through every mode of
# zefdump) on a quarter as many, at least one, from fuzz/zefdump-corpus, and
# the libzefmap fuzzer (bytes as a zefmap and as key events through the C
# library) on one worker, from fuzz/libzefmap-corpus. The inputs they find go
# to build-fuzz/corpus, build-fuzz/zefdump-corpus and
# build-fuzz/libzefmap-corpus. A finding (a crash, a failed check, a timeout)
# is kept in build-fuzz/artifacts/<start time>/<fuzzer>/ and the fuzzer goes
# on; at the end every finding is listed and any fails the run. Every input
# in fuzz/regressions is run through the keymap fuzzer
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
# Inputs of up to 4 KiB: longer ones take more of each run and reach no other
# code. Every worker runs in a child process (libFuzzer's fork mode, one child
# at a time for one worker): a finding (a crash, a failed check, a timeout, an
# input that takes too much memory) is kept and the campaign goes on until its
# time is up; every finding is listed at the end and fails the run.
common=(-max_total_time="$seconds" -timeout=10 -max_len=4096 -ignore_crashes=1
    -ignore_timeouts=1 -ignore_ooms=1 -print_final_stats=1)
zefdump_jobs=$(((jobs + 3) / 4))

# A fresh folder of findings for each fuzzer and run; those of earlier runs
# stay in artifacts/ under the run's start time.
stamp=$(date -u +%Y%m%dT%H%M%SZ)
keymap_artifacts=$build/artifacts/$stamp/keymap_fuzzer
zefdump_artifacts=$build/artifacts/$stamp/zefdump_fuzzer
libzefmap_artifacts=$build/artifacts/$stamp/libzefmap_fuzzer
mkdir -p "$keymap_artifacts" "$zefdump_artifacts" "$libzefmap_artifacts"

"$zefdump_fuzzer" "${common[@]}" -fork="$zefdump_jobs" -artifact_prefix="$zefdump_artifacts/" \
    "$build/zefdump-corpus" "$fuzz/zefdump-corpus" >"$build/zefdump_fuzzer.log" 2>&1 &
zefdump_pid=$!
"$libzefmap_fuzzer" "${common[@]}" -fork=1 -artifact_prefix="$libzefmap_artifacts/" \
    "$build/libzefmap-corpus" "$fuzz/libzefmap-corpus" >"$build/libzefmap_fuzzer.log" 2>&1 &
libzefmap_pid=$!
status=0
"$keymap_fuzzer" "${common[@]}" -fork="$jobs" -artifact_prefix="$keymap_artifacts/" \
    -dict="$fuzz/keymap.dict" "$build/corpus" "$fuzz/corpus" "$root/examples" \
    >"$build/keymap_fuzzer.log" 2>&1 || status=$?
zefdump_status=0
wait "$zefdump_pid" || zefdump_status=$?

# What each fuzzer did, and each of its findings: the file, the fuzzer's own
# reason (a check's fault or the sanitizer's summary) and how to run it again.
report() {
    local name=$1 log=$2 artifacts=$3 exit_status=$4 found=0
    echo "--- $name (its whole output: $log)"
    grep -E '^(stat::|Done |INFO: exiting|#[0-9]+: cov:)' "$log" | tail -n 12 || true
    for finding in "$artifacts"/*; do
        [ -e "$finding" ] || continue
        found=$((found + 1))
        echo "FINDING $found of $name: $finding ($(stat -c %s "$finding") bytes)"
        # The reason, from the input run once more (fork mode keeps the
        # workers' own output to itself).
        timeout 60 "$build/fuzz/$name" -runs=1 "$finding" 2>&1 |
            grep -E '^(SUMMARY: |==[0-9]+== ?ERROR|[a-z_]+_fuzzer: )' | head -n 3 |
            sed 's/^/  /' || true
        echo "  run again: ASAN_OPTIONS= $build/fuzz/$name $finding"
    done
    if [ "$found" -gt 0 ]; then
        echo "FAILED: $name found $found input(s) that fail" >&2
        return 1
    fi
    if [ "$exit_status" -ne 0 ]; then
        tail -n 60 "$log"
        echo "FAILED: $name (exit status $exit_status)" >&2
        return 1
    fi
}
libzefmap_status=0
wait "$libzefmap_pid" || libzefmap_status=$?
result=0
report keymap_fuzzer "$build/keymap_fuzzer.log" "$keymap_artifacts" "$status" || result=1
report zefdump_fuzzer "$build/zefdump_fuzzer.log" "$zefdump_artifacts" "$zefdump_status" || result=1
report libzefmap_fuzzer "$build/libzefmap_fuzzer.log" "$libzefmap_artifacts" "$libzefmap_status" ||
    result=1
exit "$result"
