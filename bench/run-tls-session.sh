#!/usr/bin/env bash
# One-message sessions with implicit TLS to a small event-driven TLS sink on
# loopback (ECDSA P-256 test certificate): our client against Python's
# smtplib.SMTP_SSL sending the same sessions from one process, same run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${BULKMAIL_BENCH_BUILD:-$here/../build-bench}"
bin="$build/bench/tls_session_bench"
sessions="${TLS_SESSIONS:-300}"
payload="${TLS_PAYLOAD_BYTES:-2000}"
rounds="${TLS_ROUNDS:-7}"
work="$(mktemp -d)"
sink=""
cleanup() {
  # The sink ends by the signal, so its wait returns 143: not a failure.
  if [ -n "$sink" ]; then
    kill "$sink" 2>/dev/null || true
    wait "$sink" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
bash "$here/../tests/support/make_test_certs.sh" "$work/certs"
"$build/tests/tls_sink" "$work/certs/localhost.pem" "$work/certs/localhost.key" >"$work/port" &
sink=$!
for _ in $(seq 50); do
  [ -s "$work/port" ] && break
  sleep 0.1
done
"$bin" "$(cat "$work/port")" "$work/certs/ca.pem" "$sessions" "$payload" "$rounds" "$here/tls_session_peer.py"
