#!/bin/sh
# Makes this build's Debian packages (scramble, libscramble1 and
# libscramble-dev) into a folder of their own, for deb_package and
# deb_library to check.
# usage: deb_make.sh BUILD_DIR OUT_DIR CPACK
set -eu
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/packages/common.sh
. "$here/common.sh"
build=$1 out=$2 cpack=$3
# dpkg-shlibdeps for the dependencies, dpkg-deb for the library's package.
need dpkg-shlibdeps dpkg-deb
rm -rf "$out"
mkdir -p "$out"
(cd "$build" && "$cpack" -G DEB -B "$out")
for name in scramble libscramble1 libscramble-dev; do
    echo "$test_name: $(one_file "$out/${name}_*.deb")"
done
