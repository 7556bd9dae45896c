#!/bin/sh
# libscramble.so.1 exports the functions that scramble.h declares, each
# tagged SCRAMBLE_1.0 by the version script, and nothing else, and its
# SONAME is libscramble.so.1.
# usage: symbols_test.sh LIBRARY HEADER NM READELF
set -eu
lib=$1 header=$2 nm=$3 readelf=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed -n 's/^SCRAMBLE_API [^(]*[ *]\(scramble_[a-z_]*\)(.*/\1@@SCRAMBLE_1.0/p' "$header" | sort > "$work/api"
[ -s "$work/api" ] || { echo "symbols_test: no SCRAMBLE_API function in $header" >&2; exit 1; }
# The version node itself, an absolute symbol of its own that the GNU
# linkers add and lld does not, is left out.
LC_ALL=C "$nm" -D --defined-only "$lib" | awk '$NF != "SCRAMBLE_1.0" { print $NF }' | sort > "$work/exported"
if ! cmp -s "$work/api" "$work/exported"; then
    echo "symbols_test: exported (+) against declared in scramble.h (-):" >&2
    diff "$work/api" "$work/exported" >&2 || true
    exit 1
fi
LC_ALL=C "$readelf" -d "$lib" | grep -q 'SONAME.*\[libscramble\.so\.1\]' ||
    { echo "symbols_test: $lib: SONAME is not libscramble.so.1" >&2; exit 1; }
echo "symbols_test: $(wc -l < "$work/api") functions, all SCRAMBLE_1.0, and nothing else"
