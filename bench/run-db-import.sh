#!/usr/bin/env bash
# The database import of 100,000 rows from an SQLite table into the recipient
# list, against the sqlite3 shell reading the same rows.
set -euo pipefail
build="${BULKMAIL_BENCH_BUILD:-$(cd "$(dirname "$0")/.." && pwd)/build-bench}"
bin="$build/bench/db_import_bench"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
"$bin" make "$work/recipients.db" 100000
"$bin" time "$work/recipients.db"
