#!/usr/bin/env bash
# Merging 10,000 rows into the campaign's message (an HTML body with three
# fields and a condition, its plain alternative, the subject and the To
# name) and writing each to bytes, against jinja2 rendering the same texts
# and Python's email package building the same messages. Rounds alternate
# between the two; each side's median time per message counts. The peer
# merges fewer rows a round, so that its rounds last about as long as ours.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${BULKMAIL_BENCH_BUILD:-$here/../build-bench}"
bin="$build/bench/merge_message_bench"
rows="${MERGE_MESSAGE_ROWS:-10000}"
peer_rows="${MERGE_MESSAGE_PEER_ROWS:-400}"
rounds="${MERGE_MESSAGE_ROUNDS:-5}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
work="$(mktemp -d)"
export work
trap 'rm -rf "$work"' EXIT
source "$here/lib/cli-campaign.sh"

# Nanoseconds a message.
ours_round() { timed_side ours "$rows" "$bin" "$rows"; }
peer_round() { timed_side peer "$peer_rows" /usr/bin/python3 "$here/merge_message_peer.py" "$peer_rows"; }

interleave_rounds "$rounds"
echo "median a message: ours $ours_ns ns, peer $peer_ns ns"
awk -v p="$peer_ns" -v o="$ours_ns" 'BEGIN { printf "ratio merge_message %.2f\n", p / o }'
