# Sourced by run.sh and test.sh: the flags of the normal build in ./build.
# Optimised, with line tables only: enough for a crash report's offset to be
# read back with addr2line, and a fifth quicker to compile than full -g.
# The engine compiles in groups of files (TARQ_UNITY), a quarter of the CPU.
normal_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
              -DTARQ_UNITY=ON)
