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
rounds="${CAMPAIGN_ROUNDS:-7}"

source "$here/lib/smtp-sink.sh"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$bin" "$port" "$rows" "$rounds"
