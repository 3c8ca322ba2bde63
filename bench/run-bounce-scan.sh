#!/usr/bin/env bash
# Classifying 10,000 messages of a maildir (bounce reports and ordinary
# mail) against Python's email package walking their delivery-status parts.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${BULKMAIL_BENCH_BUILD:-$here/../build-bench}"
bin="$build/bench/bounce_scan_bench"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$bin" make "$work/maildir" "${BOUNCE_SCAN_MESSAGES:-10000}" "$here/../tests/mailbox/fixtures"
"$bin" time "$work/maildir" "$here/bounce_scan_peer.py" "${BOUNCE_SCAN_ROUNDS:-5}"
