#!/usr/bin/env bash
# Installs the npm packages a committed package.json and package-lock.json
# pin into a folder of the build (never into the source tree), at exactly
# the locked versions; a folder already installed from the same lock is
# left as it is. No package's install script runs: what is used here is
# plain JavaScript, and a script could reach beyond the npm registry.
# Usage: npm-folder.sh SOURCE_DIR TARGET_DIR
set -euo pipefail
source_dir=$1
target_dir=$2
mkdir -p "$target_dir"
if cmp -s "$source_dir/package-lock.json" "$target_dir/package-lock.json" && [[ -d "$target_dir/node_modules" ]]; then
    exit 0
fi
cp "$source_dir/package.json" "$source_dir/package-lock.json" "$target_dir/"
cd "$target_dir"
npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
