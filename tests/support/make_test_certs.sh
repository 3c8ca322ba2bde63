#!/usr/bin/env bash
# Makes the certificates the TLS tests present, into DIR (made when missing):
#   ca.pem                       the test CA the client is told to trust
#   localhost.pem/.key           for "localhost" and 127.0.0.1, from that CA
#   other-host.pem/.key          for "other-host.test" only, from that CA
#   expired.pem/.key             for localhost, from that CA, valid only in 2001
#   untrusted.pem/.key           for localhost, from a second CA nobody trusts
#   untrusted-ca.pem             that second CA
#   selfsigned.pem/.key          for localhost, signed by its own key
# Each .pem holds the leaf alone; the servers send no chain, the CA is known.
# ECDSA P-256 keys: signing is cheap, so handshakes stay fast in the tests.
#
#   bash make_test_certs.sh DIR
set -euo pipefail
out=$1
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

new_key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

new_ca() {  # NAME COMMON_NAME
  new_key "$work/$1.key"
  openssl req -x509 -new -key "$work/$1.key" -out "$work/$1.pem" -days 3650 -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
}

leaf_extensions() {  # SUBJECT_ALT_NAME
  printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=serverAuth" "subjectAltName=$1" >"$work/ext.cnf"
}

# A leaf signed by CA, valid from now on for ten years.
new_leaf() {  # NAME CA COMMON_NAME SUBJECT_ALT_NAME
  new_key "$work/$1.key"
  openssl req -new -key "$work/$1.key" -subj "/CN=$3" -out "$work/$1.csr"
  leaf_extensions "$4"
  openssl x509 -req -in "$work/$1.csr" -CA "$work/$2.pem" -CAkey "$work/$2.key" -set_serial "0x$(openssl rand -hex 8)" \
    -days 3650 -extfile "$work/ext.cnf" -out "$work/$1.pem" 2>/dev/null
}

# A leaf that is its own issuer, as small servers make for themselves.
new_self_signed_leaf() {  # NAME COMMON_NAME SUBJECT_ALT_NAME
  new_key "$work/$1.key"
  openssl req -x509 -new -key "$work/$1.key" -out "$work/$1.pem" -days 3650 -subj "/CN=$2" \
    -addext "basicConstraints=CA:FALSE" -addext "keyUsage=critical,digitalSignature" \
    -addext "extendedKeyUsage=serverAuth" -addext "subjectAltName=$3"
}

# A leaf whose whole validity lies in the past: `openssl x509` can only
# start a certificate now, `openssl ca` takes both dates.
new_expired_leaf() {  # NAME CA COMMON_NAME SUBJECT_ALT_NAME
  new_key "$work/$1.key"
  openssl req -new -key "$work/$1.key" -subj "/CN=$3" -out "$work/$1.csr"
  leaf_extensions "$4"
  mkdir -p "$work/ca-db"
  : >"$work/ca-db/index.txt"
  cat >"$work/ca.cnf" <<EOF
[ca]
default_ca = test_ca
[test_ca]
dir = $work/ca-db
database = \$dir/index.txt
new_certs_dir = \$dir
serial = \$dir/serial
default_md = sha256
policy = any_subject
unique_subject = no
[any_subject]
commonName = supplied
EOF
  openssl rand -hex 8 >"$work/ca-db/serial"
  openssl ca -batch -notext -config "$work/ca.cnf" -cert "$work/$2.pem" -keyfile "$work/$2.key" \
    -startdate 010101000000Z -enddate 011231235959Z -extfile "$work/ext.cnf" \
    -in "$work/$1.csr" -out "$work/$1.pem" 2>/dev/null
}

new_ca ca "Bulkmail Test CA"
new_ca untrusted-ca "Unknown Test CA"
new_leaf localhost ca localhost "DNS:localhost,IP:127.0.0.1"
new_leaf other-host ca other-host.test "DNS:other-host.test"
new_expired_leaf expired ca localhost "DNS:localhost,IP:127.0.0.1"
new_leaf untrusted untrusted-ca localhost "DNS:localhost,IP:127.0.0.1"
new_self_signed_leaf selfsigned localhost "DNS:localhost,IP:127.0.0.1"

for name in localhost other-host expired untrusted selfsigned; do
  cp "$work/$name.pem" "$work/$name.key" "$out/"
done
cp "$work/untrusted-ca.pem" "$out/untrusted-ca.pem"
# The servers run as other users (Postfix's smtpd, aiosmtpd as nobody).
chmod 644 "$out"/*.pem "$out"/*.key
# Last, as the build looks for this one to know the set is complete.
install -m 644 "$work/ca.pem" "$out/ca.pem"
