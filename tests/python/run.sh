#!/bin/sh
# The Python module built and installed as a user installs it, with pip
# from a copy of python/ and no network, then its tests run with pytest
# against the programs:
#   run.sh PYTHON SOURCE_DIR BUILD_DIR BIN_DIR [STATIC_LIBRARY]
# The module goes into BUILD_DIR/site, and, built against the static
# library STATIC_LIBRARY instead of the sources, into BUILD_DIR/site-archive,
# where the same tests run again.
set -eu
python=$1 source=$2 work=$3 bin=$4 archive=${5:-}

install() {  # install SITE [environment...]: pip install into SITE
    site=$1
    shift
    rm -rf "$work/src" "$site"
    cp -r "$source/python" "$work/src"
    rm -rf "$work/src/build" "$work/src"/*.egg-info
    env "$@" SCRAMBLE_SOURCE_DIR="$source" "$python" -m pip install --quiet --no-build-isolation \
        --no-deps --no-index --disable-pip-version-check --root-user-action=ignore \
        --target "$site" "$work/src" > "$work/pip.log" 2>&1 ||
        { cat "$work/pip.log" >&2; echo "run.sh: pip install failed" >&2; exit 1; }
}

tests() {  # tests SITE: pytest over the module installed in SITE
    PYTHONPATH=$1 PYTHONDONTWRITEBYTECODE=1 SCRAMBLE_BIN_DIR=$bin \
        SCRAMBLE_SAMPLES="$source/samples" SCRAMBLE_SOURCE="$source" \
        "$python" -m pytest -q -p no:cacheprovider "$source/tests/python"
}

mkdir -p "$work"
# Absolute, since the tests change folders.
source=$(cd "$source" && pwd) work=$(cd "$work" && pwd) bin=$(cd "$bin" && pwd)
install "$work/site"
tests "$work/site"
if [ -n "$archive" ]; then
    install "$work/site-archive" SCRAMBLE_STATIC_LIBRARY="$archive" \
        SCRAMBLE_INCLUDE_DIR="$source/lib"
    tests "$work/site-archive"
fi
