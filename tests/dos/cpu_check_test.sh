#!/bin/sh
# The start-up of each DOS image, up to the processor check, is 8086 code,
# so that an 8086, 186 or 286 reaches the check and is refused cleanly.
# tests/dos_start_test.cpp runs the paths an 8086, a 286 and a 386 take;
# here every instruction up to the check is seen, whether a path runs it or
# not: the image is disassembled from 0100h to cpu_ok (its address from the
# linked ELF) and every instruction's opcode is
# checked against those that need a 186, 286 or 386: the 0x66 and 0x67
# prefixes and the rest of 60h..6Fh (pusha, popa, bound, push immediate,
# imul immediate, ins, outs, FS and GS), 0Fh, shifts by an immediate (C0h,
# C1h), enter and leave (C8h, C9h).
# usage: cpu_check_test.sh DOS_DIR OBJDUMP NM
set -eu
dir=$1 objdump=$2 nm=$3
fail=0
for pair in SCRAMBLE:scramble UNSCRAMB:unscramble; do
    image=${pair%%:*} prog=${pair#*:}
    ok=$("$nm" "$dir/$image.elf" | awk '$3 == "cpu_ok" { print $1 }')
    start=$("$nm" "$dir/$image.elf" | awk '$3 == "_start" { print $1 }')
    if [ -z "$ok" ] || [ "$start" != 00000100 ]; then
        echo "FAIL $image: no cpu_ok, or _start is not at 0100h"
        fail=1
        continue
    fi
    code=$("$objdump" -D -b binary -m i8086 --adjust-vma=0x100 --stop-address="0x$ok" \
        "$dir/$image.COM" | awk -F'\t' '/^ *[0-9a-f]+:\t/ && NF >= 3 { print $1 "\t" $2 "\t" $3 }')
    bad=$(printf '%s\n' "$code" | awk -F'\t' '{
        split($2, b, " "); op = b[1]
        if (op ~ /^6[0-9a-f]$/ || op == "0f" || op == "c0" || op == "c1" || op == "c8" || op == "c9")
            print
    }')
    count=$(printf '%s\n' "$code" | grep -c .)
    if [ -n "$bad" ]; then
        echo "FAIL $image: instructions before the processor check that an 8086 cannot run:"
        printf '%s\n' "$bad"
        fail=1
    elif ! printf '%s\n' "$code" | grep -q 'pushf' || ! printf '%s\n' "$code" | grep -q 'popf'; then
        echo "FAIL $image: no FLAGS test before cpu_ok"
        fail=1
    else
        echo "ok   $image: $count instructions up to cpu_ok at $ok, all 8086"
    fi
    if grep -aq "$prog: needs a 386 or later" "$dir/$image.COM"; then
        echo "ok   $image: says \"$prog: needs a 386 or later\""
    else
        echo "FAIL $image: no \"$prog: needs a 386 or later\" message"
        fail=1
    fi
done
exit $fail
