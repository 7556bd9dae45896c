"""The scrambled text format of scramble(1) and unscramble(1).

A scrambled text is the plain text transformed byte by byte, with no
header and no end marker.  This module gives it the shape of gzip's:

    scramble(data) / unscramble(data)      a whole text at once
    Scrambler() / Unscrambler()            a text in pieces: update(), finish()
    open(file, mode)                       a file object, binary or text
    codecs.encode(data, 'scramble')        the codec, registered on import
    python3 -m scramble [-d] [FILE]...     the programs, from the shell

Every call takes any bytes-like object and gives bytes: the bytes the
programs write, from the same code (libscramble, linked into the module).

This is an obfuscation, not encryption: the key is in every copy.
"""
import builtins
import codecs
import io
import os
from ._scramble import Scrambler, Unscrambler, library_version, scramble, unscramble

__all__ = ["scramble", "unscramble", "Scrambler", "Unscrambler", "open", "ScrambledFile",
           "library_version"]

__version__ = "1.0.0"

# Scrambled bytes read at a time; each read is unscrambled in one call,
# with the GIL released.
READ_SIZE = 256 * 1024

_APPEND_REFUSED = ("a scrambled file cannot be appended to: text added to its end would "
                   "not unscramble as part of it (scramble the whole text again)")

