#!/usr/bin/env bash
# Online backup of a board: backup-board.sh BOARD_FOLDER [OUTPUT_FOLDER]
# Writes OUTPUT_FOLDER/tarquell-YYYYMMDD-HHMMSS.tar.gz (default: the current
# folder). Run it as the board's account (sudo -u tarquell ...) while the
# server runs: tarqcfg copies every record store whole under the store's own
# lock, USERS.DAT under its lock and the rest under the general lock into a
# private staging folder, and tar/gzip pack the copies. Each store is
# consistent on its own; the stores are not one moment of the whole board.
# Restore: mkdir NEW && tar -xzf tarquell-....tar.gz -C NEW && tarq /DIR NEW
set -euo pipefail
board=${1:?usage: backup-board.sh BOARD_FOLDER [OUTPUT_FOLDER]}
out=${2:-.}
here=$(cd "$(dirname "$0")" && pwd)
if [ -n "${TARQCFG:-}" ]; then tarqcfg=$TARQCFG
elif [ -x "$here/tarqcfg" ]; then tarqcfg=$here/tarqcfg
else tarqcfg=$(command -v tarqcfg || echo /usr/local/bin/tarqcfg); fi
umask 077
name=tarquell-$(date +%Y%m%d-%H%M%S)
stage=$(mktemp -d "${TMPDIR:-/tmp}/tarquell-backup.XXXXXX")
trap 'rm -rf -- "$stage"' EXIT
"$tarqcfg" /DIR "$board" /BACKUP "$stage/board"
tar -czf "$out/$name.tar.gz.part" -C "$stage/board" .
mv -- "$out/$name.tar.gz.part" "$out/$name.tar.gz"
echo "$out/$name.tar.gz"
