#!/bin/sh
# The default build made twice more, in folders of other names, some
# seconds apart, with SOURCE_DATE_EPOCH set from the changelog as Debian's
# tools set it: every output the same bytes.  A time stamp or a folder name
# that leaks into one shows.  This build, a default one made earlier and
# without SOURCE_DATE_EPOCH, whose zips carry the changelog's date, has the
# same bytes too (a linker that stamps the time finds SOURCE_DATE_EPOCH and
# would hide it).  And the package of a default build, Windows programs
# built, holds the programs, the DOS images and the documents, and no
# Windows program.
# usage: reproducible.sh SOURCE_DIR BUILD_DIR WORK CMAKE CPACK CXX
set -eu
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/packages/common.sh
. "$here/common.sh"
need dpkg-parsechangelog dpkg-shlibdeps dpkg-deb
src=$(cd "$1" && pwd) build=$(cd "$2" && pwd) work=$3 cmake=$4 cpack=$5
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$src/packaging/changelog" -STimestamp)
export SOURCE_DATE_EPOCH
# The compiler this build was made with, for the sub-builds too, and no
# flags: as this build was configured.
CXX=$6
export CXX
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
for d in build-repro build-repro-again; do
    "$cmake" -S "$src" -B "$work/$d" -G Ninja -DSCRAMBLE_TESTS=OFF > /dev/null
    "$cmake" --build "$work/$d" > /dev/null
    (cd "$work/$d" && "$cpack" -G DEB > /dev/null)
    sleep 3
done
a=$work/build-repro b=$work/build-repro-again
for f in scramble_1.0.0_amd64.deb windows-build/scramble-1.0.0-windows.zip SCRAMBLE.ZIP \
    windows/scramble.exe windows/unscramble.exe windows/scramble.dll lib/libscramble.so.1.0.0 \
    lib/libscramble.a dos/SCRAMBLE.COM dos/UNSCRAMB.COM \
    bin/scramble bin/unscramble; do
    [ -f "$a/$f" ] || fail "the default build made no $f"
    cmp "$a/$f" "$b/$f"
    case $f in *.deb) ;; *) cmp "$a/$f" "$build/$f" ;; esac
    echo "$test_name: $f: the same bytes from every build"
done
dpkg-deb -c "$a/scramble_1.0.0_amd64.deb" | awk '{ print $6 }' > "$work/deb.list"
cat "$work/deb.list"
for want in ./usr/bin/scramble ./usr/bin/unscramble ./usr/share/scramble/dos/SCRAMBLE.COM \
    ./usr/share/scramble/dos/UNSCRAMB.COM ./usr/share/man/man1/scramble.1.gz \
    ./usr/share/doc/scramble/copyright; do
    grep -q -x -F "$want" "$work/deb.list" || fail "the package holds no $want"
done
if grep -q -i -e windows -e '\.exe$' "$work/deb.list"; then
    fail "the package holds the Windows programs"
fi
echo "$test_name: the package holds no Windows program"
