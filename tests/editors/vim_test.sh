#!/bin/sh
# The vim plugin with the real vim, and the programs: each text of the
# table opened from its scrambled file, written back unchanged (the same
# bytes), edited and written with :w, :w OTHER and :saveas (scramble's
# bytes for the edited text), read with :read, written in part; :Scramble
# and :Unscramble on a range.  All of it under strace -f, with swap files,
# undo files, backups and viminfo turned on: no write of vim or of a program
# it starts puts plain text in a file, and none is left in any file under
# the folders vim used.  Then writes that fail: scramble killed part way by
# a file size limit, scramble missing, a read-only file in a read-only
# folder; each keeps the old file and the buffer modified, and says so.
# usage: vim_test.sh HOST_BIN_DIR PLUGIN SAMPLES_DIR
set -eu
bin=$(cd "$1" && pwd) plugin=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
samples=$(cd "$3" && pwd) here=$(cd "$(dirname "$0")" && pwd)
PATH=$bin:$PATH
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
. "$here/texts.sh"
mkdir "$work/plain" "$work/edit" "$work/script" "$work/home" "$work/tmp" "$work/log"
make_texts "$work/plain"
HOME=$work/home TMPDIR=$work/tmp
# LeakSanitizer cannot run under strace: programs built with the
# sanitizers would fail at their end.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
export PATH HOME TMPDIR ASAN_OPTIONS
mkdir "$HOME/swap" "$HOME/undo" "$HOME/backup"
# The line each edit adds, and lines of the letter: what must not be found.
mark="Plain line added in vim"
printf '%s\n' "$mark" > "$work/needles"
grep -E '.{16}' "$samples/letter.txt" >> "$work/needles"

failed=0
fail() { echo "FAIL $*"; failed=$((failed + 1)); }

for t in $texts; do
    scramble "$work/plain/$t.txt" > "$work/plain/$t.scr"
    cp "$work/plain/$t.scr" "$work/edit/$t.scr"
    cp "$work/plain/$t.scr" "$work/edit/$t-same.scr"
    # A line added to a text with CR LF line ends gets one too.
    case $t in crlf*) end='\r\n' ;; *) end='\n' ;; esac
    { printf "%s$end" "$mark"; cat "$work/plain/$t.txt"; } > "$work/plain/$t.edited"
    scramble "$work/plain/$t.edited" > "$work/plain/$t.edited.scr"
done
# Lines 2 and 3 of the edited letter, for the write of part of it.
sed -n 2,3p "$work/plain/letter.edited" | scramble > "$work/plain/part.scr"
printf 'Meet me at the harbour at noon.\nBring the map.\n' > "$work/plain/mail.txt"
scramble "$work/plain/mail.txt" > "$work/plain/mail.scr"

# vim's standard input: a pipe that stays open and empty.  vim -es takes
# the end of its input, which it may look at while a program runs, as the
# end of the session.
mkfifo "$work/stdin"
exec 3<> "$work/stdin"
# vim [VIM ARGUMENTS]: vim with the plugin, swap, undo and backup files,
# and viminfo, all turned on.
vim_run() {
    timeout 120 vim -es -N -u NONE -i "$HOME/.viminfo" --cmd "set viminfo='100,<50,s10,h" \
        --cmd "set swapfile directory=$HOME/swap// undofile undodir=$HOME/undo" \
        --cmd "set backup writebackup backupdir=$HOME/backup" \
        --cmd "source $plugin" "$@" < "$work/stdin"
}

cat > "$work/script/table.vim" <<VIM
let s:results = []
redir >> $work/log/messages
function! s:Check(what, ok) abort
  call add(s:results, (a:ok ? 'ok   ' : 'FAIL ') . a:what)
