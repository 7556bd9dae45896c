#!/bin/sh
# The README shows what the programs print; run what it shows and compare,
# so that the two cannot drift apart: every command of the first example
# block, the key that the format section quotes, and, where the DOS
# programs are built, their sizes.
# usage: readme_test.sh README HOST_BIN_DIR [DOS_DIR]
set -eu
readme=$1
PATH=$(cd "$2" && pwd):$PATH
export PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(cd "$(dirname "$0")" && pwd)/lib.sh"

# The first ``` block: "$ command" lines, each followed by what it prints.
awk '/^```/ { if (seen++) exit; next } seen' "$readme" > "$work/block"
[ -s "$work/block" ] || { echo "FAIL no example block in $readme"; exit 1; }
n=0
while IFS= read -r line; do
    case $line in
    '$ '*)
        n=$((n + 1))
        printf '%s\n' "${line#\$ }" > "$work/cmd$n"
        : > "$work/want$n"
        ;;
    *) printf '%s\n' "$line" >> "$work/want$n" ;;
    esac
done < "$work/block"
[ "$n" -gt 0 ] || { echo "FAIL no commands in the example block"; exit 1; }
run_examples "$work" "$n" .

# shellcheck disable=SC2016  # backquotes of Markdown
key=$(sed -n 's/.*The key is `\([0-9a-f ]*\)`.*/\1/p' "$readme")
got=$(head -c 8 /dev/zero | scramble | od -An -tx1 | sed 's/^ *//')
if [ -n "$key" ] && [ "$key" = "$got" ]; then
    echo "ok   the key: $key"
else
    echo "FAIL the README gives the key as '$key', the program '$got'"
    fail=1
fi

if [ $# -ge 3 ]; then
    # The sizes may be split over two lines: join the paragraph first.
    text=$(tr '\n' ' ' < "$readme")
    for com in SCRAMBLE UNSCRAMB; do
        said=$(printf '%s' "$text" | sed -n "s/.*build\/dos\/$com\.COM\` (\([0-9]*\).*/\1/p")
        size=$(wc -c < "$3/$com.COM" | tr -d ' ')
        if [ "$said" = "$size" ]; then
            echo "ok   $com.COM is $size bytes"
        else
            echo "FAIL the README gives $com.COM as '$said' bytes, the build makes $size"
            fail=1
        fi
    done
fi
exit "$fail"
