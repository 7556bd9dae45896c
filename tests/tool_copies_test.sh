#!/bin/sh
# Scrambled files through the tools that carry them: the body of a mail
# (Python's email library, quoted-printable and 8bit, with LF and with CR LF
# line ends on the wire), and an editor that saves them (vim, where it is
# installed).  Each adds a final line end; the text must still come back
# byte for byte.
# usage: tool_copies_test.sh HOST_BIN_DIR SAMPLES_DIR
set -eu
bin=$(cd "$1" && pwd) samples=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

printf 'Meet me at the harbour at noon.\n' > readme.txt
cp "$samples/letter.txt" letter.txt
printf 'Columns\tof\tfigures\n1\t2\t3\n' > columns.txt
printf 'A text that ends in a tab:\t' > tab-end.txt
printf 'Gr\303\274\303\237e an alle,\tund \342\202\254 5.\t\t' > utf8-tab-end.txt
texts="readme letter columns tab-end utf8-tab-end"

passed=0 failed=0
check() {  # check NAME COPY TEXT: COPY, a copy of the scrambled TEXT, unscrambles to TEXT
    if ! "$bin/unscramble" "$2" | cmp -s - "$3"; then
        echo "FAIL $1: the text does not come back"
        "$bin/unscramble" "$2" | od -An -tx1 | tail -2
        failed=$((failed + 1))
    elif [ "$(tail -c 1 "$2" | od -An -tx1 | tr -d ' ')" != 0a ]; then
        # The copy must really have been given a final line end.
        echo "FAIL $1: the copy does not end in a line feed"
        failed=$((failed + 1))
    else
        echo "ok   $1: ...$(tail -c 4 "$2" | od -An -tx1) comes back"
        passed=$((passed + 1))
    fi
}

# mail.py IN OUT CTE POLICY: IN as the body of a message, written out and
# parsed back; OUT is the body as the receiver gets it.
cat > mail.py <<'EOF'
import email, email.policy, sys
from email.message import EmailMessage
src, dst, cte, policy = sys.argv[1:]
policy = {"default": email.policy.default, "smtp": email.policy.SMTP}[policy]
msg = EmailMessage(policy=policy)
msg["Subject"] = "the minutes"
with open(src, "rb") as f:
    msg.set_content(f.read().decode("latin-1"), charset="latin-1", cte=cte)
received = email.message_from_bytes(msg.as_bytes(), policy=email.policy.default)
with open(dst, "wb") as f:
    f.write(received.get_content().encode("latin-1"))
EOF

for t in $texts; do
    "$bin/scramble" "$t.txt" > "$t.scr"
    if [ "$(tail -c 1 "$t.scr" | od -An -tx1 | tr -d ' ')" = 0a ]; then
        echo "FAIL $t: the scrambled text ends in a line feed"
        failed=$((failed + 1))
    fi
    for cte in quoted-printable 8bit; do
        for policy in default smtp; do
            python3 mail.py "$t.scr" "$t.$cte.$policy" "$cte" "$policy"
            check "$t, mail body, $cte, $policy line ends" "$t.$cte.$policy" "$t.txt"
        done
    done
    if command -v vim > /dev/null 2>&1; then
        cp "$t.scr" "$t.vim"
        vim -es -u NONE -i NONE -c wq "$t.vim" < /dev/null
        check "$t, saved by vim" "$t.vim" "$t.txt"
    else
        echo "skip $t, saved by vim: vim is not installed"
    fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
