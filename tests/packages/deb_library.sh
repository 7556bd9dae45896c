#!/bin/sh
# The library's packages that deb_make made of this build: lintian finds
# nothing, their dependencies are right, the symbols file names what the
# library exports, and all three packages unpacked into a scratch root take
# a C99 and a C++ program built against them there; on CI, as root, they
# are installed on the machine and the programs built against /usr.
# usage: deb_library.sh PACKAGES_DIR SOURCE_DIR WORK
set -eu
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/packages/common.sh
. "$here/common.sh"
need dpkg-deb dpkg-architecture lintian tar nm cc pkg-config cmake ldd
debs=$(cd "$1" && pwd) src=$(cd "$2" && pwd) work=$3
deb=$(one_file "$debs/scramble_*.deb")
lib=$(one_file "$debs/libscramble1_*.deb")
dev=$(one_file "$debs/libscramble-dev_*.deb")
rm -rf "$work"
mkdir -p "$work"
cd "$work"
for d in "$lib" "$dev"; do
    lintian_silent "$d"
done
[ "$(dpkg-deb -f "$dev" Depends)" = "libscramble1 (= 1.0.0)" ] ||
    fail "libscramble-dev depends on $(dpkg-deb -f "$dev" Depends), not libscramble1 (= 1.0.0)"
dpkg-deb -f "$lib" Depends | grep -q '^libc6 ' || fail "libscramble1 does not depend on libc6"
if dpkg-deb -f "$deb" Depends | grep -q libscramble; then
    fail "scramble depends on the library, which its programs do not link"
fi
dpkg-deb -c "$dev"
for d in "$deb" "$lib" "$dev"; do
    dpkg-deb -x "$d" libroot
done
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=libroot/usr/lib/$multiarch
# The symbols file names what the library exports (the version node as a
# symbol of its own, which nm shows bare).
dpkg-deb --ctrl-tarfile "$lib" | tar -xO ./symbols | sed -n 's/^ \([^ ]*\) .*/\1/p' | sort > symbols.list
nm -D --defined-only "$libdir/libscramble.so.1" |
    awk '{ n = $NF; if (n !~ /@/) n = n "@" n; sub("@@", "@", n); print n }' | sort > exported.list
diff symbols.list exported.list
# The compilers and linkers of the build being tested take no flags here:
# these are another project's programs.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
consumers() {  # consumers NAME: built against what pkg-config and CMake find, and run
    # shellcheck disable=SC2046
    cc -std=c99 -Wall -Wextra -pedantic -Werror -o "$1.c99" "$src/tests/lib/consumer.c" \
        $(pkg-config --cflags --libs scramble)
    "./$1.c99"
    rm -rf "$1.cmake"
    cmake -S "$src/tests/lib/consumer" -B "$1.cmake" -G Ninja -DWANT=1.0 -DTARGET=scramble::scramble \
        ${CMAKE_PREFIX_PATH:+-DCMAKE_PREFIX_PATH="$CMAKE_PREFIX_PATH"} > /dev/null
    cmake --build "$1.cmake" > /dev/null
    "$1.cmake/consumer" < "$src/samples/letter.txt" | cmp - "$src/samples/letter.scr"
}
(
    PKG_CONFIG_SYSROOT_DIR=$PWD/libroot PKG_CONFIG_LIBDIR=$PWD/$libdir/pkgconfig
    CMAKE_PREFIX_PATH=$PWD/libroot/usr LD_LIBRARY_PATH=$PWD/$libdir
    export PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_LIBDIR CMAKE_PREFIX_PATH LD_LIBRARY_PATH
    consumers scratch
    ldd scratch.c99 | grep -q "$PWD/$libdir/libscramble.so.1" ||
        fail "the C99 program does not load the library from the scratch root"
)
echo "$test_name: programs build against the three packages unpacked into a scratch root"
if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ]; then
    trap 'dpkg -r libscramble-dev libscramble1 scramble > /dev/null' EXIT
    dpkg -i "$deb" "$lib" "$dev"
    consumers system
    ldd system.c99 | grep -q "=> \(/usr\)\?/lib/$multiarch/libscramble.so.1 " ||
        fail "the C99 program does not load the library from /usr"
    trap - EXIT
    dpkg -r libscramble-dev libscramble1 scramble
    echo "$test_name: programs build against the three packages installed, in /usr"
fi
