#!/usr/bin/env bash
# The Debian package as a user gets it: made from the build, checked by
# lintian, installed with apt-get, the installed program started offscreen
# until it has made its window and written its settings into
# $XDG_CONFIG_HOME/bulkmail/, its desktop entry and metainfo validated, and
# removed again. Installing needs root: anyone else skips (exit 77).
# Usage: package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
source=$(cd "$(dirname "$0")/../.." && pwd)

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing a package needs root"
  exit 77
fi
if dpkg-query -W -f='${Status}' bulkmail 2>/dev/null | grep -q "install ok installed"; then
  echo "FAIL: bulkmail is already installed here; this test would replace and remove it" >&2
  exit 1
fi

scratch=$(mktemp -d)
installed=0
program=""
cleanup() {
  [ -z "$program" ] || kill "$program" 2>/dev/null || true
  [ "$installed" = 0 ] || DEBIAN_FRONTEND=noninteractive apt-get remove -y -q bulkmail >/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

echo "== package"
deb=$(cd "$source" && BUILD_DIR="$build" BULKMAIL_SKIP_DEPS=1 bash scripts/package.sh)
[ -f "$deb" ] || deb="$source/$deb"
echo "$deb"

echo "== lintian"
lint=0
lintian --fail-on error --info "$deb" >"$scratch/lintian.log" 2>&1 || lint=$?
grep -v "running with root privileges" "$scratch/lintian.log" || true
[ "$lint" = 0 ] || fail "lintian found errors"

echo "== install"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb"
[ "$(bulkmail --version)" = "邮件群发工具 (bulkmail) $version" ] || fail "bulkmail --version says: $(bulkmail --version)"

echo "== start the installed program"
# A settings file left in the configuration folder, as a Chinese user's
# earlier version wrote it: GBK text and a plain password.
config="$scratch/config"
mkdir -p "$config/bulkmail" "$scratch/home"
name_gbk=$(printf '李四' | iconv -f UTF-8 -t GBK)
printf '[SETUP]\r\nSMTP=smtp.example.org\r\nUSRPWD=%s\r\nSENDER=%s\r\n' "$(printf '密码' | iconv -f UTF-8 -t GBK)" \
  "$name_gbk" >"$config/bulkmail/Setup.ini"
cd "$scratch"
env -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 HOME="$scratch/home" XDG_CONFIG_HOME="$config" QT_QPA_PLATFORM=offscreen \
  /usr/bin/bulkmail >"$scratch/out.log" 2>&1 &
program=$!
sleep 5
kill -0 "$program" || fail "the program ended by itself: $(cat "$scratch/out.log")"
# Asked to end, it closes its window as the close box would: the settings are written.
kill -TERM "$program"
status=0
wait "$program" || status=$?
program=""
[ "$status" = 0 ] || fail "the program ended with status $status: $(cat "$scratch/out.log")"
ini="$config/bulkmail/Setup.ini"
for key in SMTP USRNME USRPWD EMAIL SENDER PORT SECURITY HELONAME; do
  grep -aq "^$key=" "$ini" || fail "$key missing from $ini"
done
grep -aq "^SENDER=$name_gbk"$'\r'"\$" "$ini" || fail "the name was not kept in $ini"
grep -aq "^USRPWD=ENC1:" "$ini" || fail "the password was not sealed in $ini"
[ -f "$config/bulkmail/secret.key" ] || fail "no key beside the settings"
[ ! -e /usr/bin/Setup.ini ] || fail "settings were written beside the installed program"

echo "== desktop entry, metainfo, icons"
desktop-file-validate /usr/share/applications/com.example.bulkmail.desktop
appstreamcli validate --no-net /usr/share/metainfo/com.example.bulkmail.metainfo.xml
for icon in scalable/apps/bulkmail.svg 48x48/apps/bulkmail.png 256x256/apps/bulkmail.png; do
  [ -f "/usr/share/icons/hicolor/$icon" ] || fail "icon $icon missing"
done

echo "== remove"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q bulkmail
installed=0
[ ! -e /usr/bin/bulkmail ] || fail "/usr/bin/bulkmail is still there after removal"
echo "PASS"
