#!/usr/bin/env bash
# Installs the test tools, builds (normal, ASan+UBSan, TSan, fuzz) and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test

jobs=$(nproc)
configure() { cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${@:2}" >/dev/null; }

echo "== normal build"
configure build
cmake --build build
(cd build && ctest --output-on-failure -j"$jobs")

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
configure build-asan -DTARQ_SANITIZE=address,undefined
cmake --build build-asan
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j"$jobs")

echo "== ThreadSanitizer build (multi-threaded tests)"
configure build-tsan -DTARQ_SANITIZE=thread
cmake --build build-tsan --target test_programs
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j"$jobs" -R 'Threads|Concurren')

echo "== fuzz targets"
configure build-fuzz -DTARQ_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz
(cd build-fuzz && ctest --output-on-failure -j"$jobs" -L fuzz)
