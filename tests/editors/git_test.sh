#!/bin/sh
# The two git setups that the README shows, with the real git in a scratch
# repository: *.scr diff=scramble with unscramble as its textconv, so that
# git diff, git log -p and git show give the plain lines; and a clean and
# smudge filter for plain files in the work tree and scrambled ones in the
# repository, with git status clean after a checkout, after an older commit
# and back, and in a clone made with the filter's settings; a file
# committed before the filter was set, and a clone without the settings.
# usage: git_test.sh HOST_BIN_DIR
set -eu
bin=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
PATH=$bin:$PATH HOME=$work/home GIT_CONFIG_NOSYSTEM=1
export PATH HOME GIT_CONFIG_NOSYSTEM
mkdir "$HOME"
git config --global user.name tester
git config --global user.email tester@example.org
git config --global init.defaultBranch main
git config --global advice.detachedHead false
failed=0
ok() { echo "ok   $1"; }
no() { echo "FAIL $1"; failed=$((failed + 1)); }
has() {  # has WHAT FILE LINE: FILE holds the line LINE
    if grep -q -x -F -e "$3" "$2"; then ok "$1"; else no "$1"; sed 's/^/     /' "$2"; fi
}

git init -q "$work/repo"
cd "$work/repo"
# textconv
printf '*.scr diff=scramble\n' > .gitattributes
git config diff.scramble.textconv unscramble
printf 'Dear all,\nthe meeting is on Monday.\n' | scramble > notes.scr
git add .gitattributes notes.scr
git commit -q -m first
printf 'Dear all,\nthe meeting is on Tuesday.\n' | scramble > notes.scr
git diff > "$work/diff"
has "git diff of a .scr: the old line" "$work/diff" "-the meeting is on Monday."
has "git diff of a .scr: the new line" "$work/diff" "+the meeting is on Tuesday."
git commit -q -a -m second
git log -p > "$work/log"
has "git log -p of a .scr" "$work/log" "+the meeting is on Tuesday."
git show HEAD > "$work/show"
has "git show of a .scr" "$work/show" "-the meeting is on Monday."
git diff --no-textconv HEAD~1 > "$work/raw"
if grep -q 'Tuesday' "$work/raw"; then no "git diff --no-textconv shows no plain text"; else
    ok "git diff --no-textconv shows no plain text"; fi

# clean and smudge
printf 'private/*.txt filter=scramble diff=plain\n' >> .gitattributes
git config filter.scramble.clean scramble
git config filter.scramble.smudge unscramble
git config filter.scramble.required true
# git hands a textconv the text as the work tree has it: plain.
git config diff.plain.textconv cat
mkdir private
printf 'My pin is 1234.\n' > private/pins.txt
git add .gitattributes private/pins.txt
git commit -q -m pins
git cat-file blob HEAD:private/pins.txt > "$work/blob"
if ! grep -q 'pin' "$work/blob" && unscramble "$work/blob" | cmp -s - private/pins.txt; then
    ok "the repository holds the file scrambled"
else
    no "the repository holds the file scrambled"
fi
printf 'My pin is 5678.\n' > private/pins.txt
git diff > "$work/diff"
has "git diff of a filtered file: the plain lines" "$work/diff" "+My pin is 5678."
git commit -q -a -m "new pin"
clean() {  # clean WHAT: git status has nothing to say
    if [ -z "$(git status --porcelain)" ]; then ok "$1: git status clean"; else
        no "$1: git status clean"; git status --porcelain | sed 's/^/     /'; fi
}
rm private/pins.txt
git checkout -q -- private/pins.txt
has "a checkout writes the plain text" private/pins.txt "My pin is 5678."
clean "after a checkout"
git checkout -q HEAD~1
has "an older commit checked out" private/pins.txt "My pin is 1234."
clean "an older commit checked out"
git checkout -q main
has "and back" private/pins.txt "My pin is 5678."
clean "and back"

git clone -q -c filter.scramble.clean=scramble -c filter.scramble.smudge=unscramble \
    -c filter.scramble.required=true -c diff.plain.textconv=cat \
    "$work/repo" "$work/clone"
has "a clone made with the settings has the plain text" "$work/clone/private/pins.txt" \
    "My pin is 5678."
(cd "$work/clone" && clean "the clone")
git clone -q "$work/repo" "$work/bare-clone"
if cmp -s "$work/bare-clone/private/pins.txt" "$work/blob" ||
    ! grep -q 'pin' "$work/bare-clone/private/pins.txt"; then
    ok "a clone without the settings has the scrambled text"
else
    no "a clone without the settings has the scrambled text"
fi

# A file committed before the filter was set: in the repository as it was,
# until it is added again.
printf 'private/*.md filter=scramble diff=plain\n' > "$work/md-rule"
printf 'An old secret.\n' > private/old.md
git add private/old.md
git commit -q -m "old plain file"
cat "$work/md-rule" >> .gitattributes
git add .gitattributes
git commit -q -m "filter the notes"
git cat-file blob HEAD:private/old.md > "$work/old"
has "a file committed before the filter is still plain in the repository" "$work/old" \
    "An old secret."
git add --renormalize .
git commit -q -m "scramble the old file"
git cat-file blob HEAD:private/old.md > "$work/old"
if ! grep -q secret "$work/old"; then ok "git add --renormalize scrambles it"; else
    no "git add --renormalize scrambles it"; fi
clean "after git add --renormalize"
[ "$failed" -eq 0 ] || { echo "$failed failed"; exit 1; }
echo "all passed"
