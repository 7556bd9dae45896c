#!/bin/sh
# The Windows zip: exactly its files, under one top folder; its texts
# ASCII with CR LF line ends, the licence, the copyright file and the vim
# plugin as they are; its README the one for Windows users, naming every
# file; and the programs, the library, its header and the web page this
# build's.
# usage: windows_zip.sh BUILD_DIR SOURCE_DIR WORK
set -eu
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/packages/common.sh
. "$here/common.sh"
need unzip perl
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd) work=$3
zip=$(one_file "$build/windows-build/scramble-*-windows.zip")
top=${zip##*/}
top=${top%.zip}
rm -rf "$work"
mkdir -p "$work"
cd "$work"
unzip -Z1 "$zip" > contents
printf '%s\n' COPYRIGHT.txt LICENSE.txt README.txt bin/scramble.dll include/scramble.h \
    lib/libscramble.dll.a lib/scramble.def scramble.exe scramble.html scramble.txt \
    scramble.vim unscramble.exe |
    sed "s|^|$top/|" | diff - contents || fail "the zip holds other files than these"
unzip -q "$zip" -d unpacked
# shellcheck disable=SC2046
sh "$src/tests/text_check.sh" $(grep '\.txt$' contents | sed 's|^|unpacked/|')
while read -r f; do
    grep -q -F "${f#"$top"/}" "unpacked/$top/README.txt" ||
        fail "README.txt does not name ${f#"$top"/}"
done < contents
perl -pe 's/\n/\r\n/' "$src/LICENSE" | cmp - "unpacked/$top/LICENSE.txt"
perl -pe 's/\n/\r\n/' "$src/packaging/copyright" | cmp - "unpacked/$top/COPYRIGHT.txt"
perl -pe 's/\n/\r\n/' "$src/editors/scramble.vim" | cmp - "unpacked/$top/scramble.vim"
cmp "$build/windows/scramble.exe" "unpacked/$top/scramble.exe"
cmp "$build/windows/unscramble.exe" "unpacked/$top/unscramble.exe"
cmp "$build/web/scramble.html" "unpacked/$top/scramble.html"
cmp "$build/windows/scramble.dll" "unpacked/$top/bin/scramble.dll"
cmp "$src/lib/scramble.h" "unpacked/$top/include/scramble.h"
echo "$test_name: the Windows zip holds both programs, the library and their documents"
