#!/bin/sh
# Installs what the tests need, builds, and runs the whole test suite:
# unit and process tests, the DOS programs under DOSBox, the Windows
# programs under wine, the web page under node and in Chromium, Firefox and
# WebKit, the FreeDOS package under DOSBox, the Windows zip's contents, both
# zips made again under another locale and compared, and the default build
# made twice again and compared byte for byte (ctest, in the first build);
# the formatter and the shell linter; the man page linted; libscramble's
# section-3 pages linted and its ABI compared with the committed baseline;
# the suite again under AddressSanitizer and UBSan, the writer thread's
# tests and libscramble's threads under ThreadSanitizer, byte-wise only,
# with g++ 11, with the Debian distribution flags (where ctest also makes
# the Debian packages and checks them, lintian among the checks, and makes
# the package of the README's recipe), with lld and with gold; configure
# refusing -DSCRAMBLE_DOS=ON and -DSCRAMBLE_WINDOWS=ON where they cannot be
# made; the suite cross-built for aarch64 and s390x and run under
# qemu-user; a short fuzzing run; and 5 GiB through scramble | unscramble.
# The package and zip tests are ctest's (label package): ctest -R NAME
# runs one.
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

# registered DIR NAME...: ctest in DIR has each test NAME, so that a build
# configured otherwise cannot leave a check out unseen.
registered() {
    (cd "$1" && ctest -N) > "$1/tests.list"
    dir=$1
    shift
    for t; do
        grep -q ": $t\$" "$dir/tests.list" || { echo "test.sh: $dir has no test $t" >&2; exit 1; }
    done
}
registered build windows_zip zips_locales reproducible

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
    build-tsan/bin/process_test --gtest_brief=1 --gtest_filter='Process.OutputToAFile*:Process.InputReadAhead*:Process.ReadErrorPartWay*:Process.StandardInputLeft*'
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

echo "== Debian distribution flags, and the packages"
# Configured for /usr, as a package is: ctest checks the packages here
# (deb_make, deb_package, deb_library, deb_readme).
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
registered build-dist deb_make deb_package deb_library deb_readme

echo "== lld and gold"
LDFLAGS=-fuse-ld=lld suite lld -DSCRAMBLE_WINDOWS=OFF -DSCRAMBLE_WEB=OFF
LDFLAGS=-fuse-ld=gold suite gold -DSCRAMBLE_WINDOWS=OFF -DSCRAMBLE_WEB=OFF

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
