# The codec 'scramble', registered on import.
import codecs
import io

import pytest

import scramble

TEXT = b"Dear Sir,\n\tthe bill \xc3\xa9.\n\t"


def test_encode_and_decode():
    assert codecs.encode(TEXT, "scramble") == scramble.scramble(TEXT)
    assert codecs.decode(scramble.scramble(TEXT), "scramble") == TEXT
    assert codecs.lookup("scramble").name == "scramble"


def test_not_a_text_encoding():
    with pytest.raises(LookupError, match="not a text encoding"):
        "text".encode("scramble")
    with pytest.raises(TypeError, match="not 'str'"):
        codecs.encode("text", "scramble")


def test_incremental_encoder_ends_at_final():
    encoder = codecs.getincrementalencoder("scramble")()
    out = b"".join(encoder.encode(TEXT[i:i + 3]) for i in range(0, len(TEXT), 3))
    # The final tab waits for final=True.
    assert out == scramble.scramble(TEXT[:-1])
    out += encoder.encode(b"", final=True)
    assert out == scramble.scramble(TEXT)
    # And then a new text begins, with its own prologue.
    assert encoder.encode(TEXT, final=True) == scramble.scramble(TEXT)


def test_incremental_encoder_reset_drops_the_text():
    encoder = codecs.getincrementalencoder("scramble")()
    encoder.encode(b"12345")
    encoder.reset()
    assert encoder.encode(TEXT, final=True) == scramble.scramble(TEXT)


def test_incremental_decoder():
    scrambled = scramble.scramble(TEXT)
    decoder = codecs.getincrementaldecoder("scramble")()
    out = b"".join(decoder.decode(scrambled[i:i + 1]) for i in range(len(scrambled)))
    out += decoder.decode(b"", final=True)
    assert out == TEXT
    assert decoder.decode(scrambled, final=True) == TEXT


class Keeping(io.BytesIO):
    """A BytesIO whose bytes can still be had after close()."""

    def close(self):
        self.kept = self.getvalue()
        super().close()


@pytest.mark.parametrize("end", ["reset", "close", "with"])
def test_stream_writer_keeps_the_final_tab(end):
    raw = Keeping()
    writer = codecs.getwriter("scramble")(raw)
    if end == "with":
        with writer:
            writer.writelines([TEXT[:10], TEXT[10:]])
    else:
        writer.write(TEXT)
        getattr(writer, end)()
    assert raw.closed == (end != "reset")
    assert (raw.getvalue() if end == "reset" else raw.kept) == scramble.scramble(TEXT)


def test_stream_writer_reset_starts_a_new_text():
    raw = io.BytesIO()
    writer = codecs.getwriter("scramble")(raw)
    writer.write(TEXT)
    writer.reset()
    writer.write(TEXT)
    writer.reset()
    assert raw.getvalue() == scramble.scramble(TEXT) * 2


def test_stream_reader():
    scrambled = scramble.scramble(TEXT * 100)
    reader = codecs.getreader("scramble")(io.BytesIO(scrambled))
    assert reader.read(5) + reader.read() == TEXT * 100
    reader = codecs.getreader("scramble")(io.BytesIO(scrambled))
    assert reader.readline() == b"Dear Sir,\n"
