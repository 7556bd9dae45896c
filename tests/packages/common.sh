# shellcheck shell=sh
# What the package tests share; sourced, after set -eu.  A test that
# cannot run here says why in one line and exits 77, which ctest shows as
# skipped; where the build was configured with -DSCRAMBLE_TESTS_REQUIRED=ON
# (ctest then sets SCRAMBLE_TESTS_REQUIRED=1), it fails instead, so that a
# full run cannot pass with a check left out.
test_name=${0##*/}
test_name=${test_name%.sh}

fail() {  # fail WHY...
    echo "$test_name: $*" >&2
    exit 1
}

skip() {  # skip WHY...
    if [ "${SCRAMBLE_TESTS_REQUIRED:-0}" = 1 ]; then
        fail "$* (the tests are required here)"
    fi
    echo "$test_name: skipped: $*"
    exit 77
}

need() {  # need TOOL...: each on PATH, or skip naming those that are not
    _missing=
    for _tool; do
        command -v "$_tool" > /dev/null 2>&1 || _missing="$_missing $_tool"
    done
    [ -z "$_missing" ] || skip "not found:$_missing"
}

# lintian_silent DEB: lintian at its most talkative says nothing of it;
# what it says is kept in the current folder.
lintian_silent() {
    _said=${1##*/}.lintian
    lintian --pedantic --display-info "$1" > "$_said" 2> /dev/null ||
        { cat "$_said" >&2; fail "lintian failed on $1"; }
    if [ -s "$_said" ]; then
        cat "$_said" >&2
        fail "lintian --pedantic --display-info: $1"
    fi
}

one_file() {  # one_file PATTERN: the one file that the glob names
    # shellcheck disable=SC2086  # the glob, expanded
    set -- $1
    [ $# -eq 1 ] && [ -f "$1" ] || fail "not one file but: $*"
    echo "$1"
}
