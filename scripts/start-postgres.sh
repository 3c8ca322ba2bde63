#!/usr/bin/env bash
# Starts PostgreSQL on loopback for the database import tests and prints the
# one line that hands its connection string to them:
#   eval "$(bash scripts/start-postgres.sh)"
# Safe to run again: the cluster, the login and the database are made only
# when missing. When this script started the server, a second line hands
# over the command that stops it again. Everything else goes to standard
# error.
set -euo pipefail
exec 3>&1 1>&2
cd "$(dirname "$0")/.."

version=15
cluster=main
role=bulkmail_test
database=bulkmail_test
# A login for throw-away test data on 127.0.0.1 only.
password=bulkmail_test_pw

if ! command -v pg_ctlcluster >/dev/null; then bash scripts/install-deps.sh; fi

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else sudo -u postgres "$@"; fi
}
cluster_field() {  # column N of `pg_lsclusters` for our cluster
  pg_lsclusters -h | awk -v v="$version" -v c="$cluster" -v n="$1" '$1 == v && $2 == c { print $n }'
}

if [ -z "$(cluster_field 1)" ]; then
  $SUDO pg_createcluster "$version" "$cluster"
fi
if [ "$(cluster_field 4)" != "online" ]; then
  # The server outlives this script: it must not inherit the pipe behind
  # fd 3, or the caller's "$(...)" would wait for it to exit.
  $SUDO pg_ctlcluster "$version" "$cluster" start 3>&- </dev/null
  echo "export BULKMAIL_PG_STOP='$SUDO pg_ctlcluster $version $cluster stop'" >&3
fi
port=$(cluster_field 3)

for _ in $(seq 1 60); do
  pg_isready -q -h 127.0.0.1 -p "$port" && break
  sleep 0.5
done
pg_isready -h 127.0.0.1 -p "$port"

psql_admin() { as_postgres psql -p "$port" -v ON_ERROR_STOP=1 -qAtX "$@"; }
if [ "$(psql_admin -c "SELECT 1 FROM pg_roles WHERE rolname = '$role'")" != "1" ]; then
  psql_admin -c "CREATE ROLE $role LOGIN PASSWORD '$password'"
else
  psql_admin -c "ALTER ROLE $role LOGIN PASSWORD '$password'"
fi
if [ "$(psql_admin -c "SELECT 1 FROM pg_database WHERE datname = '$database'")" != "1" ]; then
  psql_admin -c "CREATE DATABASE $database OWNER $role ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0"
fi

echo "export BULKMAIL_PG_CONNECTION='Provider=PostgreSQL;Host=127.0.0.1;Port=$port;Database=$database;User ID=$role;Password=$password'" >&3
