# What the private server instances of the tests share. Sourced by
# postfix_instance.sh and dovecot_instance.sh; each defines its own `stop DIR`.

two_free_ports() {
  /usr/bin/python3 -c '
import socket
held = [socket.socket() for _ in range(2)]
for s in held:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in held))'
}

# Ends the master whose pid is in PID_FILE, but only if it is this
# instance's (its command line names DIR/etc), not whatever has the number
# now. On TERM a master ends its children and then itself.
stop_master() {  # PID_FILE DIR
  local pid
  [ -s "$1" ] || return 0
  pid=$(tr -d ' \n' <"$1")
  grep -qF "$2/etc" "/proc/$pid/cmdline" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

# Stops the instance and removes DIR once WATCH_PID has gone; detached from
# every pipe of the caller, so a "$(...)" around "start" ends at once.
watch() {  # DIR WATCH_PID
  setsid bash -c '
    while kill -0 "$2" 2>/dev/null; do sleep 1; done
    bash "$0" stop "$1"
    rm -rf "$1"
  ' "$0" "$1" "$2" </dev/null >/dev/null 2>&1 3>&- &
}
