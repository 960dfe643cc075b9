#!/usr/bin/env bash
# Runs every fuzz program of a fuzz build over its corpus in tests/fuzz/corpus.
#   tools/run-fuzzers.sh <fuzz build folder> <seconds per program> [program ...]
# New inputs that the fuzzer finds go to a scratch folder, never into the repository; an input
# that fails is kept in the scratch folder and named in the output. Exits non-zero when any
# program found a crash, a sanitizer report, a leak, an input over 1 s or an allocation over
# 256 MB.
set -uo pipefail

cd "$(dirname "$0")/.."
build="$1"
seconds="$2"
shift 2

programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
    for folder in tests/fuzz/corpus/*/; do
        programs+=("$(basename "$folder")")
    done
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/klavorin-fuzz-XXXXXX")"
failed=0
for program in "${programs[@]}"; do
    binary="$build/tests/fuzz/$program"
    if [ ! -x "$binary" ]; then
        echo "missing fuzz program $binary" >&2
        failed=1
        continue
    fi

    mkdir -p "$scratch/$program/new" "$scratch/$program/artifacts"
    echo "== $program: ${seconds}s over tests/fuzz/corpus/$program"
    if ! ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "$binary" -max_total_time="$seconds" -timeout=1 -malloc_limit_mb=256 -rss_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="$scratch/$program/artifacts/" \
            "$scratch/$program/new" "tests/fuzz/corpus/$program" > "$scratch/$program/log" 2>&1; then
        echo "FAILED: $program (log and inputs in $scratch/$program)" >&2
        tail -n 60 "$scratch/$program/log" >&2
        failed=1
        continue
    fi
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$scratch/$program/log"
done

if [ "$failed" -eq 0 ]; then
    rm -rf "$scratch"
fi
exit "$failed"
