#!/usr/bin/env bash
# bulkmail-send as a user runs it (settings file, list file, journal,
# logs) sending 2,000 one-message sessions over one connection at a time to
# Postfix's smtp-sink, against Postfix's smtp-source sending as many
# one-message sessions of the same size to the same sink. Rounds of the two
# alternate; the median of each side counts.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${BULKMAIL_BENCH_BUILD:-$here/../build-bench}"
send="$build/cli/bulkmail-send"
rows="${CLI_ROWS:-2000}"
rounds="${CLI_ROUNDS:-7}"

source "$here/lib/smtp-sink.sh"
work="$(mktemp -d)"
trap 'kill "$sink" 2>/dev/null; wait "$sink" 2>/dev/null || true; rm -rf "$work"' EXIT
source "$here/lib/cli-campaign.sh"
prepare_campaign "$port" "$rows"

ours_round() { timed "$send" "${common[@]}"; }
peer_round() {
  timed /usr/sbin/smtp-source -s 1 -m "$rows" -l "$size" -M bench.example -f from@example.com -t to@example.org \
    127.0.0.1:"$port"
}

ours_round >/dev/null  # warm both sides up
peer_round >/dev/null
interleave_rounds "$rounds"
echo "messages $rows, $size bytes each, median of $rounds rounds"
echo "smtp-source    $(seconds "$peer_ns") s"
echo "bulkmail-send  $(seconds "$ours_ns") s"
awk -v p="$peer_ns" -v o="$ours_ns" 'BEGIN { printf "ratio cli_campaign %.2f\n", p / o }'
