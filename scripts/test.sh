#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   PRESET=asan scripts/test.sh     runs the suite under the sanitizers
#   scripts/test.sh -L gc           passes further arguments to ctest
#   ZINTH_BUILD_BENCHMARKS=OFF      leaves the benchmark programs out (CI does)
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
cmake --preset "$preset" "${configure[@]}" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" -j "$(nproc)" "$@"
