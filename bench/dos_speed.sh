#!/bin/bash
# Throughput of SCRAMBLE.COM and UNSCRAMB.COM under DOSBox on a machine of
# fixed speed (cycles=fixed 50000, about 50 million instructions a second),
# so that the figure counts emulated work, not the host's.  Each run's wall
# time, less that of an empty DOSBox run, over interleaved rounds; medians.
# usage: bench/dos_speed.sh [ROUNDS] [MIB]     (defaults: 3 rounds, 4 MiB)
set -euo pipefail
rounds=${1:-3}
mib=${2:-4}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
cmake -S "$root" -B "$build" -G Ninja > /dev/null
cmake --build "$build" > /dev/null
[ -f "$build/dos/SCRAMBLE.COM" ] || { echo "no DOS build in $build/dos" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build"/dos/*.COM "$work/"
perl "$root/bench/make_text.pl" $((mib << 20)) | perl -pe 's/\n/\r\n/' > "$work/TEXT.TXT"
# What SCRAMBLE.COM writes for it: what the host program writes for the
# text with LF line ends.
perl -0777 -pe 's/\r//g' "$work/TEXT.TXT" | "$build/bin/scramble" > "$work/TEXT.SCR"
sed 's/^cycles=max/cycles=fixed 50000/' "$root/tests/dos/dosbox.conf" > "$work/fixed.conf"
printf 'EXIT\r\n' > "$work/EMPTY.BAT"
printf 'SCRAMBLE < TEXT.TXT > OUT.SCR\r\nEXIT\r\n' > "$work/S.BAT"
printf 'UNSCRAMB < TEXT.SCR > OUT.TXT\r\nEXIT\r\n' > "$work/U.BAT"

run() {
    local start=$EPOCHREALTIME
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 300 \
        dosbox -conf "$work/fixed.conf" -c "mount c $work" -c "c:" -c "$1.BAT" > /dev/null 2>&1
    awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }'
}
declare -A t
for ((r = 0; r < rounds; r++)); do
    for b in EMPTY S U; do t[$b]+="$(run $b) "; done
done
median() { tr ' ' '\n' | grep . | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
empty=$(echo "${t[EMPTY]}" | median)
cmp -s "$work/OUT.SCR" "$work/TEXT.SCR" || echo "warning: SCRAMBLE did not write the expected file" >&2
cmp -s "$work/OUT.TXT" "$work/TEXT.TXT" || echo "warning: UNSCRAMB did not give the text back" >&2
echo "$(date -u +%Y-%m-%d), DOSBox cycles=fixed 50000, $rounds rounds, medians"
printf '%-10s %10s %10s %10s\n' program "input" "time s" "MB/s"
for b in S U; do
    name=$([ $b = S ] && echo SCRAMBLE || echo UNSCRAMB)
    file=$([ $b = S ] && echo TEXT.TXT || echo TEXT.SCR)
    bytes=$(stat -c %s "$work/$file")
    s=$(echo "${t[$b]}" | median)
    awk -v n="$name" -v f="$file" -v b="$bytes" -v s="$s" -v e="$empty" \
        'BEGIN { printf "%-10s %10s %10.2f %10.2f\n", n, f, s - e, b / 1e6 / (s - e) }'
done
echo "(an empty DOSBox run, $empty s, is taken off each time)"
