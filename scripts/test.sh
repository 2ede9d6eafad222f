#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   PRESET=asan scripts/test.sh     runs the suite under the sanitizers
#   scripts/test.sh -L gc           passes further arguments to ctest
#   ZINTH_BUILD_BENCHMARKS=OFF      leaves the benchmark programs out (CI does)
#   ZINTH_BUILD_TARGETS="a b"       builds only these targets (pass a matching -R)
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
if [[ -n "${ZINTH_BUILD_TARGETS:-}" ]]; then
  # shellcheck disable=SC2086 # a list of target names
  cmake --build --preset "$preset" --target ${ZINTH_BUILD_TARGETS}
else
  cmake --build --preset "$preset"
fi
ctest --preset "$preset" -j "$(nproc)" "$@"
