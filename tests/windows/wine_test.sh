#!/bin/sh
# Runs scramble.exe and unscramble.exe under wine64 and checks them against
# the Linux programs: the same bytes out through files and pipes, round
# trips, trickled input, the exit statuses of a write error, a read error
# and a reader gone, and a DOS-made file.  Messages are matched on "read
# error" and "write error", not on wine's words for the cause.  This tests
# wine, not Windows: wine's console and some error codes differ.
# usage: wine_test.sh WINDOWS_DIR HOST_BIN_DIR SAMPLES_DIR WINE64
set -eu
win=$(cd "$1" && pwd) bin=$(cd "$2" && pwd) samples=$(cd "$3" && pwd) wine=$4
. "$(dirname "$0")/wine_env.sh"
cd "$work"
# A fresh prefix says so on standard error, once: make it first.
"$wine" "$win/scramble.exe" --version > /dev/null 2>&1 || true

fail=0
check() {  # check WHAT EXPECTED_FILE ACTUAL_FILE
    if cmp -s "$2" "$3"; then
        echo "ok   $1"
    else
        echo "FAIL $1"
        fail=1
    fi
}
expect() {  # expect WHAT STATUS WORDS_OR_EMPTY (after a run into status, err)
    if [ "$(cat status)" = "$2" ] && { [ -z "$3" ] && [ ! -s err ] || grep -q "$3" err; }; then
        echo "ok   $1"
    else
        echo "FAIL $1: status $(cat status), stderr: $(cat err)"
        fail=1
    fi
}
# The Windows name of a Unix path, on wine's drive Z:.
win_path() { printf 'Z:%s' "$1" | sed 's|/|\\|g'; }

# Inputs: text, every byte value, short ones, random bytes of one block and
# of several (a block is 256 KiB).
cp "$samples/letter.txt" text
perl -e 'print map { chr } 0 .. 255' > all
printf '' > empty
printf 'a' > one
printf 'seven!!' > seven
head -c 1000 /dev/urandom > small
head -c 262144 /dev/urandom > block
head -c 1000000 /dev/urandom > blocks
for f in text all empty one seven small block blocks; do
    "$bin/scramble" < $f > $f.want
    "$wine" "$win/scramble.exe" $f > $f.file
    check "$f: scramble.exe FILE equals scramble" $f.want $f.file
    "$wine" "$win/scramble.exe" < $f | cat > $f.pipe
    check "$f: scramble.exe in a pipe equals scramble" $f.want $f.pipe
    cat $f.pipe | "$wine" "$win/unscramble.exe" > $f.back
    check "$f: round trip" $f $f.back
    "$bin/unscramble" < $f > $f.uwant
    "$wine" "$win/unscramble.exe" < $f > $f.u
    check "$f: unscramble.exe on arbitrary bytes equals unscramble" $f.uwant $f.u
done

# Two operands and - between them, as one text.
cat text - one < seven | "$bin/scramble" > ops.want
"$wine" "$win/scramble.exe" text - one < seven > ops.got
check "operands: text - one" ops.want ops.got
# unscramble takes each as a scrambled text of its own.
cat text.uwant one.uwant > each.want
"$wine" "$win/unscramble.exe" text one > each.got
check "unscramble: each operand a text of its own" each.want each.got
# -- ends the options: /x is then a file.
cp text ./x.txt
"$bin/scramble" < text > dashdash.want
"$wine" "$win/scramble.exe" -- x.txt > dashdash.got
check "-- then a file" dashdash.want dashdash.got

# Trickled input: lines arrive one by one down a pipe.
{ printf 'first line\n'; sleep 1; printf 'second \303\251\n'; sleep 1; printf 'end'; } |
    "$wine" "$win/scramble.exe" > trickle.got
printf 'first line\nsecond \303\251\nend' | "$bin/scramble" > trickle.want
check "trickled input" trickle.want trickle.got

# A file scrambled by SCRAMBLE.COM under DOS.  (A Unix path starts with /,
# which Windows programs take for a switch.)
cp "$samples/dos-made.scr" dos-made.scr
"$wine" "$win/unscramble.exe" dos-made.scr > dos.got
check "a DOS-made file decodes" "$samples/dos-made.txt" dos.got

