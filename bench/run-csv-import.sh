#!/usr/bin/env bash
# A million-line UTF-8 CSV into the recipient list against Python's csv
# module reading the same file into a list of pairs.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${BULKMAIL_BENCH_BUILD:-$here/../build-bench}"
bin="$build/bench/csv_import_bench"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$bin" make "$work/people.csv" 1000000
"$bin" time "$work/people.csv" "$here/csv_import_peer.py"
