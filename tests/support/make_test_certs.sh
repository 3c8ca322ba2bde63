#!/usr/bin/env bash
# Makes throwaway certificates for TLS tests in DIR, all ECDSA P-256:
#   ca.pem                    the test CA the client is told to trust
#   server.pem/.key           for localhost and 127.0.0.1, signed by the CA
#   wronghost.pem/.key        for other.example, signed by the CA
#   expired.pem/.key          for localhost, signed by the CA, over in 2020
#   unknown.pem/.key          for localhost, signed by a CA nobody trusts
set -euo pipefail
dir="$1"
mkdir -p "$dir"
cd "$dir"

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

make_ca() {  # name
  key "$1.key"
  openssl req -x509 -new -key "$1.key" -subj "/CN=Bulk mail test CA $1" -days 3650 -out "$1.pem" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  mkdir -p "$1.db"
  : >"$1.db/index.txt"
  cat >"$1.cnf" <<CNF
[ca]
default_ca = this
[this]
dir = $PWD/$1.db
database = \$dir/index.txt
new_certs_dir = \$dir
serial = \$dir/serial
certificate = $PWD/$1.pem
private_key = $PWD/$1.key
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = copy
[anything]
commonName = supplied
CNF
  openssl rand -hex 8 >"$1.db/serial"
}

# name ca san [start end]
issue() {
  key "$1.key"
  openssl req -new -key "$1.key" -subj "/CN=$1" -addext "subjectAltName=$3" -out "$1.csr" 2>/dev/null
  local dates=(-days 825)
  [ $# -ge 5 ] && dates=(-startdate "$4" -enddate "$5")
  openssl ca -batch -notext -config "$2.cnf" "${dates[@]}" -in "$1.csr" -out "$1.pem" 2>/dev/null
}

make_ca ca
make_ca otherca
issue server ca "DNS:localhost,IP:127.0.0.1"
issue wronghost ca "DNS:other.example"
issue expired ca "DNS:localhost,IP:127.0.0.1" 20200101000000Z 20200201000000Z
issue unknown otherca "DNS:localhost,IP:127.0.0.1"
