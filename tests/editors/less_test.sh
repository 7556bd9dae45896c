#!/bin/sh
# scramble-lessfilter with the real less and lesspipe: a .scr file shown as
# its plain text, a .gz file still shown by lesspipe, through LESSOPEN and
# as ~/.lessfilter, and with both set up at once, where lesspipe runs
# ~/.lessfilter, which must not run lesspipe again.
# usage: less_test.sh HOST_BIN_DIR LESSFILTER SAMPLES_DIR
set -eu
bin=$(cd "$1" && pwd) filter=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
samples=$(cd "$3" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
PATH=$bin:$(dirname "$filter"):$PATH HOME=$work/home
export PATH HOME
mkdir "$HOME"
unset LESSOPEN LESSCLOSE LESS
cp "$samples/letter.scr" "$work/letter.scr"
cp "$samples/letter.scr" "$work/LETTER.SCR"
printf 'Minutes of the meeting\n' > "$work/minutes.txt"
gzip -c "$work/minutes.txt" > "$work/minutes.txt.gz"
failed=0
shows() {  # shows SETUP FILE WANTED: less FILE, with LESSOPEN set, prints WANTED
    if timeout 20 less "$2" < /dev/null > "$work/shown" 2>&1 && cmp -s "$work/shown" "$3"; then
        echo "ok   $1: less $(basename "$2")"
    else
        echo "FAIL $1: less $(basename "$2"):"
        head -c 200 "$work/shown"
        failed=$((failed + 1))
    fi
}
each() {  # each SETUP: the files through less
    shows "$1" "$work/letter.scr" "$samples/letter.txt"
    shows "$1" "$work/LETTER.SCR" "$samples/letter.txt"
    shows "$1" "$work/minutes.txt.gz" "$work/minutes.txt"
    shows "$1" "$work/minutes.txt" "$work/minutes.txt"
}
LESSOPEN="| scramble-lessfilter %s" each "LESSOPEN"
ln -s "$filter" "$HOME/.lessfilter"
LESSOPEN="| lesspipe %s" each "~/.lessfilter"
LESSOPEN="| scramble-lessfilter %s" each "both"
# A ~/.lessfilter that runs the filter under its own name.
rm "$HOME/.lessfilter"
printf '#!/bin/sh\nexec scramble-lessfilter "$@"\n' > "$HOME/.lessfilter"
chmod +x "$HOME/.lessfilter"
LESSOPEN="| scramble-lessfilter %s" each "both, ~/.lessfilter a script"
[ "$failed" -eq 0 ] || { echo "$failed failed"; exit 1; }
echo "all passed"