# --crlf, or the switch /crlf: the plain side as the DOS programs store it.
# The DOS-made file's text with CR LF line ends then scrambles to
# SCRAMBLE.COM's bytes, from a file, a pipe and in cmd, and the file
# unscrambles to that text, as UNSCRAMB.COM gives it; without it the CRs
# are kept, byte for byte, as on Linux.
perl -pe 's/\n/\r\n/' "$samples/dos-made.txt" > dos-crlf.txt
for o in --crlf /crlf /CRLF; do
    "$wine" "$win/scramble.exe" $o dos-crlf.txt > crlf.got
    check "scramble.exe $o of a CR LF text: SCRAMBLE.COM's bytes" dos-made.scr crlf.got
done
"$wine" "$win/scramble.exe" --crlf < dos-crlf.txt | cat > crlf.got
check "scramble.exe --crlf in a pipe: SCRAMBLE.COM's bytes" dos-made.scr crlf.got
"$wine" cmd /c "$(win_path "$win/scramble.exe") /crlf dos-crlf.txt > crlf.cmd"
check "cmd: scramble.exe /crlf t.txt > w.scr: SCRAMBLE.COM's bytes" dos-made.scr crlf.cmd
"$bin/scramble" < dos-crlf.txt > crlf.want
"$wine" "$win/scramble.exe" dos-crlf.txt > crlf.got
check "scramble.exe without it keeps the CRs, as scramble does" crlf.want crlf.got
printf 'Dear Ada,\r\nsee you\r\n\032after the end\r\n' > ended.txt
"$bin/scramble" --crlf ended.txt > crlf.want
"$wine" "$win/scramble.exe" --crlf ended.txt > crlf.got
check "scramble.exe --crlf: a ^Z ends the text, as with scramble --crlf" crlf.want crlf.got
"$wine" "$win/unscramble.exe" /crlf dos-made.scr > crlf.got
check "unscramble.exe /crlf of SCRAMBLE.COM's file: the CR LF text" dos-crlf.txt crlf.got
"$wine" "$win/unscramble.exe" --crlf < dos-made.scr | cat > crlf.got
check "unscramble.exe --crlf in a pipe: the CR LF text" dos-crlf.txt crlf.got

# Exit statuses.
set +e
"$wine" "$win/scramble.exe" text > /dev/full 2> err; echo $? > status
expect "write error on a full disk: status 1" 1 "scramble: write error"
"$wine" "$win/unscramble.exe" < "$work" > /dev/null 2> err; echo $? > status
expect "a directory as input: status 1" 1 "unscramble: read error"
"$wine" "$win/scramble.exe" missing text > /dev/null 2> err; echo $? > status
expect "a missing file: status 1" 1 "scramble: missing:"
# The pipeline's status is head's; the program's is kept in a file.
sh -c '"$1" "$2" "$3" 2> err; echo $? > status' sh "$wine" "$win/scramble.exe" blocks | head -c 10 > /dev/null
expect "a reader gone: status 1, no message" 1 ""
"$wine" "$win/scramble.exe" -x 2> err; echo $? > status
expect "an unknown option: status 2" 2 "invalid option -- 'x'"
"$wine" "$win/scramble.exe" --frob 2> err; echo $? > status
expect "an unknown long option: status 2" 2 "unrecognized option '--frob'"
"$wine" "$win/scramble.exe" /x text > switch.out 2> err; echo $? > status
expect "/x is a bad switch: status 2" 2 "scramble: invalid switch /x"
[ ! -s switch.out ] && echo "ok   /x: nothing is read" || { echo "FAIL /x: something was read"; fail=1; }
"$wine" "$win/scramble.exe" /h text > switch.out 2> err; echo $? > status
expect "/h before a file: status 2" 2 "scramble: invalid switch /h"
[ ! -s switch.out ] && echo "ok   /h: nothing is read" || { echo "FAIL /h: something was read"; fail=1; }
"$wine" "$win/scramble.exe" 'new file' > /dev/null 2> err; echo $? > status
expect "a name with a space is quoted" 1 'scramble: "new file": '
# The same file as input and output, as cmd's >> gives it: refused, and
# the file is left as it was.  A file size limit stops a run that would fill
# the disk.
cp text same.txt
(ulimit -f 4096; "$wine" cmd /c "$(win_path "$win/scramble.exe") same.txt >> same.txt" 2> err; echo $? > status)
expect "cmd: scramble.exe f >> f: refused, status 1" 1 "scramble: same.txt: input file is output file"
check "cmd: scramble.exe f >> f leaves f as it was" text same.txt
"$wine" "$win/scramble.exe" /? > help 2> err; echo $? > status
expect "/? prints the usage: status 0" 0 ""
grep -q "Usage: scramble \[--crlf\] \[FILE\]" help && echo "ok   /? usage text" || { echo "FAIL /? usage text"; fail=1; }
# Switches may be joined, as on DOS: the first that is not /crlf decides,
# and a refused one is named alone.
"$wine" "$win/scramble.exe" /?/x > help 2> err; echo $? > status
expect "/?/x prints the usage: status 0" 0 ""
grep -q "Usage: scramble " help && echo "ok   /?/x usage text" || { echo "FAIL /?/x usage text"; fail=1; }
"$wine" "$win/scramble.exe" /x/? text > switch.out 2> err; echo $? > status
expect "/x/? is a bad switch /x: status 2" 2 "^scramble: invalid switch /x.$"
[ ! -s switch.out ] && echo "ok   /x/?: nothing is read" || { echo "FAIL /x/?: something was read"; fail=1; }
# The version as the Linux programs print it, with CR LF line ends.
for p in scramble unscramble; do
    "$wine" "$win/$p.exe" --version > version.got 2> err; echo $? > status
    expect "$p.exe --version: status 0" 0 ""
    "$bin/$p" --version | perl -pe 's/\n/\r\n/' > version.want
    check "$p.exe --version text" version.want version.got
