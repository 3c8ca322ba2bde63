#!/usr/bin/env bash
# bulkmail-send as a user runs it (settings file, list file, journal, logs)
# with 8 connections, against Postfix's smtp-source with 8 sessions, each
# sending 2,000 one-message sessions of the same size to Postfix's
# smtp-sink through a relay that holds every reply of the server 20 ms, as
# a server across the country would. There the number of round trips of a
# session counts, not the work of either side. Rounds of the two alternate;
# the median of each side counts.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${BULKMAIL_BENCH_BUILD:-$here/../build-bench}"
send="$build/cli/bulkmail-send"
relay_program="$build/bench/delay_proxy"
rows="${PARALLEL_ROWS:-2000}"
rounds="${PARALLEL_ROUNDS:-5}"
connections="${PARALLEL_CONNECTIONS:-8}"
delay_ms="${PARALLEL_DELAY_MS:-20}"

source "$here/lib/smtp-sink.sh"
work="$(mktemp -d)"
"$relay_program" "$port" "$delay_ms" >"$work/relay.out" &
relay=$!
trap 'kill "$relay" "$sink" 2>/dev/null; wait "$relay" "$sink" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do
  [ -s "$work/relay.out" ] && break
  sleep 0.1
done
relay_port="$(head -1 "$work/relay.out")"
source "$here/lib/cli-campaign.sh"
prepare_campaign "$relay_port" "$rows"

ours_round() {
  local start; start=$(now)
  "$send" "${common[@]}" --connections "$connections" >/dev/null
  echo $(( $(now) - start ))
}
peer_round() {
  local start; start=$(now)
  /usr/sbin/smtp-source -s "$connections" -m "$rows" -l "$size" -M bench.example -f from@example.com \
    -t to@example.org 127.0.0.1:"$relay_port"
  echo $(( $(now) - start ))
}
# The relay's count of server replies held per session since it was last
# asked ("sessions N chunks K:COUNT ..."): the round trips of a session.
held_replies() {
  local lines; lines=$(wc -l <"$work/relay.out")
  kill -USR1 "$relay"
  for _ in $(seq 50); do
    [ "$(wc -l <"$work/relay.out")" -gt "$lines" ] && break
    sleep 0.02
  done
  tail -1 "$work/relay.out"
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$relay/stat"; }

ours_round >/dev/null  # warm both sides up
ours_replies="$(held_replies)"
peer_round >/dev/null
peer_replies="$(held_replies)"
ours=()
peer=()
ticks_before=$(cpu_ticks)
for _ in $(seq "$rounds"); do
  peer+=("$(peer_round)")
  ours+=("$(ours_round)")
done
ticks=$(( $(cpu_ticks) - ticks_before ))
ours_ns="$(printf '%s\n' "${ours[@]}" | median)"
peer_ns="$(printf '%s\n' "${peer[@]}" | median)"
total_ns=0
for t in "${ours[@]}" "${peer[@]}"; do total_ns=$(( total_ns + t )); done
echo "messages $rows, $size bytes each, $connections connections, replies held $delay_ms ms, median of $rounds rounds"
echo "server replies per session (relay's $(echo "$ours_replies" | cut -d' ' -f1-2), count:sessions)"
echo "  bulkmail-send  ${ours_replies#* chunks }"
echo "  smtp-source    ${peer_replies#* chunks }"
echo "relay cpu $(awk -v t="$ticks" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", t / hz }') s" \
  "in $(seconds "$total_ns") s of rounds"
echo "smtp-source    $(seconds "$peer_ns") s"
echo "bulkmail-send  $(seconds "$ours_ns") s"
awk -v p="$peer_ns" -v o="$ours_ns" 'BEGIN { printf "ratio campaign_parallel %.2f\n", p / o }'
