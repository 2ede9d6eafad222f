#!/usr/bin/env bash
# Installs what is missing, builds the product and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target cosvela
exec ./build/default/shell/ios/cosvela.app/cosvela "$@"
