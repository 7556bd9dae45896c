#!/bin/sh
# libscramble as another project gets it: installed into a scratch prefix,
# not used from the build.  A C99 program with warnings as errors through
# pkg-config, linked shared and (--static) statically; a C++ program
# through CMake's find_package, with the version checks; the program of
# libscramble(3)'s EXAMPLES, as installed, run on the samples; the header
# pulling in no C++ header; the README's example; and no text file installed
# that names the build (the binaries may, in their debugging information).
# usage: install_test.sh BUILD_DIR SAMPLES_DIR CC CXX README
set -eu
build=$(cd "$1" && pwd) samples=$(cd "$2" && pwd) cc=$3 cxx=$4 readme=$5
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

prefix=$work/prefix
for component in lib dev; do
    cmake --install "$build" --prefix "$prefix" --component "$component" > /dev/null
done
pc=$(find "$prefix" -name scramble.pc)
[ -n "$pc" ] || fail "no scramble.pc installed"
PKG_CONFIG_PATH=$(dirname "$pc")
export PKG_CONFIG_PATH
libdir=$(pkg-config --variable=libdir scramble)
[ -f "$libdir/libscramble.so.1" ] || fail "pkg-config's libdir $libdir holds no libscramble.so.1"
if grep -r -l -I -F "$build" "$prefix"; then
    fail "the files above name the build folder"
fi

# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -pedantic -Werror -o "$work/c99" "$here/consumer.c" \
    $(pkg-config --cflags --libs scramble) -Wl,-rpath,"$libdir"
"$work/c99"
LC_ALL=C readelf -d "$work/c99" | grep -q 'NEEDED.*\[libscramble\.so\.1\]' ||
    fail "the C99 program does not load libscramble.so.1"
# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -pedantic -Werror -static -o "$work/c99-static" "$here/consumer.c" \
    $(pkg-config --static --cflags --libs scramble)
"$work/c99-static"
if LC_ALL=C readelf -d "$work/c99-static" 2> /dev/null | grep -q NEEDED; then
    fail "the program linked with --static loads a shared library"
fi

# The header includes only C headers, also from C++.
echo '#include <scramble.h>' | "$cxx" -x c++ -E -H -I"$prefix/include" -o /dev/null - 2> "$work/h"
if grep '^\.' "$work/h" | grep -v '\.h$'; then
    fail "scramble.h pulls in the headers above from C++"
fi

# CMake: 1.0 and the exact version are found, 1.1, 2.0 and 0.9 are not.
consume() {  # consume NAME WANT TARGET
    cmake -S "$here/consumer" -B "$work/$1" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_PREFIX_PATH="$prefix" -DWANT="$2" -DTARGET="$3" > "$work/$1.log" 2>&1
}
for want in 1.0 "$(pkg-config --modversion scramble)"; do
    consume cmake-$want "$want" scramble::scramble || { cat "$work/cmake-$want.log"; fail "find_package($want)"; }
done
for want in 1.1 2.0 0.9; do
    if consume cmake-$want "$want" scramble::scramble; then
        fail "find_package(scramble $want) found version $(pkg-config --modversion scramble)"
    fi
    grep -q 'scrambleConfig.cmake' "$work/cmake-$want.log" || { cat "$work/cmake-$want.log"; fail "find_package($want)"; }
done
consume cmake-static 1.0 scramble::scramble_static || { cat "$work/cmake-static.log"; fail "scramble_static"; }
for dir in cmake-1.0 cmake-static; do
    cmake --build "$work/$dir" > "$work/$dir.build" 2>&1 || { cat "$work/$dir.build"; fail "$dir: build"; }
    "$work/$dir/consumer" < "$samples/letter.txt" | cmp - "$samples/letter.scr"
    "$work/$dir/consumer" -d < "$samples/letter.scr" | cmp - "$samples/letter.txt"
done
LC_ALL=C readelf -d "$work/cmake-1.0/consumer" | grep -q 'NEEDED.*\[libscramble\.so\.1\]' ||
    fail "scramble::scramble is not the shared library"

# The program of libscramble(3)'s EXAMPLES, from the page installed.
page=$(find "$prefix" -name libscramble.3.gz)
[ -n "$page" ] || fail "no libscramble.3.gz installed"
zcat "$page" | awk '/^\.SH EXAMPLES/ { on = 1 } on && /^\.EE/ { exit } on && ex { print } on && /^\.EX/ { ex = 1 }' |
    sed -e 's/\\-/-/g' -e 's/\\e/\\/g' > "$work/example.c"
grep -q 'int main' "$work/example.c" || fail "no program in libscramble(3)'s EXAMPLES"
# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -pedantic -Werror -o "$work/example" "$work/example.c" \
    $(pkg-config --cflags --libs scramble) -Wl,-rpath,"$libdir"
"$work/example" < "$samples/letter.txt" | cmp - "$samples/letter.scr"
"$work/example" -d < "$samples/letter.scr" | cmp - "$samples/letter.txt"
perl -pe 's/\n/\r\n/' "$samples/dos-made.txt" > "$work/dos.txt"
"$work/example" -t < "$work/dos.txt" | cmp - "$samples/dos-made.scr"
"$work/example" -d -t < "$samples/dos-made.scr" | cmp - "$work/dos.txt"
if "$work/example" -x < /dev/null 2> /dev/null; then
    fail "the example takes an option it does not know"
fi

# The README's example, and what it says the example prints.
awk '/^## The library/ { on = 1 } on && /^```c$/ { c = 1; next } c && /^```$/ { exit } c' "$readme" \
    > "$work/readme.c"
want=$(sed -n 's/^prints `\(.*\)`.*/\1/p' "$readme")
[ -s "$work/readme.c" ] && [ -n "$want" ] || fail "no example, or no 'prints' line, in $readme"
# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -pedantic -Werror -o "$work/readme" "$work/readme.c" \
    $(pkg-config --cflags --libs scramble) -Wl,-rpath,"$libdir"
[ "$("$work/readme")" = "$want" ] || fail "the README's example prints '$("$work/readme")', not '$want'"

# The man pages: every call a link to scramble_encode(3).
for name in scramble_encoder_init scramble_decoder_init scramble_encode_end scramble_decode \
    scramble_decode_end scramble_encode_buffer scramble_decode_buffer scramble_version; do
    [ "$(readlink "$(dirname "$page")/$name.3.gz")" = scramble_encode.3.gz ] ||
        fail "$name.3.gz is no link to scramble_encode.3.gz"
done
echo "install_test: pkg-config (shared and --static), find_package and the man page's example work from $prefix"
