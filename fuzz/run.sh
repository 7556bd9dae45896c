#!/bin/sh
# Builds every fuzz target with libFuzzer, AddressSanitizer and UBSan, and
# runs each for SECONDS (default 60) from the committed seeds.  Exits
# non-zero on any finding; what was found is kept in build-fuzz/findings.
# usage: fuzz/run.sh [SECONDS]
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-fuzz
mkdir -p "$out/findings"
flags="-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I$root"
scheme=$(echo "$root"/scheme/*.cpp)

# A smaller quarantine than ASan's default: with millions of small buffers
# its free lists, not the targets, would take most of the memory.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=64}"

status=0
for target in roundtrip decode paths text; do
    # shellcheck disable=SC2086
    clang++ $flags -o "$out/fuzz_$target" "$root/fuzz/fuzz_$target.cpp" $scheme
    corpus=$out/corpus/$target
    mkdir -p "$corpus"
    echo "fuzz_$target: $seconds s"
    if ! "$out/fuzz_$target" -max_total_time="$seconds" -max_len=4096 \
        -artifact_prefix="$out/findings/$target-" -print_final_stats=1 \
        "$corpus" "$root/fuzz/corpus/$target" > "$out/fuzz_$target.log" 2>&1; then
        echo "fuzz_$target: FOUND A FAULT (see $out/fuzz_$target.log)" >&2
        tail -40 "$out/fuzz_$target.log" >&2
        status=1
    else
        grep -E "stat::number_of_executed_units|stat::peak_rss" "$out/fuzz_$target.log" || true
    fi
done
exit $status
