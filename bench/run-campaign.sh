#!/usr/bin/env bash
# A campaign of checked rows through the real main window (offscreen) to
# Postfix's smtp-sink on loopback, against the same one-message sessions
# through the SMTP client alone, in the same run. smtp-sink is started here
# on a free port and stopped after.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${BULKMAIL_BENCH_BUILD:-$here/../build-bench}"
bin="$build/bench/campaign_bench"
rows="${CAMPAIGN_ROWS:-2000}"
rounds="${CAMPAIGN_ROUNDS:-3}"

port="$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
user=()
[ "$(id -u)" -eq 0 ] && user=(-u nobody)  # smtp-sink refuses to run as root
/usr/sbin/smtp-sink "${user[@]}" -a 127.0.0.1:"$port" 256 &
sink=$!
trap 'kill "$sink" 2>/dev/null; wait "$sink" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$bin" "$port" "$rows" "$rounds"
