#!/usr/bin/env bash
# bulkmail-send as a user runs it (settings file, list, journal, logs)
# sending 100,000 one-message sessions over 8 connections to Postfix's
# smtp-sink, against Postfix's smtp-source sending as many sessions of the
# same size over 8 connections to the same sink. Rounds of the two
# alternate; the median of each side counts. Each of our rounds must end
# with both logs written, and also gives the rate of its last tenth of rows
# over its first tenth (a journal that slows as it fills shows there) and
# its peak memory.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${BULKMAIL_BENCH_BUILD:-$here/../build-bench}"
send="$build/cli/bulkmail-send"
rows="${CAMPAIGN_100K_ROWS:-100000}"
rounds="${CAMPAIGN_100K_ROUNDS:-5}"
connections="${CAMPAIGN_100K_CONNECTIONS:-8}"

source "$here/lib/smtp-sink.sh"
work="$(mktemp -d)"
trap 'kill "$sink" 2>/dev/null; wait "$sink" 2>/dev/null || true; rm -rf "$work"' EXIT
source "$here/lib/cli-campaign.sh"
prepare_campaign "$port" "$rows"

# Prints the round's time; leaves its tail/head rate and peak memory in
# $work/tail_over_head and $work/memory.
ours_round() {
  rm -f "$work/ok.txt" "$work/fail.txt"
  local start; start=$(now)
  /usr/bin/python3 "$here/progress_times.py" /usr/bin/time -f %M -o "$work/kb" \
    "$send" "${common[@]}" --connections "$connections" 2>"$work/err" >>"$work/tail_over_head"
  local took=$(( $(now) - start ))
  cat "$work/kb" >>"$work/memory"
  local sent; sent="$(grep -c @ "$work/ok.txt" || true)"
  if [ "$sent" -ne "$rows" ] || [ ! -f "$work/fail.txt" ]; then
    echo "bulkmail-send logged $sent of $rows rows" >&2
    cat "$work/err" >&2
    exit 1
  fi
  echo "$took"
}
peer_round() {
  timed /usr/sbin/smtp-source -s "$connections" -m "$rows" -l "$size" -M bench.example -f from@example.com \
    -t to@example.org 127.0.0.1:"$port"
}

interleave_rounds "$rounds"
kb="$(sort -n "$work/memory" | tail -1)"
echo "messages $rows, $size bytes each, $connections connections, median of $rounds rounds"
echo "smtp-source    $(seconds "$peer_ns") s"
echo "bulkmail-send  $(seconds "$ours_ns") s"
echo "peak memory    $kb KB, $(awk -v k="$kb" -v n="$rows" 'BEGIN { printf "%.0f", k * 1024 / n }') bytes per row"
echo "tail_over_head $(median <"$work/tail_over_head")"
awk -v p="$peer_ns" -v o="$ours_ns" 'BEGIN { printf "ratio campaign_100k %.2f\n", p / o }'
