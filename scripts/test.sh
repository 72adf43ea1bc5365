#!/bin/sh
# Builds and runs the whole test suite twice: a normal build, then one with
# AddressSanitizer and UndefinedBehaviorSanitizer. After each run: every test that
# skipped and why, and whatever the tests left in their temporary folder (a failure:
# a test leaves nothing behind).
set -e
cd "$(dirname "$0")/.."
sh scripts/setup.sh test
jobs=$(nproc)

# ctest in BUILD with a temporary folder of its own, then what it skipped and left.
run_tests() {
    build=$1
    shift
    tmp=$(mktemp -d)
    status=0
    env "$@" TMPDIR="$tmp" TEST_TMPDIR="$tmp" \
        ctest --test-dir "$build" --output-on-failure -j"$jobs" || status=$?
    sh scripts/skipped.sh "$build"
    if [ -n "$(ls -A "$tmp")" ]; then
        echo "the tests left these in their temporary folder:"
        ls -A "$tmp" | sed 's/^/  /'
        [ $status != 0 ] || status=1
    fi
    rm -rf "$tmp"
    return $status
}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMUSICSHOW_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
run_tests build
cmake -S . -B build-asan -DMUSICSHOW_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DMUSICSHOW_WERROR=ON >/dev/null
cmake --build build-asan -j"$jobs"
run_tests build-asan ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1
