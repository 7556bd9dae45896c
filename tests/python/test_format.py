# The one-shot calls and the incremental objects against known answers and
# against the programs' bytes.
import array
import mmap
import os
import random

import pytest

import scramble

KEY = bytes.fromhex("4b1f6d338a27597c")
ZEROS = bytes(8)

# (plain, scrambled), each checked both ways and round trip.
KNOWN = [
    (b"", b""),
    (b"Meet me at the harbour at noon.\n",
     bytes.fromhex("9884d2a7aa94be9c627521756966216962736370767321627521"
                   "6f70706f2f01")),
    (ZEROS, KEY),
    (ZEROS + b"\t", KEY + b"\xc4\xca"),  # a final tab is escaped
    (ZEROS + b"\t\t", KEY + b"\x0a\xc4\xca"),
    (ZEROS + b"\n", KEY + b"\x01"),
    (ZEROS + b"\x00\x0c\x19\xc0\xff", KEY + bytes.fromhex("c4c1c4cdc4dac481c4c0")),
    (ZEROS + b"A~", KEY + b"\x42\x7f"),
]

# Scrambled bytes that no scramble writes, and what they give.
DECODE_ONLY = [
    (KEY + b"\xff\x0d\x1a", ZEROS),        # bytes that give nothing
    (KEY + b"\x42\x0a", ZEROS + b"A"),      # a final 0x0A, as a mail program adds it
    (KEY + b"\x42\x0a\x0d\x0a\x1a", ZEROS + b"A\t"),
    (KEY + b"\xc4", ZEROS),                 # an escape whose operand never came
    (KEY + b"\x0a\x42", ZEROS + b"\tA"),
]


@pytest.mark.parametrize("plain, scrambled", KNOWN)
def test_known_answers(plain, scrambled):
    assert scramble.scramble(plain) == scrambled
    assert scramble.unscramble(scrambled) == plain
    assert scramble.unscramble(scramble.scramble(plain)) == plain


@pytest.mark.parametrize("scrambled, plain", DECODE_ONLY)
def test_any_bytes_unscramble(scrambled, plain, programs):
    assert scramble.unscramble(scrambled) == plain
    assert programs.unscramble(scrambled) == plain


def test_samples(samples):
    for name in ("letter", "dos-made"):
        text = (samples / (name + ".txt")).read_bytes()
        scrambled = (samples / (name + ".scr")).read_bytes()
        assert scramble.scramble(text) == scrambled, name
        assert scramble.unscramble(scrambled) == text, name


@pytest.mark.parametrize("offset", range(10))
def test_every_byte_value_at_each_offset(offset, programs):
    # In the prologue and out of it, after each length of prefix.
    plain = b"x" * offset + bytes(range(256)) + bytes(range(255, -1, -1))
    scrambled = scramble.scramble(plain)
    assert scrambled == programs.scramble(plain)
    assert scramble.unscramble(scrambled) == plain
    # And every byte value as scrambled input, which any may be.
    assert scramble.unscramble(plain) == programs.unscramble(plain)


def test_random_bytes(programs):
    rng = random.Random(31)
    plain = rng.randbytes(1 << 20)
    scrambled = scramble.scramble(plain)
    assert scrambled == programs.scramble(plain)
    assert scramble.unscramble(scrambled) == plain
    assert scramble.unscramble(plain) == programs.unscramble(plain)


# A text with everything that is held or escaped: the prologue, tabs, an
# escape, newlines, and a tab at the end.
SPLIT_TEXT = b"Dear\tSir,\n\tthe bill \xc3\xa9\x00 is paid.\n\t\t\x0c\n\t"


def pieces(data, cuts):
    bounds = [0, *cuts, len(data)]
    return [data[a:b] for a, b in zip(bounds, bounds[1:])]


def coded(coder, parts):
    return b"".join(coder.update(p) for p in parts) + coder.finish()


@pytest.mark.parametrize("make, whole", [
    (scramble.Scrambler, scramble.scramble),
    (scramble.Unscrambler, scramble.unscramble),
], ids=["Scrambler", "Unscrambler"])
@pytest.mark.parametrize("crlf", [False, True], ids=["lf", "crlf"])
def test_every_split(make, whole, crlf):
    # The text and its scrambled form, cut at every two points, and in
    # pieces of every size: the same bytes as in one call.
    for data in (SPLIT_TEXT, scramble.scramble(SPLIT_TEXT), SPLIT_TEXT.replace(b"\n", b"\r\n")):
        want = whole(data, crlf=crlf)
        n = len(data)
        for i in range(n + 1):
            for j in range(i, n + 1):
                assert coded(make(crlf=crlf), pieces(data, [i, j])) == want, (data, i, j)
        for size in range(1, n + 1):
            assert coded(make(crlf=crlf), pieces(data, range(size, n, size))) == want


