#!/usr/bin/env bash
# Composing and writing the campaign's message (an HTML body of 10 KB with
# its plain alternative, charsets chosen by content, base64), against
# Python's email package building and serialising the same message the
# same number of times in the same run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${BULKMAIL_BENCH_BUILD:-$here/../build-bench}"
bin="$build/bench/write_message_bench"
iterations="${WRITE_MESSAGE_ITERATIONS:-3000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$bin" body "$work"
ours="$("$bin" time "$work" "$iterations")"
peer="$(/usr/bin/python3 "$here/write_message_peer.py" "$work" "$iterations")"
echo "$ours" | grep -v '^ours_seconds'
echo "$peer" | grep -v '^peer_seconds'
ours_s="$(echo "$ours" | awk '$1 == "ours_seconds" {print $2}')"
peer_s="$(echo "$peer" | awk '$1 == "peer_seconds" {print $2}')"
awk -v p="$peer_s" -v o="$ours_s" 'BEGIN { printf "ratio write_message %.2f\n", p / o }'
