#!/usr/bin/env bash
# Builds the fuzz configuration (clang++, libFuzzer, ASan + UBSan) in
# build-fuzz/ and runs every fuzz target for a bounded time, one after the
# other. New inputs go into a scratch corpus in a temporary folder, seeded
# from fuzz/corpus/<target>/ and from seeds made of the assembled programs;
# nothing is written into the repository. Any crash, sanitizer report or
# violated property fails the script, after every target has had its run;
# the failing inputs are printed and kept in the scratch folder.
#
#   FUZZ_SECONDS=N     run each target N seconds (default 60)
#   FUZZ_TARGETS="a b" run only these targets (default: all that were built)
#   FUZZ_BUILD_DIR=dir build there instead of build-fuzz/
#   FUZZ_KEEP=dir      merge each target's grown corpus into dir/<target>/
#                      (for example fuzz/corpus, to keep what a long run found)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)
seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}

bash "$root/scripts/install-deps.sh"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

generator=()
if [[ ! -f "$build/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
fi
echo "=== $build: configure"
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZENTREL_FUZZ=ON -DZENTREL_WERROR=OFF -DZENTREL_BENCH=OFF
echo "=== $build: build"
cmake --build "$build" -j"$jobs" --target zentrel_fuzz

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zentrel-fuzz-XXXXXX")
mkdir -p "$scratch/tmp"
echo "=== scratch corpus and findings in $scratch"
shopt -s nullglob
programs=("$build"/tests/programs/*.s19 "$build"/examples/*.s19 "$build"/tests/programs/*.elf "$build"/examples/*.elf)
shopt -u nullglob
"$build/fuzz/zentrel_fuzz_seeds" "$scratch/seeds" "${programs[@]}"

targets=${FUZZ_TARGETS:-}
if [[ -z "$targets" ]]; then
    for binary in "$build"/fuzz/fuzz_*; do
        [[ -x "$binary" ]] && targets+=" ${binary##*/fuzz_}"
    done
fi

failed=()
summary=()
for target in $targets; do
    binary="$build/fuzz/fuzz_$target"
    corpus="$scratch/corpus/$target"
    findings="$scratch/findings/$target"
    mkdir -p "$corpus" "$findings"
    seeds=()
    [[ -d "$root/fuzz/corpus/$target" ]] && seeds+=("$root/fuzz/corpus/$target")
    [[ -d "$scratch/seeds/$target" ]] && seeds+=("$scratch/seeds/$target")
    # A snapshot is 131,100 bytes, an ELF program some 10 KiB, a request
    # sequence up to 48 lines of JSON; every other input stays small.
    max_len=4096
    [[ "$target" == recall_state ]] && max_len=140000
    [[ "$target" == elf_loader ]] && max_len=16384
    [[ "$target" == dap_requests ]] && max_len=8192
    # A request sequence plays a whole session on four threads, which a busy
    # machine can hold up for seconds; a session that hangs still ends the
    # input before this, at the player's own bounds (10 s for an answer, 20 s
    # for the end).
    timeout=10
    [[ "$target" == dap_requests ]] && timeout=40
    echo "=== fuzz_$target: $seconds s"
    status=0
    # The targets' own scratch files land in the scratch folder too, even
    # those of an input that crashed.
    TMPDIR="$scratch/tmp" "$binary" -max_total_time="$seconds" -max_len="$max_len" -timeout="$timeout" -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "${seeds[@]}" \
        >"$scratch/$target.log" 2>&1 || status=$?
    grep -E '^(#[0-9]+ +DONE|Done|stat::number_of_executed_units)' "$scratch/$target.log" || true
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$target.log" | tail -1)
    summary+=("fuzz_$target: ${runs:-?} executions")
    if [[ $status -ne 0 ]] || compgen -G "$findings/*" >/dev/null; then
        failed+=("$target")
        echo "!!! fuzz_$target failed (exit $status); the end of its log:"
        tail -60 "$scratch/$target.log"
        for input in "$findings"/*; do
            [[ -f "$input" ]] || continue
            echo "!!! input $input ($(stat -c %s "$input") bytes), first 512 as hex:"
            head -c 512 "$input" | od -An -tx1 | head -32
        done
    fi
    if [[ -n "${FUZZ_KEEP:-}" ]]; then
        mkdir -p "$FUZZ_KEEP/$target"
        "$binary" -merge=1 -max_len="$max_len" "$FUZZ_KEEP/$target" "$corpus" >/dev/null 2>&1
    fi
done

echo "=== executions per target"
printf '  %s\n' "${summary[@]}"
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "=== fuzzing failed: ${failed[*]} (inputs in $scratch/findings)"
    exit 1
fi
rm -rf "$scratch"
echo "=== fuzzing found nothing"
