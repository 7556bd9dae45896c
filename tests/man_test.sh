#!/bin/sh
# The man page shows what the programs print; run what it shows and
# compare, so that the two cannot drift apart: every "$ command" of
# EXAMPLES with the lines it prints, run in a folder that holds the sample
# letter, and the key that NOTES gives.  And no word of the page is
# hyphenated at any width: hyphenation breaks command names, options and
# codes.
# And where the build installs the web page (WEB_PAGE), FILES and SEE ALSO
# name it there, as --help does.
# usage: man_test.sh MAN_PAGE HOST_BIN_DIR SAMPLE_TEXT GROFF [WEB_PAGE]
set -eu
page=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
PATH=$(cd "$2" && pwd):$PATH
export PATH
sample=$3 groff=$4 web_page=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

render() {  # render WIDTH: the page as plain text, one page long (the lint
    # step of test.sh reports groff's warnings)
    LC_ALL=C "$groff" -man -Tascii -P-c -P-b -P-u -rcR=1 -rLL="$1"n -rLT="$1"n "$page" 2> /dev/null
}

# EXAMPLES, rendered wide (every paragraph one line): each "$ " line is a command, and the lines after
# it at the same indent, up to a blank line, what it prints.
render 1000 | awk '/^[A-Z]/ { on = ($0 == "EXAMPLES"); next } on' > "$work/examples"
n=0
indent=""
while IFS= read -r line; do
    case $line in
    *[!\ ]*) ;;
    *) indent=""; continue ;;
    esac
    body=${line#"${line%%[! ]*}"}
    case $body in
    '$ '*)
        n=$((n + 1))
        indent=${line%%[! ]*}
        printf '%s\n' "${body#\$ }" > "$work/cmd$n"
        : > "$work/want$n"
        ;;
    *)
        if [ -n "$indent" ] && [ "${line#"$indent"}" != "$line" ]; then
            printf '%s\n' "${line#"$indent"}" >> "$work/want$n"
        else
            indent=""
        fi
        ;;
    esac
done < "$work/examples"
[ "$n" -gt 0 ] || { echo "FAIL no commands in EXAMPLES"; exit 1; }
mkdir "$work/run"
cp "$sample" "$work/run/letter.txt"
i=1
while [ "$i" -le "$n" ]; do
    if (cd "$work/run" && sh "$work/cmd$i") > "$work/got$i" 2>&1 &&
        cmp -s "$work/want$i" "$work/got$i"; then
        printf 'ok   %s\n' "$(cat "$work/cmd$i")"
    else
        printf 'FAIL %s\n' "$(cat "$work/cmd$i")"
        diff "$work/want$i" "$work/got$i" || true
        fail=1
    fi
    i=$((i + 1))
done

key=$(render 1000 | tr -s ' ' | sed -n 's/.*The key is \([0-9a-f][0-9a-f]\( [0-9a-f][0-9a-f]\)*\)\..*/\1/p')
got=$(head -c 8 /dev/zero | scramble | od -An -tx1 | sed 's/^ *//')
if [ -n "$key" ] && [ "$key" = "$got" ]; then
    echo "ok   the key: $key"
else
    echo "FAIL the page gives the key as '$key', the program '$got'"
    fail=1
fi

if [ -n "$web_page" ]; then
    for section in FILES "SEE ALSO"; do
        if render 1000 | awk -v s="$section" '/^[A-Z]/ { on = ($0 == s); next } on' |
            grep -q -F -e "$web_page"; then
            echo "ok   $section names $web_page"
        else
            echo "FAIL $section does not name $web_page"
            fail=1
        fi
    done
    for prog in scramble unscramble; do
        if "$prog" --help | grep -q -x -F -e "  $web_page"; then
            echo "ok   $prog --help names $web_page"
        else
            echo "FAIL $prog --help does not name $web_page"
            fail=1
        fi
    done
fi

# Words, with a line that ends in a hyphen joined to the next (the hyphen
# kept): a page that hyphenates gives "scram-ble" where the wide one has
# "scramble".  The header and footer are left out: they are spread to the
# width.
words() {
    render "$1" | sed '1d;$d' | awk '
        { n = split($0, w, " ") }
        n == 0 { next }
        { for (i = 1; i <= n; i++) {
              if (held != "") { w[i] = held w[i]; held = "" }
              if (i == n && w[i] ~ /[A-Za-z]-$/) held = w[i]
              else print w[i]
          } }
        END { if (held != "") print held }'
}
words 1000 > "$work/wide"
for width in 40 50 60 65 70 72 78 80 100; do
    words "$width" > "$work/narrow"
    if cmp -s "$work/wide" "$work/narrow"; then
        echo "ok   no hyphenation at $width columns"
    else
        echo "FAIL hyphenation at $width columns:"
        diff "$work/wide" "$work/narrow" | grep '^>' | head -5
        fail=1
    fi
done
exit $fail
