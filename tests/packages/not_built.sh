#!/bin/sh
# Stands in for a test whose build output this build could not make (an
# extra left at AUTO that configure skipped): skipped, or failed where the
# tests are required.
# usage: not_built.sh NAME WHY
set -eu
here=$(dirname "$0")
# shellcheck source=tests/packages/common.sh
. "$here/common.sh"
test_name=$1
skip "$2"
