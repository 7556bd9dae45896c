#!/bin/sh
# scramble.dll as the Windows zip carries it: C programs built with MinGW-w64
# against its include/ and lib/ folders alone, run under wine64 with the DLL
# from bin/ beside them, give the Linux bytes.  The C99 program of the
# library's tests, and the program of libscramble(3) on the samples, with
# its standard streams in binary mode (binary_streams.c), as a filter that
# passes bytes through needs on Windows.  This tests wine, not Windows.
# usage: dll_test.sh ZIP SAMPLES_DIR MAN_PAGE CONSUMER_C MINGW_CC WINE64 HOST_BIN_DIR
set -eu
zip=$1 samples=$(cd "$2" && pwd) page=$3 consumer=$4 cc=$5 wine=$6 bin=$(cd "$7" && pwd)
. "$(dirname "$0")/wine_env.sh"
fail() { echo "dll_test: $*" >&2; exit 1; }

unzip -q "$zip" -d "$work/unzipped"
top=$(ls "$work/unzipped")
kit=$work/unzipped/$top
mkdir "$work/app"
cp "$kit/bin/scramble.dll" "$work/app/"
here=$(cd "$(dirname "$0")" && pwd)
sed -n '/^\.SH EXAMPLES/,/^\.SH/p' "$page" | sed -n '/^\.EX/,/^\.EE/p' | sed -e '1d' -e '$d' \
    -e 's/\\-/-/g' -e 's/\\e/\\/g' > "$work/example.c"
for prog in consumer example; do
    src=$consumer
    [ "$prog" = example ] && src=$work/example.c
    "$cc" -std=c99 -Wall -Wextra -pedantic -Werror -I"$kit/include" -o "$work/app/$prog.exe" \
        "$src" "$here/binary_streams.c" -L"$kit/lib" -lscramble
done
x86_64-w64-mingw32-objdump -p "$work/app/example.exe" 2> /dev/null | grep -q 'DLL Name: scramble.dll' ||
    fail "example.exe does not import scramble.dll"

cd "$work/app"
# A fresh prefix says so on standard error, once: make it first.
"$wine" consumer.exe > /dev/null 2>&1 || true
"$wine" consumer.exe > out 2> err || { cat out err; fail "consumer.exe failed"; }
grep -q ': ok' out || { cat out; fail "consumer.exe"; }
"$wine" example.exe < "$samples/letter.txt" > out 2> err && cmp out "$samples/letter.scr" ||
    fail "example.exe does not give letter.scr"
"$wine" example.exe -d < "$samples/letter.scr" > out 2> err && cmp out "$samples/letter.txt" ||
    fail "example.exe -d does not give letter.txt"
perl -pe 's/\n/\r\n/' "$samples/dos-made.txt" > dos.txt
"$wine" example.exe -t < dos.txt > out 2> err && cmp out "$samples/dos-made.scr" ||
    fail "example.exe -t does not give the DOS-made bytes"
"$wine" example.exe -d -t < "$samples/dos-made.scr" > out 2> err && cmp out dos.txt ||
    fail "example.exe -d -t does not give the DOS text"
head -c 300000 /dev/urandom > random
"$wine" example.exe < random > out 2> err && "$bin/scramble" random | cmp - out ||
    fail "example.exe and scramble differ on random bytes"
"$wine" example.exe -d < out > back 2> err && "$bin/unscramble" out | cmp - back ||
    fail "example.exe -d and unscramble differ on random bytes"
echo "dll_test: C programs built against the Windows zip's scramble.dll give the Linux bytes under wine"
