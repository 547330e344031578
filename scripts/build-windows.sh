#!/usr/bin/env bash
# Cross-builds the Windows program with mingw-w64, installing what is missing first.
# Result: build/windows/app/tavro-dl.exe, which runs with no DLL beside it (and, for the
# tests, build/windows/tests/conformance/conformance.exe and tests/windows/driver.exe).
# Usage: scripts/build-windows.sh [-DTAVRO_SERVICE_HOST=host[:port] ...]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh windows
cmake --preset windows "$@" >/dev/null
cmake --build --preset windows -j 2
echo "built $(pwd)/build/windows/app/tavro-dl.exe"
