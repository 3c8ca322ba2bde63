#!/usr/bin/env bash
# bulkmail-send with --reuse-session: 10,000 messages over one connection
# to Postfix's smtp-sink, RSET between them, against Postfix's smtp-source
# keeping its connection too (-d). Rounds of the two alternate; the median
# of each side counts.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${BULKMAIL_BENCH_BUILD:-$here/../build-bench}"
send="$build/cli/bulkmail-send"
rows="${REUSE_ROWS:-10000}"
rounds="${REUSE_ROUNDS:-5}"

source "$here/lib/smtp-sink.sh"
work="$(mktemp -d)"
trap 'kill "$sink" 2>/dev/null || true; rm -rf "$work"' EXIT
source "$here/lib/cli-campaign.sh"
prepare_campaign "$port" "$rows"

ours_round() { timed "$send" "${common[@]}" --reuse-session; }
peer_round() {
  timed /usr/sbin/smtp-source -d -s 1 -m "$rows" -l "$size" -M bench.example -f from@example.com -t to@example.org \
    127.0.0.1:"$port"
}

ours_round >/dev/null  # warm both sides up
peer_round >/dev/null
interleave_rounds "$rounds"
echo "messages $rows over one connection, $size bytes each, median of $rounds rounds"
echo "smtp-source -d  $(seconds "$peer_ns") s"
echo "bulkmail-send   $(seconds "$ours_ns") s"
awk -v p="$peer_ns" -v o="$ours_ns" 'BEGIN { printf "ratio relay_reuse %.2f\n", p / o }'
