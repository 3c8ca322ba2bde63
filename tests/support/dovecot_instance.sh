#!/usr/bin/env bash
# A private Dovecot for the mailbox tests, in a folder of its own on two
# free loopback ports; the system's Dovecot, if any, is not touched.
#
#   bash dovecot_instance.sh start DIR CERT KEY USER PASSWORD [WATCH_PID]
#       Writes the configuration into DIR/etc (DIR must exist), starts the
#       instance and prints one line: "IMAP_PORT IMAPS_PORT". IMAP_PORT
#       offers STARTTLS and refuses a login before it; IMAPS_PORT is TLS from
#       the first byte. USER logs in with PASSWORD (a passwd-file); the mail
#       is the maildir DIR/maildir, owned by nobody, as whom Dovecot reads
#       it. With WATCH_PID the instance stops and DIR goes once that process
#       has gone, so a test that crashes leaves nothing running.
#   bash dovecot_instance.sh stop DIR
#
# Needs root: the master starts as root and serves mail as nobody, the
# login processes as dovenull, as Dovecot requires. Only standard output
# carries the ports.
set -euo pipefail
exec 3>&1 1>&2

source "$(dirname "${BASH_SOURCE[0]}")/server_instance.sh"

write_conf() {  # DIR CERT KEY IMAP_PORT IMAPS_PORT
  local dir=$1
  cat >"$dir/etc/dovecot.conf" <<CONF
base_dir = $dir/run
state_dir = $dir/state
log_path = $dir/dovecot.log
protocols = imap
listen = 127.0.0.1
ssl = yes
ssl_cert = <$2
ssl_key = <$3
disable_plaintext_auth = yes
auth_mechanisms = plain login
# A refused login answers at once: the tests try wrong passwords.
auth_failure_delay = 0
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $dir/etc/passwd
}
userdb {
  driver = static
  args = uid=65534 gid=65534 home=$dir/home
}
mail_location = maildir:$dir/maildir
first_valid_uid = 1
service imap-login {
  inet_listener imap {
    address = 127.0.0.1
    port = $4
  }
  inet_listener imaps {
    address = 127.0.0.1
    port = $5
    ssl = yes
  }
  chroot =
}
service anvil {
  chroot =
}
CONF
}

stop() {  # DIR
  stop_master "$1/run/master.pid" "$1"
}

start() {  # DIR CERT KEY USER PASSWORD [WATCH_PID]
  local dir=$1 imap_port imaps_port attempt
  chmod 755 "$dir"
  mkdir -p "$dir/etc" "$dir/run" "$dir/state" "$dir/home" "$dir/maildir/new" "$dir/maildir/cur" "$dir/maildir/tmp"
  printf '%s:%s\n' "$4" "$5" >"$dir/etc/passwd"
  chmod 644 "$dir/etc/passwd"
  chown -R 65534:65534 "$dir/home" "$dir/maildir"
  for attempt in 1 2 3; do
    read -r imap_port imaps_port < <(two_free_ports)
    write_conf "$dir" "$2" "$3" "$imap_port" "$imaps_port"
    dovecot -c "$dir/etc/dovecot.conf" </dev/null >/dev/null 2>&1 3>&- || continue
    # The master forks and returns before it listens.
    for _ in $(seq 1 50); do
      if /usr/bin/python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $imaps_port), 0.2)" 2>/dev/null; then
        [ -z "${6:-}" ] || watch "$dir" "$6"
        echo "$imap_port $imaps_port" >&3
        return 0
      fi
      sleep 0.1
    done
    stop "$dir"
  done
  cat "$dir/dovecot.log" >&2 2>/dev/null || true
  return 1
}

[ "$(id -u)" -eq 0 ] || { echo "dovecot_instance: needs root" >&2; exit 2; }
case "${1:-}" in
  start) shift; start "$@" ;;
  stop) stop "$2" ;;
  *) echo "usage: $0 start DIR CERT KEY USER PASSWORD [WATCH_PID] | stop DIR" >&2; exit 2 ;;
esac
