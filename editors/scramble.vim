" scramble.vim: scrambled files (*.scr) edited as their plain text, and
" :Scramble and :Unscramble on a range of any buffer.  Built on the
" scramble and unscramble programs; set g:scramble_program and
" g:unscramble_program where they are not on the PATH.
"
" The plain text of a .scr buffer never reaches the disk: it has no swap
" file and no undo file, vim's own writer (and so its backup) is never
" used for it, and the text goes to and from the programs through pipes,
" never a temporary file ('shelltemp' is off while they run).  A write
" goes to a scrambled file beside the old one, which replaces it only when
" scramble has succeeded.

if exists('g:loaded_scramble') || &compatible || v:version < 800
  finish
endif
let g:loaded_scramble = 1

let s:cpo_save = &cpo
set cpo&vim

if !exists('g:scramble_program')
  let g:scramble_program = 'scramble'
endif
if !exists('g:unscramble_program')
  let g:unscramble_program = 'unscramble'
endif

" Runs an Ex command that starts a shell, with pipes in place of temporary
" files, and returns the lines that the programs wrote on standard error.
function! s:Piped(command, errors) abort
  let shelltemp = &shelltemp
  set noshelltemp
  try
    execute a:command
  finally
    let &shelltemp = shelltemp
  endtry
  let lines = filereadable(a:errors) ? readfile(a:errors) : []
  call delete(a:errors)
  return lines
endfunction

function! s:Fail(what, errors, ...) abort
  let why = empty(a:errors) ? 'exit status ' . get(a:, 1, v:shell_error) : join(a:errors, '; ')
  throw 'scramble.vim: ' . a:what . ': ' . why
endfunction

" Keeps the plain text of this buffer off the disk.
function! s:Protect() abort
  setlocal noswapfile noundofile
endfunction

" Puts the plain text of FILE below line AFTER; returns the number of its
" lines and whether it ended in a newline.  A line of "x" written after the
" text tells where the text ended.
function! s:Insert(file, after) abort
  let errors = tempname()
  let before = line('$')
  let lines = s:Piped('silent keepalt ' . a:after . 'read !'
        \ . shellescape(g:unscramble_program) . ' -- ' . shellescape(a:file, 1)
        \ . ' 2> ' . shellescape(errors, 1) . ' && echo x', errors)
  let added = line('$') - before
  if v:shell_error != 0 || added < 1
    if added > 0
      silent execute 'keepjumps ' . (a:after + 1) . ',' . (a:after + added) . 'delete _'
    endif
    call s:Fail(a:file, lines)
  endif
  let last = a:after + added
  let text = getline(last)
  if text =~# '^x\r\=$'
    silent execute 'keepjumps ' . last . 'delete _'
    let [lines, eol] = [added - 1, 1]
  else
    call setline(last, substitute(text, 'x\r\=$', '', ''))
    let [lines, eol] = [added, 0]
  endif
  return [lines, eol, s:LineEnds(a:file, a:after, lines - !eol)]
endfunction

" A pipe into a buffer drops the CR of each CR LF.  The lines FIRST + 1 to
" FIRST + COUNT, read so, get their CRs back, unless every one of them had
" one: then the text has CR LF line ends, and 'dos' is returned.
function! s:LineEnds(file, first, count) abort
  let job = job_start([g:unscramble_program, '--', a:file],
        \ {'in_io': 'null', 'err_io': 'null', 'out_mode': 'raw'})
  let channel = job_getchannel(job)
  let text = 0z
  while ch_status(channel) !=# 'closed'
    let part = ch_readblob(channel, {'timeout': 50})
    if type(part) == type(0z)
      let text += part
    endif
  endwhile
  let crs = []
  let at = index(text, 10)
  while at >= 0 && len(crs) < a:count
    call add(crs, at > 0 && text[at - 1] == 13)
    let at = index(text, 10, at + 1)
  endwhile
  if a:count == 0 || index(crs, 0) < 0 && len(crs) == a:count
    return a:count == 0 ? 'unix' : 'dos'
  endif
  for i in range(len(crs))
    if crs[i]
      call setline(a:first + 1 + i, getline(a:first + 1 + i) . "\r")
    endif
  endfor
  return 'unix'
endfunction

" BufReadCmd: the buffer gets the plain text of FILE.
function! s:Read(file) abort
  call s:Protect()
  setlocal fileformat=unix nofixendofline
  let name = fnameescape(fnamemodify(a:file, ':r'))
  if !filereadable(a:file)
    " A new file, scrambled when it is first written.
    execute 'silent! doautocmd <nomodeline> BufNewFile ' . name
    return
  endif
  let undolevels = &l:undolevels
  setlocal undolevels=-1
  try
    let [lines, eol, format] = s:Insert(a:file, 0)
    let &l:fileformat = format
    " The one empty line that the buffer had before.
    silent keepjumps $delete _
    " An empty text is written as no line at all.
    let &l:endofline = eol && lines > 0
  finally
    let &l:undolevels = undolevels
  endtry
  setlocal nomodified
  keepjumps 1
  execute 'silent! doautocmd <nomodeline> BufReadPost ' . name
endfunction

" FileReadCmd (:read name.scr): its plain text below the cursor line, or
" the line of the range given.
function! s:ReadInto(file) abort
  call s:Insert(a:file, line("'["))
endfunction

