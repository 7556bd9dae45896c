#!/bin/sh
# The Windows zip and the FreeDOS package, and the documents in them, made
# again from their sources in this build under the C locale in UTC with
# umask 022, and under C.UTF-8 in Tokyo with umask 077: the same bytes
# each time.
# usage: zips_locales.sh BUILD_DIR CMAKE WORK
set -eu
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/packages/common.sh
. "$here/common.sh"
need zip
build=$(cd "$1" && pwd) cmake=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
cd "$build"
remake() {  # remake DIR: the zips made again, copied to DIR
    rm -rf windows-build/zip windows-build/scramble-*-windows.zip
    rm -rf freedos/BIN freedos/DOC SCRAMBLE.ZIP
    "$cmake" --build windows-build --target windows_zip > /dev/null
    "$cmake" --build . --target freedos_zip > /dev/null
    mkdir -p "$1"
    cp windows-build/scramble-*-windows.zip SCRAMBLE.ZIP "$1/"
}
(umask 022; LC_ALL=C TZ=UTC remake "$work/c")
(umask 077; LC_ALL=C.UTF-8 TZ=Asia/Tokyo remake "$work/utf8")
for z in "$work"/c/*; do
    cmp "$z" "$work/utf8/${z##*/}"
    echo "$test_name: ${z##*/}: the same bytes under C and C.UTF-8"
done
