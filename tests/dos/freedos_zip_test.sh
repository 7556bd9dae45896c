#!/bin/sh
# Checks SCRAMBLE.ZIP, the FreeDOS package: its layout and names (8.3, upper
# case, in FDNPKG's folders), every file deflated, the description in LSM
# form, the texts ASCII with CR LF line ends, the programs the ones built;
# then unpacks it into a folder that DOSBox mounts as C: and runs
# BIN\SCRAMBLE.COM and BIN\UNSCRAMB.COM from there on the sample.
# usage: freedos_zip_test.sh SCRAMBLE.ZIP DOS_DIR SAMPLES_DIR LICENSE VERSION
set -eu
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
dos_dir=$(cd "$2" && pwd) samples=$(cd "$3" && pwd)
license=$(cd "$(dirname "$4")" && pwd)/$(basename "$4") version=$5
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail=0
ok() { echo "ok   $1"; }
bad() { echo "FAIL $1"; fail=1; }
check() {  # check WHAT EXPECTED_FILE ACTUAL_FILE
    if cmp -s "$2" "$3"; then ok "$1"; else bad "$1"; fi
}

# The layout, in this order, and nothing else.
unzip -Z1 "$zip" > names
printf '%s\n' APPINFO/SCRAMBLE.LSM BIN/SCRAMBLE.COM BIN/UNSCRAMB.COM \
    DOC/SCRAMBLE/README.TXT DOC/SCRAMBLE/SCRAMBLE.TXT DOC/SCRAMBLE/LICENSE.TXT > layout
check "the layout: APPINFO, BIN, DOC/SCRAMBLE" layout names
# Every part of every name 8.3 and upper case (whatever the list above).
short='^([A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?/)*[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?$'
if grep -q -v -E "$short" names; then
    bad "names not 8.3 upper case: $(grep -v -E "$short" names | tr '\n' ' ')"
else
    ok "every name is 8.3 and upper case"
fi
# zipinfo: "-rw-a-- 2.0 fat 3308 b- defX 26-Dec-22 12:00 BIN/SCRAMBLE.COM".
unzip -Z "$zip" | sed '1,2d;$d' > entries
if [ -s entries ] && awk '$6 !~ /^def/ { exit 1 }' entries; then
    ok "every entry deflated"
else
    bad "an entry not deflated: $(awk '$6 !~ /^def/' entries)"
fi
if awk '$3 != "fat" { exit 1 }' entries; then
    ok "every entry made under DOS"
else
    bad "an entry not marked as made under DOS"
fi
if [ "$(awk '{ print $7, $8 }' entries | sort -u | wc -l)" -eq 1 ]; then
    ok "one time stamp for all: $(awk 'NR == 1 { print $7, $8 }' entries)"
else
    bad "time stamps differ"
fi

mkdir pkg
unzip -q "$zip" -d pkg
check "BIN/SCRAMBLE.COM is the image built" "$dos_dir/SCRAMBLE.COM" pkg/BIN/SCRAMBLE.COM
check "BIN/UNSCRAMB.COM is the image built" "$dos_dir/UNSCRAMB.COM" pkg/BIN/UNSCRAMB.COM
# Every text, whatever the list above: what a DOS screen shows whole.
texts=$(grep -E '\.(TXT|LSM)$' names | sed 's|^|pkg/|')
[ -n "$texts" ] || bad "no texts"
# shellcheck disable=SC2086
sh "$here/../text_check.sh" $texts || fail=1
# The README is the one for DOS users, and names every file of the package.
while read -r f; do
    dos=$(printf '%s' "$f" | tr / '\\')
    if grep -q -F "$dos" pkg/DOC/SCRAMBLE/README.TXT; then
        ok "DOC/SCRAMBLE/README.TXT names $dos"
    else
        bad "DOC/SCRAMBLE/README.TXT does not name $dos"
    fi
