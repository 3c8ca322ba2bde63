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
  for i in $(seq "$rows"); do printf 'to%s@example.org\r\n' "$i"; done >"$work/list.txt"
  head -1 "$work/list.txt" >"$work/first.txt"
  for i in $(seq 20); do printf '<p>line %s of the message for <%%mail%%></p>\r\n' "$i"; done >"$work/body.html"
  local message=(--body "$work/body.html" --subject "bench" "$@")
  common=(--settings "$work/Setup.ini" --list "$work/list.txt" "${message[@]}"
    --journal "$work/journal.sqlite" --success-log "$work/ok.txt" --fail-log "$work/fail.txt")
  "$send" --settings "$work/Setup.ini" --list "$work/first.txt" "${message[@]}" --journal "$work/dry.sqlite" \
    --dry-run --output-dir "$work/eml" >/dev/null
  size="$(stat -c %s "$(ls "$work"/eml/*.eml | head -1)")"
  rm -rf "$work/eml"
}

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() { awk -v n="$1" 'BEGIN { printf "%.3f", n / 1e9 }'; }
