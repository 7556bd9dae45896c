# A large result is new memory, whose first writes cost more than the
# coding on 4 KiB pages: the module asks the kernel for huge pages there.
# The advice shows in the mapping's flags ("hg"), whether or not the kernel
# had huge pages to give at the time, so this does not depend on the load.
import os
import pathlib
import platform

import pytest

import scramble

SMAPS = pathlib.Path("/proc/self/smaps")
HUGE_PAGES = pathlib.Path("/sys/kernel/mm/transparent_hugepage")
BIG = 16 << 20

pytestmark = pytest.mark.skipif(
    not (SMAPS.exists() and HUGE_PAGES.exists()
         and platform.python_implementation() == "CPython"),
    reason="needs CPython on Linux with transparent huge pages")


def flags_at(address):
    """The VmFlags of the mapping that holds address."""
    inside = False
    for line in SMAPS.read_text().splitlines():
        head = line.split(None, 1)[0]
        if "-" in head and not head.endswith(":"):
            start, end = (int(x, 16) for x in head.split("-"))
            inside = start <= address < end
        elif inside and head == "VmFlags:":
            return set(line.split()[1:])
    raise AssertionError("no mapping holds %#x" % address)


def last_byte(out):
    # In CPython id() is the object's address, and its bytes follow it; the
    # last of them lies in the huge pages wholly inside the result's room.
    return id(out) + len(out) - 1


CALLS = [
    ("scramble", scramble.scramble),
    ("unscramble", scramble.unscramble),
    ("Scrambler.update", lambda data: scramble.Scrambler().update(data)),
    ("Unscrambler.update", lambda data: scramble.Unscrambler().update(data)),
]


@pytest.mark.parametrize("name, call", CALLS, ids=[c[0] for c in CALLS])
def test_a_large_result_asks_for_huge_pages(name, call):
    out = call(os.urandom(BIG))
    assert len(out) > BIG // 2
    assert "hg" in flags_at(last_byte(out))


def test_a_small_result_is_left_alone():
    # Below a few huge pages the memory may be the allocator's heap, shared
    # with other objects, which is not the module's to advise.
    out = scramble.scramble(os.urandom(3 << 20))
    assert "hg" not in flags_at(last_byte(out))
