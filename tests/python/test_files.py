# open() and ScrambledFile: each mode, on a path and on a file object,
# against the programs' bytes.
import io
import os
import pathlib

import pytest

import scramble

TEXT = "Dear Sir,\n\tthe bill is paid: 5 \u00a3 each.\nYours,\n\tA.\n\t"
LINES = TEXT.splitlines(keepends=True)
PLAIN = TEXT.encode("utf-8")


class Unclosed(io.BytesIO):
    """A BytesIO whose bytes can still be had after close()."""

    def close(self):
        self.kept = self.getvalue()
        super().close()


def target(kind, tmp_path):
    """Where a test writes: a path of each type, or a file object."""
    path = tmp_path / "out.scr"
    if kind == "str":
        return str(path), path.read_bytes
    if kind == "bytes":
        return os.fsencode(path), path.read_bytes
    if kind == "PathLike":
        return path, path.read_bytes
    f = Unclosed()
    return f, f.getvalue


KINDS = ["str", "bytes", "PathLike", "BytesIO"]


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("mode", ["wb", "xb", "w", "x"])
def test_write_binary(kind, mode, tmp_path, programs):
    file, written = target(kind, tmp_path)
    with scramble.open(file, mode) as f:
        assert isinstance(f, scramble.ScrambledFile)
        assert f.writable() and not f.readable() and not f.seekable()
        for piece in (PLAIN[:5], bytearray(PLAIN[5:20]), memoryview(PLAIN[20:])):
            assert f.write(piece) == len(piece)
    assert f.closed
    # The final tab is written at the end of the with block.
    assert written() == programs.scramble(PLAIN)


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("mode", ["wt", "xt"])
def test_write_text(kind, mode, tmp_path, programs):
    file, written = target(kind, tmp_path)
    with scramble.open(file, mode, encoding="utf-8") as f:
        assert isinstance(f, io.TextIOWrapper)
        assert isinstance(f.buffer, scramble.ScrambledFile)
        f.writelines(LINES)
    assert written() == programs.scramble(PLAIN)


def test_write_text_newline(tmp_path, programs):
    path = tmp_path / "crlf.scr"
    with scramble.open(path, "wt", encoding="utf-8", newline="\r\n") as f:
        f.write("one\ntwo\n")
    assert path.read_bytes() == programs.scramble(b"one\r\ntwo\r\n")


def test_close_finishes_the_text(tmp_path, programs):
    path = tmp_path / "tab.scr"
    f = scramble.open(path, "wb")
    f.write(b"ends in a tab\t")
    f.flush()
    # The tab waits to know whether it ends the text.
    assert path.read_bytes() == programs.scramble(b"ends in a tab")
    f.close()
    assert path.read_bytes() == programs.scramble(b"ends in a tab\t")
    f.close()  # again: nothing happens


def source(kind, tmp_path, data):
    path = tmp_path / "in.scr"
    path.write_bytes(data)
    return {"str": str(path), "bytes": os.fsencode(path), "PathLike": path,
            "BytesIO": io.BytesIO(data)}[kind]


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("mode", ["rb", "r", None])
def test_read_binary(kind, mode, tmp_path, programs):
    file = source(kind, tmp_path, programs.scramble(PLAIN))
    with (scramble.open(file) if mode is None else scramble.open(file, mode)) as f:
        assert f.readable() and not f.writable() and not f.seekable()
        assert f.read() == PLAIN
        assert f.read() == b""
    assert f.closed


@pytest.mark.parametrize("kind", KINDS)
def test_read_lines(kind, tmp_path, programs):
    file = source(kind, tmp_path, programs.scramble(PLAIN))
    with scramble.open(file, "rt", encoding="utf-8") as f:
        assert list(f) == LINES
    file = source(kind, tmp_path, programs.scramble(PLAIN))
    with scramble.open(file, "rb") as f:
        assert [line for line in f] == [line.encode("utf-8") for line in LINES]


def test_read_text_newline(tmp_path, programs):
    path = tmp_path / "crlf.scr"
    path.write_bytes(programs.scramble(b"one\r\ntwo\r\n"))
    with scramble.open(path, "rt", encoding="ascii") as f:
        assert f.read() == "one\ntwo\n"
    with scramble.open(path, "rt", encoding="ascii", newline="") as f:
        assert list(f) == ["one\r\n", "two\r\n"]


def test_text_errors(tmp_path):
    path = tmp_path / "latin1.scr"
    path.write_bytes(scramble.scramble(b"caf\xe9\n"))
    with scramble.open(path, "rt", encoding="utf-8") as f:
        with pytest.raises(UnicodeDecodeError):
            f.read()
    with scramble.open(path, "rt", encoding="utf-8", errors="replace") as f:
        assert f.read() == "caf\ufffd\n"


def test_reads_of_every_kind(tmp_path, programs):
    # A text longer than one read of the file underneath, so that lines
    # and reads cross its pieces.
    plain = b"".join(b"line %d\t\xc3\xa9\n" % i for i in range(60000))
    assert len(plain) > 2 * scramble.READ_SIZE
    path = tmp_path / "long.scr"
    path.write_bytes(programs.scramble(plain))
    with scramble.open(path) as f:
        got = [f.read(7), f.read1(5), f.peek(1)[:1]]
        got.append(f.readline())
        got.append(f.readline(3))
        buffer = bytearray(1000)
        n = f.readinto(buffer)
        got.append(bytes(buffer[:n]))
        n = f.readinto1(memoryview(buffer)[:10])
        got.append(bytes(buffer[:n]))
        got.append(f.read(scramble.READ_SIZE + 1))
        rest = [f.readline() for _ in range(5)]
        got.extend(rest)
        got.append(f.read())
        assert got[2] == plain[12:13]
        del got[2]
        assert b"".join(got) == plain
        assert f.read(1) == b"" and f.readline() == b"" and f.read1() == b""
    with scramble.open(path) as f:
        assert list(f) == plain.splitlines(keepends=True)


