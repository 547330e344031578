#!/usr/bin/env bash
# Builds the Windows program and runs its tests under Wine, all in one Wine session: the
# case tables through conformance.exe and the end-to-end checks through driver.exe, which
# run against the native sample service (built here first with the default preset, and
# handed to the Windows configure as TAVRO_SAMPLE_SERVICE).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh native
cmake --preset default >/dev/null
cmake --build --preset default -j 2 --target sample-service
service="$(pwd)/build/default/tools/sample-service/sample-service"
[ -x "$service" ] || { echo "wine-test: no sample service at $service" >&2; exit 1; }

scripts/build-windows.sh "-DTAVRO_SAMPLE_SERVICE=$service"
scripts/wine-session.sh ctest --preset windows -j 2
