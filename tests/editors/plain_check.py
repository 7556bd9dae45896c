"""Looks for plain text where an editor may have left it.

usage: plain_check.py NEEDLES [--trace TRACE] [DIR]...

NEEDLES holds one plain line a line.  TRACE is the output of
strace -f -y -xx -s BIG -o TRACE: every write to a file (not a pipe, a
socket or a device) is checked for the needles, and the files written and
created are listed.  Every file under each DIR is checked and listed.  The
status is 1 where a needle was found, or where nothing at all was searched.
"""
import os
import re
import sys

args = sys.argv[1:]
with open(args.pop(0), "rb") as f:
    needles = [line.rstrip(b"\n") for line in f if line.strip()]
trace = None
if args[:1] == ["--trace"]:
    trace = args[1]
    args = args[2:]
found = []
searched = 0


def check(where, data):
    for needle in needles:
        if needle in data:
            found.append("%s holds %r" % (where, needle.decode("latin-1")))


CALL = re.compile(r"^\d+\s+(\w+)\((.*)")
FD = re.compile(r"^\d+<((?:\\x[0-9a-f]{2})*)>")
STRING = re.compile(r'"((?:\\x[0-9a-f]{2})*)"')


def unhex(text):
    return bytes.fromhex(text.replace("\\x", ""))


if trace:
    written = {}
    opened = set()
    with open(trace, encoding="latin-1") as f:
        for line in f:
            m = CALL.match(line)
            if not m:
                continue
            call, rest = m.groups()
            if call in ("write", "writev", "pwrite64", "pwritev", "pwritev2"):
                fd = FD.match(rest)
                path = fd and unhex(fd.group(1)).decode("utf-8", "replace")
                if not path or not path.startswith("/") or path.startswith("/dev/"):
                    continue
                data = b"".join(unhex(s) for s in STRING.findall(rest[fd.end():]))
                written[path] = written.get(path, b"") + data
            elif call in ("openat", "open", "creat") and (
                    call == "creat" or re.search(r"O_WRONLY|O_RDWR|O_CREAT", rest)):
                names = STRING.findall(rest)
                if names:
                    opened.add(unhex(names[0]).decode("utf-8", "replace"))
    for name in sorted(opened):
        print("opened to write: %s" % name)
    for name, data in sorted(written.items()):
        print("written by the editor: %s (%d bytes)" % (name, len(data)))
        check("a write to " + name, data)
        searched += 1
for top in args:
    for root, dirs, files in os.walk(top):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(root, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            with open(path, "rb") as f:
                check(path, f.read())
            print("searched: %s" % path)
            searched += 1
for what in found:
    print("FAIL plain text: %s" % what)
if searched == 0:
    print("FAIL nothing searched")
sys.exit(1 if found or searched == 0 else 0)
