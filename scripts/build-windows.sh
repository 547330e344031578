#!/usr/bin/env bash
# Cross-builds the Windows program with mingw-w64, installing what is missing first.
# Result: build/windows/app/tavro-dl.exe and its console twin tavro-dl.com, which run with
# no DLL beside them, packed with a readme in build/windows/tavro-dl-VERSION-win64.zip
# (and, for the tests, build/windows/tests/conformance/conformance.exe and
# tests/windows/driver.exe).
# Usage: scripts/build-windows.sh [-DTAVRO_SERVICE_HOST=host[:port] ...]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh windows
cmake --preset windows "$@" >/dev/null
cmake --build --preset windows -j 2
rm -f build/windows/tavro-dl-*-win64.zip
(cd build/windows && cpack -G ZIP >/dev/null)
echo "built $(pwd)/build/windows/app/tavro-dl.exe and tavro-dl.com, packed in" \
  build/windows/tavro-dl-*-win64.zip
