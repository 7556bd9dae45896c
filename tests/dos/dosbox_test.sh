#!/bin/sh
# Runs SCRAMBLE.COM and UNSCRAMB.COM under DOSBox on files made here, as a
# table of runs {program, input, output, expected output, expected status},
# and checks the files they wrote against what the host programs make.
#
# The plain side of the DOS programs is in DOS text mode (a model of it in
# perl: on input every CR is dropped and the first 0x1A ends the file; on
# output LF becomes CR LF).  The scrambled side is binary, so a scrambled
# file is the same bytes on DOS and on the host, either way round.
# usage: dosbox_test.sh DOS_DIR HOST_BIN_DIR SAMPLE_TEXT
set -eu
dos_dir=$(cd "$1" && pwd) bin=$(cd "$2" && pwd)
sample=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

from_file() { perl -0777 -pe 's/\r//g; s/\x1a.*//s'; }
to_file() { perl -0777 -pe 's/\n/\r\n/g'; }
# What a text-mode copy does to a file: a forced LF -> CR LF conversion, or
# ^Z padding up to a 128-byte record.
crlf() { perl -0777 -pe 's/\n/\r\n/g'; }
pad() { perl -0777 -pe '$_ .= "\x1a" x (128 - length($_) % 128)'; }
# What a mail program, an editor or an FTP client adds: a final line end.
eol() { perl -0777 -pe '$_ .= "\r\n"'; }

cp "$dos_dir/SCRAMBLE.COM" "$dos_dir/UNSCRAMB.COM" "$work/"
cd "$work"

# Plain texts.  All but CRS have CR LF line ends and no lone CR, LF or 0x1A,
# so that they come back byte for byte.
perl -pe 's/\n/\r\n/' "$sample" > LETTER.TXT
[ -s LETTER.TXT ] || { echo "no sample text at $sample" >&2; exit 1; }
perl -e 'print "Mixed bag\r\n\tTabbed\tline\r\nform\x0cfeed \x19 and NUL \x00 here\r\n";
         print join("", map { chr } 0x80 .. 0xFF), "\r\n"; print "end\r\n"' > MIXED.TXT
# Several blocks' worth, with tabs: scrambled tabs are line feeds.
perl -e 'print "Ledger\r\n"; for (1 .. 4000) { print "entry $_\tpaid\t\xC2\xA312.00\r\n" }' > BIG.TXT
printf '' > EMPTY.TXT
printf 'ab' > SHORT2.TXT
printf 'seven!!' > SHORT7.TXT
printf 'Hi\r\n' > SHORTNL.TXT
# Texts that start with high bytes: Latin-1 "Garcon" (0xE7 at 3 scrambles to
# 0x1A), UTF-8 "£5 owed" (0xC2 at 0 to 0x0D), a CP437 box (to 0x00), and
# prologues that scramble to nothing but 0x0A, 0x0D or 0x1A.
printf 'Gar\347on, the bill!\r\n\tMerci.\r\n' > GARCON.TXT
printf '\302\2435 owed to\tme\r\n' > POUND.TXT
printf '\311\315\315\315\315\315\273\r\n\272 Menu \272\r\n\310\315\315\315\315\315\274\r\n' > BOXES.TXT
printf '\277\353\235\327\200\343\261\216\ttail\r\n' > PRO0A.TXT
printf '\302\356\240\332\203\346\264\221\ttail\r\n' > PRO0D.TXT
printf '\317\373\255\347\220\363\301\236\ttail\r\n' > PRO1A.TXT
# Tabs at the end: of the text, before its last line end, and of the first
# read of a file (whose scrambled form has its 0x0A at the end of a read too).
printf 'Ends in a tab:\t' > TABEND.TXT
printf 'Tabbed\tlast line\t\r\n' > TABCRLF.TXT
perl -e 'print "x" x 16383, "\tafter the first read\r\n"' > TAB16K.TXT
# A whole read of nothing but carriage returns, then text.
perl -e 'print "\r" x 16384, "hello\r\n"' > CRS.TXT
# Arbitrary bytes for UNSCRAMB, 0x1A and 0x0D among them, read to the end.
perl -e 'srand(7); print map { chr(int(rand(256))) } 1 .. 6000;
         print "\x1a\r\nafter the ^Z"' > RANDOM.BIN

# A control for the status capture: mov ax,4C01h; int 21h.
printf '\270\001\114\315\041' > EXIT1.COM

plains="LETTER MIXED BIG EMPTY SHORT2 SHORT7 SHORTNL GARCON POUND BOXES PRO0A PRO0D PRO1A CRS
TABEND TABCRLF TAB16K"

: > rows
# row PROGRAM INPUT OUTPUT WANT STATUS [ARGUMENTS]
row() { echo "$1 $2 $3 $4 $5${6:+ $6}" >> rows; }

