#!/bin/sh
# The Emacs library with the real emacs --batch, and the programs: each
# text of the table visited from its scrambled file, saved unchanged (the
# same bytes), edited and written by save-buffer, write-file and
# write-region (scramble's bytes for the edited text); scramble-region and
# unscramble-region; all of it under strace -f, with backups and auto-save
# on and an auto-save forced after each edit: no write puts plain text in a
# file, and none is left under the folders Emacs used.  A save that fails
# keeps the old file and the buffer modified.
# usage: emacs_test.sh HOST_BIN_DIR LIBRARY SAMPLES_DIR
set -eu
bin=$(cd "$1" && pwd) library=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
samples=$(cd "$3" && pwd) here=$(cd "$(dirname "$0")" && pwd)
PATH=$bin:$PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/editors/texts.sh
. "$here/texts.sh"
mkdir "$work/plain" "$work/edit" "$work/home" "$work/tmp"
make_texts "$work/plain"
HOME=$work/home TMPDIR=$work/tmp
# LeakSanitizer cannot run under strace: programs built with the
# sanitizers would fail at their end.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
export PATH HOME TMPDIR ASAN_OPTIONS
mark="Plain line added in Emacs"
printf '%s\n' "$mark" > "$work/needles"
grep -E '.{16}' "$samples/letter.txt" >> "$work/needles"
failed=0
fail() { echo "FAIL $*"; failed=$((failed + 1)); }

for t in $texts; do
    scramble "$work/plain/$t.txt" > "$work/plain/$t.scr"
    cp "$work/plain/$t.scr" "$work/edit/$t.scr"
    cp "$work/plain/$t.scr" "$work/edit/$t-same.scr"
    case $t in crlf*) end='\r\n' ;; *) end='\n' ;; esac
    { printf "%s$end" "$mark"; cat "$work/plain/$t.txt"; } > "$work/plain/$t.edited"
    scramble "$work/plain/$t.edited" > "$work/plain/$t.edited.scr"
done
printf 'Meet me at the harbour at noon.\n' > "$work/plain/mail.txt"
scramble "$work/plain/mail.txt" > "$work/plain/mail.scr"

cat > "$work/table.el" <<EOF2
(setq require-final-newline nil make-backup-files t auto-save-default t
      auto-save-interval 1
      ;; Backups of files under /tmp too, where the test runs.
      backup-enable-predicate (lambda (_) t))
(defvar results nil)
(defun check (what ok) (push (concat (if ok "ok   " "FAIL ") what) results))
(cd "$work/edit/")
(dolist (name (split-string "$texts"))
  (with-current-buffer (find-file (concat name "-same.scr"))
    (set-buffer-modified-p t)
    (save-buffer)
    (kill-buffer))
  (with-current-buffer (find-file (concat name ".scr"))
    (goto-char (point-min))
    (insert "$mark\n")
    (do-auto-save t)
    (check (concat name ": no auto-save file") (not buffer-auto-save-file-name))
    (save-buffer)
    (check (concat name ": not modified after save-buffer") (not (buffer-modified-p)))
    (write-region nil nil (concat name "-region.scr"))
    (write-file (concat name "-other.scr"))
    (insert "x")
    (do-auto-save t)
    (check (concat name ": no auto-save file after write-file")
           (not buffer-auto-save-file-name))
    (set-buffer-modified-p nil)
    (kill-buffer)))
(with-temp-buffer
  (insert "before\nMeet me at the harbour at noon.\nafter\n")
  (let ((start (progn (goto-char (point-min)) (forward-line 1) (point)))
        (end (progn (forward-line 1) (point))))
    (scramble-region start end)
    (let ((scrambled (with-temp-buffer (set-buffer-multibyte nil)
                       (insert-file-contents-literally "$work/plain/mail.scr")
                       (buffer-string))))
      (check "scramble-region gives the bytes of scramble"
             (equal (encode-coding-string
                     (buffer-substring start (+ start (length scrambled))) 'latin-1)
                    scrambled))
      (unscramble-region start (+ start (length scrambled)))))
  (check "unscramble-region gives the text back"
         (equal (buffer-string) "before\nMeet me at the harbour at noon.\nafter\n")))
(with-temp-file "$work/results" (insert (mapconcat #'identity (reverse results) "\n") "\n"))
EOF2

command -v strace > /dev/null 2>&1 || { echo "FAIL strace is not installed"; exit 1; }
strace -f -qq -y -xx -s 10000000 -o "$work/trace" \
    -e trace=open,openat,creat,write,writev,pwrite64,pwritev,pwritev2 \
    emacs --batch -Q -l "$library" -l "$work/table.el" < /dev/null > "$work/emacs.log" 2>&1 ||
    { cat "$work/emacs.log"; fail "emacs failed"; }
cat "$work/results" || fail "emacs wrote no results"
grep -q '^FAIL' "$work/results" && failed=$((failed + 1))

expect() {  # expect WHAT FILE WANTED: FILE has the bytes of WANTED
    if cmp -s "$2" "$3"; then
        echo "ok   $1"
    else
        fail "$1: $(od -An -tx1 "$2" 2>&1 | head -2)"
    fi
}
for t in $texts; do
    expect "$t: the backup is the old scrambled file" "$work/edit/$t.scr~" "$work/plain/$t.scr"
    expect "$t: saved unchanged, the same bytes" "$work/edit/$t-same.scr" "$work/plain/$t.scr"
    for how in "" -region -other; do
        expect "$t: edited, written${how:+ as $t$how.scr}" "$work/edit/$t$how.scr" \
            "$work/plain/$t.edited.scr"
    done
done
echo "== where Emacs may have left plain text"
python3 "$here/plain_check.py" "$work/needles" --trace "$work/trace" "$HOME" "$TMPDIR" \
    "$work/edit" | sed "s|$work/|WORK/|" || fail "plain text found"

echo "== a save that fails"
cp "$work/edit/letter.scr" "$work/before"
failing_save() {
    status=0
    emacs --batch -Q -l "$library" --eval "(progn
      (find-file \"$work/edit/letter.scr\") (insert \"one more line\n\")
      (let ((scramble-program \"false\"))
        (condition-case failure (progn (save-buffer) (message \"saved\"))
          (error (message \"refused: %s\" (error-message-string failure)))))
      (message (if (buffer-modified-p) \"modified\" \"NOT MODIFIED\")))" > "$work/failed" 2>&1 ||
        status=$?
}
failing_save
# An emacs that ends before its last message, with nothing said, was
# stopped from outside (a busy machine has killed one here): it is asked
# once more, and the checks below are made on what it says then.
if ! grep -q 'MODIFIED\|^modified' "$work/failed"; then
    echo "     emacs ended early (status $status) and said nothing of the save: once more"
    failing_save
fi
sed 's/^/     /' "$work/failed"
if ! cmp -s "$work/edit/letter.scr" "$work/before"; then
    fail "a failed save changed the old file"
elif ! grep -q '^refused: false failed' "$work/failed" || ! grep -q '^modified' "$work/failed"; then
    fail "a failed save not refused, or the buffer not left modified"
else
    echo "ok   a failed save keeps the old file and the buffer modified, and says so"
fi
[ "$failed" -eq 0 ] || { echo "$failed failed"; exit 1; }
echo "all passed"
