#!/bin/bash
# Throughput of scramble and unscramble against cat and tr, each in a
# pipeline `cat FILE | PROG | cat > /dev/null`, in interleaved rounds; wall
# time medians, MB/s and ratios to cat; instructions per byte from
# callgrind; peak RSS from /usr/bin/time -v.  Prints a table and judges
# nothing.
# usage: bench/bench.sh [ROUNDS] [MIB]     (defaults: 7 rounds, 256 MiB)
set -euo pipefail
rounds=${1:-7}
mib=${2:-256}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
data=${BENCH_DATA:-$build/data}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSCRAMBLE_TESTS=OFF -DSCRAMBLE_DOS=OFF > /dev/null
cmake --build "$build" --target scramble unscramble codec_bench > /dev/null
bin=$build/bin
mkdir -p "$data"

size=$((mib << 20))
text=$data/text-$mib.txt random=$data/random-$mib.bin
[ -s "$text" ] || perl "$root/bench/make_text.pl" "$size" > "$text"
[ -s "$random" ] || head -c "$size" /dev/urandom > "$random"
"$bin/scramble" < "$text" > "$text.scr"
"$bin/scramble" < "$random" > "$random.scr"

# name|input|command between the two cats
cases=(
    "cat text|$text|cat"
    "tr a-y b-z text|$text|tr a-y b-z"
    "scramble text|$text|$bin/scramble"
    "cat text.scr|$text.scr|cat"
    "unscramble text|$text.scr|$bin/unscramble"
    "cat random|$random|cat"
    "cat random.scr|$random.scr|cat"
    "scramble random|$random|$bin/scramble"
    "unscramble random|$random.scr|$bin/unscramble"
)

declare -A times
for ((r = 0; r < rounds; r++)); do
    for c in "${cases[@]}"; do
        IFS='|' read -r name input cmd <<< "$c"
        start=$EPOCHREALTIME
        # shellcheck disable=SC2086
        cat "$input" | $cmd | cat > /dev/null
        end=$EPOCHREALTIME
        times[$name]+="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') "
    done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
declare -A med
for c in "${cases[@]}"; do
    IFS='|' read -r name _ _ <<< "$c"
    med[$name]=$(echo "${times[$name]}" | median)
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

have_valgrind=$(command -v valgrind > /dev/null && echo yes || echo no)
echo "$(date -u +%Y-%m-%d), $(nproc) cores, $mib MiB inputs, $rounds interleaved rounds, median wall time"
echo "pipeline: cat FILE | PROG | cat > /dev/null"
echo
printf '%-18s %9s %9s %9s %9s %10s\n' "PROG on input" "median s" "MB/s" "x cat" "instr/B" "peak RSS"
# The floor of each row is cat in place of PROG on the same input.
row() {  # row NAME FLOOR PROGRAM INPUT
    local t=${med[$1]} floor=${med[$2]} mbs ratio ib="-" peak="-"
    mbs=$(awk -v s="$(stat -c %s "${4:-$text}")" -v t="$t" 'BEGIN { printf "%.0f", s / 1e6 / t }')
    ratio=$(awk -v t="$t" -v f="$floor" 'BEGIN { printf "%.2f", t / f }')
    if [ -n "${3:-}" ]; then
        [ "$have_valgrind" = yes ] && ib=$(ipb "$3" "$4")
        peak="$(rss "$3" "$4") KiB"
    fi
    printf '%-18s %9.3f %9s %9s %9s %10s\n' "$1" "$t" "$mbs" "$ratio" "$ib" "$peak"
}
row "cat text" "cat text"
row "tr a-y b-z text" "cat text"
row "scramble text" "cat text" "$bin/scramble" "$text"
row "cat text.scr" "cat text.scr"
row "unscramble text" "cat text.scr" "$bin/unscramble" "$text.scr"
row "cat random" "cat random"
row "scramble random" "cat random" "$bin/scramble" "$random"
row "cat random.scr" "cat random.scr"
row "unscramble random" "cat random.scr" "$bin/unscramble" "$random.scr"
echo
echo "scramble vs tr on text: $(awk -v a="${med[tr a-y b-z text]}" -v b="${med[scramble text]}" 'BEGIN { printf "%.2f", a / b }') x faster"
echo "MB/s counts each program's input; random.scr is $(stat -c %s "$random.scr") bytes."
echo "x cat: the median against cat in place of PROG on the same input."
echo
echo "Each path of the format in-process, 128 KiB blocks:"
"$bin/codec_bench"
