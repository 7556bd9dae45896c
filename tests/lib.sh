# shellcheck shell=sh disable=SC2034  # fail is read by the scripts that source this
# What the shell tests share; sourced, after set -eu.  Each check says
# "ok   WHAT" or "FAIL WHAT", and a failure sets fail to 1, which the test
# exits with at the end.
fail=0

check() {  # check WHAT EXPECTED_FILE ACTUAL_FILE
    if cmp -s "$2" "$3"; then
        echo "ok   $1"
    else
        echo "FAIL $1"
        fail=1
    fi
}

# run_examples WORK N DIR [strict]: runs each of WORK/cmd1 to WORK/cmdN, a
# documented command, in DIR, and checks that it prints WORK/want1 to
# WORK/wantN, the lines the document shows after it, with the difference
# where it does not.  strict: standard error is in what it prints, and the
# command must succeed.
run_examples() {
    _i=1
    while [ "$_i" -le "$2" ]; do
        _ok=true
        if [ "${4:-}" = strict ]; then
            (cd "$3" && sh "$1/cmd$_i") > "$1/got$_i" 2>&1 || _ok=false
        else
            (cd "$3" && sh "$1/cmd$_i") > "$1/got$_i" || true
        fi
        if $_ok && cmp -s "$1/want$_i" "$1/got$_i"; then
            printf 'ok   %s\n' "$(cat "$1/cmd$_i")"
        else
            printf 'FAIL %s\n' "$(cat "$1/cmd$_i")"
            diff "$1/want$_i" "$1/got$_i" || true
            fail=1
        fi
        _i=$((_i + 1))
    done
}
