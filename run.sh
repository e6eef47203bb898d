#!/usr/bin/env bash
# Installs what is missing, builds, and starts the board in ./bbs (telnet port 2323, SSH 2222).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
source scripts/build-flags.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${normal_flags[@]}" >/dev/null
cmake --build build --target tarq tarqcfg guess_door
mkdir -p bbs
exec scripts/start-board.sh "$PWD/build" "$PWD/bbs" "$@"
