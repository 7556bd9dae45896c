# python3 -m scramble beside the programs: the same output, statuses and
# messages for the same command lines.
import os
import subprocess
import sys

import pytest

import scramble

A = b"first file\n\tends with a tab\t"
B = b"second \xc3\xa9 file\n"


@pytest.fixture
def folder(tmp_path, monkeypatch):
    (tmp_path / "a.txt").write_bytes(A)
    (tmp_path / "b.txt").write_bytes(B)
    (tmp_path / "a.scr").write_bytes(scramble.scramble(A))
    (tmp_path / "b.scr").write_bytes(scramble.scramble(B))
    monkeypatch.chdir(tmp_path)
    return tmp_path


def run(command, args, stdin=b"", stdout=subprocess.PIPE, **kwargs):
    if isinstance(stdin, bytes):
        result = subprocess.run(command + args, input=stdin, stdout=stdout,
                                stderr=subprocess.PIPE, **kwargs)
    else:
        result = subprocess.run(command + args, stdin=stdin, stdout=stdout,
                                stderr=subprocess.PIPE, **kwargs)
    return result


MODULE = [sys.executable, "-m", "scramble"]


def both(programs, args, unscramble=False, **kwargs):
    """The module's result and the program's, with the module's name in
    the program's messages."""
    program = programs.unscramble_path if unscramble else programs.scramble_path
    mine = run(MODULE + (["-d"] if unscramble else []), args, **kwargs)
    theirs = run([str(program)], args, **kwargs)
    name = b"unscramble" if unscramble else b"scramble"
    theirs.stderr = theirs.stderr.replace(name + b": ", b"scramble: ").replace(
        b"Try '" + name, b"Try 'python3 -m scramble")
    return mine, theirs


def same(mine, theirs):
    assert (mine.returncode, mine.stderr) == (theirs.returncode, theirs.stderr)
    if mine.stdout is not None:
        assert mine.stdout == theirs.stdout


CASES = [
    ("one file", ["a.txt"], False, b""),
    ("standard input", [], False, A),
    ("files as one text", ["a.txt", "b.txt"], False, b""),
    ("- among them", ["a.txt", "-", "b.txt"], False, B),
    ("- twice", ["-", "-"], False, A),
    ("a missing file", ["a.txt", "missing.txt", "b.txt"], False, b""),
    ("a directory", ["a.txt", ".", "b.txt"], False, b""),
    ("names quoted", ["new\nline", "my notes", "it's", "\u00e9t\u00e9"], False, b""),
    ("-- ends the options", ["--", "-x", "a.txt"], False, b""),
    ("a bad option", ["-x", "a.txt"], False, b""),
    ("a bad long option", ["--frobnicate"], False, b""),
    ("an argument to --help", ["--help=all"], False, b""),
    ("an option of two letters", ["-xy"], False, b""),
    ("dashes and no name", ["---"], False, b""),
    ("an empty long option with a value", ["--=x"], False, b""),
    ("unscramble one file", ["a.scr"], True, b""),
    ("unscramble each file as a text", ["a.scr", "b.scr"], True, b""),
    ("unscramble standard input", [], True, scramble.scramble(B)),
    ("unscramble with - and a missing file", ["a.scr", "-", "nothere"], True,
     scramble.scramble(A)),
    ("unscramble a directory", ["."], True, b""),
]


@pytest.mark.parametrize("name, args, unscramble, stdin", CASES, ids=[c[0] for c in CASES])
def test_as_the_programs(name, args, unscramble, stdin, folder, programs):
    mine, theirs = both(programs, args, unscramble, stdin=stdin)
    same(mine, theirs)


def test_output(folder):
    assert run(MODULE, ["a.txt", "b.txt"]).stdout == scramble.scramble(A + B)
    assert run(MODULE, ["-d", "a.scr", "b.scr"]).stdout == A + B
    assert run(MODULE, ["--unscramble", "a.scr"]).stdout == A


@pytest.mark.parametrize("unscramble", [False, True])
def test_standard_input_unreadable(unscramble, folder, programs):
    # (Not a directory, on which python3 itself refuses to start.)
    fd = os.open("a.txt", os.O_WRONLY)
    try:
        mine, theirs = both(programs, ["-", "b.txt"], unscramble, stdin=fd)
    finally:
        os.close(fd)
    same(mine, theirs)
    assert mine.stderr == b"scramble: read error: Bad file descriptor\n"


@pytest.mark.parametrize("unscramble", [False, True])
def test_full_disk(unscramble, folder, programs):
    with open("/dev/full", "wb") as full:
        mine, theirs = both(programs, ["a.txt"], unscramble, stdout=full)
    same(mine, theirs)
    assert mine.stderr == b"scramble: write error: No space left on device\n"


def test_output_closed(folder, programs):
    # The close of standard output is checked: with none, it fails.
    mine, theirs = both(programs, [], stdin=b"", stdout=None, close_fds=True,
                        preexec_fn=lambda: os.close(1))
    same(mine, theirs)
    assert mine.stderr == b"scramble: write error: Bad file descriptor\n"


@pytest.mark.parametrize("how", ["append", "read and write"])
def test_input_file_is_output_file(how, folder, programs):
    for prog in ("module", "program"):
        path = folder / "same.txt"
        path.write_bytes(A)
        command = MODULE if prog == "module" else [str(programs.scramble_path)]
        with open(path, "ab" if how == "append" else "r+b") as out:
            result = run(command, ["same.txt"], stdout=out)
        assert result.returncode == 1, prog
        assert result.stderr.endswith(b": same.txt: input file is output file\n"), prog
        assert path.read_bytes() == A, prog


def test_reader_gone(folder, programs):
    big = folder / "big.txt"
    big.write_bytes(os.urandom(8 << 20))
    for command in (MODULE, [str(programs.scramble_path)]):
        producer = subprocess.Popen(command + ["big.txt"], stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE)
        producer.stdout.read(1)
        producer.stdout.close()
        err = producer.stderr.read()
        assert producer.wait() == -13, command  # SIGPIPE, quietly
        assert err == b"", command


@pytest.mark.parametrize("option", ["--help", "--he", "--h"])
def test_help(option, folder):
    result = run(MODULE, [option, "missing.txt"])
    assert result.returncode == 0 and result.stderr == b""
    assert result.stdout.startswith(b"Usage: python3 -m scramble [-d] [FILE]...\n")
    assert b"-d, --unscramble" in result.stdout


@pytest.mark.parametrize("option", ["--version", "--v"])
def test_version(option, folder):
    result = run(MODULE, [option])
    assert result.returncode == 0 and result.stderr == b""
    assert result.stdout.splitlines()[0] == \
        b"python3 -m scramble (scramble) " + scramble.__version__.encode()
