#!/usr/bin/env bash
# Pictures of the program's windows for the README: builds the screenshot
# tool, runs it under a virtual X server with a CJK font and writes
# docs/screenshots/*.png. BUILD_DIR picks the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
bash scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target bulkmail_screenshots bulkmail_preview_screenshot
export LANG=zh_CN.UTF-8
unset LC_ALL LC_MESSAGES
# The window on a netbook's screen first (only its main picture is kept),
# then every picture on a laptop's.
netbook="$(mktemp -d)"
xvfb-run -a -s "-screen 0 1024x600x24" "$build/app/bulkmail_screenshots" "$netbook"
cp "$netbook/main-1024x600.png" docs/screenshots/
rm -rf "$netbook"
xvfb-run -a -s "-screen 0 1366x768x24" "$build/app/bulkmail_screenshots" docs/screenshots
xvfb-run -a -s "-screen 0 1024x768x24" "$build/app/campaign/bulkmail_preview_screenshot" docs/screenshots/preview.png
ls -l docs/screenshots
