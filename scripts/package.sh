#!/usr/bin/env bash
# Makes the Debian package bulkmail_VERSION_ARCH.deb from the build in
# BUILD_DIR (default: build), configuring it first when it is new, and
# prints the package's path. Install it with
#   apt-get install ./build/bulkmail_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
[ "${BULKMAIL_SKIP_DEPS:-}" = 1 ] || bash scripts/install-deps.sh >&2
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
fi
# Only what the package holds; cpack then installs without building the rest.
programs=$(sed -n 's/^install(TARGETS \([^ ]*\) .*/\1/p' packaging/CMakeLists.txt)
known=$(cmake --build "$build" --target help)
for target in $programs; do
  if grep -qx "\.\.\. $target" <<<"$known"; then
    cmake --build "$build" -j"$(nproc)" --target "$target" >&2
  fi
done
(cd "$build" && cpack -G DEB >&2)
ls "$build"/bulkmail_*.deb
