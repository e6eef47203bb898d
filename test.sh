#!/usr/bin/env bash
# Installs the test tools, then builds and tests in four configurations:
#   build       normal (g++ -O2): the programs and benchmarks; each benchmark runs once, briefly
#   build-asan  AddressSanitizer + UBSan: every unit and end-to-end test
#   build-tsan  ThreadSanitizer: the multi-threaded unit tests (label "threads")
#   build-fuzz  clang libFuzzer: each target replays its seeds, then fuzzes briefly
# Stops at the first failing stage; prints the time of each stage at the end.
# ccache is used when installed (CCACHE_DISABLE=1 measures a cold build).
set -euo pipefail
cd "$(dirname "$0")"

jobs=$(nproc)
stages=() walls=() cpus=() current="" started=0 cpu_started=0 all_started=$(date +%s)
cpu_file=$(mktemp)

# CPU seconds (user + system) of every finished child so far: with other
# work on the machine it shows what a stage costs, where wall time does not.
# Sets $cpu; `times` must run in this shell, not in a $(...) subshell.
cpu_now() {
  times > "$cpu_file"
  cpu=$(tail -1 "$cpu_file" | awk '{ s = 0; for (i = 1; i <= 2; i++) { split($i, t, "m"); s += t[1] * 60 + t[2] } printf "%d", s }')
}

end_stage() {
  [ -n "$current" ] || return 0
  stages+=("$current")
  walls+=($(( $(date +%s) - started )))
  cpu_now
  cpus+=($(( cpu - cpu_started )))
}

report() {
  local rc=$?
  end_stage
  echo
  echo "== stage times (wall, and CPU seconds of all processes)"
  for i in "${!stages[@]}"; do
    printf '  %-28s %4d:%02d  %6d s CPU\n' "${stages[$i]}" $((walls[i] / 60)) $((walls[i] % 60)) "${cpus[$i]}"
  done
  local total=$(( $(date +%s) - all_started ))
  printf '  %-28s %4d:%02d\n' "total" $((total / 60)) $((total % 60))
  rm -f "$cpu_file"
  if [ "$finished" = 1 ]; then
    echo "All stages passed."
  else
    echo "FAILED in stage: ${current:-?} (exit $rc); later stages did not run."
  fi
}
finished=0
trap report EXIT
trap 'exit 143' TERM INT

stage() {
  end_stage
  cpu_now
  current=$1 started=$(date +%s) cpu_started=$cpu
  echo
  echo "== $1"
}

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# The engine compiles in groups of files (TARQ_UNITY): a quarter of the CPU
# of one file at a time, and it compiles four times here.
configure() { cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARQ_UNITY=ON "${launcher[@]}" "${@:2}" >/dev/null; }
# The normal build uses run.sh's flags (scripts/build-flags.sh), so the two
# share one build folder without rebuilding each other's work.
source scripts/build-flags.sh
# Sanitizer builds: line tables are enough for their reports. -Og compiles in
# about half the time -O1 takes with UBSan, and the tests spend their time
# waiting on sockets and child processes, not computing.
light_debug=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-Og -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-Og -g1 -DNDEBUG")

stage "install test tools"
scripts/install-deps.sh test

stage "normal build + bench smoke"
configure build "${normal_flags[@]}"
cmake --build build --target bench_programs
(cd build && ctest --output-on-failure -j"$jobs" -L bench)

stage "ASan+UBSan unit + e2e"
configure build-asan -DTARQ_SANITIZE=address,undefined "${light_debug[@]}"
cmake --build build-asan
# Twice as many tests as cores: they mostly wait on sockets and children
# (the unit shards use about a sixth of their wall time as CPU).
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j$((jobs * 2)))

stage "TSan threads"
configure build-tsan -DTARQ_SANITIZE=thread "${light_debug[@]}"
cmake --build build-tsan --target test_programs
# thread_tests must hold every multi-threaded test of unit_tests.
filter=$(sed -n 's/^set(THREAD_TEST_FILTER "\(.*\)")$/\1/p' CMakeLists.txt)
# Compared as sorted Suite.Test names: the order of registration follows the
# grouping of the test files, which differs between the two binaries.
test_names() { "$1" --gtest_list_tests --gtest_filter="$filter" | awk '/^[^ ]/ { s = $1 } /^  / { print s $1 }' | sort; }
if ! diff <(test_names build-asan/unit_tests) <(test_names build-tsan/thread_tests); then
  echo "thread_tests misses multi-threaded tests of unit_tests (see the THREAD_TEST_SOURCES rule in CMakeLists.txt)"
  exit 1
fi
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j"$jobs" -L threads)

stage "fuzz targets"
configure build-fuzz -DTARQ_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
cmake --build build-fuzz
(cd build-fuzz && ctest --output-on-failure -j"$jobs" -L fuzz)
finished=1
