#!/bin/sh
# Installs what the tests need, builds, and runs the whole test suite:
# unit and process tests, the DOS programs under DOSBox, the man page
# linted; libscramble's section-3 pages linted and its ABI compared with
# the committed baseline; the suite again under AddressSanitizer and UBSan,
# the writer thread's tests and libscramble's threads under
# ThreadSanitizer, byte-wise only,
# with g++ 11, with the Debian distribution flags, with lld and with gold;
# the Debian packages (the programs, libscramble1 and libscramble-dev),
# installed into a scratch root, checked with lintian, and programs built
# against the library there; a short fuzzing run; the Windows programs under
# wine (in the first build); the web page under node and in Chromium,
# Firefox and WebKit; the
# FreeDOS package under DOSBox (a test of each build with the DOS
# programs); the Windows zip and the FreeDOS package made again under
# another locale, and compared; two builds made apart and compared byte for
# byte, and the Debian package's contents; configure refusing
# -DSCRAMBLE_DOS=ON and -DSCRAMBLE_WINDOWS=ON where they cannot be made;
# the suite cross-built for aarch64 and s390x and run under qemu-user; and
# 5 GiB through scramble | unscramble.
set -eu
cd "$(dirname "$0")"

# Debian's packages and the locked npm packages; tests/install_needs.sh
# --list says what they are.
tests/install_needs.sh

jobs=$(nproc 2>/dev/null || echo 2)

echo "== build and test"
cmake -S . -B build -G Ninja -DSCRAMBLE_WERROR=ON -DSCRAMBLE_TESTS_REQUIRED=ON -DSCRAMBLE_WEB=ON
cmake --build build
(cd build && ctest --output-on-failure -j "$jobs" -LE long)

echo "== formatter and shell linter"
# The C++ sources as .clang-format has them, and every shell script as the
# linter takes it (.shellcheckrc): a difference fails the run.
# shellcheck disable=SC2046
clang-format --dry-run -Werror $(git ls-files '*.cpp' '*.h')
# shellcheck disable=SC2046
shellcheck $(git ls-files '*.sh') .ci/run editors/scramble-lessfilter
echo "test.sh: clang-format and shellcheck find nothing"

echo "== the man page"
# Both linters must be silent: mandoc fails on a style note or worse, and
# groff only warns, so its output is checked.
mandoc -Tlint build/man/scramble.1
groff -man -ww -z build/man/scramble.1 2> build/man/groff.log
if [ -s build/man/groff.log ]; then
    cat build/man/groff.log >&2
    exit 1
fi
echo "test.sh: mandoc -Tlint and groff -ww find nothing in the man page"

echo "== the library's manual pages"
for page in lib/libscramble.3 lib/scramble_encode.3; do
    mandoc -Tlint "$page"
    groff -man -t -ww -z "$page" 2> build/man/groff3.log
    if [ -s build/man/groff3.log ]; then
        cat build/man/groff3.log >&2
        exit 1
    fi
done
echo "test.sh: mandoc -Tlint and groff -ww find nothing in libscramble(3) and scramble_encode(3)"

echo "== the library's ABI"
# Built with debugging information, which abidw reads, and the source
# paths relative, as the baseline has them.
(
    # shellcheck disable=SC2030  # this subshell's own flags
    CXXFLAGS="-ffile-prefix-map=$PWD/="
    export CXXFLAGS
    cmake -S . -B build-abi -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCRAMBLE_TESTS=OFF \
        -DSCRAMBLE_DOS=OFF -DSCRAMBLE_WINDOWS=OFF -DSCRAMBLE_WEB=OFF > /dev/null
    cmake --build build-abi --target scramble_shared > /dev/null
    sh tests/lib/abi_check.sh build-abi/lib/libscramble.so.1 lib/abi/libscramble.so.1.abi
)

echo "== address and undefined-behaviour sanitizers"
CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DSCRAMBLE_WERROR=ON -DSCRAMBLE_TESTS_REQUIRED=ON \
    -DSCRAMBLE_SANITIZE=ON -DSCRAMBLE_DOS=OFF -DSCRAMBLE_WINDOWS=OFF -DSCRAMBLE_WEB=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-sanitize
(cd build-sanitize && ctest --output-on-failure -j "$jobs" -LE long)

