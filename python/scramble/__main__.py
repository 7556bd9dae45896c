"""python3 -m scramble [-d] [FILE]...: the scramble and unscramble
programs, with their operands, statuses and messages."""
import errno
import os
import signal
import stat
import sys
from typing import Callable, List, Optional, Sequence

from . import Scrambler, Unscrambler, __version__

PROG = "scramble"
COMMAND = "python3 -m scramble"
BLOCK = 256 * 1024

HELP = """\
Usage: {command} [-d] [FILE]...
Scramble the FILEs, read as one text, or standard input; with -d,
unscramble them, each a scrambled text of its own.
With no FILE, or when FILE is -, read standard input.

  -d, --unscramble  unscramble
      --help        display this help and exit
      --version     output version information and exit

Exit status is 0 on success, 1 after a read or write error, and 2
after a bad option.  See scramble(1).
"""

VERSION = """\
{command} (scramble) {version}
Copyright (C) 2026 The scramble developers.
License: MIT.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
"""

LONG_OPTIONS = ("--help", "--version", "--unscramble")


def _printable(s: bytes, i: int) -> int:
    """The length of the UTF-8 sequence of a printable character at s[i],
    or 0 for a control character, a C1 control, a line break or bytes
    that are not UTF-8."""
    c = s[i]
    if 0x20 <= c < 0x7F:
        return 1
    if 0xC2 <= c <= 0xDF:
        n = 2
    elif 0xE0 <= c <= 0xEF:
        n = 3
    elif 0xF0 <= c <= 0xF4:
        n = 4
    else:
        return 0
    try:
        v = ord(s[i:i + n].decode("utf-8"))
    except (UnicodeDecodeError, TypeError):
        return 0
    if v < 0xA0 or v in (0x2028, 0x2029):
        return 0
    return n


def _plain_byte(c: int, first: bool) -> bool:
    ch = chr(c)
    if ch.isascii() and ch.isalnum():
        return True
    if ch in "%+,-./:=@_^":
        return True
    return not first and ch in "~#"


def quote(name: bytes) -> bytes:
    """A file name as a message shows it, as GNU tools show it: as it is
    where it is plain, else quoted as the shell would take it back."""
    plain = bool(name)
    controls = single = special = False
    i = 0
    while i < len(name):
        n = _printable(name, i)
        if n == 0:
            controls, plain = True, False
            i += 1
            continue
        if n == 1:
            c = name[i]
            if not _plain_byte(c, i == 0):
                plain = False
            single |= c == 0x27
            special |= chr(c) in '"$`\\!'
        i += n
    if plain:
        return name
    if not controls and single and not special:
        return b'"' + name + b'"'
    if not controls and not single:
        return b"'" + name + b"'"
    if not name:
        return b"''"
    out = []
    i = 0
    while i < len(name):
        if _printable(name, i):
            out.append(b"'")
            while i < len(name):
                n = _printable(name, i)
                if n == 0:
                    break
                out.append(b"'\\''" if name[i] == 0x27 else name[i:i + n])
                i += n
            out.append(b"'")
        else:
            out.append(b"$'")
            while i < len(name) and not _printable(name, i):
                c = name[i]
                if 7 <= c <= 13:
                    out.append(b"\\" + b"abtnvfr"[c - 7:c - 6])
                else:
                    out.append(b"\\%03o" % c)
                i += 1
            out.append(b"'")
    return b"".join(out)


def _quoted_option(option: bytes) -> bytes:
    if option and all(_plain_byte(c, i == 0) for i, c in enumerate(option)):
        return b"'" + option + b"'"
    return quote(option)


class Streams:
    """Standard output, standard error and the status, as the programs
    keep them: a write error ends the output, a read error is reported at
    once, and the status is the worst of what happened."""

    def __init__(self) -> None:
        self.status = 0
        self.write_error: Optional[OSError] = None

    def say(self, *pieces: bytes, named: bool = True) -> None:
        line = (PROG.encode() if named else b"") + b"".join(pieces) + b"\n"
        try:
            _write_all(2, line)
        except OSError:
            pass

    def fail(self, *pieces: bytes) -> None:
        self.status = max(self.status, 1)
        self.say(*pieces)

    def write(self, data: bytes) -> bool:
        if self.write_error is not None:
            return False
        try:
            _write_all(1, data)
        except OSError as e:
            self.write_error = e
            return False
        return True

    def finish(self) -> int:
        if self.write_error is None:
            try:
                os.close(1)
            except OSError as e:
                if e.errno != errno.EINTR:
                    self.write_error = e
        if self.write_error is not None:
            self.fail(b": write error: ", _why(self.write_error))
        return self.status


def _write_all(fd: int, data: bytes) -> None:
    with memoryview(data) as view:
        while view:
            done = os.write(fd, view)
            if done == 0:
                raise OSError(errno.EIO, os.strerror(errno.EIO))
            view = view[done:]


