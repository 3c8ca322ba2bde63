#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBULKMAIL_BENCH=OFF
cmake --build build -j"$(nproc)" --target bulkmail
exec ./build/app/bulkmail "$@"
