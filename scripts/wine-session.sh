#!/usr/bin/env bash
# Runs a command inside one Wine session: a fresh Wine prefix in a temporary directory, an
# Xvfb display, the zh_CN.UTF-8 locale and a persistent wineserver, all removed afterwards.
# Every `wine` the command starts (scripts/wine-run.sh among them) shares that session.
# Usage: scripts/wine-session.sh COMMAND [ARG...]     exits with COMMAND's status
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

"$here/wine-locale.sh"

session=$(mktemp -d "${TMPDIR:-/tmp}/tavro-wine.XXXXXX")
xvfb_pid=
cleanup() {
  WINEPREFIX="$session/prefix" timeout 20 wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$session"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A display of our own: Xvfb picks a free number and writes it to fd 3. The window checks
# compare what Wine reports with its size, TAVRO_SCREEN_SIZE.
export TAVRO_SCREEN_SIZE=1280x800
Xvfb -displayfd 3 -screen 0 "${TAVRO_SCREEN_SIZE}x24" -nolisten tcp \
  3>"$session/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 3000); do [ -s "$session/display" ] && break; sleep 0.1; done  # at most 5 min
[ -s "$session/display" ] || { echo "wine-session: Xvfb did not start" >&2; exit 1; }

export DISPLAY=":$(cat "$session/display")"
export WINEPREFIX="$session/prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=d"   # no offer to install .NET or the browser engine
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
export TAVRO_WINE_SESSION="$session"

mkdir -p "$WINEPREFIX"
wineserver -p   # stays up between the session's programs, until cleanup
timeout 300 wineboot -i >/dev/null 2>&1 || { echo "wine-session: wineboot failed" >&2; exit 1; }
timeout 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
  >/dev/null 2>&1

status=0
"$@" || status=$?
exit "$status"