row EXIT1 EMPTY.TXT EXIT1.OUT - 1
for f in $plains; do
    from_file < "$f.TXT" > "$f.LF"                  # the text as a Unix file
    to_file < "$f.LF" > "$f.TM"                     # and as DOS gives it back
    "$bin/scramble" < "$f.LF" > "$f.HS"             # what the host scrambles
    row SCRAMBLE "$f.TXT" "$f.S" "$f.HS" 0          # the same bytes on DOS
    row UNSCRAMB "$f.S" "$f.R" "$f.TM" 0            # DOS round trip
    row UNSCRAMB "$f.HS" "$f.U" "$f.TM" 0           # a host-made file on DOS
    # Text-mode copies of a host-made file whose prologue holds no 0x0A.
    if [ "$(wc -c < "$f.HS")" -ge 8 ] && [ "$(head -c 8 "$f.HS" | tr -dc '\n' | wc -c)" -eq 0 ]; then
        crlf < "$f.HS" > "$f.CNV"
        pad < "$f.HS" > "$f.PAD"
        crlf < "$f.HS" | eol > "$f.EOL"
        row UNSCRAMB "$f.CNV" "$f.C" "$f.TM" 0
        row UNSCRAMB "$f.PAD" "$f.P" "$f.TM" 0
        row UNSCRAMB "$f.EOL" "$f.E" "$f.TM" 0
    fi
done
"$bin/unscramble" < RANDOM.BIN | to_file > RANDOM.WNT
row UNSCRAMB RANDOM.BIN RANDOM.U RANDOM.WNT 0
# The committed sample, scrambled once and kept.
cp "$(dirname "$sample")/letter.scr" SAMPLE.SCR
row UNSCRAMB SAMPLE.SCR SAMPLE.U LETTER.TM 0
# Writes that fail: a file that is a host link to /dev/full.  (Only a large
# output is sure to fail: DOSBox buffers small writes and drops the error.)
ln -s /dev/full FULL.OUT
row SCRAMBLE BIG.TXT FULL.OUT - 1
row UNSCRAMB BIG.HS FULL.OUT - 1

# The command line: files read in order, standard input left alone, a
# missing file reported and skipped, /? and a bad switch.  SCRAMBLE makes
# one text of its files; UNSCRAMB takes each as a scrambled text of its own,
# and a scrambled file cut in two is joined with COPY /B first.
cat LETTER.LF MIXED.LF | "$bin/scramble" > TWO.HS
cat LETTER.LF MIXED.LF | to_file > TWO.TM
printf 'never read\r\n' > STDIN.TXT
row SCRAMBLE STDIN.TXT ONE.S LETTER.HS 0 LETTER.TXT
row SCRAMBLE STDIN.TXT TWO.S TWO.HS 0 "LETTER.TXT MIXED.TXT"
row SCRAMBLE STDIN.TXT MISSING.S TWO.HS 1 "LETTER.TXT NOFILE.TXT MIXED.TXT"
head -c 100 TWO.HS > PART1.HS
tail -c +101 TWO.HS > PART2.HS
cat LETTER.TM MIXED.TM > EACH.TM
row UNSCRAMB STDIN.TXT EACH.U EACH.TM 0 "LETTER.HS MIXED.HS"
printf 'COPY /B PART1.HS+PART2.HS JOINED.HS > NUL\r\n' > pre.bat
row UNSCRAMB JOINED.HS JOINED.U TWO.TM 0
printf 'Usage: scramble [/CRLF] [FILE]...\r\nScramble the FILEs, read as one text, or standard input.\r\n' > HELP.WNT
printf 'Usage: unscramble [/CRLF] [FILE]...\r\nUnscramble each FILE, a scrambled text of its own, or standard input.\r\n' > UHELP.WNT
row SCRAMBLE STDIN.TXT HELP.OUT - 0 /?
row UNSCRAMB STDIN.TXT UHELP.OUT - 0 /?
row SCRAMBLE STDIN.TXT BAD.OUT EMPTY.TXT 2 /X
# Patterns, expanded by the programs: with a path, in the current folder,
# among other names, and one that matches nothing (the next is still read).
mkdir WILD
cp LETTER.TXT WILD/ONE.TXT
cp MIXED.TXT WILD/OTHER.DAT
cp LETTER.HS WILD/S1.SCR
cp LETTER.HS WILD/S2.SCR
cp MIXED.TXT ONLY1.LTR
cat LETTER.TM LETTER.TM > TWICE.TM
row SCRAMBLE STDIN.TXT WILD.S LETTER.HS 0 'WILD\*.TXT'
row UNSCRAMB STDIN.TXT WILD.U TWICE.TM 0 'WILD\S?.SCR'
row SCRAMBLE STDIN.TXT ONLY.S MIXED.HS 0 'ONLY?.LTR'
row SCRAMBLE STDIN.TXT AMONG.S TWO.HS 0 'LETTER.TXT ONLY*.LTR'
row SCRAMBLE STDIN.TXT NONE.S MIXED.HS 1 '*.NON MIXED.TXT'
# Files that cannot be written are read as any other.  DOSBox run by root
# could write them anyway, so as root it runs as nobody, below.
cp LETTER.TXT RDONLY.TXT
cp LETTER.HS RDONLY.HS
chmod 444 RDONLY.TXT RDONLY.HS
row SCRAMBLE STDIN.TXT RDONLY.S LETTER.HS 0 RDONLY.TXT
row UNSCRAMB STDIN.TXT RDONLY.U LETTER.TM 0 RDONLY.HS

