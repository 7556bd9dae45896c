#!/usr/bin/env python3
"""Speed of the Python module beside the C library, in one process:

    PYTHONPATH=SITE python3 bench/python_bench.py LIBSCRAMBLE_SO [MIB [ROUNDS]]

  - scramble.scramble and unscramble on MIB MiB of text and of random
    bytes, beside scramble_encode_buffer and scramble_decode_buffer called
    through ctypes, into a buffer used before and into one fresh from
    malloc each time, as a program that codes one text must;
  - for line in scramble.open(f, 'rt') over the scrambled text, beside
    for line in open(plain, 'rt');
  - two threads scrambling MIB MiB each, beside one.

Rounds are interleaved; each figure is the median.  Prints; judges
nothing."""
import ctypes
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import scramble


def median_times(named_calls, rounds):
    times = {name: [] for name, _ in named_calls}
    for _ in range(rounds):
        for name, call in named_calls:
            start = time.perf_counter()
            call()
            times[name].append(time.perf_counter() - start)
    return {name: statistics.median(t) for name, t in times.items()}


def main():
    lib_path = sys.argv[1]
    mib = int(sys.argv[2]) if len(sys.argv) > 2 else 256
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    size = mib << 20
    lib = ctypes.CDLL(lib_path)
    libc = ctypes.CDLL(None)
    libc.malloc.restype = ctypes.c_void_p
    libc.malloc.argtypes = [ctypes.c_size_t]
    libc.free.argtypes = [ctypes.c_void_p]
    for f in (lib.scramble_encode_buffer, lib.scramble_decode_buffer):
        f.restype = ctypes.c_size_t
        f.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_uint]

    here = os.path.dirname(os.path.abspath(__file__))
    text = subprocess.run(["perl", os.path.join(here, "make_text.pl"), str(size)],
                          stdout=subprocess.PIPE, check=True).stdout
    rand = os.urandom(size)
    room = 2 * size + 1
    warm = ctypes.create_string_buffer(room)

    def c_warm(f, data):
        return lambda: f(data, len(data), warm, 0)

    def c_fresh(f, data):
        def call():
            out = libc.malloc(room)
            f(data, len(data), out, 0)
            libc.free(out)
        return call

    print("%d MiB, medians of %d interleaved rounds, seconds" % (mib, rounds))
    print("%-24s %9s %9s %9s %9s %9s" % ("one-shot", "C warm", "C fresh", "Python",
                                         "x warm", "x fresh"))
    for label, data, f, py in (
            ("scramble text", text, lib.scramble_encode_buffer, scramble.scramble),
            ("scramble random", rand, lib.scramble_encode_buffer, scramble.scramble),
            ("unscramble text.scr", scramble.scramble(text), lib.scramble_decode_buffer,
             scramble.unscramble),
            ("unscramble random.scr", scramble.scramble(rand), lib.scramble_decode_buffer,
             scramble.unscramble)):
        t = median_times([("warm", c_warm(f, data)), ("fresh", c_fresh(f, data)),
                          ("py", lambda: py(data))], rounds)
        print("%-24s %9.4f %9.4f %9.4f %9.2f %9.2f" % (label, t["warm"], t["fresh"], t["py"],
                                                       t["py"] / t["warm"],
                                                       t["py"] / t["fresh"]))

    with tempfile.TemporaryDirectory() as folder:
        plain = os.path.join(folder, "text")
        scrambled = os.path.join(folder, "text.scr")
        with open(plain, "wb") as f:
            f.write(text)
        with open(scrambled, "wb") as f:
            f.write(scramble.scramble(text))

        def lines_plain():
            with open(plain, "rt", encoding="utf-8") as f:
                for _ in f:
                    pass

        def lines_scrambled():
            with scramble.open(scrambled, "rt", encoding="utf-8") as f:
                for _ in f:
                    pass

        t = median_times([("plain", lines_plain), ("scrambled", lines_scrambled)], rounds)
        print()
        print("%-40s %9.3f" % ("for line in open(text, 'rt')", t["plain"]))
        print("%-40s %9.3f %6.2f x" % ("for line in scramble.open(text.scr, 'rt')",
                                       t["scrambled"], t["scrambled"] / t["plain"]))

    second = os.urandom(size)

    def one_thread():
        scramble.scramble(rand)

    def two_threads():
        threads = [threading.Thread(target=scramble.scramble, args=(d,)) for d in (rand, second)]
        for th in threads:
            th.start()
        for th in threads:
            th.join()

    # The same through ctypes, which releases the GIL: what two threads
    # cost where Python has no part in it.
    c_one = c_fresh(lib.scramble_encode_buffer, rand)
    c_second = c_fresh(lib.scramble_encode_buffer, second)

    def c_two_threads():
        threads = [threading.Thread(target=f) for f in (c_one, c_second)]
        for th in threads:
            th.start()
        for th in threads:
            th.join()

    t = median_times([("one", one_thread), ("two", two_threads), ("c one", c_one),
                      ("c two", c_two_threads)], rounds)
    print()
    print("%-40s %9.3f" % ("scramble random, one thread", t["one"]))
    print("%-40s %9.3f %6.2f x" % ("the same twice, in two threads at once", t["two"],
                                   t["two"] / t["one"]))
    print("%-40s %9.3f" % ("C, fresh buffer, one thread", t["c one"]))
    print("%-40s %9.3f %6.2f x" % ("C, the same twice, in two threads", t["c two"],
                                   t["c two"] / t["c one"]))


if __name__ == "__main__":
    main()
