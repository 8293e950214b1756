#!/usr/bin/env bash
# The Windows runner: cross-builds zentrel-run.exe and zentrel-asm.exe with
# MinGW-w64 into build-win/ (Release, warnings as errors), checks that each
# is one file needing only the DLLs every Windows has, and runs them under
# wine: the runner's own test table, from the Linux build's test binary
# (BUILD, default build/, already built), and the assembler on the test
# sources, whose S-records and listings must be those of the Linux build.
# Usage: bash scripts/test-windows.sh [BUILD]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
linux=$(cd "${1:-$root/build}" && pwd)
dir="$root/build-win"
jobs=$(nproc)

generator=()
if [[ ! -f "$dir/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
fi
echo "=== $dir: configure"
cmake -S "$root" -B "$dir" "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DZENTREL_WERROR=ON
echo "=== $dir: build"
cmake --build "$dir" -j"$jobs"

for exe in "$dir/cli/zentrel-run.exe" "$dir/cli/zentrel-asm.exe"; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
    if [[ "$dlls" != "kernel32.dll msvcrt.dll " ]]; then
        echo "test-windows.sh: $exe needs DLLs beyond the system's: $dlls" >&2
        exit 1
    fi
done

# A prefix of the build's own, made on the first run; no Mono or Gecko is
# asked for, and wine's own messages stay out of the tests' output.
export WINEPREFIX="$dir/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot --init >/dev/null 2>&1 || true

echo "=== $dir: zentrel-asm.exe writes what zentrel-asm writes"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/linux" "$scratch/windows"
for src in "$root"/tests/programs/*.asm; do
    name=$(basename "$src")
    cp "$src" "$scratch/linux/$name"
    cp "$src" "$scratch/windows/$name"
    (cd "$scratch/linux" && "$linux/cli/zentrel-asm" --quiet "$name")
    (cd "$scratch/windows" && wine "$dir/cli/zentrel-asm.exe" --quiet "$name")
    for out in "${name%.*}.s19" "${name%.*}.lst"; do
        cmp "$scratch/linux/$out" "$scratch/windows/$out"
    done
    echo "same: $name"
done

# The whole table but the cases that need ELF programs (their symbols and
# lines), which this build leaves out, and the one that reads /proc and
# compares Linux's wording of a failed write.
echo "=== $dir: the runner's test table on zentrel-run.exe under wine"
excluded=(
    ThePotentiometerLabShowsTheKnobAsABarOnPortB
    ListsTheSymbolsSortedByAddress
    TraceWithSourceLinesAndNamedTargets
    ElfFilesThatAreNoProgramForThisMachine
    EveryFileArgumentRefusesWhatIsNoFileOfItsKind
    FaultyProgramsSayWhatIsWrong
    MonitorAndUserProgramLoadedTogether
    AFirstProgramsMistakesAreToldInItsOwnTerms
)
filter="ZentrelRun.*:*/ZentrelRunTrace.*-$(printf 'ZentrelRun.%s:' "${excluded[@]}")"
ZENTREL_RUN_EXE="$dir/cli/zentrel-run.exe" "$linux/tests/zentrel_tests" --gtest_filter="${filter%:}" --gtest_brief=1
