#!/usr/bin/env bash
# The docs' memory map pictures, drawn again from the boards' own maps by
# zentrel-memory-map and compared with docs/images; --write redraws them.
# Usage: memory-maps.sh TOOL [--write]
set -euo pipefail
tool=$1
images=$(cd "$(dirname "${BASH_SOURCE[0]}")/../docs/images" && pwd)
status=0
for pair in teach:teaching-board-map evb:evb-map; do
    board=${pair%%:*}
    file=$images/${pair#*:}.svg
    if [[ ${2:-} == --write ]]; then
        "$tool" "$board" >"$file"
    elif ! diff -u "$file" <("$tool" "$board"); then
        echo "$file is not what the $board board's map draws: run scripts/memory-maps.sh $tool --write" >&2
        status=1
    fi
done
exit $status