def test_read_of_the_dos_programs_file(samples):
    with scramble.open(samples / "dos-made.scr", crlf=True) as f:
        assert f.read() == (samples / "dos-made.txt").read_bytes().replace(b"\n", b"\r\n")


def test_name_and_fileno(tmp_path):
    path = tmp_path / "named.scr"
    with scramble.open(path, "wb") as f:
        assert f.name == str(path)
        fd = f.fileno()
        assert os.fstat(fd).st_ino == os.stat(path).st_ino
        assert f.mode == "wb"
    # The file it opened, it closed.
    with pytest.raises(OSError):
        os.fstat(fd)
    with scramble.open(str(path), "rt") as f:
        assert f.name == str(path)
    named = io.BytesIO()
    with scramble.open(named, "wb") as f:
        assert f.name == ""
        with pytest.raises(io.UnsupportedOperation):
            f.fileno()
    with open(path, "rb") as raw:
        with scramble.open(raw) as f:
            assert f.name == str(path)
            assert f.fileno() == raw.fileno()
        assert not raw.closed


def test_a_file_object_is_left_open(tmp_path):
    raw = io.BytesIO()
    with scramble.open(raw, "wb") as f:
        f.write(b"abc\t")
    assert not raw.closed
    assert raw.getvalue() == scramble.scramble(b"abc\t")
    raw.seek(0)
    with scramble.open(raw, "rb") as f:
        assert f.read() == b"abc\t"
    assert not raw.closed


def test_closed_file(tmp_path):
    f = scramble.open(tmp_path / "closed.scr", "wb")
    f.close()
    assert f.closed
    for call in (lambda: f.write(b"x"), f.flush, f.fileno, f.writable):
        with pytest.raises(ValueError, match="closed file"):
            call()
    r = scramble.open(io.BytesIO(b""))
    r.close()
    for call in (r.read, r.readline, lambda: r.read1(1), r.readable, lambda: iter(r)):
        with pytest.raises(ValueError, match="closed file"):
            call()


def test_wrong_direction(tmp_path):
    with scramble.open(io.BytesIO(), "wb") as w:
        for call in (w.read, w.readline, lambda: w.read1(1), lambda: w.readinto(bytearray(1))):
            with pytest.raises(io.UnsupportedOperation):
                call()
    with scramble.open(io.BytesIO(b"x"), "rb") as r:
        with pytest.raises(io.UnsupportedOperation):
            r.write(b"x")
        with pytest.raises(io.UnsupportedOperation):
            r.seek(0)


@pytest.mark.parametrize("mode", ["a", "ab", "at", "a+", "ab+"])
def test_append_is_refused(mode, tmp_path):
    path = tmp_path / "kept.scr"
    path.write_bytes(b"as it was")
    with pytest.raises(ValueError, match="would not unscramble as part of it"):
        scramble.open(path, mode)
    with pytest.raises(ValueError, match="would not unscramble as part of it"):
        scramble.ScrambledFile(path, mode)
    assert path.read_bytes() == b"as it was"


@pytest.mark.parametrize("mode", ["r+", "w+", "rw", "rbt", "q", "", "rbb"])
def test_other_modes_are_refused(mode, tmp_path):
    with pytest.raises(ValueError):
        scramble.open(tmp_path / "none.scr", mode)
    assert not (tmp_path / "none.scr").exists()


@pytest.mark.parametrize("keyword", ["encoding", "errors", "newline"])
def test_text_keywords_in_binary_mode(keyword, tmp_path):
    with pytest.raises(ValueError, match="text mode"):
        scramble.open(tmp_path / "x.scr", "wb", **{keyword: "utf-8" if keyword != "newline" else ""})


def test_exclusive_mode_refuses_a_file_that_exists(tmp_path):
    path = tmp_path / "there.scr"
    path.write_bytes(b"kept")
    for mode in ("xb", "xt"):
        with pytest.raises(FileExistsError) as e:
            scramble.open(path, mode)
        assert e.value.filename == str(path)
    assert path.read_bytes() == b"kept"


def test_open_errors_name_the_file(tmp_path):
    missing = tmp_path / "missing.scr"
    for mode in ("rb", "rt"):
        with pytest.raises(FileNotFoundError) as e:
            scramble.open(missing, mode)
        assert e.value.filename == str(missing)
    with pytest.raises(IsADirectoryError) as e:
        scramble.open(tmp_path, "wb")
    assert e.value.filename == str(tmp_path)


def test_write_errors_are_oserror():
    with open("/dev/full", "wb", buffering=0) as full:
        f = scramble.open(full, "wb")
        with pytest.raises(OSError) as e:
            f.write(b"x" * 100)
        assert e.value.errno == 28  # ENOSPC
        f.close()


def test_write_refuses_str(tmp_path):
    with scramble.open(tmp_path / "s.scr", "wb") as f:
        with pytest.raises(TypeError, match="not 'str'"):
            f.write("text")
    with pytest.raises(TypeError, match="path or a binary file object"):
        scramble.open(42, "rb")


def test_text_mode_iteration_of_a_large_file(tmp_path, programs):
    lines = ["%d: \u00e9t\u00e9 \u2014 \tline\n" % i for i in range(20000)]
    plain = "".join(lines).encode("utf-8")
    path = tmp_path / "big.scr"
    path.write_bytes(programs.scramble(plain))
    with scramble.open(path, "rt", encoding="utf-8") as f:
        assert [line for line in f] == lines
