#!/usr/bin/env python3
"""Speed of the Python module beside the C library, in one process:

    PYTHONPATH=SITE taskset -c A,B python3 bench/python_bench.py LIBSCRAMBLE_SO [MIB [ROUNDS]]

  - scramble.scramble and unscramble on MIB MiB of text and of random
    bytes, beside scramble_encode_buffer and scramble_decode_buffer called
    through ctypes: into a buffer written before ("C warm"), into one fresh
    from malloc ("C malloc"), and into one fresh from malloc with huge
    pages asked for as the module asks ("C new"), which is the one-shot as
    a C program that codes a text once makes it at its best, and so the
    figure the module is held to ("x new");
  - what the kernel takes to give the output's new memory, zeroed, and
    the C call and the module on new memory after a few seconds idle;
  - for line in scramble.open(f, 'rt') over the scrambled text, beside
    for line in open(plain, 'rt');
  - two threads coding MIB MiB each, beside one: the module, the C call
    into new memory, and the C call into warm memory, which needs no new
    pages and so shows what the machine's memory gives two coders at once;
    and the module in two processes, each its own address space.

The threads need a free processor each: unless it is started on two
(taskset -c A,B), the bench pins itself to the two idlest processors it
may use.  Each call is made once unmeasured, then the rounds are
interleaved and each figure is their median.  Prints; judges nothing."""
import ctypes
import mmap
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import scramble

HUGE = 2 << 20
MADV_HUGEPAGE = 14
MADV_POPULATE_WRITE = 23
IDLE_SECONDS = 3


def idle_ticks():
    ticks = {}
    with open("/proc/stat") as stat:
        for line in stat:
            name, *fields = line.split()
            if name.startswith("cpu") and name != "cpu":
                # idle and iowait
                ticks[int(name[3:])] = int(fields[3]) + int(fields[4])
    return ticks


def pin_to_idle_processors(count):
    """The processors this runs on: those it was started on where they are
    count or fewer, else the count idlest of them over half a second."""
    allowed = sorted(os.sched_getaffinity(0))
    if len(allowed) <= count:
        return allowed, "as started"
    try:
        before = idle_ticks()
        time.sleep(0.5)
        after = idle_ticks()
    except OSError:
        return allowed, "as started"
    idlest = sorted(allowed, key=lambda c: after.get(c, 0) - before.get(c, 0), reverse=True)
    chosen = sorted(idlest[:count])
    os.sched_setaffinity(0, chosen)
    return chosen, "the idlest %d of %d" % (count, len(allowed))


def median_times(named_calls, rounds, primed=False):
    """Each call once unmeasured, then the medians of rounds of them all in
    turn.  Primed, each measured call comes right after one unmeasured, so
    that it finds the new memory it needs as a call like it left it: one
    that needs more than the call before it would pay for the rest as after
    an idle spell (see the end)."""
    for _, call in named_calls:
        call()
    times = {name: [] for name, _ in named_calls}
    for _ in range(rounds):
        for name, call in named_calls:
            if primed:
                call()
            start = time.perf_counter()
            call()
            times[name].append(time.perf_counter() - start)
    return {name: statistics.median(t) for name, t in times.items()}


def in_threads(calls):
    threads = [threading.Thread(target=call) for call in calls]
    for th in threads:
        th.start()
    for th in threads:
        th.join()


class Workers:
    """Processes forked once, each making its call whenever it is told to:
    the same calls in two address spaces, beside two threads in one."""

    def __init__(self, calls):
        self.pipes, self.pids = [], []
        for call in calls:
            go_read, go_write = os.pipe()
            done_read, done_write = os.pipe()
            pid = os.fork()
            if pid == 0:
                os.close(go_write)
                os.close(done_read)
                while os.read(go_read, 1):
                    call()
                    os.write(done_write, b"d")
                os._exit(0)
            os.close(go_read)
            os.close(done_write)
            self.pipes.append((go_write, done_read))
            self.pids.append(pid)

    def __call__(self):
        for go, _ in self.pipes:
            os.write(go, b"g")
        for _, done in self.pipes:
            if not os.read(done, 1):
                raise RuntimeError("a worker process died")

    def close(self):
        for go, done in self.pipes:
            os.close(go)
            os.close(done)
        for pid in self.pids:
            os.waitpid(pid, 0)


