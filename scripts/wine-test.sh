#!/usr/bin/env bash
# Builds the Windows program and runs its tests under Wine, all in one Wine session: the
# case tables through conformance.exe and the end-to-end checks through driver.exe, which
# run against the native sample service (built here with the default preset).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build-windows.sh
scripts/install-deps.sh native
cmake --preset default >/dev/null
cmake --build --preset default -j 2 --target sample-service
scripts/wine-session.sh ctest --preset windows -j 2
