#!/usr/bin/env bash
# Installs the Debian packages the build (and, with "test", the test run) needs.
# Only missing packages are installed; works as root or through sudo.
set -euo pipefail

# nasm assembles the DOS programs (the DOS door driver and the sample DOS door);
# libssh serves SSH callers, OpenSSL the web terminal's TLS, and npm (with
# nodejs) fetches the web terminal's xterm.js at build time.
build_pkgs=(g++ cmake ninja-build pkg-config libcrypt-dev libssh-dev libssl-dev nasm nodejs)
# What the board runs: the starter board's standard-I/O door (/usr/games/adventure)
# and DOSBox, under which DOS doors run.
run_pkgs=(bsdgames dosbox)
test_pkgs=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
           python3 python3-pytest python3-pexpect python3-pyte telnet tmux lrzsz zip unzip
           p7zip-full zlib1g-dev ngircd systemd util-linux passwd lftp curl vsftpd python3-pyftpdlib
           openssh-client chromium)

pkgs=("${build_pkgs[@]}" "${run_pkgs[@]}")
[ "${1:-}" = "test" ] && pkgs+=("${test_pkgs[@]}")

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The build installs the web terminal's xterm.js with npm, which comes with
# some builds of nodejs; Debian's own nodejs needs the npm package.
if ! command -v npm >/dev/null; then missing+=(npm); fi
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
