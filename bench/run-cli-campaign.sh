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
rounds="${CLI_ROUNDS:-5}"

source "$here/lib/smtp-sink.sh"
work="$(mktemp -d)"
trap 'kill "$sink" 2>/dev/null; wait "$sink" 2>/dev/null || true; rm -rf "$work"' EXIT
export BULKMAIL_CONFIG_DIR="$work/config"

printf '[SETUP]\r\nSMTP=127.0.0.1\r\nPORT=%s\r\nEMAIL=from@example.com\r\nSENDER=bench\r\nHELONAME=bench.example\r\n' \
  "$port" >"$work/Setup.ini"
for i in $(seq "$rows"); do printf 'to%s@example.org\r\n' "$i"; done >"$work/list.txt"
for i in $(seq 20); do printf '<p>line %s of the message for <%%mail%%></p>\r\n' "$i"; done >"$work/body.html"
common=(--settings "$work/Setup.ini" --list "$work/list.txt" --body "$work/body.html" --subject "bench"
  --journal "$work/journal.sqlite" --success-log "$work/ok.txt" --fail-log "$work/fail.txt")

# The size on the wire of one of our messages, for smtp-source's -l.
"$send" "${common[@]}" --dry-run --output-dir "$work/eml" >/dev/null
size="$(stat -c %s "$(ls "$work"/eml/*.eml | head -1)")"
rm -rf "$work/eml"

now() { date +%s%N; }
ours_round() {
  local start; start=$(now)
  "$send" "${common[@]}" >/dev/null
  echo $(( $(now) - start ))
}
peer_round() {
  local start; start=$(now)
  /usr/sbin/smtp-source -s 1 -m "$rows" -l "$size" -M bench.example -f from@example.com -t to@example.org \
    127.0.0.1:"$port"
  echo $(( $(now) - start ))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

ours_round >/dev/null  # warm both sides up
peer_round >/dev/null
ours=()
peer=()
for _ in $(seq "$rounds"); do
  peer+=("$(peer_round)")
  ours+=("$(ours_round)")
done
ours_ns="$(printf '%s\n' "${ours[@]}" | median)"
peer_ns="$(printf '%s\n' "${peer[@]}" | median)"
echo "messages $rows, $size bytes each, median of $rounds rounds"
echo "smtp-source    $(awk -v n="$peer_ns" 'BEGIN { printf "%.3f", n / 1e9 }') s"
echo "bulkmail-send  $(awk -v n="$ours_ns" 'BEGIN { printf "%.3f", n / 1e9 }') s"
awk -v p="$peer_ns" -v o="$ours_ns" 'BEGIN { printf "ratio cli_campaign %.2f\n", p / o }'