echo "== thread sanitizer"
# The reading and the writing thread beside the coding: the programs
# reading and writing files on two processors or more, a read and a write
# that fail part way, a thread refused, and a long stream from file to file.  A race report stops the program, and its
# test fails.
CXX=clang++ cmake -S . -B build-tsan -G Ninja -DSCRAMBLE_WERROR=ON -DSCRAMBLE_TESTS_REQUIRED=ON \
    -DSCRAMBLE_SANITIZE_THREAD=ON -DSCRAMBLE_DOS=OFF -DSCRAMBLE_WINDOWS=OFF -DSCRAMBLE_WEB=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-tsan
(
    TSAN_OPTIONS=halt_on_error=1:exitcode=66
    export TSAN_OPTIONS
    build-tsan/bin/process_test --gtest_brief=1 --gtest_filter='Process.OutputToAFile*:Process.InputReadAhead*:Process.ReadErrorPartWay*'
    RSS_LIMIT_KIB=65536 tests/long_stream_test.sh build-tsan/bin 2 files
)

echo "== the library's threads under ThreadSanitizer"
# Each thread codes texts of its own, from the first call on.
TSAN_OPTIONS=halt_on_error=1:exitcode=66 build-tsan/bin/lib_test --gtest_brief=1 \
    --gtest_filter='Library.Threads*'

echo "== the format's check of the machine under ThreadSanitizer"
# Threads that ask which paths there are at once, in a process that has not
# asked yet.
TSAN_OPTIONS=halt_on_error=1:exitcode=66 build-tsan/bin/scheme_test --gtest_brief=1 \
    --gtest_filter='Paths.AskedFromThreadsAtOnce'

echo "== byte-wise build"
cmake -S . -B build-bytewise -G Ninja -DSCRAMBLE_WERROR=ON -DSCRAMBLE_TESTS_REQUIRED=ON -DSCRAMBLE_BYTEWISE=ON \
    -DSCRAMBLE_DOS=OFF -DSCRAMBLE_WINDOWS=OFF -DSCRAMBLE_WEB=OFF
cmake --build build-bytewise
(cd build-bytewise && ctest --output-on-failure -j "$jobs" -LE long)

# lintian_silent DEB: lintian at its most talkative says nothing of it.
lintian_silent() {
    lintian --pedantic --display-info "$1" > "$1.lintian" 2> /dev/null ||
        { cat "$1.lintian" >&2; echo "test.sh: lintian failed on $1" >&2; exit 1; }
    if [ -s "$1.lintian" ]; then
        cat "$1.lintian" >&2
        echo "test.sh: lintian --pedantic --display-info: $1" >&2
        exit 1
    fi
}

# suite NAME [cmake options]: a build of the whole suite in build-NAME, run.
suite() {
    name=$1
    shift
    cmake -S . -B "build-$name" -G Ninja -DSCRAMBLE_WERROR=ON -DSCRAMBLE_TESTS_REQUIRED=ON "$@"
    cmake --build "build-$name"
    (cd "build-$name" && ctest --output-on-failure -j "$jobs" -LE long)
}

echo "== g++ 11"
CXX=g++-11 suite gcc11 -DSCRAMBLE_DOS=OFF -DSCRAMBLE_WINDOWS=OFF -DSCRAMBLE_WEB=OFF

