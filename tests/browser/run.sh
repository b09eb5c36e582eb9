#!/usr/bin/env bash
# Runs the browser tests of the editor page: run.sh BRIDGE BUNDLE BUILD_DIR,
# BUNDLE being the built OlvarenVesh.vst3 the bridge loads.
# Exits 77 (skipped) with a message when node, the installed npm packages or
# Chromium are missing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bridge="$1" bundle="$2" build="$3"

skip() { echo "browser tests skipped: $*"; exit 77; }
command -v node >/dev/null || skip "node is not installed (scripts/deps.sh installs it)"
chromium="${VESH_CHROMIUM:-$(command -v chromium || true)}"
[ -n "$chromium" ] && [ -x "$chromium" ] || skip "chromium is not installed (scripts/deps.sh installs it)"
[ -d "$here/node_modules/playwright-core" ] || skip "playwright-core is not installed (run npm ci in tests/browser)"
[ -x "$bridge" ] || skip "no vesh-editor-bridge at $bridge"
[ -d "$bundle/Contents/Resources/editor" ] || { echo "no built bundle with its editor page at $bundle" >&2; exit 1; }

cd "$here"
VESH_EDITOR_BRIDGE="$bridge" VESH_PLUGIN_BUNDLE="$bundle" VESH_SCREENSHOT_DIR="$build" VESH_CHROMIUM="$chromium" \
  exec node --test --test-concurrency=1 --test-reporter=spec
