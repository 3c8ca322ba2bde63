#!/usr/bin/env bash
# A private Postfix for the tests, strict where real servers are strict, in a
# folder of its own on two free loopback ports; the system's Postfix, if any,
# is not touched.
#
#   bash postfix_instance.sh start DIR CERT KEY USER DOMAIN PASSWORD [WATCH_PID]
#       Writes the configuration into DIR/etc (DIR must exist and be empty),
#       starts the instance and prints one line: "SMTP_PORT SMTPS_PORT".
#       The login is USER@DOMAIN with PASSWORD (Cyrus SASL, sasldb). Mail
#       to any address of example.org, example.com or example.net is
#       delivered into the maildir DIR/mail/inbox (new/ holds each message
#       as Postfix delivered it, its own headers first). With WATCH_PID the
#       instance stops and DIR goes once that process has gone, so a test
#       that crashes leaves nothing running.
#   bash postfix_instance.sh stop DIR
#       Stops the instance; quiet when it is not running.
#
# Needs root (the master process starts as root, as Postfix does). Only
# standard output carries the ports; everything else goes to standard error.
set -euo pipefail
exec 3>&1 1>&2

source "$(dirname "${BASH_SOURCE[0]}")/server_instance.sh"

write_main_cf() {  # DIR CERT KEY
  local dir=$1
  cat >"$dir/etc/main.cf" <<EOF
compatibility_level = 3.6
queue_directory = $dir/queue
data_directory = $dir/data
maillog_file_prefixes = $dir
maillog_file = $dir/maillog
syslog_name = postfix-test
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
myhostname = postfix.test
mydestination =
relay_domains =
alias_maps =
alias_database =
local_recipient_maps =
# The tests read the message as it was sent: no headers added or rewritten
# for clients on loopback, but the Received line tells TLS and login.
local_header_rewrite_clients =
smtpd_tls_received_header = yes
smtpd_sasl_authenticated_header = yes

# Every message lands in one maildir the tests read.
virtual_mailbox_domains = example.org, example.com, example.net
virtual_mailbox_base = $dir/mail
virtual_mailbox_maps = static:inbox/
virtual_uid_maps = static:65534
virtual_gid_maps = static:65534

smtpd_tls_cert_file = $2
smtpd_tls_key_file = $3
smtpd_tls_security_level = may
smtpd_tls_auth_only = yes

smtpd_sasl_auth_enable = yes
smtpd_sasl_type = cyrus
smtpd_sasl_path = smtpd
cyrus_sasl_config_path = $dir/etc/sasl

# Only a logged-in client gets mail through, so a delivered message proves
# its login.
smtpd_relay_restrictions = permit_sasl_authenticated, reject
smtpd_helo_required = yes
smtpd_helo_restrictions = reject_invalid_helo_hostname, reject_non_fqdn_helo_hostname
smtpd_data_restrictions = reject_unauth_pipelining
smtpd_forbid_unauth_pipelining = yes
strict_8bitmime = yes
strict_mime_encoding_domain = yes
message_size_limit = 102400
EOF
}

write_master_cf() {  # DIR SMTP_PORT SMTPS_PORT
  # Nothing chrooted: the instance lives outside the system's queue folder.
  cat >"$1/etc/master.cf" <<EOF
127.0.0.1:$2 inet n - n - - smtpd
127.0.0.1:$3 inet n - n - - smtpd -o smtpd_tls_wrappermode=yes
cleanup   unix  n - n - 0 cleanup
qmgr      unix  n - n 300 1 qmgr
tlsmgr    unix  - - n 1000? 1 tlsmgr
rewrite   unix  - - n - - trivial-rewrite
bounce    unix  - - n - 0 bounce
defer     unix  - - n - 0 bounce
trace     unix  - - n - 0 bounce
verify    unix  - - n - 1 verify
flush     unix  n - n 1000? 0 flush
proxymap  unix  - - n - - proxymap
smtp      unix  - - n - - smtp
relay     unix  - - n - - smtp
showq     unix  n - n - - showq
error     unix  - - n - - error
retry     unix  - - n - - error
discard   unix  - - n - - discard
local     unix  - n n - - local
virtual   unix  - n n - - virtual
anvil     unix  - - n - 1 anvil
scache    unix  - - n - 1 scache
postlog   unix-dgram n - n - 1 postlogd
EOF
}

write_sasl() {  # DIR USER DOMAIN PASSWORD
  local dir=$1
  mkdir -p "$dir/etc/sasl"
  cat >"$dir/etc/sasl/smtpd.conf" <<EOF
pwcheck_method: auxprop
auxprop_plugin: sasldb
mech_list: PLAIN LOGIN
sasldb_path: $dir/sasldb2
EOF
  printf '%s' "$4" | saslpasswd2 -p -c -f "$dir/sasldb2" -u "$3" "$2"
  # smtpd reads it as the postfix user; a throw-away test login.
  chown postfix "$dir/sasldb2"
}

stop() {  # DIR
  stop_master "$1/queue/pid/master.pid" "$1"
}

# The queue folders with the owners and modes Postfix's own set-up gives them.
make_queue() {  # QUEUE_DIR
  local name
  for name in active bounce corrupt defer deferred flush hold incoming private saved trace; do
    install -d -o postfix -g root -m 700 "$1/$name"
  done
  install -d -o postfix -g postdrop -m 730 "$1/maildrop"
  install -d -o postfix -g postdrop -m 710 "$1/public"
  install -d -o root -g root -m 755 "$1/pid"
}

start() {  # DIR CERT KEY USER DOMAIN PASSWORD [WATCH_PID]
  local dir=$1
  local smtp_port smtps_port attempt
  chmod 755 "$dir"
  mkdir -p "$dir/etc" "$dir/queue" "$dir/data" "$dir/mail"
  chown postfix "$dir/data"
  chmod 700 "$dir/data"
  chown 65534:65534 "$dir/mail"
  write_main_cf "$dir" "$2" "$3"
  write_sasl "$dir" "$4" "$5" "$6"
  make_queue "$dir/queue"
  # A port found free may be taken by another test before the master binds
  # it: then again with new ones.
  for attempt in 1 2 3; do
    read -r smtp_port smtps_port < <(two_free_ports)
    write_master_cf "$dir" "$smtp_port" "$smtps_port"
    # The master itself rather than "postfix start", whose checks of every
    # file take seconds; -w returns once it listens. It outlives this
    # script, so it must not hold the caller's pipe.
    if "$(postconf -h daemon_directory)/master" -c "$dir/etc" -w </dev/null >/dev/null 2>&1 3>&-; then
      [ -z "${7:-}" ] || watch "$dir" "$7"
      echo "$smtp_port $smtps_port" >&3
      return 0
    fi
  done
  cat "$dir/maillog" >&2 2>/dev/null || true
  return 1
}

[ "$(id -u)" -eq 0 ] || { echo "postfix_instance: needs root" >&2; exit 2; }
case "${1:-}" in
  start) shift; start "$@" ;;
  stop) stop "$2" ;;
  *) echo "usage: $0 start DIR CERT KEY USER DOMAIN PASSWORD [WATCH_PID] | stop DIR" >&2; exit 2 ;;
esac