echo "== Debian distribution flags, and the package"
(
    DEB_BUILD_MAINT_OPTIONS=hardening=+all
    export DEB_BUILD_MAINT_OPTIONS
    eval "$(dpkg-buildflags --export=sh)"
    # As Debian's CMake helper does: the preprocessor flags go with the
    # compiler's.
    # shellcheck disable=SC2031,SC2153  # both come from dpkg-buildflags above
    CXXFLAGS="$CXXFLAGS $CPPFLAGS"
    export CXXFLAGS
    suite dist -DSCRAMBLE_DOS=ON -DSCRAMBLE_WINDOWS=OFF -DSCRAMBLE_WEB=ON -DCMAKE_INSTALL_PREFIX=/usr
)
(
    cd build-dist
    rm -f ./*.deb
    cpack -G DEB
    deb=$(ls ./scramble_*.deb)
    rm -rf root
    dpkg -x "$deb" root
    root/usr/bin/scramble ../samples/letter.txt | root/usr/bin/unscramble | cmp - ../samples/letter.txt
    root/usr/bin/scramble ../samples/letter.txt | cmp - ../samples/letter.scr
    root/usr/bin/unscramble --version
    cmp root/usr/share/scramble/dos/SCRAMBLE.COM dos/SCRAMBLE.COM
    cmp root/usr/share/scramble/dos/UNSCRAMB.COM dos/UNSCRAMB.COM
    # The man page names the paths that the package installs to.
    zcat root/usr/share/man/man1/scramble.1.gz > man.txt
    grep -q -x '\.I /usr/share/scramble/dos/SCRAMBLE\.COM' man.txt
    grep -q -x '\.I /usr/share/doc/scramble/copyright' man.txt
    if grep -q -e /usr/local -e _CPack man.txt; then
        echo "test.sh: the packaged man page names a path outside the package" >&2
        exit 1
    fi
    [ "$(readlink root/usr/share/man/man1/unscramble.1.gz)" = scramble.1.gz ]
    cmp root/usr/share/scramble/web/scramble.html web/scramble.html
    lintian_silent "$deb"
    echo "test.sh: $deb installs and runs, and lintian --pedantic --display-info finds nothing"
    # The editors' and the pager's files, the site-start.d file a conffile
    # that loads the library where the package puts it.
    for f in usr/bin/scramble-lessfilter usr/share/vim/vimfiles/plugin/scramble.vim \
        usr/share/emacs/site-lisp/scramble/scramble.el etc/emacs/site-start.d/50scramble.el; do
        [ -f "root/$f" ] || { echo "test.sh: the package holds no /$f" >&2; exit 1; }
    done
    [ -x root/usr/bin/scramble-lessfilter ]
    [ "$(readlink root/usr/share/man/man1/scramble-lessfilter.1.gz)" = scramble.1.gz ]
    dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -q -x /etc/emacs/site-start.d/50scramble.el
    grep -q -F '"/usr/share/emacs/site-lisp/scramble"' root/etc/emacs/site-start.d/50scramble.el
    echo "test.sh: the package holds the vim plugin, the Emacs library with its conffile, and the lessfilter"
)
(
    # The library's packages: lintian, their dependencies, all three
    # unpacked into a scratch root and a C99 and a C++ program built
    # against it there; on CI, as root, installed on the machine and the
    # programs built against /usr.
    cd build-dist
    lib=$(ls ./libscramble1_*.deb) dev=$(ls ./libscramble-dev_*.deb)
    for d in "$lib" "$dev"; do
        lintian_silent "$d"
    done
    [ "$(dpkg-deb -f "$dev" Depends)" = "libscramble1 (= 1.0.0)" ]
    dpkg-deb -f "$lib" Depends | grep -q '^libc6 '
    if dpkg-deb -f scramble_*.deb Depends | grep -q libscramble; then
        echo "test.sh: scramble depends on the library, which its programs do not link" >&2
        exit 1
    fi
    dpkg-deb -c "$dev"
    rm -rf libroot
    for d in scramble_*.deb "$lib" "$dev"; do
        dpkg -x "$d" libroot
    done
    multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
    libdir=libroot/usr/lib/$multiarch
    # The symbols file names what the library exports (the version node as
    # a symbol of its own, which nm shows bare).
    dpkg-deb --ctrl-tarfile "$lib" | tar -xO ./symbols | sed -n 's/^ \([^ ]*\) .*/\1/p' | sort > symbols.list
    nm -D --defined-only "$libdir/libscramble.so.1" | awk '{ n = $NF; if (n !~ /@/) n = n "@" n; sub("@@", "@", n); print n }' |
        sort > exported.list
    diff symbols.list exported.list
    consumers() {  # consumers NAME: built against what pkg-config and CMake find, and run
        # shellcheck disable=SC2046
        cc -std=c99 -Wall -Wextra -pedantic -Werror -o "$1.c99" ../tests/lib/consumer.c \
            $(pkg-config --cflags --libs scramble)
        "./$1.c99"
        rm -rf "$1.cmake"
        cmake -S ../tests/lib/consumer -B "$1.cmake" -G Ninja -DWANT=1.0 -DTARGET=scramble::scramble \
            ${CMAKE_PREFIX_PATH:+-DCMAKE_PREFIX_PATH="$CMAKE_PREFIX_PATH"} > /dev/null
        cmake --build "$1.cmake" > /dev/null
        "$1.cmake/consumer" < ../samples/letter.txt | cmp - ../samples/letter.scr
    }
    (
        PKG_CONFIG_SYSROOT_DIR=$PWD/libroot PKG_CONFIG_LIBDIR=$PWD/$libdir/pkgconfig
        CMAKE_PREFIX_PATH=$PWD/libroot/usr LD_LIBRARY_PATH=$PWD/$libdir
        export PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_LIBDIR CMAKE_PREFIX_PATH LD_LIBRARY_PATH
        consumers scratch
        ldd scratch.c99 | grep -q "$PWD/$libdir/libscramble.so.1"
    )
    echo "test.sh: programs build against the three packages unpacked into a scratch root"
    if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ]; then
        dpkg -i scramble_*.deb "$lib" "$dev"
        consumers system
        ldd system.c99 | grep -q "=> \(/usr\)\?/lib/$multiarch/libscramble.so.1 "
        dpkg -r libscramble-dev libscramble1 scramble
        echo "test.sh: programs build against the three packages installed, in /usr"
    fi
)

