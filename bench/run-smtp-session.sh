#!/usr/bin/env bash
# One-message SMTP sessions to Postfix's smtp-sink on loopback: our client
# against Postfix's smtp-source, same sessions, same size, same sink, same
# run. smtp-sink is started here on a free port and stopped after.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${BULKMAIL_BENCH_BUILD:-$here/../build-bench}"
bin="$build/bench/smtp_session_bench"
sessions="${SMTP_SESSIONS:-1000}"
payload="${SMTP_PAYLOAD_BYTES:-2000}"
rounds="${SMTP_ROUNDS:-10}"

source "$here/lib/smtp-sink.sh"
"$bin" /usr/sbin/smtp-source "$port" "$sessions" "$payload" "$rounds"
