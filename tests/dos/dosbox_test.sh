#!/bin/sh
# Runs SCRAMBLE.COM and UNSCRAMB.COM under DOSBox on files made here and
# compares what they wrote with the host programs' output passed through
# the DOS text-mode rules (a model of them in perl: on input every CR is
# dropped and the first 0x1A ends the file; on output LF becomes CR LF).
# usage: dosbox_test.sh DOS_DIR HOST_BIN_DIR SAMPLE_TEXT
set -eu
dos_dir=$(cd "$1" && pwd) bin=$(cd "$2" && pwd)
sample=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

from_file() { perl -0777 -pe 's/\r//g; s/\x1a.*//s'; }
to_file() { perl -0777 -pe 's/\n/\r\n/g'; }

cp "$dos_dir/SCRAMBLE.COM" "$dos_dir/UNSCRAMB.COM" "$work/"
cd "$work"

# Plain texts, CR LF line ends.
perl -pe 's/\n/\r\n/' "$sample" > LETTER.TXT
[ -s LETTER.TXT ] || { echo "no sample text at $sample" >&2; exit 1; }
perl -e 'print "Mixed bag\r\n\tTabbed\tline\r\nform\x0cfeed \x19 and NUL \x00 here\r\n";
         print join("", map { chr } 0xC0 .. 0xFF), "\r\n"; print "end\r\n"' > MIXED.TXT
# Several blocks' worth, with tabs: scrambled tabs are line feeds.
perl -e 'print "Ledger\r\n"; for (1 .. 4000) { print "entry $_\tpaid\t\xC2\xA312.00\r\n" }' > BIG.TXT
printf '' > EMPTY.TXT
printf 'ab' > SHORT2.TXT
printf 'seven!!' > SHORT7.TXT
printf 'Hi\r\n' > SHORTNL.TXT
# Arbitrary bytes for UNSCRAMB, an 0x1A well inside.
perl -e 'srand(7); print map { chr(int(rand(256))) } 1 .. 6000;
         print "\x1a"; print "after the end"' > RANDOM.BIN

# A control for the status capture: mov ax,4C01h; int 21h.
printf '\270\001\114\315\041' > EXIT1.COM

plains="LETTER MIXED BIG EMPTY SHORT2 SHORT7 SHORTNL"
{
    printf 'EXIT1\r\n'
    printf 'IF ERRORLEVEL 1 ECHO status 1>>EXIT1.ST\r\n'
    printf 'IF NOT ERRORLEVEL 1 ECHO status 0>>EXIT1.ST\r\n'
    for f in $plains; do
        printf 'SCRAMBLE < %s.TXT > %s.SCR\r\n' "$f" "$f"
        printf 'IF ERRORLEVEL 1 ECHO status 1>>%s.ST1\r\n' "$f"
        printf 'IF NOT ERRORLEVEL 1 ECHO status 0>>%s.ST1\r\n' "$f"
        printf 'UNSCRAMB < %s.SCR > %s.OUT\r\n' "$f" "$f"
        printf 'IF ERRORLEVEL 1 ECHO status 1>>%s.ST2\r\n' "$f"
        printf 'IF NOT ERRORLEVEL 1 ECHO status 0>>%s.ST2\r\n' "$f"
    done
    printf 'UNSCRAMB < RANDOM.BIN > RANDOM.OUT\r\n'
    printf 'IF ERRORLEVEL 1 ECHO status 1>>RANDOM.ST2\r\n'
    printf 'IF NOT ERRORLEVEL 1 ECHO status 0>>RANDOM.ST2\r\n'
    printf 'ECHO done>DONE.TXT\r\n'
    printf 'EXIT\r\n'
} > RUN.BAT

SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 \
    dosbox -conf "$here/dosbox.conf" -c "mount c $work" -c "c:" -c "RUN.BAT" \
    > dosbox.log 2>&1 || true
if [ ! -f DONE.TXT ]; then
    echo "DOSBox did not finish the batch file" >&2
    cat dosbox.log >&2
    exit 1
fi

fail=0
check() {  # check WHAT EXPECTED_FILE ACTUAL_FILE
    if cmp -s "$2" "$3"; then
        echo "ok   $1"
    else
        echo "FAIL $1"
        fail=1
    fi
}
printf 'status 0\r\n' > status0
printf 'status 1\r\n' > status1
check "control: a program that ends with status 1 is seen as 1" status1 EXIT1.ST
for f in $plains; do
    from_file < "$f.TXT" | "$bin/scramble" | to_file > "$f.want"
    check "$f: SCRAMBLE equals the host under text mode" "$f.want" "$f.SCR"
    from_file < "$f.TXT" | to_file > "$f.back"
    check "$f: comes back through UNSCRAMB" "$f.back" "$f.OUT"
    check "$f: SCRAMBLE status 0" status0 "$f.ST1"
    check "$f: UNSCRAMB status 0" status0 "$f.ST2"
done
# Texts with CR LF line ends and no lone CR, LF or 0x1A come back byte for byte.
for f in $plains; do
    check "$f: byte for byte" "$f.TXT" "$f.OUT"
done
from_file < RANDOM.BIN | "$bin/unscramble" | to_file > RANDOM.want
check "RANDOM: UNSCRAMB equals the host under text mode" RANDOM.want RANDOM.OUT
check "RANDOM: UNSCRAMB status 0" status0 RANDOM.ST2
exit $fail