echo "== the Debian package as the README makes it"
# Its recipe, run as it stands in build-deb, with the flags of no
# distribution: the build's own hardening, the stripped .comment and the
# web page's override leave lintian nothing to say, and --help names the
# page where the package puts it.
(
    awk '/^\*\*A Debian package:\*\*/ { on = 1; next }
        on && /^```/ { if (seen++) exit; next }
        on && seen && !/dpkg -i/' README.md |
        sed 's/ build\([ )]\|$\)/ build-deb\1/g' > recipe.sh
    grep -q 'cpack -G DEB' recipe.sh || { echo "test.sh: no package recipe in README.md" >&2; exit 1; }
    rm -rf build-deb
    env -u CFLAGS -u CXXFLAGS -u CPPFLAGS -u LDFLAGS sh -eux recipe.sh
    rm recipe.sh
    cd build-deb
    for d in ./*.deb; do
        lintian_silent "$d"
    done
    deb=$(ls ./scramble_*.deb)
    rm -rf root
    dpkg -x "$deb" root
    for prog in scramble unscramble; do
        root/usr/bin/$prog --help | grep -q -x '  /usr/share/scramble/web/scramble\.html' ||
            { echo "test.sh: $prog --help does not name /usr/share/scramble/web/scramble.html" >&2; exit 1; }
    done
    [ -s root/usr/share/scramble/web/scramble.html ]
    echo "test.sh: lintian --pedantic --display-info finds nothing in $deb, and --help names its page"
)

echo "== lld and gold"
LDFLAGS=-fuse-ld=lld suite lld -DSCRAMBLE_WINDOWS=OFF -DSCRAMBLE_WEB=OFF
LDFLAGS=-fuse-ld=gold suite gold -DSCRAMBLE_WINDOWS=OFF -DSCRAMBLE_WEB=OFF

echo "== the Windows zip"
(
    cd build/windows-build
    zip=$(ls scramble-*-windows.zip)
    top=${zip%.zip}
    unzip -Z1 "$zip" > contents
    printf '%s\n' COPYRIGHT.txt LICENSE.txt README.txt bin/scramble.dll include/scramble.h \
        lib/libscramble.dll.a lib/scramble.def scramble.exe scramble.html scramble.txt \
        scramble.vim unscramble.exe |
        sed "s|^|$top/|" | cmp - contents
    # The texts: ASCII, CR LF line ends, the licence and the copyright
    # file as they are.
    rm -rf unpacked
    unzip -q "$zip" -d unpacked
    # shellcheck disable=SC2046
    sh ../../tests/text_check.sh $(grep '\.txt$' contents | sed 's|^|unpacked/|')
    # The README is the one for Windows users, and names every file.
    while read -r f; do
        grep -q -F "${f#"$top"/}" "unpacked/$top/README.txt" ||
            { echo "test.sh: README.txt does not name ${f#"$top"/}" >&2; exit 1; }
    done < contents
    perl -pe 's/\n/\r\n/' ../../LICENSE | cmp - "unpacked/$top/LICENSE.txt"
    perl -pe 's/\n/\r\n/' ../../packaging/copyright | cmp - "unpacked/$top/COPYRIGHT.txt"
    perl -pe 's/\n/\r\n/' ../../editors/scramble.vim | cmp - "unpacked/$top/scramble.vim"
    cmp ../windows/scramble.exe "unpacked/$top/scramble.exe"
    cmp ../windows/unscramble.exe "unpacked/$top/unscramble.exe"
    cmp ../web/scramble.html "unpacked/$top/scramble.html"
    cmp ../windows/scramble.dll "unpacked/$top/bin/scramble.dll"
    cmp ../../lib/scramble.h "unpacked/$top/include/scramble.h"
    echo "test.sh: the Windows zip holds both programs, the library and their documents"
)

echo "== the zips, the same bytes under two locales"
# The documents and the zips made again from their sources, under another
# locale, time zone and umask each time.
(
    cd build
    remake() {  # remake DIR: the zips made again, copied to DIR
        rm -rf windows-build/zip windows-build/scramble-*-windows.zip
        rm -rf freedos/BIN freedos/DOC SCRAMBLE.ZIP
        cmake --build windows-build --target windows_zip > /dev/null
        cmake --build . --target freedos_zip > /dev/null
        mkdir -p "$1"
        cp windows-build/scramble-*-windows.zip SCRAMBLE.ZIP "$1/"
    }
    rm -rf zips-c zips-utf8
    (umask 022; LC_ALL=C TZ=UTC remake zips-c)
    (umask 077; LC_ALL=C.UTF-8 TZ=Asia/Tokyo remake zips-utf8)
    for z in zips-c/*; do
        cmp "$z" "zips-utf8/${z#zips-c/}"
        echo "test.sh: ${z#zips-c/}: the same bytes under C and C.UTF-8"
    done
)

echo "== reproducible builds"
# The default build twice, in folders of other names, some seconds apart,
# with SOURCE_DATE_EPOCH set from the changelog as Debian's tools set it:
# every output the same bytes.  A time stamp or a folder name that leaks
# into one shows.  The first build, made earlier and without
# SOURCE_DATE_EPOCH, whose zips carry the changelog's date, has the same
# bytes too (a linker that stamps the time finds SOURCE_DATE_EPOCH and
# would hide it).
(
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -STimestamp)
    export SOURCE_DATE_EPOCH
    for d in build-repro build-repro-again; do
        rm -rf "$d"
        cmake -S . -B "$d" -G Ninja -DSCRAMBLE_TESTS=OFF > /dev/null
        cmake --build "$d" > /dev/null
        (cd "$d" && cpack -G DEB > /dev/null)
        sleep 3
    done
    for f in scramble_1.0.0_amd64.deb windows-build/scramble-1.0.0-windows.zip SCRAMBLE.ZIP \
        windows/scramble.exe windows/unscramble.exe windows/scramble.dll lib/libscramble.so.1.0.0 \
        lib/libscramble.a dos/SCRAMBLE.COM dos/UNSCRAMB.COM \
        bin/scramble bin/unscramble; do
        [ -f "build-repro/$f" ] || { echo "test.sh: the default build made no $f" >&2; exit 1; }
        cmp "build-repro/$f" "build-repro-again/$f"
        case $f in *.deb) ;; *) cmp "build-repro/$f" "build/$f" ;; esac
        echo "test.sh: $f: the same bytes from every build"
    done
    # The package of a default build, Windows programs built, holds the
    # programs, the DOS images and the documents, and no Windows program.
    dpkg-deb -c build-repro/scramble_1.0.0_amd64.deb | awk '{ print $6 }' > build-repro/deb.list
    cat build-repro/deb.list
    for want in ./usr/bin/scramble ./usr/bin/unscramble ./usr/share/scramble/dos/SCRAMBLE.COM \
        ./usr/share/scramble/dos/UNSCRAMB.COM ./usr/share/man/man1/scramble.1.gz \
        ./usr/share/doc/scramble/copyright; do
        grep -q -x -F "$want" build-repro/deb.list ||
            { echo "test.sh: the package holds no $want" >&2; exit 1; }
    done
    if grep -q -i -e windows -e '\.exe$' build-repro/deb.list; then
        echo "test.sh: the package holds the Windows programs" >&2
        exit 1
    fi
    echo "test.sh: the package holds no Windows program"
)

echo "== -DSCRAMBLE_DOS=ON and -DSCRAMBLE_WINDOWS=ON where they cannot be made"
# The DOS programs with clang, which the images do not build with, and with
# a g++ that refuses -m16; the Windows programs with no cross compiler, and
# with one that fails: by default configure says so and goes on; asked for,
# it fails.
(
    refused() {  # refused WHAT LABEL OPTION CMAKE-ARG...
        what=$1 label=$2 option=$3
        shift 3
        rm -rf build-nodos/auto build-nodos/on
        cmake -S . -B build-nodos/auto -G Ninja -DSCRAMBLE_TESTS=OFF "$@" \
            > build-nodos/auto.log 2>&1 ||
            { cat build-nodos/auto.log >&2; echo "test.sh: $what: configure failed" >&2; exit 1; }
        grep -q "$label: not built" build-nodos/auto.log ||
            { echo "test.sh: $what: configure did not say the $label are not built" >&2; exit 1; }
        if cmake -S . -B build-nodos/on -G Ninja -DSCRAMBLE_TESTS=OFF "$@" "-D$option=ON" \
            > build-nodos/on.log 2>&1; then
            echo "test.sh: $what: -D$option=ON configured without the $label" >&2
            exit 1
        fi
        grep -q "$label asked for (-D$option=ON) but cannot be built" build-nodos/on.log ||
            { cat build-nodos/on.log >&2; exit 1; }
        echo "test.sh: $what: the $label skipped by default, and -D$option=ON fails"
    }
    rm -rf build-nodos
    mkdir build-nodos
    # shellcheck disable=SC2016  # a script written out, expanded when it runs
    printf '%s\n' '#!/bin/sh' 'for a; do [ "$a" = -m16 ] && { echo "no -m16 here" >&2; exit 1; }; done' \
        'exec g++ "$@"' > build-nodos/g++-without-m16
    chmod +x build-nodos/g++-without-m16
    for cxx in clang++ "$PWD/build-nodos/g++-without-m16"; do
        CXX=$cxx
        export CXX
        refused "${cxx##*/}" "DOS programs" SCRAMBLE_DOS -DSCRAMBLE_WINDOWS=OFF
    done
    unset CXX
    # An empty MINGW_CXX is taken as found, and found nothing.
    refused "no MinGW-w64" "Windows programs" SCRAMBLE_WINDOWS -DSCRAMBLE_DOS=OFF \
        -DSCRAMBLE_WEB=OFF -DMINGW_CXX=
    refused "a MinGW-w64 that fails" "Windows programs" SCRAMBLE_WINDOWS -DSCRAMBLE_DOS=OFF \
        -DSCRAMBLE_WEB=OFF -DMINGW_CXX="$(command -v false)"
)

echo "== other processors"
# Debian builds the package for arm64, s390x and more: there the block
# paths use NEON, or see a big-endian machine's lanes.  The format and
# program tests, cross-built and statically linked with GoogleTest built
# for the target from Debian's source package, run under qemu-user.  The
# programs' interrupted-call row needs a preloaded library, which a static
# program does not take, and is left out there.
cross() {  # cross ARCH TRIPLET
    arch=$1 triplet=$2
    qemu=$(command -v "qemu-$arch-static" || true)
    if ! command -v "$triplet-g++" > /dev/null || [ -z "$qemu" ] ||
        [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
        echo "test.sh: $arch: skipped: no $triplet-g++, qemu-$arch-static or /usr/src/googletest"
        return 0
    fi
    dir=$PWD/build-$arch
    rm -rf "$dir"
    set -- -G Ninja -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$arch" \
        -DCMAKE_CXX_COMPILER="$triplet-g++" -DCMAKE_EXE_LINKER_FLAGS=-static \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$qemu"
    cmake -S /usr/src/googletest -B "$dir/googletest" "$@" -DCMAKE_C_COMPILER="$triplet-gcc" \
        -DBUILD_GMOCK=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$dir/gtest" \
        -DCMAKE_INSTALL_LIBDIR=lib > /dev/null
    cmake --build "$dir/googletest" --target install > /dev/null
    cmake -S . -B "$dir" "$@" -DGTest_DIR="$dir/gtest/lib/cmake/GTest" -DSCRAMBLE_WERROR=ON \
        -DSCRAMBLE_TESTS_REQUIRED=ON -DSCRAMBLE_DOS=OFF -DSCRAMBLE_WINDOWS=OFF > /dev/null
    cmake --build "$dir" > /dev/null
    for path in "$dir"/bin/*_test; do
        t=${path##*/}
        "$qemu" "$path" --gtest_brief=1 > "$dir/$t.log" 2>&1 ||
            { cat "$dir/$t.log" >&2; echo "test.sh: $arch: $t failed" >&2; exit 1; }
        echo "test.sh: $arch: $t: $(tail -n 1 "$dir/$t.log")"
    done
    "$qemu" "$dir/bin/scramble" < samples/letter.txt | cmp - samples/letter.scr
    "$qemu" "$dir/bin/unscramble" < samples/letter.scr | cmp - samples/letter.txt
    echo "test.sh: $arch: the committed sample scrambles to its bytes and back"
}
cross aarch64 aarch64-linux-gnu
cross s390x s390x-linux-gnu

echo "== fuzzing"
fuzz/run.sh 10

echo "== long streams"
(cd build && ctest --output-on-failure -L long)

echo "test.sh: all passed"
