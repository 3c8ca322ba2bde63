#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target bulkmail
# The program takes its code page from the locale's language and is made
# for the Simplified Chinese setting: a machine with no language set (unset,
# C or POSIX) starts it in that setting.
case "${LC_ALL:-${LC_MESSAGES:-${LANG:-}}}" in
  "" | C | C.* | POSIX)
    unset LC_ALL LC_MESSAGES
    export LANG=zh_CN.UTF-8
    ;;
esac
exec ./build/app/bulkmail "$@"
