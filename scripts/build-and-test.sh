#!/usr/bin/env bash
# Builds Zentrel three times and runs the tests: every test in a Release
# build in build/ with warnings as errors and in an AddressSanitizer +
# UndefinedBehaviorSanitizer build in build-asan/, and the tests of the
# engine's threads (everything but the Qt windows, whose library is not
# instrumented) in a ThreadSanitizer build in build-tsan/; then the Windows
# runner in build-win/, its tests under wine (scripts/test-windows.sh). Any
# failure ends the script non-zero.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

bash "$root/scripts/install-deps.sh"

echo "=== format check (scripts/format.sh --check)"
bash "$root/scripts/format.sh" --check

# Sanitizer reports must fail the test that triggers them, with a stack.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
# The Qt tests need no display.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

build_and_test() {
    local dir="$root/$1"
    local select=$2
    shift 2
    local generator=()
    # A build tree keeps the generator it was first configured with.
    if [[ ! -f "$dir/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
        generator=(-G Ninja)
    fi
    echo "=== $dir: configure"
    cmake -S "$root" -B "$dir" "${generator[@]}" "$@"
    echo "=== $dir: build"
    cmake --build "$dir" -j"$jobs"
    echo "=== $dir: test"
    ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs" $select
}

# Warnings are errors in the Release build. The sanitizer builds show them
# but do not fail on them: with the sanitizers' instrumentation g++ 12 warns
# falsely inside the standard library (-Wmaybe-uninitialized in <regex>),
# so that one is silenced there; the Release build still checks it.
sanitizer_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENTREL_WERROR=OFF -DZENTREL_BENCH=OFF
    -DCMAKE_CXX_FLAGS=-Wno-maybe-uninitialized)
build_and_test build "" -DCMAKE_BUILD_TYPE=Release -DZENTREL_WERROR=ON
build_and_test build-asan "" "${sanitizer_flags[@]}" -DZENTREL_SANITIZE=address,undefined
build_and_test build-tsan "-E ^ui_" "${sanitizer_flags[@]}" -DZENTREL_SANITIZE=thread
# The Windows runner, cross-built (Release only) and tested under wine with
# the Release build's test binary.
echo "=== stage: the Windows runner and its tests under wine (scripts/test-windows.sh)"
bash "$root/scripts/test-windows.sh" "$root/build"

# The browser build, Release only, and its page in headless Chromium.
echo "=== stage: the browser build and its page test (scripts/web.sh --test)"
WEB_JOBS=$jobs bash "$root/scripts/web.sh" --test

echo "=== all tests passed in build/, build-asan/, build-tsan/, build-web/ and build-win/"

# Fuzzing runs in CI only, or when asked for, so that a developer's test run
# stays fast: every target for FUZZ_SECONDS (20 here, so the whole run keeps
# within CI's time on two cores; scripts/fuzz.sh alone gives each 60) seconds,
# in build-fuzz/.
if [[ "${CI:-}" == true || "${ZENTREL_FUZZ_CI:-}" == 1 ]]; then
    export FUZZ_SECONDS=${FUZZ_SECONDS:-20}
    echo "=== stage: fuzzing, $FUZZ_SECONDS s per target (scripts/fuzz.sh)"
    bash "$root/scripts/fuzz.sh"
fi
