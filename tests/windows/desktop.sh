#!/usr/bin/env bash
# Holds Wine's desktop up across the end-to-end checks of one run (driver.exe hold-desktop
# in the background), so that no program waits for a desktop being replaced.
# Usage: desktop.sh start DRIVER.EXE PIDFILE | desktop.sh stop PIDFILE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
case "$1" in
  start)
    setsid "$here/../../scripts/wine-run.sh" "$2" hold-desktop </dev/null >"$3.out" 2>&1 &
    pid=$!
    echo "$pid" >"$3"
    # The desktop is up once the hidden window exists, which the driver then says; a
    # driver that ended, or five minutes without the line, is a failed start.
    for _ in $(seq 3000); do
      grep -q '^holding the desktop' "$3.out" && exit 0
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    echo "desktop.sh: the desktop holder did not start: $(cat "$3.out")" >&2
    exit 1 ;;
  stop)
    [ -s "$2" ] || exit 0
    pid=$(cat "$2")
    rm -f "$2" "$2.out"
    kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true ;;
  *) echo "usage: desktop.sh start DRIVER.EXE PIDFILE | stop PIDFILE" >&2; exit 2 ;;
esac
