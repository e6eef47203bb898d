#!/usr/bin/env bash
# Starts the server on the board folder given; the first run sets the board up there.
set -euo pipefail
build=$1 board=$2; shift 2
exec "$build/tarq" /DIR "$board" /PORT 2323 "$@"
