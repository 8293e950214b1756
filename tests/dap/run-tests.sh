#!/usr/bin/env bash
# The debug adapter's protocol tests: the test client and mocha installed
# at their locked versions into NODE_DIR, then the suite.
# Usage: run-tests.sh NODE_DIR   (ZENTREL_DAP and the program folders in the environment)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
node_dir=$1
bash "$here/../../scripts/npm-folder.sh" "$here" "$node_dir"
export NODE_PATH="$node_dir/node_modules"
exec "$node_dir/node_modules/.bin/mocha" --reporter list "$here"/*.test.js