done

# File names of every kind, for both programs: each against the Linux
# program on the same bytes, with its message and its status.  Wine takes
# the names from the shell as UTF-8.
export LC_ALL=C.UTF-8
mkdir names && cd names
printf 'Omega, in Latin letters\n' > Omega.txt
printf '\316\251mega, in Greek\n' > "$(printf '\316\251mega.txt')"
printf 'M\303\274ller\n' > "$(printf 'M\303\274ller.txt')"
printf 'Nihon\n' > "$(printf '\346\227\245\346\234\254.txt')"
printf 'spaced out\n' > 'with space.txt'
printf 'plain\n' > plain.txt
long=$(printf '%0100d' 0 | tr 0 d)
mkdir -p "$long/$long/$long"
printf 'far down\n' > "$long/$long/$long/deep.txt"
deep="$long/$long/$long/deep.txt"
mkdir glob glob/dir.txt
for f in a b c; do printf 'file %s\n' $f > glob/$f.txt; done
printf 'hidden\n' > glob/.hidden.txt
printf 'not text\n' > glob/other.dat
for f in Omega.txt "$(printf '\316\251mega.txt')" "$(printf 'M\303\274ller.txt')" \
    "$(printf '\346\227\245\346\234\254.txt')" 'with space.txt' plain.txt "$deep"; do
    label=$(printf '%s' "$f" | cut -c1-24)
    "$bin/scramble" < "$f" > want.s
    "$wine" "$win/scramble.exe" "$f" > got.s 2> err; echo $? > status
    expect "scramble.exe $label: status 0" 0 ""
    check "scramble.exe $label: the file's own bytes" want.s got.s
    cp want.s "$f.scr"
    "$wine" "$win/unscramble.exe" "$f.scr" > got.u 2> err; echo $? > status
    expect "unscramble.exe $label.scr: status 0" 0 ""
    check "unscramble.exe $label.scr: the text back" "$f" got.u
