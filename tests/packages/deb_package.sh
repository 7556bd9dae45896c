#!/bin/sh
# The scramble package that deb_make made of this build, unpacked into a
# scratch root: the programs installed there run, the DOS programs and the
# web page are this build's, the man page names the paths the package
# installs to, lintian at its most talkative finds nothing, and the
# editors' and the pager's files are there, the site-start.d file a
# conffile that loads the library where the package puts it.
# DOS_DIR and WEB_PAGE are empty where this build made no DOS programs or
# web page, and the package must then hold none.
# usage: deb_package.sh PACKAGES_DIR SAMPLES_DIR WORK DOS_DIR WEB_PAGE
set -eu
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/packages/common.sh
. "$here/common.sh"
need dpkg-deb lintian tar zcat
debs=$(cd "$1" && pwd) samples=$(cd "$2" && pwd) work=$3 dos=$4 page=$5
deb=$(one_file "$debs/scramble_*.deb")
rm -rf "$work"
mkdir -p "$work"
cd "$work"
dpkg-deb -x "$deb" root
root/usr/bin/scramble "$samples/letter.txt" | root/usr/bin/unscramble | cmp - "$samples/letter.txt"
root/usr/bin/scramble "$samples/letter.txt" | cmp - "$samples/letter.scr"
root/usr/bin/unscramble --version
# shipped FILE BUILT: the package holds what the build made, or nothing
# where it made none.
shipped() {
    if [ -n "$2" ]; then
        cmp "$1" "$2"
    elif [ -e "$1" ]; then
        fail "the package holds $1, which this build did not make"
    fi
}
shipped root/usr/share/scramble/dos/SCRAMBLE.COM "${dos:+$dos/SCRAMBLE.COM}"
shipped root/usr/share/scramble/dos/UNSCRAMB.COM "${dos:+$dos/UNSCRAMB.COM}"
shipped root/usr/share/scramble/web/scramble.html "$page"
# The man page names the paths that the package installs to.
zcat root/usr/share/man/man1/scramble.1.gz > man.txt
grep -q -x '\.I /usr/share/scramble/dos/SCRAMBLE\.COM' man.txt ||
    fail "the packaged man page does not name /usr/share/scramble/dos/SCRAMBLE.COM"
grep -q -x '\.I /usr/share/doc/scramble/copyright' man.txt ||
    fail "the packaged man page does not name /usr/share/doc/scramble/copyright"
if grep -q -e /usr/local -e _CPack man.txt; then
    fail "the packaged man page names a path outside the package"
fi
[ "$(readlink root/usr/share/man/man1/unscramble.1.gz)" = scramble.1.gz ] ||
    fail "unscramble.1.gz is not a link to scramble.1.gz"
lintian_silent "$deb"
echo "$test_name: ${deb##*/} installs and runs, and lintian --pedantic --display-info finds nothing"
for f in usr/bin/scramble-lessfilter usr/share/vim/vimfiles/plugin/scramble.vim \
    usr/share/emacs/site-lisp/scramble/scramble.el etc/emacs/site-start.d/50scramble.el; do
    [ -f "root/$f" ] || fail "the package holds no /$f"
done
[ -x root/usr/bin/scramble-lessfilter ] || fail "/usr/bin/scramble-lessfilter is not executable"
[ "$(readlink root/usr/share/man/man1/scramble-lessfilter.1.gz)" = scramble.1.gz ] ||
    fail "scramble-lessfilter.1.gz is not a link to scramble.1.gz"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -q -x /etc/emacs/site-start.d/50scramble.el ||
    fail "/etc/emacs/site-start.d/50scramble.el is not a conffile"
grep -q -F '"/usr/share/emacs/site-lisp/scramble"' root/etc/emacs/site-start.d/50scramble.el ||
    fail "50scramble.el does not load the library from /usr/share/emacs/site-lisp/scramble"
echo "$test_name: the package holds the vim plugin, the Emacs library with its conffile, and the lessfilter"
