#!/usr/bin/env bash
# The recipient list with a million rows against a plain read-and-split of
# the same file. Memory is measured in a process of its own, also for a
# table whose other columns the list keeps.
set -euo pipefail
build="${BULKMAIL_BENCH_BUILD:-$(cd "$(dirname "$0")/.." && pwd)/build-bench}"
bin="$build/bench/list_import_bench"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A million lines: 900,000 addresses and 100,000 lines without one.
"$bin" make "$work/addresses.txt" 1000000
"$bin" memory "$work/addresses.txt" "$work/list.ydb"
# A million rows of a table with three other columns of ten bytes each.
"$bin" make-table "$work/table.csv" 1000000
"$bin" table-memory "$work/table.csv"
"$bin" time "$work/addresses.txt" "$work/list.ydb"
