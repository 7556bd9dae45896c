# Threads: each codes its own text at once, and a long call lets the
# others run.
import os
import sys
import threading
import time

import pytest

import scramble

BIG = 32 << 20


def test_threads_code_their_own_texts():
    texts = [os.urandom(3 << 20) + b"\n\t" * i for i in range(6)]
    results = [None] * len(texts)

    def work(i):
        text = texts[i]
        one_shot = scramble.scramble(text)
        s = scramble.Scrambler()
        pieces = [s.update(text[k:k + 100003]) for k in range(0, len(text), 100003)]
        incremental = b"".join(pieces) + s.finish()
        results[i] = (one_shot == incremental, scramble.unscramble(one_shot) == text)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(texts))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [(True, True)] * len(texts)


def test_one_object_shared_by_threads():
    # Calls on one object from several threads take turns: the text is
    # whole, in the order the calls were made.
    s = scramble.Scrambler()
    piece = os.urandom(1 << 20)
    out = []
    lock = threading.Lock()

    def work():
        for _ in range(4):
            with lock:
                out.append(s.update(piece))

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert b"".join(out) + s.finish() == scramble.scramble(piece * 16)


CALLS = [
    ("scramble", lambda data: scramble.scramble(data)),
    ("unscramble", lambda data: scramble.unscramble(data)),
    ("Scrambler.update", lambda data: scramble.Scrambler().update(data)),
    ("Unscrambler.update", lambda data: scramble.Unscrambler().update(data)),
]


@pytest.mark.parametrize("name, call", CALLS, ids=[c[0] for c in CALLS])
def test_a_long_call_releases_the_gil(name, call):
    # With a switch interval far longer than the call, another thread runs
    # during it only where the call lets the GIL go.
    data = os.urandom(BIG)
    counter = [0]
    stop = threading.Event()
    started = threading.Event()

    def count():
        started.set()
        while not stop.is_set():
            counter[0] += 1
            time.sleep(0)

    interval = sys.getswitchinterval()
    sys.setswitchinterval(30)
    try:
        t = threading.Thread(target=count)
        t.start()
        started.wait()
        before = counter[0]
        call(data)
        during = counter[0] - before
        stop.set()
        t.join()
    finally:
        sys.setswitchinterval(interval)
    assert during > 0
