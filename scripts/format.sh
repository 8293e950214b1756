#!/usr/bin/env bash
# Formats every C++ file of the tree with the checked-in .clang-format.
# --check changes nothing and fails, naming the files, when one is not
# formatted; the test script runs it that way.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# New files count before they are added, so a commit cannot bring in an
# unformatted one.
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
if [[ "${1:-}" == "--check" ]]; then
    if ! clang-format --dry-run -Werror "${files[@]}"; then
        echo "format.sh: files above are not formatted; run bash scripts/format.sh" >&2
        exit 1
    fi
else
    clang-format -i "${files[@]}"
fi