CRLF_TEXTS = [
    b"",
    b"Dear Sir,\r\nthe bill.\r\n",
    b"no line end\tat all\t",
    b"lone\rCRs\rare\rdropped\r\n",
    b"Ends here\r\n\x1aand this is not read\r\n",
    b"\x1a",
    b"\xc3\xa9t\xc3\xa9\r\n\t\r\n",
]


@pytest.mark.parametrize("text", CRLF_TEXTS)
def test_crlf_against_the_programs(text, programs):
    # With crlf the CRs are not part of the text, and a ^Z ends it: the
    # bytes are those of the programs for the text with LF line ends.
    lf_text = text.split(b"\x1a")[0].replace(b"\r", b"")
    scrambled = scramble.scramble(text, crlf=True)
    assert scrambled == programs.scramble(lf_text)
    assert scramble.unscramble(scrambled, crlf=True) == lf_text.replace(b"\n", b"\r\n")
    assert scramble.unscramble(scrambled) == lf_text


def test_crlf_gives_the_dos_programs_bytes(samples):
    # dos-made.scr was written by SCRAMBLE.COM from the text with CR LF
    # line ends.
    text = (samples / "dos-made.txt").read_bytes().replace(b"\n", b"\r\n")
    scrambled = (samples / "dos-made.scr").read_bytes()
    assert scramble.scramble(text, crlf=True) == scrambled
    assert scramble.unscramble(scrambled, crlf=True) == text


def test_crlf_decode_of_any_bytes(programs):
    data = bytes(range(256)) * 4
    assert scramble.unscramble(data, crlf=True) == \
        programs.unscramble(data).replace(b"\n", b"\r\n")


def buffers(data, tmp_path):
    path = tmp_path / "buffer"
    path.write_bytes(data)
    f = open(path, "rb")
    mapped = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    f.close()
    return [
        ("bytes", data),
        ("bytearray", bytearray(data)),
        ("memoryview", memoryview(data)),
        ("memoryview slice", memoryview(b"##" + data + b"##")[2:-2]),
        ("mmap", mapped),
        ("array", array.array("B", data)),
    ]


def test_buffer_protocol(tmp_path):
    plain = SPLIT_TEXT * 50
    scrambled = scramble.scramble(plain)
    for kind, data in buffers(plain, tmp_path):
        assert scramble.scramble(data) == scrambled, kind
        assert coded(scramble.Scrambler(), [data]) == scrambled, kind
    for kind, data in buffers(scrambled, tmp_path):
        assert scramble.unscramble(data) == plain, kind
        assert coded(scramble.Unscrambler(), [data]) == plain, kind
    # A wider item counts as its bytes.
    words = array.array("H", [0x4141, 0x0a0a])
    assert scramble.scramble(words) == scramble.scramble(words.tobytes())


CALLS = [
    ("scramble", scramble.scramble),
    ("unscramble", scramble.unscramble),
    ("Scrambler.update", lambda d: scramble.Scrambler().update(d)),
    ("Unscrambler.update", lambda d: scramble.Unscrambler().update(d)),
]


@pytest.mark.parametrize("name, call", CALLS, ids=[c[0] for c in CALLS])
def test_str_is_refused(name, call):
    with pytest.raises(TypeError, match=r"bytes-like object is required, not 'str'.*encode"):
        call("text")


@pytest.mark.parametrize("name, call", CALLS, ids=[c[0] for c in CALLS])
def test_other_objects_are_refused(name, call):
    for bad in (None, 42, [1, 2]):
        with pytest.raises(TypeError):
            call(bad)
    with pytest.raises((TypeError, BufferError)):
        call(memoryview(b"abcdef")[::2])  # not contiguous


@pytest.mark.parametrize("make", [scramble.Scrambler, scramble.Unscrambler])
def test_finish_ends_the_object(make):
    coder = make(crlf=True)
    assert coder.crlf and not coder.finished
    coder.update(b"abc")
    coder.finish()
    assert coder.finished
    with pytest.raises(ValueError, match=r"finish\(\) has been called"):
        coder.update(b"more")
    with pytest.raises(ValueError, match=r"finish\(\) has been called"):
        coder.finish()
    assert not make().crlf


def test_keywords_only():
    with pytest.raises(TypeError):
        scramble.scramble(b"x", True)
    with pytest.raises(TypeError):
        scramble.Scrambler(True)
    with pytest.raises(TypeError):
        scramble.unscramble(b"x", newline=True)


def test_large_call_round_trips():
    # Past the size where the GIL is released, in one call and in pieces.
    plain = os.urandom(3 << 20) + SPLIT_TEXT
    scrambled = scramble.scramble(plain)
    assert scramble.unscramble(scrambled) == plain
    half = len(plain) // 2 + 1
    assert coded(scramble.Scrambler(), [plain[:half], plain[half:]]) == scrambled
