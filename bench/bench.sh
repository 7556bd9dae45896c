#!/bin/bash
# Throughput of scramble and unscramble against the floor of each of their
# two streams, in interleaved rounds, pinned to each set of processors in
# turn.  Three ways:
#   pipeline:      cat FILE | PROG | cat > /dev/null, floor cat FILE | cat | cat
#   file to file:  PROG < FILE > OUT,                 floor dd bs=256K < FILE > OUT
#                  with OUT on the disk the build is on, and on tmpfs
# (cat file to file copies inside the kernel, which no filter that changes
# the bytes can do, so dd through user space is the floor there).  The
# inputs are texts with the bytes real texts have: the licence texts of
# /usr/share/common-licenses, whose form feeds are escaped, a text in UTF-8,
# whose every letter beyond ASCII is, and random bytes.  For each program
# and input: the median wall time, its ratio to the floor of its input file,
# to the floor of a file the size of its output (the other of the pair), and
# to the larger of the two.  Then peak RSS from /usr/bin/time -v in each
# mode, the start-up time against cat's, instructions per input byte from
# callgrind, and each code path in-process.  Prints tables and judges
# nothing.
# usage: [BENCH_BEFORE=DIR] bench/bench.sh [ROUNDS] [MIB] [CPUS]...
#   defaults: 9 rounds, 256 MiB, pinned to taskset -c 0-5 and to 0,1; DIR
#   holds the programs of another build, timed beside these as "before"
set -euo pipefail
rounds=${1:-9}
mib=${2:-256}
shift $(($# < 2 ? $# : 2))
cpu_sets=("$@")
# shellcheck disable=SC2054  # each is a list of processors for taskset
[ ${#cpu_sets[@]} -gt 0 ] || cpu_sets=(0-5 0,1)
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
data=${BENCH_DATA:-$build/data}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSCRAMBLE_TESTS=OFF -DSCRAMBLE_DOS=OFF -DSCRAMBLE_WINDOWS=OFF > /dev/null
cmake --build "$build" --target scramble unscramble codec_bench > /dev/null
bin=$build/bin
mkdir -p "$data"
# Where output files go: the disk the build is on, and tmpfs where there is
# one to write to.
declare -A out_dir=([disk]=$data)
shm=$(df --output=fstype /dev/shm 2>/dev/null | tail -n 1 || true)
[ "$shm" = tmpfs ] && [ -w /dev/shm ] && out_dir[tmpfs]=$(mktemp -d /dev/shm/bench.XXXXXX)
trap 'rm -rf "${out_dir[tmpfs]:-}"; rm -f "$data/out"' EXIT
places=(disk)
[ -n "${out_dir[tmpfs]:-}" ] && places+=(tmpfs)

size=$((mib << 20))
licence=$data/licence-$mib.txt utf8=$data/utf8-$mib.txt random=$data/random-$mib.bin
if [ ! -s "$licence" ]; then
    while [ "$(stat -c %s "$licence" 2>/dev/null || echo 0)" -lt "$size" ]; do
        cat /usr/share/common-licenses/* >> "$licence"
    done
    truncate -s "$size" "$licence"
fi
[ -s "$utf8" ] || perl "$root/bench/make_text.pl" "$size" utf8 > "$utf8"
[ -s "$random" ] || head -c "$size" /dev/urandom > "$random"
declare -A file=([licence]=$licence [utf8]=$utf8 [random]=$random)
inputs=(licence utf8 random)
for i in "${inputs[@]}"; do
    "$bin/scramble" < "${file[$i]}" > "${file[$i]}.scr"
    file[$i.scr]=${file[$i]}.scr
done

# name|input|program|what its output is the size of ("" for a floor)
cases=()
for i in "${inputs[@]}"; do cases+=("$i|$i|cat|" "$i.scr|$i.scr|cat|"); done
for i in "${inputs[@]}"; do
    cases+=("scramble $i|$i|$bin/scramble|$i.scr" "unscramble $i|$i.scr|$bin/unscramble|$i")
done
# BENCH_BEFORE: a folder of other builds' programs, timed in the same rounds.
if [ -n "${BENCH_BEFORE:-}" ]; then
    for i in "${inputs[@]}"; do
        cases+=("before scramble $i|$i|$BENCH_BEFORE/scramble|$i.scr"
            "before unscramble $i|$i.scr|$BENCH_BEFORE/unscramble|$i")
    done
fi

seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", b - a }'; }
median() { tr ' ' '\n' | grep . | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v t="$1" -v f="$2" 'BEGIN { printf "%.2f", t / f }'; }
larger() { awk -v a="$1" -v b="$2" 'BEGIN { print (a > b) ? a : b }'; }

declare -A t  # t[cpus/way/name]: the times of each round
for cpus in "${cpu_sets[@]}"; do
    for ((r = 0; r < rounds; r++)); do
        for c in "${cases[@]}"; do
            IFS='|' read -r name input prog _ <<< "$c"
            f=${file[$input]}
            start=$EPOCHREALTIME
            # shellcheck disable=SC2086
            taskset -c "$cpus" bash -c "cat '$f' | $prog | cat > /dev/null"
            end=$EPOCHREALTIME
            t[$cpus/pipe/$name]+="$(seconds "$start" "$end") "
            [ "$prog" = cat ] && prog="dd bs=256K status=none"
            for place in "${places[@]}"; do
                out=${out_dir[$place]}/out
                rm -f "$out"
                start=$EPOCHREALTIME
                # shellcheck disable=SC2086
                taskset -c "$cpus" bash -c "$prog < '$f' > '$out'"
                end=$EPOCHREALTIME
                t[$cpus/$place/$name]+="$(seconds "$start" "$end") "
            done
            rm -f "${out_dir[disk]}/out" "${out_dir[tmpfs]:-/nonexistent}/out"
        done
    done
done

echo "$(date -u +%Y-%m-%d), $(nproc) processors, $mib MiB inputs, medians of $rounds interleaved rounds"
echo "pipe: cat FILE | PROG | cat > /dev/null; floor: cat in place of PROG"
echo "disk, tmpfs: PROG < FILE > OUT, OUT there; floor: dd bs=256K < FILE > OUT"
echo "x in: against the floor of the program's input; x out: of a file the size of its output;"
echo "x larger: of the larger of the two"
for cpus in "${cpu_sets[@]}"; do
    for way in pipe "${places[@]}"; do
        echo
        echo "taskset -c $cpus, $way"
        printf '%-18s %8s %6s %6s %8s\n' "PROG on input" "s" "x in" "x out" "x larger"
        for c in "${cases[@]}"; do
            IFS='|' read -r name input _ other <<< "$c"
            q=$(echo "${t[$cpus/$way/$name]}" | median)
            if [ -z "$other" ]; then
                printf '%-18s %8.3f %6s %6s %8s\n' "floor $name" "$q" - - -
                continue
            fi
            qi=$(echo "${t[$cpus/$way/$input]}" | median)
            qo=$(echo "${t[$cpus/$way/$other]}" | median)
            printf '%-18s %8.3f %6s %6s %8s\n' "$name" "$q" "$(ratio "$q" "$qi")" \
                "$(ratio "$q" "$qo")" "$(ratio "$q" "$(larger "$qi" "$qo")")"
        done
    done
done

# Instructions per input byte, on 16 MiB of each input.  valgrind's
# processor has no AVX-512, so this counts the avx2 path where the machine
# would take the avx512 one.
ipb() {  # ipb PROGRAM INPUT
    local small=$data/small.$$ n
    head -c $((16 << 20)) "$2" > "$small"
    n=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" < "$small" 2>&1 > /dev/null |
        sed -n 's/.*Collected : *\([0-9]*\).*/\1/p')
    rm -f "$small"
    awk -v n="$n" 'BEGIN { printf "%.2f", n / (16 * 1048576) }'
}
# Peak RSS over the whole input, with the output to a pipe, to a file on the
# disk, and to that file on one processor.
rss() {  # rss PROGRAM INPUT WAY: peak KiB
    local log=$data/rss.log
    case $3 in
        pipe) /usr/bin/time -v -o "$log" "$1" < "$2" | cat > /dev/null ;;
        file) /usr/bin/time -v -o "$log" "$1" < "$2" > "$data/out" ;;
        file1) taskset -c 0 /usr/bin/time -v -o "$log" "$1" < "$2" > "$data/out" ;;
    esac
    rm -f "$data/out"
    sed -n 's/.*Maximum resident set size (kbytes): //p' "$log"
}

