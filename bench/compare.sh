#!/usr/bin/env bash
# Compares the speed of another revision of Zentrel with the working tree's:
#   bash bench/compare.sh REV [PROGRAM.s19]
# builds REV (Release) in a scratch folder and the working tree in build/,
# then runs zentrel-run of each on the same program, alternating, RUNS times
# each (5), untraced for CYCLES E clocks (2,000,000,000), recorded for
# stepping back (--back 1, the default ring) as long, and traced into a file
# for TRACE_CYCLES (20,000,000). Prints the median host seconds of each, the
# ratios, what recording costs against the untraced run in each revision,
# and the traced lines per second of each. The program defaults to the
# benchmark workload bench/mixed.s as the working tree builds it.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rev=${1:?usage: bench/compare.sh REV [PROGRAM.s19]}
program=${2:-$root/build/bench/bench_mixed.s19}
runs=${RUNS:-5}
cycles=${CYCLES:-2000000000}
trace_cycles=${TRACE_CYCLES:-20000000}
scratch=${COMPARE_SCRATCH:-${TMPDIR:-/tmp}/zentrel-compare}

bash "$root/scripts/install-deps.sh"

# shellcheck source=bench/revision.sh
source "$root/bench/revision.sh"
build_revisions "$rev" zentrel-run bench_mixed_program
trace_out="$scratch/trace.txt"

# Host seconds of one run, from the runner's own statistics line.
# The runner ends a run at its cycle limit with exit status 3.
seconds_of() {
    { "$@" --stats 2>&1 >/dev/null </dev/null || true; } | sed -n 's/.*host seconds: \([0-9.]*\),.*/\1/p'
}
median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

old_times=() new_times=() old_back=() new_back=() old_trace=() new_trace=()
old_lines=0 new_lines=0
for ((i = 0; i < runs; ++i)); do
    old_times+=("$(seconds_of "$old_bin" --max-cycles "$cycles" "$program")")
    new_times+=("$(seconds_of "$new_bin" --max-cycles "$cycles" "$program")")
    old_back+=("$(seconds_of "$old_bin" --max-cycles "$cycles" --back 1 "$program")")
    new_back+=("$(seconds_of "$new_bin" --max-cycles "$cycles" --back 1 "$program")")
    old_trace+=("$(seconds_of "$old_bin" --max-cycles "$trace_cycles" --trace "$trace_out" "$program")")
    old_lines=$(wc -l <"$trace_out")
    new_trace+=("$(seconds_of "$new_bin" --max-cycles "$trace_cycles" --trace "$trace_out" "$program")")
    new_lines=$(wc -l <"$trace_out")
done
old_med=$(printf '%s\n' "${old_times[@]}" | median)
new_med=$(printf '%s\n' "${new_times[@]}" | median)
old_bmed=$(printf '%s\n' "${old_back[@]}" | median)
new_bmed=$(printf '%s\n' "${new_back[@]}" | median)
old_tmed=$(printf '%s\n' "${old_trace[@]}" | median)
new_tmed=$(printf '%s\n' "${new_trace[@]}" | median)
echo "program: $program, $runs runs each, alternating"
printf 'untraced, %s E clocks: %s %.3f s, working tree %.3f s, ratio %.2fx\n' \
    "$cycles" "$rev" "$old_med" "$new_med" "$(echo "$old_med / $new_med" | bc -l)"
printf 'recorded (--back 1), %s E clocks: %s %.3f s, working tree %.3f s, ratio %.2fx\n' \
    "$cycles" "$rev" "$old_bmed" "$new_bmed" "$(echo "$old_bmed / $new_bmed" | bc -l)"
printf 'recorded against untraced: %s %.2fx the time, working tree %.2fx\n' \
    "$rev" "$(echo "$old_bmed / $old_med" | bc -l)" "$(echo "$new_bmed / $new_med" | bc -l)"
printf 'traced, %s E clocks: %s %.0f lines/s (%s lines), working tree %.0f lines/s (%s lines)\n' \
    "$trace_cycles" "$rev" "$(echo "$old_lines / $old_tmed" | bc -l)" "$old_lines" \
    "$(echo "$new_lines / $new_tmed" | bc -l)" "$new_lines"
