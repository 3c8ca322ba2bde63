#!/usr/bin/env bash
# Remakes the bounces in fixtures/ that a real Postfix writes: a private
# instance (tests/support/postfix_instance.sh) takes mail for unknown users
# and bounces it afterwards, as the large providers do, and keeps retrying a
# domain whose server does not answer until it warns of the delay. The
# reports land in the sender's maildir, from where they are copied.
#
#   bash make_bounce_fixtures.sh CERTS_DIR     (as root; CERTS_DIR from build/test-certs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
support=$here/../support
certs=$1
dir=$(mktemp -d /tmp/bulkmail-bounces-XXXXXX)
trap 'bash "$support/postfix_instance.sh" stop "$dir"; rm -rf "$dir"' EXIT

read -r smtp_port _ < <(bash "$support/postfix_instance.sh" start "$dir" "$certs/localhost.pem" "$certs/localhost.key" \
  campaign bulkmail.test "test pass 1")
conf() { postconf -c "$dir/etc" -e "$@"; }
# Only the sender has a mailbox; others are taken and bounced later.
conf 'virtual_mailbox_maps = inline:{ sender@example.org=inbox/ }' \
     'smtpd_reject_unlisted_recipient = no' \
     'transport_maps = inline:{ example.net=smtp:[127.0.0.1]:9 }' \
     'delay_warning_time = 1s' 'queue_run_delay = 1s' 'minimal_backoff_time = 1s' 'maximal_backoff_time = 2s' \
     'smtp_connect_timeout = 1s' 'smtp_tls_security_level = none'
kill -HUP "$(tr -d ' \n' <"$dir/queue/pid/master.pid")"
sleep 1

send() {  # TO SUBJECT
  swaks --silent 2 --server "127.0.0.1:$smtp_port" --tls --tls-verify --tls-ca-path "$certs/ca.pem" \
    --auth PLAIN --auth-user campaign@bulkmail.test --auth-password "test pass 1" \
    --helo client.example.org --from sender@example.org --to "$1" \
    --header "Subject: =?UTF-8?B?5pil5a2j5paw5ZOB?= $2" --body "Spring catalogue: a test message."
}
send nobody@example.org "unknown user"
send "first@example.org,second@example.org" "two unknown users"
send late@example.net "slow server"

deadline=$((SECONDS + 60))
while [ "$(ls "$dir/mail/inbox/new" 2>/dev/null | wc -l)" -lt 3 ] && [ $SECONDS -lt $deadline ]; do sleep 1; done
out=$here/fixtures
for f in "$dir"/mail/inbox/new/*; do
  if grep -q 'Action: delayed' "$f"; then
    cp "$f" "$out/postfix-delayed.eml"
  elif grep -q 'second@example.org' "$f"; then
    cp "$f" "$out/postfix-two-unknown-users.eml"
  elif grep -q 'nobody@example.org' "$f"; then
    cp "$f" "$out/postfix-unknown-user.eml"
  fi
done
ls -l "$out"/postfix-*.eml