class ScrambledFile(io.BufferedIOBase):
    """A scrambled file, read as its plain text or written from one.

    file is a path (str, bytes or os.PathLike), which is opened and closed
    here, or a binary file object, which is read or written but left open.
    mode is 'rb' (the default), 'wb' or 'xb'; crlf as for scramble().  Not
    seekable.  Written text is finished at close(), or at the end of a
    with block: its final tab is written then, so a file being written is
    complete only once it is closed.  Use open() for text mode.
    """

    def __init__(self, file, mode="rb", *, crlf=False):
        if not isinstance(mode, str):
            raise TypeError("mode must be a str, not %r" % type(mode).__name__)
        if "a" in mode:
            raise ValueError(_APPEND_REFUSED)
        kind = mode.replace("b", "")
        if kind not in ("r", "w", "x") or mode.count("b") > 1:
            raise ValueError("invalid mode %r: a ScrambledFile is 'rb', 'wb' or 'xb'" % (mode,))
        self.closed = True  # until there is a file to close
        self._fp = None
        self._own = isinstance(file, (str, bytes, os.PathLike))
        if self._own:
            self._fp = builtins.open(file, kind + "b")
            self.name = os.fspath(file)
        elif hasattr(file, "read" if kind == "r" else "write"):
            self._fp = file
            self.name = getattr(file, "name", "")
        else:
            raise TypeError("file must be a path or a binary file object, not %r"
                            % type(file).__name__)
        self.closed = False
        self.mode = kind + "b"
        self._reading = kind == "r"
        self._crlf = bool(crlf)
        if self._reading:
            self._coder = Unscrambler(crlf=crlf)
        else:
            self._coder = Scrambler(crlf=crlf)
        self._buffer = b""  # unscrambled and not yet read
        self._at = 0
        self._eof = False

    def __repr__(self):
        state = "closed " if self.closed else ""
        return "<%sscramble.ScrambledFile name=%r mode=%r>" % (state, self.name, self.mode)

    # A slot, not a property: a TextIOWrapper over the file asks for it at
    # every line, and a slot is read without a call into Python.
    __slots__ = {"closed": "Whether the file has been closed."}

    def _check(self, reading):
        if self._fp is None:
            raise ValueError("I/O operation on closed file.")
        if reading != self._reading:
            raise io.UnsupportedOperation("not readable" if reading else "not writable")
        return self._fp

    def readable(self):
        """Whether the file was opened for reading."""
        if self._fp is None:
            raise ValueError("I/O operation on closed file.")
        return self._reading

    def writable(self):
        """Whether the file was opened for writing."""
        if self._fp is None:
            raise ValueError("I/O operation on closed file.")
        return not self._reading

    def seekable(self):
        """False: a scrambled file is read and written from start to end."""
        return False

    def fileno(self):
        """The file descriptor of the file underneath, where it has one."""
        if self._fp is None:
            raise ValueError("I/O operation on closed file.")
        return self._fp.fileno()

    # Reading.  What has been unscrambled and not yet read is
    # self._buffer[self._at:].

    def _fill(self):
        """Unscrambles the next piece of the file; False at its end."""
        fp = self._check(True)
        while not self._eof:
            data = fp.read(READ_SIZE)
            if not data:
                self._eof = True
                self._buffer = self._coder.finish()
                self._at = 0
                return bool(self._buffer)
            self._buffer = self._coder.update(data)
            self._at = 0
            if self._buffer:
                return True
        return False

    def read(self, size=-1):
        """Read and return up to size bytes of the text, or all of the rest
        where size is negative or None; b'' at its end."""
        self._check(True)
        if size is None or size < 0:
            pieces = [self._buffer[self._at:]]
            self._buffer, self._at = b"", 0
            while self._fill():
                pieces.append(self._buffer)
            self._buffer = b""
            return b"".join(pieces)
        pieces = []
        while size > 0:
            if self._at == len(self._buffer) and not self._fill():
                break
            piece = self.read1(size)
            pieces.append(piece)
            size -= len(piece)
        return b"".join(pieces)

    def read1(self, size=-1):
        """Read and return up to size bytes, with at most one read of the
        file underneath; b'' only at the end."""
        self._check(True)
        if self._at == len(self._buffer) and not self._fill():
            return b""
        if size is None or size < 0:
            size = len(self._buffer) - self._at
        at = self._at
        if at == 0 and size >= len(self._buffer):
            piece = self._buffer
        else:
            piece = self._buffer[at:at + size]
        self._at = at + len(piece)
        return piece

    def peek(self, size=0):
        """Return bytes still to be read, at least one except at the end,
        without taking them."""
        self._check(True)
        if self._at == len(self._buffer):
            self._fill()
        return self._buffer[self._at:]

    def readinto(self, b):
        """Read into the writable buffer b; return the number of bytes."""
        with memoryview(b) as view, view.cast("B") as bytes_view:
            data = self.read(len(bytes_view))
            bytes_view[:len(data)] = data
        return len(data)

    def readinto1(self, b):
        """As readinto(), with at most one read of the file underneath."""
        with memoryview(b) as view, view.cast("B") as bytes_view:
            data = self.read1(len(bytes_view))
            bytes_view[:len(data)] = data
        return len(data)

    def readline(self, size=-1):
        """Read and return one line, with its newline, or up to size
        bytes of it."""
        self._check(True)
        if size is None:
            size = -1
        pieces = []
        while size != 0:
            if self._at == len(self._buffer) and not self._fill():
                break
            buffer, at = self._buffer, self._at
            end = buffer.find(b"\n", at) + 1
            found = end > 0
            if not found:
                end = len(buffer)
            if 0 <= size < end - at:
                end, found = at + size, False
            pieces.append(buffer[at:end])
            self._at = end
            if found:
                break
            if size > 0:
                size -= len(pieces[-1])
        return b"".join(pieces)

    def __iter__(self):
        self._check(True)
        return self

    def __next__(self):
        line = self.readline()
        if not line:
            raise StopIteration
        return line

    # Writing.

    def write(self, data):
        """Scramble data, any bytes-like object, into the file, and
        return the number of bytes taken (all of them)."""
        fp = self._check(False)
        out = self._coder.update(data)
        if out:
            fp.write(out)
        with memoryview(data) as view:
            return view.nbytes

    def flush(self):
        """Flush the file underneath.  A tab that ends what has been
        written so far waits for what follows, or for close()."""
        if self._fp is None:
            raise ValueError("I/O operation on closed file.")
        if not self._reading:
            self._fp.flush()

    def close(self):
        """Finish the text where the file is being written, then close
        the file underneath where it was opened here."""
        fp = self._fp
        if fp is None:
            return
        try:
            if not self._reading:
                end = self._coder.finish()
                if end:
                    fp.write(end)
                fp.flush()
        finally:
            self._fp = None
            self.closed = True
            self._buffer = b""
            if self._own:
                fp.close()

    def detach(self):
        """Not supported: the file underneath is part of this one."""
        raise io.UnsupportedOperation("detach")