endfunction
cd $work/edit
for t in split('$texts')
  try
    execute 'edit ' . t . '-same.scr'
    call s:Check(t . ': no swap file', !&swapfile && !&undofile)
    write
    bwipeout
    execute 'edit ' . t . '.scr'
    call append(0, '$mark')
    call s:Check(t . ': modified', &modified)
    " What a swap file would hold, written to it now.
    silent! preserve
    write
    call s:Check(t . ': not modified after :w', !&modified)
    execute 'write ' . t . '-other.scr'
    execute 'saveas ' . t . '-saveas.scr'
    call s:Check(t . ': :saveas names the buffer', expand('%:t') ==# t . '-saveas.scr')
    bwipeout
  catch
    call s:Check(t . ': ' . v:exception . ' at ' . v:throwpoint, 0)
    silent! bwipeout!
  endtry
endfor
" :read of a scrambled file, and a write of lines 2 and 3.
edit letter.scr
\$read letter-same.scr
write letter-read.scr
2,3write part.scr
bwipeout!
" :Scramble and :Unscramble, with a line before and after the range.
enew
call setline(1, ['before', 'Meet me at the harbour at noon.', 'Bring the map.', 'after'])
2,3Scramble
let s:scrambled = getline(2, line('\$') - 1)
call s:Check(':Scramble gives the bytes of scramble', s:scrambled ==# readfile('$work/plain/mail.scr', 'b'))
call s:Check(':Scramble leaves the other lines', getline(1) ==# 'before' && getline('\$') ==# 'after')
execute '2,' . (line('\$') - 1) . 'Unscramble'
call s:Check(':Unscramble gives the lines back', getline(1, '\$') ==# ['before', 'Meet me at the harbour at noon.', 'Bring the map.', 'after'])
redir END
call writefile(s:results, '$work/results')
qall!
VIM

if ! command -v strace > /dev/null 2>&1; then
    echo "FAIL strace is not installed"
    exit 1
fi
timeout 300 strace -f -qq -y -xx -s 10000000 -o "$work/trace" \
    -e trace=open,openat,creat,write,writev,pwrite64,pwritev,pwritev2 \
    vim -es -N -u NONE -i "$HOME/.viminfo" --cmd "set viminfo='100,<50,s10,h" \
        --cmd "set swapfile directory=$HOME/swap// undofile undodir=$HOME/undo" \
        --cmd "set backup writebackup backupdir=$HOME/backup" \
        --cmd "source $plugin" -S "$work/script/table.vim" < "$work/stdin" ||
    fail "vim ended with status $?"
cat "$work/results" || { fail "vim wrote no results"; cat "$work/log/messages"; }
if grep -q '^FAIL' "$work/results"; then
    failed=$((failed + 1))
fi

expect() {  # expect WHAT FILE WANTED: FILE has the bytes of WANTED
    if cmp -s "$2" "$3"; then
        echo "ok   $1"
    else
        fail "$1: $(od -An -tx1 "$2" 2>&1 | head -2)"
    fi
}
for t in $texts; do
    expect "$t: written unchanged, the same bytes" "$work/edit/$t-same.scr" "$work/plain/$t.scr"
    for how in "" -other -saveas; do
        expect "$t: edited, written by :w${how:+ as $t$how.scr}" "$work/edit/$t$how.scr" \
            "$work/plain/$t.edited.scr"
    done
done
cat "$work/plain/letter.edited" "$work/plain/letter.txt" | scramble > "$work/plain/letter-read.scr"
expect "letter: :read of a scrambled file" "$work/edit/letter-read.scr" "$work/plain/letter-read.scr"
expect "letter: lines 2 and 3 written" "$work/edit/part.scr" "$work/plain/part.scr"

echo "== where vim may have left plain text"
python3 "$here/plain_check.py" "$work/needles" --trace "$work/trace" "$HOME" "$TMPDIR" \
    "$work/edit" | sed "s|$work/|WORK/|" || fail "plain text found"

echo "== writes that fail"
# fails WHAT FILE [VIM COMMANDS]: FILE opened, a line added, and :w (then
# :w!) fail; the file keeps its bytes, the buffer stays modified, and the
# error names the file.
fails() {
    what=$1 file=$2
    shift 2
    cp "$file" "$work/before"
    rm -f "$work/log/failed"
    (ulimit -f "${limit:-unlimited}" && vim_run "$@" -c "edit $file" -c "call append(0, 'one more line')" \
        -c "for c in ['write', 'write!'] | try | execute c |
            call writefile([c . ' did not fail'], '$work/log/failed', 'a') |
            catch | call writefile([c . ': ' . v:exception . (&modified ? '' : ' NOT MODIFIED')],
            '$work/log/failed', 'a') | endtry | endfor" -c 'qall!') || true
    sed 's/^/     /' "$work/log/failed" 2> /dev/null || true
    if ! cmp -s "$file" "$work/before"; then
        fail "$what: the old file was changed"
    elif [ "$(grep -c "$(basename "$file").*\(not written\|read-only\)" "$work/log/failed" 2> /dev/null)" != 2 ] ||
        grep -q 'NOT MODIFIED\|did not fail' "$work/log/failed"; then
        fail "$what: not refused with the file's name, or the buffer not left modified"
    elif ls -a "$(dirname "$file")" | grep -q '\.tmp$'; then
        fail "$what: a temporary file was left"
    else
        echo "ok   $what: the old file kept, the buffer modified, and said"
    fi
}
cp "$samples/letter.txt" "$work/big.txt"
for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16; do cat "$samples/letter.txt"; done >> "$work/big.txt"
scramble "$work/big.txt" > "$work/edit/big.scr"
limit=2 fails "scramble killed part way by a file size limit" "$work/edit/big.scr"
fails "scramble not found" "$work/edit/letter.scr" --cmd "let g:scramble_program = 'no-such-scramble'"
mkdir "$work/locked"
cp "$work/edit/letter.scr" "$work/locked/letter.scr"
chmod 444 "$work/locked/letter.scr"
chmod 555 "$work/locked"
if [ "$(id -u)" -eq 0 ]; then
    # root writes anywhere: the write is made as nobody.
    chmod 755 "$work" && chmod 777 "$work/log"
    as_nobody="setpriv --reuid=65534 --regid=65534 --clear-groups"
    (vim_run() {
        HOME=$work/log TMPDIR=$work/log timeout 120 $as_nobody vim -es -N -u NONE -i NONE \
            --cmd "source $plugin" "$@" < "$work/stdin"
     }
     fails "a read-only file in a read-only folder" "$work/locked/letter.scr")
else
    fails "a read-only file in a read-only folder" "$work/locked/letter.scr"
fi

[ "$failed" -eq 0 ] || { echo "$failed failed"; exit 1; }
echo "all passed"