done
# Patterns: the files only, no dot file, each once; as unscramble takes each
# as a text of its own, the order of the directory does not matter here.
for f in a b c; do "$bin/scramble" < glob/$f.txt > glob/$f.scr; done
"$bin/scramble" < glob/.hidden.txt > glob/.hidden.scr
"$wine" "$win/unscramble.exe" 'glob\*.scr' > got.g 2> err; echo $? > status
expect "unscramble.exe glob\\*.scr: status 0" 0 ""
sort got.g > got.sorted
printf 'file a\nfile b\nfile c\n' > want.sorted
check "unscramble.exe glob\\*.scr: each file once, no dot file" want.sorted got.sorted
"$wine" "$win/scramble.exe" 'glob/*.txt' > got.t 2> err; echo $? > status
expect "scramble.exe glob/*.txt: the files, not the directory" 0 ""
"$bin/unscramble" < got.t | sort > got.tsorted
check "scramble.exe glob/*.txt: three files, one text" want.sorted got.tsorted
"$wine" "$win/unscramble.exe" 'glob\.h*.scr' > got.h 2> err; echo $? > status
expect "a pattern with a dot matches a dot file" 0 ""
check "a pattern with a dot: the dot file" glob/.hidden.txt got.h
"$wine" "$win/scramble.exe" '*.none' plain.txt > got.n 2> err; echo $? > status
expect "*.none: reported as a missing file, status 1" 1 'scramble: \*\.none: '
"$bin/scramble" < plain.txt > want.n
check "*.none: the next operand is read" want.n got.n
# cmd hands a batch file's line to the program as it stands, quotes and all.
printf '@%s "glob\\*.txt"\r\n' "$(win_path "$win/scramble.exe")" > quoted.bat
"$wine" cmd /c quoted.bat > got.q 2> err; echo $? > status
expect "a quoted \"*.txt\" is not expanded, status 1" 1 'scramble: glob\\\*\.txt: '
[ ! -s got.q ] && echo "ok   a quoted pattern: nothing is read" || { echo "FAIL a quoted pattern: something was read"; fail=1; }

# Names typed in cmd, each line of a batch file as a user types it: a
# wildcard is literal only inside quotes, and a message shows a name as cmd
# takes it back.  What cmd shows is printed, for the reader of the log.
mkdir 'my dir' my folder
printf 'in my dir\n' > 'my dir/e.txt'
printf 'in my\n' > my/f.txt
cmd_case() {  # cmd_case WHAT STATUS MESSAGE_OR_EMPTY WANTED_OUTPUT_OR_EMPTY ARGUMENTS...
    what=$1 status=$2 message=$3 wanted=$4
    shift 4
    printf '@%s %s\r\n' "$(win_path "$win/scramble.exe")" "$*" > typed.bat
    "$wine" cmd /c typed.bat > got.c 2> err; echo $? > status
    echo "     cmd: scramble $*  ->  status $(cat status) $(tr -d '\r' < err)"
    if [ "$(cat status)" = "$status" ] && [ "$(tr -d '\r' < err)" = "$message" ]; then
        echo "ok   $what"
    else
        echo "FAIL $what: status $(cat status), stderr: $(cat err)"
        fail=1
    fi
    if [ -n "$wanted" ]; then
        "$bin/scramble" < "$wanted" > want.c
        check "$what: the file's bytes" want.c got.c
    else
        [ ! -s got.c ] && echo "ok   $what: nothing is read" || { echo "FAIL $what: something was read"; fail=1; }
    fi
}
missing=$(LC_ALL=C "$wine" "$win/scramble.exe" no-such-file 2>&1 | tr -d '\r' | sed 's/^scramble: no-such-file: //')
cmd_case '"my dir"\*.txt: expanded' 0 '' 'my dir/e.txt' '"my dir"\*.txt'
cmd_case '"my dir\*.txt": a name, missing' 1 "scramble: \"my dir\\*.txt\": $missing" '' '"my dir\*.txt"'
cmd_case 'my\*.txt: expanded' 0 '' my/f.txt 'my\*.txt'
cmd_case 'a missing name with a space' 1 "scramble: \"no such.txt\": $missing" '' '"no such.txt"'
cmd_case 'a missing name with &' 1 "scramble: \"a&b.txt\": $missing" '' '"a&b.txt"'
cmd_case 'a plain missing name' 1 "scramble: plain-missing.txt: $missing" '' plain-missing.txt
cmd_case 'a folder says that it is one' 1 'scramble: folder: Is a directory.' '' folder
cmd_case 'a folder with a space' 1 'scramble: "my dir": Is a directory.' '' '"my dir"'
cd ..
set -e
exit $fail
