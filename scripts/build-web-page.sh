#!/usr/bin/env bash
# Puts the web terminal's page together in OUT: installs xterm.js and its fit
# add-on from npm (the versions web/package.json pins) into OUT/npm and copies
# the files the page loads beside it. Usage: build-web-page.sh SOURCE_WEB OUT
set -euo pipefail
src=$1
out=$2
mkdir -p "$out/npm"
cp "$src/package.json" "$out/npm/package.json"
npm install --prefix "$out/npm" --no-audit --no-fund --omit=dev --no-package-lock --loglevel=error >/dev/null
cp "$out/npm/node_modules/@xterm/xterm/lib/xterm.js" "$out/xterm.js"
cp "$out/npm/node_modules/@xterm/xterm/css/xterm.css" "$out/xterm.css"
cp "$out/npm/node_modules/@xterm/addon-fit/lib/addon-fit.js" "$out/addon-fit.js"
