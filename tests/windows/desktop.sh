#!/usr/bin/env bash
# Holds Wine's desktop up across the end-to-end checks of one run (driver.exe hold-desktop
# in the background), so that no program waits for a desktop being replaced.
# Usage: desktop.sh start DRIVER.EXE PIDFILE | desktop.sh stop PIDFILE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
case "$1" in
  start)
    setsid "$here/../../scripts/wine-run.sh" "$2" hold-desktop </dev/null >/dev/null 2>&1 &
    echo $! >"$3"
    sleep 2   # the desktop is up once the hidden window exists
    kill -0 "$(cat "$3")" ;;
  stop)
    [ -s "$2" ] || exit 0
    pid=$(cat "$2")
    rm -f "$2"
    kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true ;;
  *) echo "usage: desktop.sh start DRIVER.EXE PIDFILE | stop PIDFILE" >&2; exit 2 ;;
esac
