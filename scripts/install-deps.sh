#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-14 libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc qt6-translations-l10n
  libsodium-dev libxkbcommon-dev
  xvfb xauth fonts-wqy-microhei imagemagick
  python3-aiosmtpd python3-jinja2 postfix swaks sqlite3 libsqlite3-dev
  unixodbc libsqliteodbc postgresql
  libssl-dev openssl ca-certificates sasl2-bin libsasl2-modules
  libuchardet-dev libzip-dev libfreexl-dev libidn2-dev
  libcurl4-openssl-dev libgmime-3.0-dev dovecot-imapd
  spamassassin lintian desktop-file-utils appstream ccache file
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "postfix postfix/main_mailer_type select Local only" | $SUDO debconf-set-selections
echo "postfix postfix/mailname string localhost.localdomain" | $SUDO debconf-set-selections
$SUDO apt-get update
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