" BufWriteCmd and FileWriteCmd: the buffer, or the lines '[ to '], written
" scrambled to FILE.  scramble writes a file beside it, which then takes its
" place: a write that fails leaves FILE as it was.
function! s:Write(file, whole) abort
  let file = resolve(fnamemodify(a:file, ':p'))
  if isdirectory(file)
    throw 'scramble.vim: ' . a:file . ' is a directory'
  endif
  let exists = filereadable(file)
  if exists && !filewritable(file) && !v:cmdbang
    throw 'scramble.vim: ' . a:file . ' is read-only (add ! to override)'
  endif
  let own = a:whole && file ==# resolve(expand('%:p'))
  if own
    call s:Protect()
  endif
  let dir = fnamemodify(file, ':h')
  let n = 0
  while 1
    let temp = dir . '/.' . fnamemodify(file, ':t') . '.' . getpid() . '.' . n . '.tmp'
    if !filereadable(temp) && getftype(temp) ==# ''
      break
    endif
    let n += 1
  endwhile
  let errors = tempname()
  let range = a:whole ? '' : "'[,']"
  if &l:fileformat ==# 'dos'
    let [status, lines] = s:WriteDos(a:whole ? 1 : line("'["),
          \ a:whole ? line('$') : line("']"), temp, errors)
  else
    let lines = s:Piped('silent keepalt ' . range . 'write !' . shellescape(g:scramble_program)
          \ . ' 2> ' . shellescape(errors, 1) . ' > ' . shellescape(temp, 1), errors)
    let status = v:shell_error
  endif
  if status != 0 || getftype(temp) !=# 'file'
    call delete(temp)
    call s:Fail(a:file . ' not written', lines, status)
  endif
  if exists
    call setfperm(temp, getfperm(file))
  endif
  if rename(temp, file) != 0
    call delete(temp)
    throw 'scramble.vim: ' . a:file . ' not written: cannot replace it'
  endif
  if own
    setlocal nomodified
  endif
  let written = a:whole ? line('$') : line("']") - line("'[") + 1
  echo '"' . fnamemodify(a:file, ':~:.') . '" ' . (exists ? '' : '[New] ')
        \ . written . 'L, ' . getfsize(file) . 'B written, scrambled'
endfunction

" The lines FIRST to LAST with CR LF line ends, through scramble into TEMP,
" sent down a pipe; returns scramble's exit status and what it said.
function! s:WriteDos(first, last, temp, errors) abort
  let lines = getline(a:first, a:last)
  let ends = a:last < line('$') || &l:endofline || (&l:fixendofline && !&l:binary)
  if line('$') == 1 && getline(1) ==# '' && !&l:endofline
    let lines = []
  endif
  let job = job_start([g:scramble_program], {'in_io': 'pipe', 'out_io': 'file',
        \ 'out_name': a:temp, 'err_io': 'file', 'err_name': a:errors})
  if job_status(job) ==# 'fail'
    return [-1, ['cannot run ' . g:scramble_program]]
  endif
  if match(lines, "\n") < 0
    let text = join(lines, "\r\n") . (ends && !empty(lines) ? "\r\n" : '')
    if text !=# ''
      call ch_sendraw(job, text)
    endif
  else
    " A NUL byte, which a String cannot hold (a line holds it as NL): byte
    " by byte.
    let bytes = 0z
    for i in range(len(lines))
      let line = lines[i]
      for j in range(len(line))
        call add(bytes, line[j] ==# "\n" ? 0 : char2nr(line[j]))
      endfor
      if i < len(lines) - 1 || ends
        let bytes += 0z0D0A
      endif
    endfor
    call ch_sendraw(job, bytes)
  endif
  call ch_close_in(job)
  while job_status(job) ==# 'run'
    sleep 5m
  endwhile
  let said = filereadable(a:errors) ? readfile(a:errors) : []
  call delete(a:errors)
  return [job_info(job).exitval, said]
endfunction

" :Scramble and :Unscramble, the lines of a range through the program.
function! s:Filter(first, last, program) abort
  let errors = tempname()
  let before = changenr()
  let lines = s:Piped('silent ' . a:first . ',' . a:last . '!' . shellescape(a:program)
        \ . ' 2> ' . shellescape(errors, 1), errors)
  if v:shell_error != 0
    if changenr() != before
      silent undo
    endif
    call s:Fail(a:program, lines)
  endif
endfunction

function! s:Refuse(file) abort
  throw 'scramble.vim: ' . a:file . ': cannot append to a scrambled file'
endfunction

augroup scramble
  autocmd!
  autocmd BufReadCmd *.scr,*.SCR call s:Read(expand('<afile>'))
  autocmd FileReadCmd *.scr,*.SCR call s:ReadInto(expand('<afile>'))
  autocmd BufWriteCmd *.scr,*.SCR call s:Write(expand('<afile>'), 1)
  autocmd FileWriteCmd *.scr,*.SCR call s:Write(expand('<afile>'), 0)
  autocmd FileAppendCmd *.scr,*.SCR call s:Refuse(expand('<afile>'))
  " A buffer renamed to a scrambled name (:file, :saveas) before it is
  " written.
  autocmd BufFilePost *.scr,*.SCR call s:Protect()
augroup END
" Should vim's own writer ever take a .scr file, it makes no backup of it.
set backupskip+=*.scr,*.SCR

command! -range=% -bar Scramble call s:Filter(<line1>, <line2>, g:scramble_program)
command! -range=% -bar Unscramble call s:Filter(<line1>, <line2>, g:unscramble_program)

let &cpo = s:cpo_save
unlet s:cpo_save