def _why(e: OSError) -> bytes:
    return os.strerror(e.errno).encode() if e.errno else str(e).encode()


def _is_output(fd: int) -> bool:
    """Whether fd is standard output's own regular file, where reading it
    would read back what is written: the output appends, or the input has
    not reached the output's end."""
    try:
        inp, out = os.fstat(fd), os.fstat(1)
    except OSError:
        return False
    if not stat.S_ISREG(inp.st_mode) or (inp.st_dev, inp.st_ino) != (out.st_dev, out.st_ino):
        return False
    try:
        import fcntl
        if fcntl.fcntl(1, fcntl.F_GETFL) & os.O_APPEND:
            return True
    except OSError:
        pass
    try:
        return os.lseek(fd, 0, os.SEEK_CUR) < out.st_size
    except OSError:
        return True


def _parse(args: Sequence[str], io: Streams) -> "tuple[Optional[str], bool, List[str]]":
    """The request ('help', 'version', 'bad' or None to run), -d, and the
    operands."""
    unscramble = False
    operands: List[str] = []
    options = True
    for a in args:
        if options and a.startswith("-") and a != "-":
            if a == "--":
                options = False
                continue
            if a.startswith("--"):
                name, eq, _ = a.partition("=")
                if name in LONG_OPTIONS:
                    matches = [name]
                else:
                    matches = [o for o in LONG_OPTIONS if o.startswith(name)]
                if len(matches) != 1:
                    io.say(b": unrecognized option ", _quoted_option(os.fsencode(a)))
                    return "bad", unscramble, operands
                if eq:
                    io.say(b": option '", matches[0].encode(), b"' doesn't allow an argument")
                    return "bad", unscramble, operands
                if matches[0] == "--unscramble":
                    unscramble = True
                    continue
                return matches[0][2:], unscramble, operands
            for letter in a[1:]:
                if letter != "d":
                    io.say(b": invalid option -- ", _quoted_option(os.fsencode(letter)))
                    return "bad", unscramble, operands
                unscramble = True
            continue
        operands.append(a)
    return None, unscramble, operands


def _inputs(operands: List[str], io: Streams):
    """Opens each operand in turn, or standard input where there is none,
    and yields (fd, name, is_stdin); one that cannot be opened, or that is
    the output's own file, is reported and skipped."""
    for name in operands or ["-"]:
        if io.write_error is not None:
            return
        shown = os.fsencode(name)
        if name == "-":
            fd, from_stdin = 0, True
        else:
            from_stdin = False
            try:
                fd = os.open(name, os.O_RDONLY | getattr(os, "O_CLOEXEC", 0))
            except OSError as e:
                io.fail(b": ", quote(shown), b": ", _why(e))
                continue
        try:
            if _is_output(fd):
                io.fail(b": ", quote(shown), b": input file is output file")
                continue
            yield fd, shown, from_stdin
        finally:
            if not from_stdin:
                os.close(fd)


def _copy(fd: int, name: bytes, from_stdin: bool, update: Callable[[bytes], bytes],
          io: Streams) -> None:
    """Reads fd to its end, writing what update gives for each block
    before the next read."""
    while io.write_error is None:
        try:
            data = os.read(fd, BLOCK)
        except OSError as e:
            if from_stdin:
                io.fail(b": read error: ", _why(e))
            else:
                io.fail(b": ", quote(name), b": ", _why(e))
            return
        if not data:
            return
        out = update(data)
        if out and not io.write(out):
            return


def main(argv: Optional[Sequence[str]] = None) -> int:
    """Runs the command line argv (sys.argv[1:] by default) and returns
    its exit status."""
    # A reader that goes away ends a filter quietly, as it ends the
    # programs.
    if hasattr(signal, "SIGPIPE"):
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    io = Streams()
    request, unscramble, operands = _parse(sys.argv[1:] if argv is None else argv, io)
    if request == "bad":
        io.say(b"Try '", COMMAND.encode(), b" --help' for more information.", named=False)
        return 2
    if request is not None:
        text = HELP if request == "help" else VERSION
        io.write(text.format(command=COMMAND, version=__version__).encode())
        return io.finish()
    if unscramble:
        # Each file is a scrambled text of its own.
        for fd, name, from_stdin in _inputs(operands, io):
            unscrambler = Unscrambler()
            _copy(fd, name, from_stdin, unscrambler.update, io)
            io.write(unscrambler.finish())
    else:
        # The files in order, as one text.
        scrambler = Scrambler()
        for fd, name, from_stdin in _inputs(operands, io):
            _copy(fd, name, from_stdin, scrambler.update, io)
        io.write(scrambler.finish())
    return io.finish()


if __name__ == "__main__":
    sys.exit(main())
