#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   PRESET=asan scripts/test.sh     runs the suite under the sanitizers
#   scripts/test.sh -L gc           passes further arguments to ctest
#   ZINTH_BUILD_BENCHMARKS=OFF      leaves the benchmark programs out (CI does)
#   ZINTH_BUILD_TARGETS="a b"       builds only these targets (pass a matching -R)
#   ZINTH_TEST_PCH=ON               precompiles the test framework's headers (CI)
#   ZINTH_TEST_OPTIMIZATION=-O0     the test sources' optimisation level
#   ZINTH_TEST_PER_PROGRAM=ON       one CTest entry per test program (CI)
#   ZINTH_WARNINGS_AS_ERRORS=ON     the product's sources with -Werror (the
#                                   default preset always; CI's sanitizer pass)
#   ZINTH_DEBUG_INFO=-g1            the sanitizer build's debug information
#                                   (-g1: line tables only, enough for reports)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
preset=${PRESET:-default}
configure=()
if [[ -n "${ZINTH_BUILD_BENCHMARKS:-}" ]]; then
  configure+=("-DZINTH_BUILD_BENCHMARKS=${ZINTH_BUILD_BENCHMARKS}")
elif [[ "$preset" != asan ]]; then
  configure+=("-DZINTH_BUILD_BENCHMARKS=ON")
fi
if [[ -n "${ZINTH_TEST_PCH:-}" ]]; then
  configure+=("-DZINTH_TEST_PCH=${ZINTH_TEST_PCH}")
fi
if [[ -n "${ZINTH_TEST_PER_PROGRAM:-}" ]]; then
  configure+=("-DZINTH_TEST_PER_PROGRAM=${ZINTH_TEST_PER_PROGRAM}")
fi
if [[ -n "${ZINTH_WARNINGS_AS_ERRORS:-}" ]]; then
  configure+=("-DZINTH_WARNINGS_AS_ERRORS=${ZINTH_WARNINGS_AS_ERRORS}")
fi
if [[ -n "${ZINTH_TEST_OPTIMIZATION:-}" ]]; then
  configure+=("-DZINTH_TEST_OPTIMIZATION=${ZINTH_TEST_OPTIMIZATION}")
fi
if [[ -n "${ZINTH_DEBUG_INFO:-}" && "$preset" == asan ]]; then
  configure+=("-DCMAKE_CXX_FLAGS_DEBUG=-O1 ${ZINTH_DEBUG_INFO}" "-DCMAKE_C_FLAGS_DEBUG=-O1 ${ZINTH_DEBUG_INFO}")
fi
cmake --preset "$preset" "${configure[@]}" >/dev/null
stage_start=$(date +%s)
if [[ -n "${ZINTH_BUILD_TARGETS:-}" ]]; then
  # shellcheck disable=SC2086 # a list of target names
  cmake --build --preset "$preset" --target ${ZINTH_BUILD_TARGETS}
else
  cmake --build --preset "$preset"
fi
built=$(date +%s)
echo "test.sh: $preset build took $((built - stage_start)) s"
# As many programs at once as there are cores, but no more than the memory
# holds: a sanitizer program can reach 2 GB, and a machine with many cores and
# little memory otherwise has programs killed by the kernel.
jobs=$(nproc)
per_job_mb=1024
if [[ "$preset" == asan ]]; then
  per_job_mb=2048
fi
available_mb=$(awk '/^MemAvailable:/ {print int($2 / 1024)}' /proc/meminfo 2>/dev/null || true)
if [[ -n "$available_mb" ]] && (( available_mb > 0 )); then
  by_memory=$(( available_mb / per_job_mb ))
  if (( by_memory < 1 )); then
    by_memory=1
  fi
  if (( by_memory < jobs )); then
    jobs=$by_memory
  fi
fi
echo "test.sh: $jobs tests at once ($(nproc) cores, ${available_mb:-unknown} MB available)"
status=0
ctest --preset "$preset" -j "$jobs" "$@" || status=$?
echo "test.sh: $preset tests took $(( $(date +%s) - built )) s"
if (( status != 0 )); then
  # What failed, last: a failed program's own output can be megabytes of
  # passing cases, and a log read in part shows only its head and tail.
  python3 tools/testlog/failure_digest.py "build/$preset" || true
fi
exit "$status"
