#!/bin/sh
# What the tests need: Debian's packages, installed with apt-get where this
# runs as root, and the npm packages of the browser test and the JavaScript
# package, as their lock files pin them.  With --list, only says which
# Debian packages are needed and which of them are missing, so that a
# developer without root can see what to install.
# usage: tests/install_needs.sh [--list]
set -eu
cd "$(dirname "$0")/.."

need="cmake ninja-build g++ g++-11 libgtest-dev clang libclang-rt-14-dev lld binutils dosbox perl
time dpkg-dev lintian g++-mingw-w64-x86-64-win32 wine64 man-db groff-base mandoc zip unzip
python3 vim chromium"
# The editors, the pager and git, each tested with scrambled files.
need="$need emacs-nox less git strace"
# Node and npm may come from elsewhere, and Debian's npm then conflicts with
# that node's own: only where one is missing.
# For libscramble: programs built against it, and its ABI.
need="$need pkgconf abigail-tools"
# For the Python module: built by pip with the system's python3 and its
# setuptools, no network, and tested with pytest.
need="$need python3-dev python3-setuptools python3-pip python3-pytest"
# The team's habits, checked: the formatter and the shell linter.
need="$need clang-format shellcheck"
command -v node > /dev/null || need="$need nodejs"
command -v npm > /dev/null || need="$need npm"
# The packages named that are not installed, each after a space.
not_installed() {
    for pkg; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed" ||
            printf ' %s' "$pkg"
    done
}
# For the other processors' stage; and the page test's other engines:
# Firefox, and WebKit through its WebDriver in an X server of its own.
cross_need="g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user-static googletest"
web_need="firefox-esr webkit2gtk-driver xvfb"
# shellcheck disable=SC2086
missing=$(not_installed $need)
if [ "${1:-}" = --list ]; then
    printf 'needed:'
    # shellcheck disable=SC2086
    printf ' %s' $need
    echo
    echo "also, where they can be had: $cross_need $web_need"
    echo "missing:${missing:- none}"
    exit 0
fi
if [ -n "$missing" ]; then
    if [ "$(id -u)" -eq 0 ]; then
        echo "install_needs.sh: installing:$missing"
        export DEBIAN_FRONTEND=noninteractive
        # shellcheck disable=SC2086
        apt-get install -y --no-install-recommends $missing </dev/null ||
            { apt-get update </dev/null && apt-get install -y --no-install-recommends $missing </dev/null; }
    else
        echo "install_needs.sh: missing Debian packages:$missing" >&2
        echo "install_needs.sh: install them (apt-get install$missing) or run this as root" >&2
        exit 1
    fi
fi

# Packages some stages can do without: each such stage skips in one line.
# Installed where this runs as root; a failure is said, not fatal.
install_if_can() {
    # shellcheck disable=SC2086
    can_missing=$(not_installed "$@")
    [ -n "$can_missing" ] && [ "$(id -u)" -eq 0 ] || return 0
    echo "install_needs.sh: installing:$can_missing"
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $can_missing \
        </dev/null > /dev/null 2>&1 || echo "install_needs.sh: could not install:$can_missing"
}
# shellcheck disable=SC2086
install_if_can $cross_need
# shellcheck disable=SC2086
install_if_can $web_need

echo "== the browser drivers and axe-core for the page test, as locked"
# puppeteer-core drives the Chromium and Firefox installed above, and
# selenium-webdriver talks to WebKit's own driver; nothing downloads a browser.
(cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund </dev/null)

echo "== TypeScript for the JavaScript package's types, as locked"
(cd js && npm ci --no-audit --no-fund </dev/null)

