#!/usr/bin/env bash
# Takes docs/screenshots/tray-menu.png: the real program with its tray menu open under the
# stand-in panel, in a private desktop.   usage: tests/e2e/tray_menu_screenshot.sh [build dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${VELUNOR_BUILD_DIR:-$here/build}}
out=$here/docs/screenshots/tray-menu.png
exec "$here/tests/support/with-desktop" -- bash -c '
  "$1/tests/e2e/velunor-tray-panel" --open-menu & panel=$!
  sleep 0.5
  "$1/src/app/velunor-desktop" & program=$!
  sleep 6
  import -window root -crop 1920x420+0+0 "$2"
  kill $program $panel
  wait' screenshot "$build" "$out"
