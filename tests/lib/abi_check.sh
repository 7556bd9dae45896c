#!/bin/sh
# libscramble.so.1 against the ABI committed in lib/abi: abidw of the
# library built with debugging information, source paths relative, then
# abidiff.  Any change fails until the baseline is made again, and one that
# breaks programs built against the baseline (a type that changes, a
# function gone) only with the SONAME raised as well.
# usage: abi_check.sh LIBRARY BASELINE   (from the top of the sources)
set -eu
lib=$1 baseline=$2
new=$(mktemp)
trap 'rm -f "$new"' EXIT
abidw --headers-dir lib --no-corpus-path --no-comp-dir-path --no-show-locs "$lib" > "$new"
status=0
abidiff "$baseline" "$new" || status=$?
if [ "$status" -ne 0 ]; then
    if [ $((status & 8)) -ne 0 ]; then
        echo "abi_check: $lib breaks the ABI of $baseline: a new SONAME, and a new baseline" >&2
    elif [ $((status & 4)) -ne 0 ]; then
        echo "abi_check: $lib changes the ABI of $baseline: where that breaks a program built" \
            "against it, raise the SONAME; then make the baseline again" >&2
    else
        echo "abi_check: abidiff failed ($status)" >&2
    fi
    echo "abi_check: the baseline is made with: abidw --headers-dir lib --no-corpus-path" \
        "--no-comp-dir-path --no-show-locs $lib > $baseline" >&2
    exit 1
fi
echo "abi_check: $lib has the ABI of $baseline"
