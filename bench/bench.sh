#!/bin/bash
# Throughput of scramble and unscramble against the floor of each of their
# two streams, in interleaved rounds, pinned to each set of processors in
# turn.  Two ways:
#   pipeline:      cat FILE | PROG | cat > /dev/null, floor cat FILE | cat | cat
#   file to file:  PROG < FILE > OUT,                 floor dd bs=256K < FILE > OUT
# (cat file to file copies inside the kernel, which no filter that changes
# the bytes can do, so dd through user space is the floor there).  For each
# program and input: the median wall time, its ratio to the floor of its
# input file, to the floor of a file the size of its output (the other of
# the pair), and to the larger of the two.  Then peak RSS from
# /usr/bin/time -v, instructions per input byte from callgrind, and each
# code path in-process.  Prints tables and judges nothing.
# usage: bench/bench.sh [ROUNDS] [MIB] [CPUS]...
#   defaults: 9 rounds, 256 MiB, pinned to taskset -c 0-5 and to 0,1
set -euo pipefail
rounds=${1:-9}
mib=${2:-256}
shift $(($# < 2 ? $# : 2))
cpu_sets=("$@")
[ ${#cpu_sets[@]} -gt 0 ] || cpu_sets=(0-5 0,1)
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
data=${BENCH_DATA:-$build/data}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSCRAMBLE_TESTS=OFF -DSCRAMBLE_DOS=OFF -DSCRAMBLE_WINDOWS=OFF > /dev/null
cmake --build "$build" --target scramble unscramble codec_bench > /dev/null
bin=$build/bin
mkdir -p "$data"
out=$data/out

size=$((mib << 20))
text=$data/text-$mib.txt random=$data/random-$mib.bin
[ -s "$text" ] || perl "$root/bench/make_text.pl" "$size" > "$text"
[ -s "$random" ] || head -c "$size" /dev/urandom > "$random"
"$bin/scramble" < "$text" > "$text.scr"
"$bin/scramble" < "$random" > "$random.scr"
declare -A file=([text]=$text [text.scr]=$text.scr [random]=$random [random.scr]=$random.scr)

# name|input|program|what its output is the size of ("" for a floor)
cases=(
    "text|text|cat|"
    "text.scr|text.scr|cat|"
    "random|random|cat|"
    "random.scr|random.scr|cat|"
    "tr a-y b-z text|text|tr a-y b-z|text"
    "scramble text|text|$bin/scramble|text.scr"
    "unscramble text|text.scr|$bin/unscramble|text"
    "scramble random|random|$bin/scramble|random.scr"
    "unscramble random|random.scr|$bin/unscramble|random"
)

seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", b - a }'; }
median() { tr ' ' '\n' | grep . | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v t="$1" -v f="$2" 'BEGIN { printf "%.2f", t / f }'; }
larger() { awk -v a="$1" -v b="$2" 'BEGIN { print (a > b) ? a : b }'; }

declare -A pipe file_to_file
for cpus in "${cpu_sets[@]}"; do
    for ((r = 0; r < rounds; r++)); do
        for c in "${cases[@]}"; do
            IFS='|' read -r name input prog _ <<< "$c"
            f=${file[$input]}
            start=$EPOCHREALTIME
            # shellcheck disable=SC2086
            taskset -c "$cpus" bash -c "cat '$f' | $prog | cat > /dev/null"
            end=$EPOCHREALTIME
            pipe[$cpus/$name]+="$(seconds "$start" "$end") "
            [ "$prog" = cat ] && prog="dd bs=256K status=none"
            rm -f "$out"
            start=$EPOCHREALTIME
            # shellcheck disable=SC2086
            taskset -c "$cpus" bash -c "$prog < '$f' > '$out'"
            end=$EPOCHREALTIME
            file_to_file[$cpus/$name]+="$(seconds "$start" "$end") "
        done
    done
done
rm -f "$out"

echo "$(date -u +%Y-%m-%d), $(nproc) processors, $mib MiB inputs, medians of $rounds interleaved rounds"
echo "pipeline: cat FILE | PROG | cat > /dev/null; floor: cat in place of PROG"
echo "file to file: PROG < FILE > OUT; floor: dd bs=256K < FILE > OUT"
echo "x in: against the floor of the program's input; x out: of a file the size of its output;"
echo "x larger: of the larger of the two"
for cpus in "${cpu_sets[@]}"; do
    echo
    echo "taskset -c $cpus"
    printf '%-18s %8s %6s %6s %8s %9s %6s %6s %8s\n' "PROG on input" "pipe s" "x in" "x out" "x larger" \
        "file s" "x in" "x out" "x larger"
    for c in "${cases[@]}"; do
        IFS='|' read -r name input _ other <<< "$c"
        p=$(echo "${pipe[$cpus/$name]}" | median) q=$(echo "${file_to_file[$cpus/$name]}" | median)
        if [ -z "$other" ]; then
            printf '%-18s %8.3f %6s %6s %8s %9.3f %6s %6s %8s\n' "floor $name" "$p" - - - "$q" - - -
            continue
        fi
        pi=$(echo "${pipe[$cpus/$input]}" | median) po=$(echo "${pipe[$cpus/$other]}" | median)
        qi=$(echo "${file_to_file[$cpus/$input]}" | median)
        qo=$(echo "${file_to_file[$cpus/$other]}" | median)
        printf '%-18s %8.3f %6s %6s %8s %9.3f %6s %6s %8s\n' "$name" \
            "$p" "$(ratio "$p" "$pi")" "$(ratio "$p" "$po")" "$(ratio "$p" "$(larger "$pi" "$po")")" \
            "$q" "$(ratio "$q" "$qi")" "$(ratio "$q" "$qo")" "$(ratio "$q" "$(larger "$qi" "$qo")")"
    done
done

# Instructions per input byte, on 16 MiB of each input.
ipb() {  # ipb PROGRAM INPUT
    local small=$data/small.$$ n
    head -c $((16 << 20)) "$2" > "$small"
    n=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" < "$small" 2>&1 > /dev/null |
        sed -n 's/.*Collected : *\([0-9]*\).*/\1/p')
    rm -f "$small"
    awk -v n="$n" 'BEGIN { printf "%.2f", n / (16 * 1048576) }'
}
# Peak RSS in KiB over the whole input.
rss() { /usr/bin/time -v "$1" < "$2" 2>&1 > /dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'; }

echo
printf '%-18s %10s %9s\n' "PROG on input" "peak RSS" "instr/B"
for c in "${cases[@]}"; do
    IFS='|' read -r name input prog other <<< "$c"
    case $prog in "$bin"/*) ;; *) continue ;; esac
    ib=-
    command -v valgrind > /dev/null && ib=$(ipb "$prog" "${file[$input]}")
    printf '%-18s %10s %9s\n' "$name" "$(rss "$prog" "${file[$input]}") KiB" "$ib"
done
for name in text text.scr random random.scr; do
    echo "$name: $(stat -c %s "${file[$name]}") bytes"
done
echo
echo "Each path of the format in-process, 128 KiB blocks, MB/s of input:"
"$bin/codec_bench"