done < names
perl -pe 's/\n/\r\n/' "$license" > LICENSE.WNT
check "DOC/SCRAMBLE/LICENSE.TXT is the licence" LICENSE.WNT pkg/DOC/SCRAMBLE/LICENSE.TXT
if head -n 1 pkg/DOC/SCRAMBLE/SCRAMBLE.TXT | grep -q '^SCRAMBLE(1) ' &&
    grep -q "^SYNOPSIS" pkg/DOC/SCRAMBLE/SCRAMBLE.TXT && grep -q "^DOS" pkg/DOC/SCRAMBLE/SCRAMBLE.TXT; then
    ok "DOC/SCRAMBLE/SCRAMBLE.TXT is the man page as text"
else
    bad "DOC/SCRAMBLE/SCRAMBLE.TXT is not the man page as text"
fi

# The description: Begin3, the fields FDNPKG reads, End.
tr -d '\r' < pkg/APPINFO/SCRAMBLE.LSM > lsm
if [ "$(head -n 1 lsm)" = Begin3 ] && [ "$(tail -n 1 lsm)" = End ]; then
    ok "LSM: Begin3 ... End"
else
    bad "LSM: not framed by Begin3 and End"
fi
for field in Title Version Entered-date Description Keywords Author Maintained-by Platforms Copying-policy; do
    if grep -q -E "^$field: +[^ ]" lsm; then ok "LSM: $field"; else bad "LSM: no $field"; fi
done
field() { sed -n "s/^$1: *//p" lsm; }
[ "$(field Version)" = "$version" ] && ok "LSM: Version $version" || bad "LSM: Version '$(field Version)', not $version"
[ "$(field Platforms)" = DOS ] && ok "LSM: Platforms: DOS" || bad "LSM: Platforms '$(field Platforms)'"
field Entered-date | grep -q -x '[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]' &&
    ok "LSM: Entered-date $(field Entered-date)" || bad "LSM: Entered-date '$(field Entered-date)'"

# The programs, run from the package as unpacked (C:), on the sample and
# on its committed scrambled form, in files on D:.
mkdir run
perl -pe 's/\n/\r\n/' "$samples/letter.txt" > run/LETTER.TXT
cp "$samples/letter.scr" run/SAMPLE.SCR
perl -pe 's/\n/\r\n/' "$samples/letter.txt" > run/LETTER.WNT
: > rows
n=0
# row COMMAND OUTPUT WANT: a command run from C:\, its output on D:.
row() {
    n=$((n + 1))
    echo "$n $2 $3 $1" >> rows
}
row 'BIN\SCRAMBLE.COM < D:\LETTER.TXT' S1.SCR "$samples/letter.scr"
row 'BIN\SCRAMBLE D:\LETTER.TXT' S2.SCR "$samples/letter.scr"
row 'BIN\UNSCRAMB.COM < D:\SAMPLE.SCR' U1.TXT run/LETTER.WNT
row 'BIN\UNSCRAMB D:\S1.SCR' U2.TXT run/LETTER.WNT
{
    printf 'C:\r\nCD \\\r\n'
    while read -r i out want cmd; do
        printf '%s > D:\\%s\r\n' "$cmd" "$out"
        printf 'IF ERRORLEVEL 1 ECHO %s failed>>D:\\STATUS.LOG\r\n' "$i"
        printf 'IF NOT ERRORLEVEL 1 ECHO %s 0>>D:\\STATUS.LOG\r\n' "$i"
    done < rows
    printf 'ECHO done>D:\\DONE.TXT\r\nEXIT\r\n'
} > run/RUN.BAT
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 \
    dosbox -conf "$here/dosbox.conf" -c "mount c $work/pkg" -c "mount d $work/run" -c "d:" \
    -c "RUN.BAT" > dosbox.log 2>&1 || true
if [ ! -f run/DONE.TXT ]; then
    echo "DOSBox did not finish the batch file" >&2
    cat dosbox.log >&2
    exit 1
fi
while read -r i out want cmd; do
    check "C:\\$cmd: output" "$want" "run/$out"
    if grep -q -x "$i 0$(printf '\r')" run/STATUS.LOG; then
        ok "C:\\$cmd: ERRORLEVEL 0"
    else
        bad "C:\\$cmd: ERRORLEVEL 0 expected"
    fi
done < rows
exit $fail
