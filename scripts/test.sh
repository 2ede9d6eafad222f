#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   PRESET=asan scripts/test.sh     runs the suite under the sanitizers
#   scripts/test.sh -L gc           passes further arguments to ctest
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
preset=${PRESET:-default}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" -j "$(nproc)" "$@"
