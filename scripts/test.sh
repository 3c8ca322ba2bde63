#!/usr/bin/env bash
# Installs what is missing, builds everything, starts the servers the tests
# need on loopback, and runs every test: the normal build, then the
# sanitizer build of the core rooms with the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"

CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBULKMAIL_FUZZ=ON -DBULKMAIL_GUI=OFF -DBULKMAIL_BENCH=OFF
cmake --build build-fuzz -j"$jobs"

# PostgreSQL for the database import; its connection string goes to the
# tests through BULKMAIL_PG_CONNECTION. A server started here is stopped
# again when the tests are done.
eval "$(bash scripts/start-postgres.sh)"
trap '[ -z "${BULKMAIL_PG_STOP:-}" ] || $BULKMAIL_PG_STOP >&2 || true' EXIT

export QT_QPA_PLATFORM=offscreen
status=0
(cd build && ctest --output-on-failure --timeout 600 -j"$jobs") || status=1
(cd build-fuzz && ctest --output-on-failure --timeout 600 -j"$jobs") || status=1
exit $status