# /CRLF asks for what the DOS programs always do, and the host programs do
# it with --crlf: a CR LF text scrambles to the same bytes here and there
# (the committed DOS-made file is SCRAMBLE's), and unscrambles to its CR LF
# text.  Joined switches are taken in turn: the first that is not /CRLF
# decides.  (The message for a refused one goes to the console, which is not
# read here; the stand-in test reads it.)
to_file < "$(dirname "$sample")/dos-made.txt" > DOSMADE.TXT
cp "$(dirname "$sample")/dos-made.scr" DOSMADE.SCR
"$bin/scramble" --crlf DOSMADE.TXT > DOSMADE.HCS
"$bin/scramble" --crlf LETTER.TXT > LETTER.HCS
"$bin/unscramble" --crlf LETTER.HS > LETTER.HCU
row SCRAMBLE DOSMADE.TXT DOSMADE.S DOSMADE.SCR 0
row SCRAMBLE DOSMADE.TXT DOSMADE.CS DOSMADE.HCS 0 /CRLF
row SCRAMBLE STDIN.TXT LETTER.CS LETTER.HCS 0 "/crlf LETTER.TXT"
row UNSCRAMB DOSMADE.SCR DOSMADE.U DOSMADE.TXT 0 /CRLF
row UNSCRAMB STDIN.TXT LETTER.CU LETTER.HCU 0 "LETTER.HS /CrLf"
cp HELP.WNT JHELP.WNT
row SCRAMBLE STDIN.TXT JHELP.OUT - 0 /?/X
row SCRAMBLE STDIN.TXT JBAD.OUT EMPTY.TXT 2 /X/?
row UNSCRAMB STDIN.TXT JBAD2.OUT EMPTY.TXT 2 "/CRLF/X LETTER.HS"


# Every IF line redirects, whichever holds, so each appends.  ERRORLEVEL n
# holds for n and above.
{
    cat pre.bat
    n=0
    while read -r prog in out want status args; do
        n=$((n + 1))
        printf '%s %s< %s > %s\r\n' "$prog" "${args:+$args }" "$in" "$out"
        printf 'IF ERRORLEVEL 2 ECHO %s 2>>STATUS.LOG\r\n' "$n"
        printf 'IF ERRORLEVEL 1 IF NOT ERRORLEVEL 2 ECHO %s 1>>STATUS.LOG\r\n' "$n"
        printf 'IF NOT ERRORLEVEL 1 ECHO %s 0>>STATUS.LOG\r\n' "$n"
    done < rows
    printf 'ECHO done>DONE.TXT\r\n'
    printf 'EXIT\r\n'
} > RUN.BAT

mkdir home
as_user=
if [ "$(id -u)" -eq 0 ]; then
    chown -R 65534:65534 "$work"
    as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
fi
# shellcheck disable=SC2086
HOME=$work/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 \
    $as_user dosbox -conf "$here/dosbox.conf" -c "mount c $work" -c "c:" -c "RUN.BAT" \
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
n=0
while read -r prog in out want status args; do
    n=$((n + 1))
    if [ "$want" != - ]; then
        check "$prog $args< $in: output" "$want" "$out"
    fi
    if grep -qx "$n $status$(printf '\r')" STATUS.LOG; then
        echo "ok   $prog $args< $in: ERRORLEVEL $status"
    else
        echo "FAIL $prog $args< $in: ERRORLEVEL $status expected"
        fail=1
    fi
done < rows
# The usage starts with the synopsis and what the program does.
for h in HELP UHELP JHELP; do
    head -c "$(wc -c < "$h.WNT")" "$h.OUT" > "$h.TOP"
    check "$h: /? prints the usage" "$h.WNT" "$h.TOP"
done
# The other way round: DOS-made files on the host.
for f in $plains; do
    "$bin/unscramble" < "$f.S" > "$f.HU"
    check "$f: DOS-made file unscrambles on the host" "$f.LF" "$f.HU"
    [ "$f" = CRS ] || check "$f: fixture comes back byte for byte" "$f.TXT" "$f.TM"
    if [ -f "$f.CNV" ]; then
        "$bin/unscramble" < "$f.CNV" > "$f.HC"
        check "$f: CR LF copy unscrambles on the host" "$f.LF" "$f.HC"
        "$bin/unscramble" < "$f.PAD" > "$f.HP"
        check "$f: ^Z-padded copy unscrambles on the host" "$f.LF" "$f.HP"
        "$bin/unscramble" < "$f.EOL" > "$f.HE"
        check "$f: copy with a line end added unscrambles on the host" "$f.LF" "$f.HE"
    fi
done
"$bin/unscramble" --crlf DOSMADE.S > DOSMADE.HCU
check "DOSMADE: unscramble --crlf gives UNSCRAMB's text" DOSMADE.U DOSMADE.HCU
exit $fail
