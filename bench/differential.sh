#!/usr/bin/env bash
# Runs another revision's zentrel-run and the working tree's on the same
# programs and compares everything they leave behind:
#   bash bench/differential.sh REV
# For a program that ends by itself (STOP, an error): the exit status, the
# SCI output, the report, the registers with the E clock, a dump of the
# whole memory, the snapshot file (registers, memory and attributes), and
# the trace of a traced run line by line. For a run that only a cycle limit
# ends, whose last instruction depends on the host's timing: the traces up to
# the shorter one's end. Prints one line a case and ends non-zero when any
# case differs; the differing files are kept in the scratch folder.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rev=${1:?usage: bench/differential.sh REV}
scratch=${COMPARE_SCRATCH:-${TMPDIR:-/tmp}/zentrel-compare}
out="$scratch/differential"

# shellcheck source=bench/revision.sh
source "$root/bench/revision.sh"
build_revisions "$rev" zentrel-run bench_mixed_program example_board_demo_program zentrel_tests
programs="$new_build/tests/programs"
mkdir -p "$out"

failures=0
report() {  # case name, what differs (empty: nothing)
    if [[ -z $2 ]]; then
        echo "same       $1"
    else
        echo "DIFFERENT  $1: $2"
        failures=$((failures + 1))
    fi
}

# One run of a binary: side (old or new), case name, input text, options...
run_one() {
    local side=$1 name=$2 input=$3
    shift 3
    local bin=$old_bin
    [[ $side == new ]] && bin=$new_bin
    local base="$out/$name.$side"
    local status=0
    printf '%s' "$input" | "$bin" "$@" >"$base.out" 2>"$base.err" || status=$?
    echo "$status" >"$base.status"
}

# A program that ends by itself, untraced and traced: name, input, options...
# The options end with the program.
ends_by_itself() {
    local name=$1 input=$2
    shift 2
    local state=(--regs --dump 0000:65536)
    local differs=""
    for side in old new; do
        run_one "$side" "$name" "$input" "${state[@]}" --save "$out/$name.$side.snap" "$@"
        run_one "$side" "$name.traced" "$input" "${state[@]}" --trace "$out/$name.$side.trace" "$@"
    done
    for part in status out err; do
        cmp -s "$out/$name.old.$part" "$out/$name.new.$part" || differs+=" $part"
        cmp -s "$out/$name.traced.old.$part" "$out/$name.traced.new.$part" || differs+=" traced-$part"
    done
    cmp -s "$out/$name.old.snap" "$out/$name.new.snap" || differs+=" snapshot"
    cmp -s "$out/$name.old.trace" "$out/$name.new.trace" || differs+=" trace"
    report "$name ($(wc -l <"$out/$name.new.trace") trace lines)" "$differs"
}

# A run that a cycle limit ends, traced: name, cycles, options and program.
until_cycle_limit() {
    local name=$1 cycles=$2
    shift 2
    for side in old new; do
        run_one "$side" "$name" "" --max-cycles "$cycles" --trace "$out/$name.$side.trace" "$@"
    done
    local old_lines new_lines lines
    old_lines=$(wc -l <"$out/$name.old.trace")
    new_lines=$(wc -l <"$out/$name.new.trace")
    lines=$((old_lines < new_lines ? old_lines : new_lines))
    local differs=""
    cmp -s <(head -n "$lines" "$out/$name.old.trace") <(head -n "$lines" "$out/$name.new.trace") ||
        differs="trace within its first $lines lines"
    report "$name (first $lines trace lines)" "$differs"
}

# Only the SCI output: a program that polls for typed input, whose step count
# depends on when the bytes arrive.
same_output() {
    local name=$1 input=$2
    shift 2
    for side in old new; do run_one "$side" "$name" "$input" "$@"; done
    local differs=""
    cmp -s "$out/$name.old.out" "$out/$name.new.out" || differs="output"
    report "$name (output only)" "$differs"
}

ends_by_itself timer_mix "" --cop 30000 "$programs/timer_mix.s19"
ends_by_itself timer_mix_paced "" --cop 30000 --eclock 5000 "$programs/timer_mix.s19"
ends_by_itself timer_mix_fast_rti "" --cop 700 --rti 500 --sci 37 "$programs/timer_mix.s19"
ends_by_itself timer_mix_unprotected "" --cop 30000 --noaccess 0 --no-report-uninit --no-report-code-fetch \
    --no-report-io --no-stack-uninit "$programs/timer_mix.s19"
# Stops before the first COP interrupt's handler, some RTI periods in.
cop_isr=$(m68hc11-nm "$programs/timer_mix.elf" | awk '$3 == "cop_isr" {print substr($1, length($1) - 3)}')
ends_by_itself timer_mix_cop_break "" --cop 30000 --break "$cop_isr" "$programs/timer_mix.s19"
for program in "$programs"/*.s19; do
    name=$(basename "$program" .s19)
    case $name in
        dap_counter | echo_sci | engine_loop | io_poll | source_debug | spin | suite_adder | timer_mix) ;;
        # The EVB's programs run on their board, and many of them wait for
        # pins or loop for ever.
        evb_*) until_cycle_limit "$name" 4000000 --board evb "$program" ;;
        # The first program and its copies read a line from the SCI.
        first_*) ends_by_itself "$name" "hello
" "$program" ;;
        *) ends_by_itself "$name" "" "$program" ;;
    esac
done
same_output echo_sci "hello, world
q" "$programs/echo_sci.s19"
same_output dap_counter "x" "$programs/dap_counter.s19"
same_output suite_adder "e" "$programs/suite_adder.s19"
until_cycle_limit mixed 4000000 "$new_build/bench/bench_mixed.s19"
until_cycle_limit mixed_unprotected 4000000 --noaccess 0 --no-report-uninit --no-report-code-fetch \
    --no-report-io --no-stack-uninit "$new_build/bench/bench_mixed.s19"
until_cycle_limit board_demo 4000000 "$new_build/examples/example_board_demo.s19"
until_cycle_limit engine_loop 4000000 "$programs/engine_loop.s19"
until_cycle_limit io_poll 4000000 --rti 101 --sci 10 "$programs/io_poll.s19"
until_cycle_limit source_debug 4000000 "$programs/source_debug.s19"

if ((failures != 0)); then
    echo "$failures case(s) differ; the files are in $out"
    exit 1
fi
echo "every case the same"