def open(file, mode="rb", *, encoding=None, errors=None, newline=None, crlf=False):
    """Open a scrambled file, as gzip.open() opens a compressed one.

    file is a path (str, bytes or os.PathLike) or a binary file object.
    mode is 'rb' (the default), 'wb' or 'xb' for a ScrambledFile, or 'rt',
    'wt' or 'xt' ('r', 'w', 'x' are binary, as in gzip) for an
    io.TextIOWrapper over one, with encoding, errors and newline as
    builtins.open() takes them.  Append modes are refused with ValueError:
    text added to the end of a scrambled file would not unscramble as part
    of it.  crlf as for scramble().  A file being written is finished at
    close(), or at the end of a with block.
    """
    if not isinstance(mode, str):
        raise TypeError("mode must be a str, not %r" % type(mode).__name__)
    if "a" in mode:
        raise ValueError(_APPEND_REFUSED)
    if "t" in mode:
        if "b" in mode:
            raise ValueError("invalid mode %r: both binary and text" % (mode,))
        binary = ScrambledFile(file, mode.replace("t", "b"), crlf=crlf)
        try:
            text = io.TextIOWrapper(binary, encoding, errors, newline)
        except BaseException:
            binary.close()
            raise
        # Each read of the wrapper is a call into Python here, not into C as
        # over a builtin file: it takes what one read unscrambles at once.
        text._CHUNK_SIZE = READ_SIZE
        return text
    if encoding is not None:
        raise ValueError("an encoding is for text mode, not binary")
    if errors is not None:
        raise ValueError("errors are for text mode, not binary")
    if newline is not None:
        raise ValueError("newline is for text mode, not binary")
    return ScrambledFile(file, mode, crlf=crlf)


# The codec: bytes to bytes, as 'zlib_codec' and 'base64_codec' are.

def _encode(data, errors="strict"):
    out = scramble(data)
    with memoryview(data) as view:
        return out, view.nbytes


def _decode(data, errors="strict"):
    out = unscramble(data)
    with memoryview(data) as view:
        return out, view.nbytes


class IncrementalEncoder(codecs.IncrementalEncoder):
    """The codec's incremental encoder: encode(data, final=True) ends the
    text, writing its final tab."""

    def __init__(self, errors="strict"):
        super().__init__(errors)
        self._scrambler = Scrambler()

    def encode(self, input, final=False):
        """Scramble the next piece; with final, end the text."""
        out = self._scrambler.update(input)
        if final:
            out += self._scrambler.finish()
            self._scrambler = Scrambler()
        return out

    def reset(self):
        """Forget the text so far: what it held is dropped."""
        self._scrambler = Scrambler()


class IncrementalDecoder(codecs.IncrementalDecoder):
    """The codec's incremental decoder."""

    def __init__(self, errors="strict"):
        super().__init__(errors)
        self._unscrambler = Unscrambler()

    def decode(self, input, final=False):
        """Unscramble the next piece; with final, end the text."""
        out = self._unscrambler.update(input)
        if final:
            out += self._unscrambler.finish()
            self._unscrambler = Unscrambler()
        return out

    def reset(self):
        """Forget the text so far."""
        self._unscrambler = Unscrambler()


class StreamWriter(codecs.StreamWriter):
    """The codec's stream writer: the text is ended, and its final tab
    written, at reset() and at close()."""

    def __init__(self, stream, errors="strict"):
        super().__init__(stream, errors)
        self._scrambler = Scrambler()

    def write(self, object):
        """Scramble object into the stream."""
        out = self._scrambler.update(object)
        if out:
            self.stream.write(out)

    def writelines(self, list):
        """Scramble each piece of list into the stream, as one text."""
        for piece in list:
            self.write(piece)

    def reset(self):
        """End the text: write its last bytes, and start a new one."""
        out = self._scrambler.finish()
        self._scrambler = Scrambler()
        if out:
            self.stream.write(out)

    def close(self):
        """End the text, then close the stream."""
        self.reset()
        self.stream.close()

    def __exit__(self, *exc):
        self.close()


class StreamReader(codecs.StreamReader):
    """The codec's stream reader."""

    charbuffertype = bytes

    def __init__(self, stream, errors="strict"):
        super().__init__(stream, errors)
        self._unscrambler = Unscrambler()

    def decode(self, input, errors="strict"):
        """Unscramble the next piece read (a byte held at the end gives
        nothing, so no final step is needed)."""
        out = self._unscrambler.update(input)
        with memoryview(input) as view:
            return out, view.nbytes

    def reset(self):
        """Forget the text so far."""
        super().reset()
        self._unscrambler = Unscrambler()


def _search(name):
    if name != "scramble":
        return None
    return codecs.CodecInfo(name="scramble", encode=_encode, decode=_decode,
                            incrementalencoder=IncrementalEncoder,
                            incrementaldecoder=IncrementalDecoder,
                            streamwriter=StreamWriter, streamreader=StreamReader,
                            _is_text_encoding=False)


codecs.register(_search)
