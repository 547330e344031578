#!/usr/bin/env bash
# Installs what is missing, builds, starts the sample service in the background and opens
# the program's window; the service stops when the program ends. Without a display
# ($DISPLAY empty) it runs on a virtual X server instead, saves a picture of the window
# and ends.
# Usage: scripts/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build/default"
caption="Tavro音乐下载 1.0 本软件由Quenrid编写"

if [ "${1:-}" != "--on-virtual-display" ]; then
  scripts/install-deps.sh native
  cmake --preset default >/dev/null
  cmake --build --preset default -j 2 --target tavro-dl sample-service x11-drive
fi

if [ -z "${DISPLAY:-}" ]; then
  # Run this script again under xvfb-run, which sets DISPLAY.
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" --on-virtual-display
fi

service_log=$(mktemp)
"$build/tools/sample-service/sample-service" --quiet >"$service_log" 2>&1 &
service=$!
trap 'kill "$service" 2>/dev/null || true; wait "$service" 2>/dev/null || true; rm -f "$service_log"' EXIT
for _ in $(seq 50); do
  grep -q "^listening on" "$service_log" && break
  kill -0 "$service" 2>/dev/null || { cat "$service_log" >&2; exit 1; }
  sleep 0.1
done
echo "sample service: $(head -n 1 "$service_log")"
echo "The real sound's code: 1001. Type it, press 获取载链接, then 下载;"
echo "the sound is saved next to the program, in $build/app/"

if [ "${1:-}" != "--on-virtual-display" ]; then
  "$build/app/tavro-dl"
  exit 0
fi

"$build/app/tavro-dl" &
program=$!
window=$("$build/tests/e2e/x11-drive" wait-window "$caption" 30)
picture="$build/tavro-dl-window.png"
"$build/tests/e2e/x11-drive" shoot "$window" "$picture"
"$build/tests/e2e/x11-drive" close "$window"
wait "$program"
echo "No display: ran on a virtual X server. Picture of the window: $picture"
