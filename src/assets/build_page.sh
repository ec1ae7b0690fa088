#!/usr/bin/env bash
# Builds the page into ui/dist (or the given folder), installing its npm packages first when the
# lock file changed.
# usage: build_page.sh <ui dir> <default service address> <web site address> [<out dir>]
set -euo pipefail
cd "$1"
stamp=node_modules/.velunor-lock
if ! cmp -s package-lock.json "$stamp" 2>/dev/null; then
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
out=()
[ -n "${4:-}" ] && out=(-- --outDir "$4" --emptyOutDir)
VITE_VELUNOR_DEFAULT_BASE="$2" VITE_VELUNOR_WEBSITE="$3" npm run build --silent "${out[@]}"
