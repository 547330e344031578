#!/usr/bin/env bash
# Makes docs/window-linux.png: the window after the real sound's links were resolved,
# on a virtual X server, from a build made with scripts/run.sh (build/default).
# Usage: docs/make-screenshot.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(pwd)/build/default"
caption="Tavro音乐下载 1.0 本软件由Quenrid编写"

if [ -z "${DISPLAY:-}" ] || [ "${1:-}" != "--on-virtual-display" ]; then
  exec env -u DISPLAY xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" --on-virtual-display
fi

drive="$build/tests/e2e/x11-drive"
"$build/tools/sample-service/sample-service" --quiet >/dev/null &
service=$!
"$build/app/tavro-dl" &
program=$!
trap 'kill "$program" "$service" 2>/dev/null || true' EXIT

window=$("$drive" wait-window "$caption" 30)
"$drive" click "$window" 148 219   # 编辑框2
"$drive" type 1001
"$drive" click "$window" 274 218   # 按钮1
sleep 2
"$drive" shoot "$window" docs/window-linux.png
"$drive" close "$window"
wait "$program"
echo "wrote docs/window-linux.png"
