#!/usr/bin/env bash
# Packages the VS Code extension in editors/vscode into a .vsix with
# @vscode/vsce at the version its committed lock file pins, working in a
# copy inside the build folder so that the source tree stays clean.
# Usage: package-vscode.sh BUILD_DIR   (writes BUILD_DIR/zentrel-m68hc11.vsix)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(mkdir -p "$1" && cd "$1" && pwd)
work="$build/vscode-extension"
mkdir -p "$work"
bash "$root/scripts/npm-folder.sh" "$root/editors/vscode" "$work"
# The extension's own files, fresh each time; node_modules stays.
find "$work" -mindepth 1 -maxdepth 1 ! -name node_modules ! -name package-lock.json -exec rm -rf {} +
cp -r "$root/editors/vscode/." "$work/"
vsix="$build/zentrel-m68hc11.vsix"
rm -f "$vsix"
(cd "$work" && node_modules/.bin/vsce package --no-dependencies --skip-license --allow-missing-repository \
    --out "$vsix" >/dev/null)
if [[ "$(head -c 2 "$vsix")" != "PK" ]]; then
    echo "package-vscode.sh: $vsix is no zip archive" >&2
    exit 1
fi
echo "$vsix"
