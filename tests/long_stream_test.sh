#!/bin/bash
# 5 GiB through scramble | unscramble, past every 32-bit count: the stream
# comes back whole, and neither program's memory grows with it.  With
# "files", each program writes a file, through its writer thread, and the
# next reads it.  RSS_LIMIT_KIB is the peak each may reach (4 MiB; more
# under a sanitizer, which brings memory of its own).
# usage: long_stream_test.sh BIN_DIR [GIB [pipe|files]]
set -euo pipefail
bin=$(cd "$1" && pwd)
gib=${2:-5}
mode=${3:-pipe}
limit=${RSS_LIMIT_KIB:-4096}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A 64 MiB chunk, half random bytes and half text, sent 16 times
# for each GiB.
head -c $((32 << 20)) /dev/urandom > chunk
perl -e 'print "The quick brown fox jumps over the lazy dog.\t0123456789\n" x 600000' >> chunk
truncate -s $((64 << 20)) chunk
stream() { for _ in $(seq $((gib * 16))); do cat chunk; done; }

stream | cksum > want
if [ "$mode" = files ]; then
    stream | /usr/bin/time -f '%M' -o scramble.rss "$bin/scramble" > scrambled
    /usr/bin/time -f '%M' -o unscramble.rss "$bin/unscramble" scrambled > plain
    rm scrambled
    cksum < plain > got
    rm plain
else
    stream | /usr/bin/time -f '%M' -o scramble.rss "$bin/scramble" |
        /usr/bin/time -f '%M' -o unscramble.rss "$bin/unscramble" | cksum > got
fi

echo "input:  $(cat want)"
echo "output: $(cat got)"
echo "peak RSS: scramble $(cat scramble.rss) KiB, unscramble $(cat unscramble.rss) KiB"
fail=0
cmp -s want got || { echo "FAIL: the stream did not come back whole"; fail=1; }
for p in scramble unscramble; do
    if [ "$(cat $p.rss)" -ge "$limit" ]; then
        echo "FAIL: $p peak RSS is $limit KiB or more"
        fail=1
    fi
done
exit $fail
