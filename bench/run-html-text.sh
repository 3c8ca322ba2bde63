#!/usr/bin/env bash
# The plain text of a 16 KB HTML letter as Word saves it, made by the
# campaign's own reader against Qt's rich-text document reading the same
# body. Rounds alternate between the two; each side's median time per body
# counts. The peer reads fewer bodies a round, so that its rounds last about
# as long as ours.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${BULKMAIL_BENCH_BUILD:-$here/../build-bench}"
bin="$build/bench/html_text_bench"
bodies="${HTML_TEXT_BODIES:-16000}"
peer_bodies="${HTML_TEXT_PEER_BODIES:-750}"
rounds="${HTML_TEXT_ROUNDS:-5}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
work="$(mktemp -d)"
export work
trap 'rm -rf "$work"' EXIT
source "$here/lib/cli-campaign.sh"

# Nanoseconds a body.
ours_round() { timed_side ours "$bodies" "$bin" ours "$bodies"; }
peer_round() { timed_side peer "$peer_bodies" "$bin" peer "$peer_bodies"; }

interleave_rounds "$rounds"
echo "median a body: ours $ours_ns ns, peer $peer_ns ns"
awk -v p="$peer_ns" -v o="$ours_ns" 'BEGIN { printf "ratio html_text %.2f\n", p / o }'
