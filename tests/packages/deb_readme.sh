#!/bin/sh
# The Debian package as the README makes it: its recipe, run as it stands
# but in a build folder of this test's, with the flags of no distribution.
# The build's own hardening, the stripped .comment and the web page's
# override leave lintian nothing to say of any of its packages, and --help
# names the page where the package puts it.
# usage: deb_readme.sh SOURCE_DIR WORK
set -eu
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/packages/common.sh
. "$here/common.sh"
need dpkg-shlibdeps dpkg-deb lintian
src=$(cd "$1" && pwd) work=$2
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
# The recipe's build folder, build, is this test's: its path written for sed.
to=$(printf '%s/build\n' "$work" | sed 's/[\/&]/\\&/g')
awk '/^\*\*A Debian package:\*\*/ { on = 1; next }
    on && /^```/ { if (seen++) exit; next }
    on && seen && !/dpkg -i/' "$src/README.md" |
    sed "s/ build\([ )]\|\$\)/ $to\1/g" > "$work/recipe.sh"
cat "$work/recipe.sh"
grep -q 'cpack -G DEB' "$work/recipe.sh" || fail "no package recipe in README.md"
(cd "$src" && env -u CFLAGS -u CXXFLAGS -u CPPFLAGS -u LDFLAGS sh -eux "$work/recipe.sh")
cd "$work/build"
for d in ./*.deb; do
    lintian_silent "$d"
done
deb=$(one_file "./scramble_*.deb")
rm -rf root
dpkg-deb -x "$deb" root
for prog in scramble unscramble; do
    root/usr/bin/$prog --help | grep -q -x '  /usr/share/scramble/web/scramble\.html' ||
        fail "$prog --help does not name /usr/share/scramble/web/scramble.html"
done
[ -s root/usr/share/scramble/web/scramble.html ] || fail "the package holds no web page"
echo "$test_name: lintian --pedantic --display-info finds nothing in $deb, and --help names its page"
