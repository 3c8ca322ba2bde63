#!/usr/bin/env bash
# bulkmail-send sending 200 messages that each carry the same 10 MB
# attachment to Postfix's smtp-sink, against smtp-source sending as many
# messages of the same size to the same sink. Rounds of the two alternate;
# the median of each side counts. The attachment is read and encoded once
# for the whole run, so the program's peak memory must stay under three
# times the attachment's encoded size; the script fails when it does not.
# Arguments are passed on to bulkmail-send (e.g. --connections 16).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${BULKMAIL_BENCH_BUILD:-$here/../build-bench}"
send="$build/cli/bulkmail-send"
rows="${ATTACHMENT_ROWS:-200}"
rounds="${ATTACHMENT_ROUNDS:-5}"
megabytes="${ATTACHMENT_MB:-10}"

source "$here/lib/smtp-sink.sh"
work="$(mktemp -d)"
trap 'kill "$sink" 2>/dev/null; wait "$sink" 2>/dev/null || true; rm -rf "$work"' EXIT
source "$here/lib/cli-campaign.sh"
head -c "$((megabytes * 1024 * 1024))" /dev/urandom >"$work/brochure.bin"
send_args=(--attach "$work/brochure.bin" "$@")
prepare_campaign "$port" "$rows" "${send_args[@]}"
# Base64 lines of 76 characters and CR LF from 57 bytes each.
attachment_bytes="$(stat -c %s "$work/brochure.bin")"
encoded_kb=$(( (attachment_bytes + 56) / 57 * 78 / 1024 ))

# Each round of ours leaves its peak (KB) in $work/peak.
ours_round() {
  local start; start=$(now)
  /usr/bin/time -f %M -o "$work/peak" "$send" "${common[@]}" >/dev/null
  echo $(( $(now) - start ))
}
peer_round() {
  local start; start=$(now)
  /usr/sbin/smtp-source -s 1 -m "$rows" -l "$size" -M bench.example -f from@example.com -t to@example.org \
    127.0.0.1:"$port"
  echo $(( $(now) - start ))
}

ours_round >/dev/null  # warm both sides up
peer_round >/dev/null
ours=()
peer=()
for _ in $(seq "$rounds"); do
  peer+=("$(peer_round)")
  ours+=("$(ours_round)")
  tail -1 "$work/peak" >>"$work/peaks"
done
peak_kb="$(sort -n "$work/peaks" | tail -1)"
ours_ns="$(printf '%s\n' "${ours[@]}" | median)"
peer_ns="$(printf '%s\n' "${peer[@]}" | median)"
echo "messages $rows with a ${megabytes} MB attachment, $size bytes each, median of $rounds rounds"
echo "smtp-source    $(seconds "$peer_ns") s"
echo "bulkmail-send  $(seconds "$ours_ns") s"
echo "peak memory of bulkmail-send $peak_kb KB; the attachment encoded is $encoded_kb KB (limit: 3 times)"
awk -v p="$peer_ns" -v o="$ours_ns" 'BEGIN { printf "ratio attachment_campaign %.2f\n", p / o }'
if [ "$peak_kb" -ge $(( 3 * encoded_kb )) ]; then
  echo "bulkmail-send needed more than 3 times the attachment's encoded size" >&2
  exit 1
fi
