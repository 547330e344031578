#!/usr/bin/env bash
# One end-to-end check of tavro-dl.exe under Wine: copies the program into a fresh
# directory (two otherwise empty levels below a temporary one), starts the sample service
# on the program's service address when the check talks to it, runs driver.exe and stops
# everything again.
# Usage: e2e.sh SERVICE HOST:PORT TAVRO-DL.EXE DRIVER.EXE window|skin
#        e2e.sh SERVICE HOST:PORT TAVRO-DL.EXE DRIVER.EXE resolve CODE
#        e2e.sh SERVICE HOST:PORT TAVRO-DL.EXE DRIVER.EXE download FIXTURE CODE
#        e2e.sh SERVICE HOST:PORT TAVRO-DL.EXE DRIVER.EXE close-while-downloading CODE
#        e2e.sh SERVICE HOST:PORT TAVRO-DL.EXE DRIVER.EXE request-lines
#        e2e.sh SERVICE HOST:PORT TAVRO-DL.EXE DRIVER.EXE web WEB_CHECK.EXE
# TAVRO_SCREENSHOT=FILE.bmp: a download also saves a picture of the window there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
service=$1 address=$2 program=$3 driver=$4 check=$5
shift 5

work=$(mktemp -d "${TMPDIR:-/tmp}/tavro-e2e.XXXXXX")
service_pid=
cleanup() {
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2>/dev/null || true
    timeout 10 tail --pid="$service_pid" -f /dev/null 2>/dev/null || kill -9 "$service_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Wine's drive Z: is the root of the file system.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

start_service_once() {
  "$service" --host "${address%:*}" --port "${address##*:}" >"$work/service.out" 2>&1 &
  service_pid=$!
  for _ in $(seq 100); do
    grep -q '^listening on' "$work/service.out" && return 0
    kill -0 "$service_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
  service_pid=
  return 1
}

# The service, on the address the program was built with; ready once it says so. Another
# test run may hold the port for a while: try again for up to a minute.
start_service() {
  [ -x "$service" ] || { echo "e2e: no sample service at $service (build the default preset)" >&2; exit 1; }
  for attempt in $(seq 60); do
    start_service_once && return 0
    [ "$attempt" -lt 60 ] || { cat "$work/service.out" >&2; exit 1; }
    sleep 1
  done
}

mkdir -p "$work/up1/up2/program"
cp "$program" "$work/up1/up2/program/tavro-dl.exe"
program_path=$(windows_path "$work/up1/up2/program/tavro-dl.exe")
case "$check" in
  window) args=(window "$program_path") ;;
  skin) args=(skin) ;;
  download)
    start_service
    args=(download "$program_path" "http://$address" "$(windows_path "$1")" "$2")
    [ -z "${TAVRO_SCREENSHOT:-}" ] || args+=("$(windows_path "$TAVRO_SCREENSHOT")") ;;
  resolve)
    start_service
    args=(resolve "$program_path" "http://$address" "$1") ;;
  close-while-downloading)
    start_service
    args=(close-while-downloading "$program_path" "http://$address" "$1") ;;
  request-lines)
    start_service
    args=(request-lines "$program_path" "http://$address") ;;
  web)
    start_service
    driver=$1
    args=("http://$address") ;;
  *) echo "e2e: unknown check $check" >&2; exit 2 ;;
esac

timeout 240 "$here/../../scripts/wine-run.sh" "$driver" "${args[@]}"