echo
echo "peak RSS, KiB: to a pipe, to a file, to a file on one processor;"
echo "instructions per input byte under callgrind, whose processor has no AVX-512"
printf '%-18s %8s %8s %8s %9s\n' "PROG on input" pipe file file1 "instr/B"
for c in "${cases[@]}"; do
    IFS='|' read -r name input prog other <<< "$c"
    case $prog in "$bin"/* | "${BENCH_BEFORE:-/nowhere}"/*) ;; *) continue ;; esac
    ib=-
    command -v valgrind > /dev/null && ib=$(ipb "$prog" "${file[$input]}")
    printf '%-18s %8s %8s %8s %9s\n' "$name" "$(rss "$prog" "${file[$input]}" pipe)" \
        "$(rss "$prog" "${file[$input]}" file)" "$(rss "$prog" "${file[$input]}" file1)" "$ib"
done
for name in "${!file[@]}"; do
    echo "$name: $(stat -c %s "${file[$name]}") bytes"
done | sort

# Start-up: a run on empty input, 1,000 runs a round, rounds interleaved.
startup() {  # startup PROGRAM: milliseconds for each of 1,000 runs
    local start=$EPOCHREALTIME
    for ((i = 0; i < 1000; i++)); do "$1" < /dev/null > /dev/null; done
    awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }'
}
declare -A up
for ((r = 0; r < 5; r++)); do
    for p in cat "$bin/scramble" "$bin/unscramble"; do up[$p]+="$(startup "$(command -v "$p")") "; done
done
echo
echo "start-up on empty input, ms a run, median of 5 interleaved rounds of 1,000 runs:"
for p in cat "$bin/scramble" "$bin/unscramble"; do
    printf '%-12s %6s\n' "${p##*/}" "$(echo "${up[$p]}" | median)"
done
echo
echo "Each path of the format in-process, 256 KiB blocks, as the programs read, MB/s of input:"
"$bin/codec_bench"
