# What bulkmail-send needs to send as a user runs it, for the benchmarks that
# time it against smtp-source. Source it with `send` and `work` set, then
# call prepare_campaign PORT ROWS [MORE ARGUMENTS OF bulkmail-send]: it
# writes the settings file, the list and the body into $work, and sets
# `common` (the command line) and `size` (the bytes of one message on the
# wire, for smtp-source's -l, measured on the list's first row).
export BULKMAIL_CONFIG_DIR="$work/config"

prepare_campaign() {
  local port="$1" rows="$2"
  shift 2
  printf '[SETUP]\r\nSMTP=127.0.0.1\r\nPORT=%s\r\nEMAIL=from@example.com\r\nSENDER=bench\r\nHELONAME=bench.example\r\n' \
    "$port" >"$work/Setup.ini"
  awk -v n="$rows" 'BEGIN { for (i = 1; i <= n; i++) printf "to%d@example.org\r\n", i }' >"$work/list.txt"
  head -1 "$work/list.txt" >"$work/first.txt"
  for i in $(seq 20); do printf '<p>line %s of the message for <%%mail%%></p>\r\n' "$i"; done >"$work/body.html"
  local message=(--body "$work/body.html" --subject "bench" "$@")
  common=(--settings "$work/Setup.ini" --list "$work/list.txt" "${message[@]}"
    --journal "$work/journal.sqlite" --success-log "$work/ok.txt" --fail-log "$work/fail.txt")
  # One row's message tells the size: every row's is as long.
  "$send" --settings "$work/Setup.ini" --list "$work/first.txt" "${message[@]}" --journal "$work/dry.sqlite" \
    --dry-run --output-dir "$work/eml" >/dev/null
  size="$(stat -c %s "$(ls "$work"/eml/*.eml | head -1)")"
  rm -rf "$work/eml"
}

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() { awk -v n="$1" 'BEGIN { printf "%.3f", n / 1e9 }'; }

# Runs a benchmark program's side that prints "SIDE_seconds S" for COUNT
# items (and more lines, passed to stderr) and prints its nanoseconds an
# item: timed_side SIDE COUNT COMMAND...
timed_side() {
  local side="$1" count="$2" out
  shift 2
  out="$("$@")"
  echo "$out" | grep -v "^${side}_seconds" >&2
  echo "$out" | awk -v key="${side}_seconds" -v n="$count" '$1 == key { printf "%.0f", $2 * 1e9 / n }'
}

# Alternates ROUNDS rounds of the calling script's peer_round and
# ours_round (each prints its time in nanoseconds) and sets peer_ns and
# ours_ns to the medians: the machine's noise falls on both sides alike.
interleave_rounds() {
  local rounds="$1" ours=() peer=()
  for _ in $(seq "$rounds"); do
    peer+=("$(peer_round)")
    ours+=("$(ours_round)")
  done
  ours_ns="$(printf '%s\n' "${ours[@]}" | median)"
  peer_ns="$(printf '%s\n' "${peer[@]}" | median)"
}

# Runs a command with its output dropped and prints how long it took in
# nanoseconds.
timed() {
  local start; start=$(now)
  "$@" >/dev/null
  echo $(( $(now) - start ))
}