def main():
    lib_path = sys.argv[1]
    mib = int(sys.argv[2]) if len(sys.argv) > 2 else 256
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    size = mib << 20
    processors, how = pin_to_idle_processors(2)
    lib = ctypes.CDLL(lib_path)
    libc = ctypes.CDLL(None, use_errno=True)
    libc.malloc.restype = ctypes.c_void_p
    libc.malloc.argtypes = [ctypes.c_size_t]
    libc.free.argtypes = [ctypes.c_void_p]
    libc.madvise.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int]
    for f in (lib.scramble_encode_buffer, lib.scramble_decode_buffer):
        f.restype = ctypes.c_size_t
        f.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_uint]

    here = os.path.dirname(os.path.abspath(__file__))
    text = subprocess.run(["perl", os.path.join(here, "make_text.pl"), str(size)],
                          stdout=subprocess.PIPE, check=True).stdout
    rand = os.urandom(size)
    room = 2 * size + 1

    def interior(p, n):  # the 2 MiB pages wholly inside [p, p + n)
        start = (p + HUGE - 1) & ~(HUGE - 1)
        return start, ((p + n) & ~(HUGE - 1)) - start

    def new_memory(huge):
        def call(f, data, out=None):
            p = libc.malloc(room)
            if huge:
                libc.madvise(*interior(p, room), MADV_HUGEPAGE)
            f(data, len(data), p, 0)
            libc.free(p)
        return call

    def warm_buffer():
        return ctypes.create_string_buffer(room)

    warm = warm_buffer()

    def c_warm(f, data, out=warm):
        f(data, len(data), out, 0)

    c_malloc, c_new = new_memory(False), new_memory(True)

    print("%d MiB, medians of %d interleaved rounds, seconds; on processors %s (%s)" % (
        mib, rounds, ",".join(map(str, processors)), how))
    print("%-22s %8s %8s %8s %8s %7s %7s" % ("one-shot", "C warm", "C malloc", "C new",
                                             "Python", "x new", "x warm"))
    outputs = {}
    for label, data, f, py in (
            ("scramble text", text, lib.scramble_encode_buffer, scramble.scramble),
            ("scramble random", rand, lib.scramble_encode_buffer, scramble.scramble),
            ("unscramble text.scr", scramble.scramble(text), lib.scramble_decode_buffer,
             scramble.unscramble),
            ("unscramble random.scr", scramble.scramble(rand), lib.scramble_decode_buffer,
             scramble.unscramble)):
        outputs[label] = len(py(data))
        t = median_times([(name, lambda c=c: c(f, data))
                          for name, c in (("warm", c_warm), ("malloc", c_malloc),
                                          ("new", c_new))] +
                         [("py", lambda: py(data))], rounds, primed=True)
        print("%-22s %8.4f %8.4f %8.4f %8.4f %7.2f %7.2f" % (
            label, t["warm"], t["malloc"], t["new"], t["py"], t["py"] / t["new"],
            t["py"] / t["warm"]))

    # New memory is zeroed by the kernel as it is first written: its cost,
    # alone, for the largest output above.
    most = max(outputs.values())
    page_room = (most + 2 * HUGE) & ~(HUGE - 1)

    def zeroing():
        m = mmap.mmap(-1, page_room, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS)
        p = ctypes.addressof(ctypes.c_char.from_buffer(m))
        start, n = interior(p, page_room)
        libc.madvise(start, n, MADV_HUGEPAGE)
        if libc.madvise(start, n, MADV_POPULATE_WRITE) != 0:
            raise OSError(ctypes.get_errno(), "madvise(MADV_POPULATE_WRITE)")
        del p
        m.close()
    try:
        t = median_times([("zero", zeroing)], rounds)
        print("%-40s %9.4f" % ("the kernel zeroing %d MiB of new pages" % (most >> 20),
                               t["zero"]))
    except (OSError, BufferError) as e:
        print("new pages not measured:", e)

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
    enc = lib.scramble_encode_buffer
    warm_second = warm_buffer()
    ways = (
        ("Python scramble", lambda: scramble.scramble(rand),
         lambda: scramble.scramble(second)),
        ("C into new memory", lambda: c_new(enc, rand), lambda: c_new(enc, second)),
        ("C into warm memory", lambda: c_warm(enc, rand),
         lambda: c_warm(enc, second, warm_second)),
    )
    calls = []
    for name, first, other in ways:
        calls.append((name + " 1", first))
        calls.append((name + " 2", lambda a=first, b=other: in_threads((a, b))))
    workers = Workers(ways[0][1:])
    try:
        t = median_times(calls + [("processes", workers)], rounds, primed=True)
    finally:
        workers.close()
    print()
    print("%-40s %9s %9s %7s" % ("random, each thread its own", "1 thread", "2 threads",
                                 "x"))
    for name, _, _ in ways:
        one, two = t[name + " 1"], t[name + " 2"]
        print("%-40s %9.4f %9.4f %7.2f" % (name, one, two, two / one))
    one = t[ways[0][0] + " 1"]
    print("%-40s %9.4f %9.4f %7.2f" % ("Python scramble, in 2 processes", one,
                                       t["processes"], t["processes"] / one))

    # Memory left free for a while may be handed back to the host where the
    # machine is virtual and reports its free pages; its next first use then
    # costs several times more, in C as in the module.
    idle = {"C new": [], "Python": []}
    for _ in range(rounds):
        for name, call in (("C new", lambda: c_new(lib.scramble_encode_buffer, rand)),
                           ("Python", lambda: scramble.scramble(rand))):
            time.sleep(IDLE_SECONDS)
            start = time.perf_counter()
            call()
            idle[name].append(time.perf_counter() - start)
    c_idle, py_idle = (statistics.median(idle[n]) for n in ("C new", "Python"))
    print()
    print("%-40s %9s %9s %7s" % ("scramble random, %g s idle before" % IDLE_SECONDS, "C new",
                                 "Python", "x new"))
    print("%-40s %9.4f %9.4f %7.2f" % ("", c_idle, py_idle, py_idle / c_idle))


if __name__ == "__main__":
    main()
