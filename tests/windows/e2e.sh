#!/usr/bin/env bash
# One end-to-end check of tavro-dl.exe under Wine: copies the program into a fresh
# directory (two otherwise empty levels below a temporary one), starts the sample service
# on the program's service address when the check talks to it, runs driver.exe and stops
# everything again. Some downloads want the program's directory otherwise: named outside
# code page 936 (non-cp936-directory), deeper than 260 characters (deep-directory), or a
# small file system of its own holding an earlier file, full (full-disk) or read-only
# (read-only); those two mount a tmpfs, which takes root, and exit 77 (skipped) without.
# Usage: e2e.sh SERVICE HOST:PORT TAVRO-DL.EXE DRIVER.EXE window|skin|dpi-change
#        e2e.sh SERVICE HOST:PORT TAVRO-DL.EXE DRIVER.EXE window-dpi DPI
#        e2e.sh SERVICE HOST:PORT TAVRO-DL.EXE DRIVER.EXE resolve CODE
#        e2e.sh SERVICE HOST:PORT TAVRO-DL.EXE DRIVER.EXE download FIXTURE CHECK
#        e2e.sh SERVICE HOST:PORT TAVRO-DL.EXE DRIVER.EXE close-while-downloading CODE
#        e2e.sh SERVICE HOST:PORT TAVRO-DL.EXE DRIVER.EXE empty-list
#        e2e.sh SERVICE HOST:PORT TAVRO-DL.EXE DRIVER.EXE request-lines
#        e2e.sh SERVICE HOST:PORT TAVRO-DL.EXE DRIVER.EXE web WEB_CHECK.EXE
#        e2e.sh SERVICE HOST:PORT TAVRO-DL.EXE DRIVER.EXE stop STOP_CHECK.EXE CAUSE
#        e2e.sh SERVICE HOST:PORT TAVRO-DL.EXE|.COM DRIVER.EXE command-line FIXTURE CODE
#          (no driver: the program itself saves CODE with --download, into a directory
#          named outside code page 936, and must exit 0 with a file equal to FIXTURE and
#          its messages in UTF-8 on standard error)
#        e2e.sh SERVICE HOST:PORT TAVRO-DL.COM DRIVER.EXE command-line-errors
#          (no driver: the service chosen at run time, an unreachable one (69), a -d made
#          when missing or refused before any fetch, an unreadable -a, a usage error)
#        e2e.sh SERVICE HOST:PORT TAVRO-DL.COM DRIVER.EXE output FIXTURE
#          (no driver: -o FILE saves exactly FILE; -o - writes the sound on standard output,
#          into a file and into a pipe, equal to the fixture (seg-404: to what -o FILE saved
#          of it); a reader that closes early ends it with exit 141 and nothing said; no
#          spool left in Windows's temporary directory; -o's errors before any fetch)
#        e2e.sh SERVICE HOST:PORT TAVRO-DL.COM DRIVER.EXE command-line-retries FIXTURE
#          (no driver: --retries against seg-flaky, whole with 2 and one segment short with
#          1, seg-404 fetched once with 5, request counts from the service's log, and
#          --retries with --resolve refused)
#        e2e.sh SERVICE HOST:PORT TAVRO-DL.COM DRIVER.EXE command-line-batch FIXTURE
#          (no driver: -N 4 against 1001 (the fixture) and seg-404 (what -N 1 saved), the
#          same report; --archive records 1001 only, then skips it with no request; an
#          archive that is a directory refused with exit 2)
#        e2e.sh SERVICE HOST:PORT TAVRO-DL.COM DRIVER.EXE command-line-continue FIXTURE
#          (no driver: -c after a kill at segment 2 fetches segments 2 to 5 only and saves
#          FIXTURE, its part file and record gone; -c with -o - refused)
#        e2e.sh SERVICE HOST:PORT TAVRO-DL.COM DRIVER.EXE m4a FIXTURE MP2 NATIVE
#          (no driver: --convert of FIXTURE and --download 1001 --format m4a, in a directory
#          named outside code page 936, each byte for byte the file NATIVE (the Linux
#          program, against the same service) makes of the same input; -o X.M4A -N 4 the
#          same again; title-unicode's file named by code page 936's rule, its title tag
#          whole, the Linux program's too; MP2 (a transport stream of MP2 audio) refused
#          with exit 2 and no file)
#        e2e.sh SERVICE HOST:PORT TAVRO-DL.COM DRIVER.EXE endless CODE TITLE
#          (no driver: --download of a segment without end into a tmpfs of 256 MiB that
#          holds an earlier TITLE.ts; the full disk must end it with exit 2 and the save
#          failure, the earlier file as it was, no temporary file left, and the program's
#          peak resident set under 160 MiB; root only, exit 77 without)
#        e2e.sh SERVICE HOST:PORT TAVRO-DL.COM DRIVER.EXE stop-full-disk
#          (no driver: --download seg-hang -N 8 into a tmpfs of 40 KiB, which the segments
#          around the silent segment 2 fill: exit 2 with the save failure, nothing left, and
#          the end well before segment 2's idle time-out (30 s) would have come (within
#          half of it, counted from the service's first sight of its request); root only,
#          exit 77 without)
# The window checks (window, window-dpi, dpi-change) set the DPI they measure at first and
# read it back, and put 96 back after a check that changed it; when one fails, the X
# display's size is printed after what the driver reported.
# TAVRO_SCREENSHOT=FILE.bmp: a download also saves a picture of the window there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
service=$1 address=$2 program=$3 driver=$4 check=$5
shift 5

work=$(mktemp -d "${TMPDIR:-/tmp}/tavro-e2e.XXXXXX")
service_pid=
program_pid=
mounted=
dpi_changed=
cleanup() {
  [ -z "$dpi_changed" ] || set_dpi 96 || true
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2>/dev/null || true
    timeout 10 tail --pid="$service_pid" -f /dev/null 2>/dev/null || kill -9 "$service_pid" 2>/dev/null || true
  fi
  if [ -n "$mounted" ]; then umount "$mounted" 2>/dev/null || umount -l "$mounted"; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM   # cleanup, the DPI put back among it, on these too

# The DPI of the session's user, which Wine reads as a program starts; empty when unset.
user_dpi() {
  local value
  value=$(timeout 60 wine reg query 'HKCU\Control Panel\Desktop' /v LogPixels 2>/dev/null |
    tr -d '\r' | awk '$1 == "LogPixels" { print $3 }')
  [ -z "$value" ] || printf '%d' "$value"
}

# Sets the user's DPI to $1 and reads it back, up to three times; a write that timed out
# or did not stick ends the check with what reg said, before any program is measured.
set_dpi() {
  local said
  for _ in 1 2 3; do
    said=$(timeout 60 wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
      /d "$1" /f 2>&1) && [ "$(user_dpi)" = "$1" ] && return 0
    sleep 1
  done
  echo "e2e: the DPI could not be set to $1: reg add said: ${said:-nothing};" \
    "LogPixels reads: $(user_dpi || true)" >&2
  return 1
}

# Wine's drive Z: is the root of the file system.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

start_service_once() {
  "$service" --host "${address%:*}" --port "${address##*:}" >"$work/service.out" 2>&1 &
  service_pid=$!
  for _ in $(seq 3000); do   # up to five minutes on a loaded machine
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

# The command line: --download into a directory of its own, output redirected to files.
check_command_line() {
  local fixture=$1 code=$2 name status=0 saved="$work/saved jörg 음악"  # not in code page 936
  name=$(basename "$program")
  mkdir -p "$saved"
  cp "$program" "$work/$name"
  timeout 840 "$here/../../scripts/wine-run.sh" "$work/$name" --download "$code" \
    -d "$(windows_path "$saved")" >"$work/out.txt" 2>"$work/err.txt" || status=$?
  echo "$name --download $code: exit $status"
  cat "$work/err.txt"
  [ "$status" -eq 0 ] || { echo "FAIL exit status $status"; return 1; }
  [ ! -s "$work/out.txt" ] || { echo "FAIL standard output not empty"; return 1; }
  tail -n 1 "$work/err.txt" | grep -qx "$code: 下载完成！！！" ||
    { echo "FAIL no completion message in UTF-8"; return 1; }
  cmp "$saved/運河東岸的雨夜錦書.ts" "$fixture" || { echo "FAIL saved file differs"; return 1; }
  echo "ok saved file equals the fixture"
}

# Runs the copied program with the words after $1 (the exit status wanted) and checks the
# status; its stderr is left in $work/err.txt.
expect_status() {
  local want=$1 status=0
  shift
  timeout 840 "$here/../../scripts/wine-run.sh" "$work/$(basename "$program")" "$@" \
    >"$work/out.txt" 2>"$work/err.txt" || status=$?
  echo "$(basename "$program") $*: exit $status"
  cat "$work/err.txt"
  [ "$status" -eq "$want" ] || { echo "FAIL exit status $status, wanted $want"; failures=$((failures + 1)); }
}

# Whether the first line of $work/err.txt is $1, or with "..." as $2 starts with it; the
# whole text must be UTF-8 (the system's reason too, whatever the code page).
expect_error() {
  local line
  iconv -f UTF-8 -t UTF-8 "$work/err.txt" >/dev/null 2>&1 ||
    { echo "FAIL stderr is not UTF-8"; failures=$((failures + 1)); }
  line=$(head -n 1 "$work/err.txt" | tr -d '\r')
  if [ "${2:-}" = ... ]; then [[ "$line" == "$1"* ]]; else [ "$line" = "$1" ]; fi ||
    { echo "FAIL stderr does not read: $1${2:-}"; failures=$((failures + 1)); }
}

check_command_line_errors() {
  local refused=127.0.0.1:1 made="$work/made/deeper" failures=0
  cp "$program" "$work/$(basename "$program")"
  expect_status 69 --resolve 1001 --service "$refused"
  expect_error "tavro-dl: cannot reach the service at $refused: connection refused"
  TAVRO_SERVICE_HOST=$refused expect_status 69 --resolve 1001
  TAVRO_SERVICE_HOST=$refused expect_status 0 --resolve 1001 --service "$address"
  TAVRO_SERVICE_HOST="not a host" expect_status 64 --resolve 1001
  expect_error "tavro-dl: TAVRO_SERVICE_HOST: not a host[:port]: not a host"
  expect_status 0 --download 1001 -q -d "$(windows_path "$made")"
  cmp -s "$made/運河東岸的雨夜錦書.ts" "$fixture" || { echo "FAIL nothing saved in the made directory"; failures=$((failures + 1)); }
  printf 'x' >"$work/file"
  expect_status 2 --download 1001 -d "$(windows_path "$work/file/sub")"
  expect_error "tavro-dl: cannot make the directory $(windows_path "$work/file/sub"): " ...
  expect_status 2 --resolve -a "$(windows_path "$work/none.txt")"
  expect_error "tavro-dl: cannot read $(windows_path "$work/none.txt"): " ...
  expect_status 64 --fetch
  expect_error "tavro-dl: unknown option --fetch"
  [ "$(tail -n 1 "$work/err.txt" | tr -d '\r')" = "Try 'tavro-dl --help' for more information." ] ||
    { echo "FAIL no hint to --help"; failures=$((failures + 1)); }
  [ "$failures" -eq 0 ] && echo "ok every error said with its status"
  return $((failures > 0))
}

# Fails the check when a spool of -o - is left in the prefix's temporary directories.
expect_no_spool() {
  local left
  left=$(find "$WINEPREFIX/drive_c" -name '.tavro-dl-*.part' 2>/dev/null)
  [ -z "$left" ] || { echo "FAIL spool left: $left"; failures=$((failures + 1)); }
}

# Runs the copied program with the words after $1 (the exit status wanted), its standard
# output piped into a reader that keeps the first $2 bytes ("all": every byte) in
# $work/piped.ts; its stderr is left in $work/err.txt.
expect_piped_status() {
  local want=$1 keep=$2 statuses
  shift 2
  set +e
  timeout 840 "$here/../../scripts/wine-run.sh" "$work/$(basename "$program")" "$@" \
      2>"$work/err.txt" |
    if [ "$keep" = all ]; then cat; else head -c "$keep"; fi >"$work/piped.ts"
  statuses=("${PIPESTATUS[@]}")
  set -e
  echo "$(basename "$program") $* | reader: exit ${statuses[0]}"
  cat "$work/err.txt"
  [ "${statuses[0]}" -eq "$want" ] ||
    { echo "FAIL exit status ${statuses[0]}, wanted $want"; failures=$((failures + 1)); }
}

# Fails the check unless files $1 and $2 are the same bytes.
expect_same() {
  cmp "$1" "$2" || { echo "FAIL $1 differs from $2"; failures=$((failures + 1)); }
}

check_output() {
  local fixture=$1 out="$work/out" file failures=0
  file="$out/sound jörg 음악"  # no .ts, not in code page 936: taken as given
  cp "$program" "$work/$(basename "$program")"
  mkdir -p "$out"
  expect_status 0 --download 1001 -o "$(windows_path "$file")"
  expect_same "$file" "$fixture"
  [ "$(ls -A "$out")" = "$(basename "$file")" ] ||
    { echo "FAIL left: $(ls -A "$out")"; failures=$((failures + 1)); }
  expect_status 0 --download 1001 -o -  # standard output is a file
  expect_same "$work/out.txt" "$fixture"
  expect_piped_status 0 all --download 1001 -o -
  expect_same "$work/piped.ts" "$fixture"
  tail -n 1 "$work/err.txt" | grep -qx "1001: 下载完成！！！" ||
    { echo "FAIL no completion message"; failures=$((failures + 1)); }
  expect_status 1 --download seg-404 -q -o "$(windows_path "$out/seg-404.ts")"
  expect_piped_status 1 all --download seg-404 -q -o -
  expect_same "$work/piped.ts" "$out/seg-404.ts"
  # Segments of 3,000,000 bytes: the spool writes them and reads them back.
  expect_status 0 --download synth-3x3000000 -q -o "$(windows_path "$out/synth.ts")"
  expect_piped_status 0 all --download synth-3x3000000 -q -o -
  expect_same "$work/piped.ts" "$out/synth.ts"
  [ "$(stat -c %s "$work/piped.ts")" -eq 9000000 ] ||
    { echo "FAIL not 9000000 bytes"; failures=$((failures + 1)); }
  expect_no_spool
  # A reader that has had enough: 20 MiB coming, 1000 bytes read.
  expect_piped_status 141 1000 --download synth-20x1048576 -o -
  [ ! -s "$work/err.txt" ] || { echo "FAIL something said"; failures=$((failures + 1)); }
  [ "$(stat -c %s "$work/piped.ts")" -eq 1000 ] ||
    { echo "FAIL reader got no bytes"; failures=$((failures + 1)); }
  expect_no_spool
  # Refused before any fetch.
  expect_status 2 --download 1001 -o "$(windows_path "$out")"
  expect_error "tavro-dl: cannot save as $(windows_path "$out"): Is a directory"
  expect_status 2 --download 1001 -o "$(windows_path "$work/missing/x.ts")"
  expect_error "tavro-dl: cannot save as $(windows_path "$work/missing/x.ts"): " ...
  [ ! -e "$work/missing" ] ||
    { echo "FAIL the missing directory was made"; failures=$((failures + 1)); }
  expect_status 64 --download 1001 seg-404 -o -
  expect_error "tavro-dl: -o takes one code, not several or -a"
  [ "$failures" -eq 0 ] && echo "ok -o saves the file as given and streams it whole"
  return $((failures > 0))
}

# The answer's body to "$1 $2" (a method and one of the service's control paths), asked
# with bash alone.
service_control() {
  local reply
  exec 3<>"/dev/tcp/${address%:*}/${address##*:}"
  printf '%s %s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n' "$1" "$2" "$address" >&3
  reply=$(cat <&3; printf .)  # the dot keeps the line ends that end the head
  exec 3<&-
  reply=${reply%.}
  printf '%s' "${reply#*$'\r\n\r\n'}"
}

# Whether the service's log holds $2 requests for the target $1 since it was last cleared.
expect_requests() {
  local count
  count=$(service_control GET /__log | grep -c "^GET $1 " || true)
  [ "$count" -eq "$2" ] ||
    { echo "FAIL $count requests for $1, wanted $2"; failures=$((failures + 1)); }
}

# --retries: seg-flaky's segment 3 answers 503 twice, then whole (its count starts afresh
# when the log is cleared); a 404 is never fetched again.
check_command_line_retries() {
  local failures=0 saved="$work/saved" flaky=时好时坏的分段.ts
  cp "$program" "$work/$(basename "$program")"
  mkdir -p "$saved"
  service_control DELETE /__log >/dev/null
  expect_status 0 --download seg-flaky --retries 2 -d "$(windows_path "$saved")"
  expect_requests /hls/seg-flaky/2.ts 3
  cmp -s "$saved/$flaky" "$fixture" ||
    { echo "FAIL the saved file differs"; failures=$((failures + 1)); }
  grep -q "^$flaky: segment 3 of 6 failed (HTTP 503), retry 2 of 2 in 2 s" "$work/err.txt" ||
    { echo "FAIL no line for the second retry"; failures=$((failures + 1)); }
  rm -f "$saved/$flaky"
  service_control DELETE /__log >/dev/null
  expect_status 1 --download seg-flaky --retries 1 -q -d "$(windows_path "$saved")"
  expect_requests /hls/seg-flaky/2.ts 2
  [ -s "$saved/$flaky" ] &&
    [ "$(stat -c %s "$saved/$flaky")" -lt "$(stat -c %s "$fixture")" ] ||
    { echo "FAIL the file is not the sound without a segment"; failures=$((failures + 1)); }
  service_control DELETE /__log >/dev/null
  expect_status 1 --download seg-404 --retries 5 -q -d "$(windows_path "$saved")"
  expect_requests /hls/seg-404/2.ts 1
  expect_status 64 --resolve 1001 --retries 2
  expect_error "tavro-dl: --retries goes with --download"
  [ "$failures" -eq 0 ] && echo "ok failed segments fetched again while the failure may pass"
  return $((failures > 0))
}

# -N and --archive: 1001 and seg-404 fetched four at a time equal the fixture and what
# one at a time saved, with the same report; an archive then skips 1001 with no request
# and keeps seg-404 (saved in part), which is fetched again.
check_command_line_batch() {
  local failures=0 one="$work/one" four="$work/four" archive="$work/archive.txt"
  local missing=缺失的分段.ts
  cp "$program" "$work/$(basename "$program")"
  mkdir -p "$one" "$four"
  expect_status 1 --download 1001 seg-404 -d "$(windows_path "$one")"
  sed 's/ in [0-9:]*$//' "$work/err.txt" >"$work/one.txt"
  expect_status 1 --download 1001 seg-404 -N 4 -d "$(windows_path "$four")"
  sed 's/ in [0-9:]*$//' "$work/err.txt" >"$work/four.txt"
  cmp -s "$four/運河東岸的雨夜錦書.ts" "$fixture" ||
    { echo "FAIL -N 4: 1001 differs from the fixture"; failures=$((failures + 1)); }
  cmp -s "$four/$missing" "$one/$missing" ||
    { echo "FAIL -N 4: seg-404 differs from -N 1's"; failures=$((failures + 1)); }
  cmp -s "$work/four.txt" "$work/one.txt" ||
    { echo "FAIL -N 4 reports otherwise than -N 1"; failures=$((failures + 1)); }
  expect_status 1 --download 1001 seg-404 -q -d "$(windows_path "$one")" \
    --archive "$(windows_path "$archive")"
  [ "$(cat "$archive")" = 1001 ] ||
    { echo "FAIL the archive holds: $(cat "$archive")"; failures=$((failures + 1)); }
  service_control DELETE /__log >/dev/null
  expect_status 1 --download 1001 seg-404 -d "$(windows_path "$one")" \
    --archive "$(windows_path "$archive")"
  expect_error "1001: skipped (in the archive)"
  expect_requests /sound/1001?wp 0
  expect_requests /hls/1001/0.ts 0
  expect_requests /hls/seg-404/2.ts 1
  expect_status 2 --download 1001 -d "$(windows_path "$one")" --archive "$(windows_path "$one")"
  expect_error "tavro-dl: cannot use the archive $(windows_path "$one"): " ...
  [ "$failures" -eq 0 ] && echo "ok -N 4 saves what -N 1 does; the archive skips what it holds"
  return $((failures > 0))
}

# -c: a download killed at segment 2 (seg-hang-once, whose first request for it hangs)
# keeps TITLE.part and its record; the next run with -c asks for segments 2 to 5 only,
# saves the fixture and leaves neither behind.
check_command_line_continue() {
  local failures=0 saved="$work/saved" title=先无应答的分段.ts segments=0
  cp "$program" "$work/$(basename "$program")"
  mkdir -p "$saved"
  "$here/../../scripts/wine-run.sh" "$work/$(basename "$program")" --download seg-hang-once \
    -c -q -d "$(windows_path "$saved")" >"$work/out.txt" 2>"$work/err.txt" &
  program_pid=$!
  for _ in $(seq 1200); do  # up to two minutes for segments 0 and 1 in the record
    [ -f "$saved/$title.resume" ] && segments=$(( $(wc -l <"$saved/$title.resume") - 9 ))
    [ "$segments" -ge 2 ] && break
    sleep 0.1
  done
  kill -9 "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=
  [ "$segments" -eq 2 ] || { echo "FAIL the record holds $segments segments, wanted 2"; return 1; }
  expect_status 0 --download seg-hang-once -c -d "$(windows_path "$saved")"
  expect_error "seg-hang-once: continuing $title.part: 2 of 6 segments there"
  for i in 0 1 3 4 5; do expect_requests "/hls/seg-hang-once/$i.ts" 1; done
  expect_requests /hls/seg-hang-once/2.ts 2
  cmp -s "$saved/$title" "$fixture" ||
    { echo "FAIL the file differs from the fixture"; failures=$((failures + 1)); }
  [ "$(ls -A "$saved")" = "$title" ] ||
    { echo "FAIL left beside it: $(ls -A "$saved" | tr '\n' ' ')"; failures=$((failures + 1)); }
  expect_status 64 --download seg-hang-once -c -o -
  expect_error "tavro-dl: -c keeps a file to go on with; -o - keeps none"
  [ "$failures" -eq 0 ] && echo "ok -c takes up a killed download where it stopped"
  return $((failures > 0))
}

# M4A files under Wine against the Linux program's of the same input: what --convert makes
# of the fixture and what --download --format m4a makes of 1001, byte for byte; a stream
# whose audio is MP2 refused with exit 2, nothing written.
check_command_line_m4a() {
  local fixture=$1 mp2=$2 native=$3 failures=0 saved="$work/saved jörg 음악" linux="$work/linux"
  local title=運河東岸的雨夜錦書
  cp "$program" "$work/$(basename "$program")"
  mkdir -p "$saved" "$linux"
  cp "$fixture" "$saved/$title.ts"
  cp "$fixture" "$linux/$title.ts"
  cp "$mp2" "$saved/mp2.ts"
  "$native" --convert -q "$linux/$title.ts" || { echo "FAIL the Linux program's --convert"; return 1; }
  TAVRO_SERVICE_HOST=$address "$native" --download 1001 -q --format m4a -o "$linux/download.m4a" ||
    { echo "FAIL the Linux program's --download"; return 1; }

  expect_status 0 --convert "$(windows_path "$saved/$title.ts")"
  expect_error "$(windows_path "$saved/$title.m4a"): 94.4 KiB in " ...
  cmp "$saved/$title.m4a" "$linux/$title.m4a" ||
    { echo "FAIL --convert differs from the Linux program's"; failures=$((failures + 1)); }
  cmp -s "$saved/$title.ts" "$fixture" || { echo "FAIL the source changed"; failures=$((failures + 1)); }
  expect_status 0 --download 1001 --format m4a -d "$(windows_path "$saved/d")"
  cmp "$saved/d/$title.m4a" "$linux/download.m4a" ||
    { echo "FAIL --download --format m4a differs from the Linux program's"; failures=$((failures + 1)); }
  expect_status 0 --download 1001 -q -N 4 -o "$(windows_path "$saved/x.M4A")"
  cmp "$saved/x.M4A" "$linux/download.m4a" ||
    { echo "FAIL -o x.M4A -N 4 differs from the Linux program's"; failures=$((failures + 1)); }
  # A title with characters code page 936 lacks: the file named by its rule, the title tag
  # whole, the file the Linux program's.
  local unicode='Café Ö 曲😀 ♪' unicode_file='Café _ 曲__ _.m4a'
  TAVRO_SERVICE_HOST=$address "$native" --download title-unicode -q --format m4a -o "$linux/unicode.m4a" ||
    { echo "FAIL the Linux program's --download title-unicode"; return 1; }
  expect_status 0 --download title-unicode -q --format m4a -d "$(windows_path "$saved/u")"
  cmp "$saved/u/$unicode_file" "$linux/unicode.m4a" ||
    { echo "FAIL title-unicode's M4A file differs from the Linux program's"; failures=$((failures + 1)); }
  grep -qF "$unicode" "$saved/u/$unicode_file" ||
    { echo "FAIL the title tag is not '$unicode'"; failures=$((failures + 1)); }
  expect_status 2 --convert -q "$(windows_path "$saved/mp2.ts")"
  expect_error "$(windows_path "$saved/mp2.ts"): not converted: the audio is not AAC"
  [ ! -e "$saved/mp2.m4a" ] || { echo "FAIL mp2.m4a made"; failures=$((failures + 1)); }
  [ -z "$(find "$saved" -name '*.part')" ] || { echo "FAIL part files left"; failures=$((failures + 1)); }
  [ "$failures" -eq 0 ] &&
    echo "ok the M4A files equal the Linux program's, a title outside code page 936 tagged whole; MP2 audio refused"
  return $((failures > 0))
}

# The largest resident set (KiB) of a process whose command line holds $1, sampled every
# 0.2 s while process $2 runs. (Wine starts the Windows process apart from the command
# that asks for it, so the rusage of that command does not count it.)
largest_resident_set() {
  local peak=0 rss
  while kill -0 "$2" 2>/dev/null; do
    rss=$(ps -eo rss=,args= | grep -F -- "$(basename "$1")" | awk '{print $1}' | sort -n | tail -n 1)
    [ -z "$rss" ] || [ "$rss" -le "$peak" ] || peak=$rss
    sleep 0.2
  done
  echo "$peak"
}

# The command line against a segment without end, saving into a small file system.
check_endless() {
  local code=$1 earlier="$2.ts" name status=0 peak saved="$work/saved"
  name=$(basename "$program")
  mkdir -p "$saved"
  mount -t tmpfs -o size=256m,mode=0755 tavro-e2e "$saved" ||
    { echo "e2e: can't mount a file system for the program (root only); skipped" >&2; exit 77; }
  mounted=$saved
  printf 'an earlier download\n' >"$saved/$earlier"
  cp "$program" "$work/$name"
  timeout 840 "$here/../../scripts/wine-run.sh" "$work/$name" --download "$code" -q \
    -d "$(windows_path "$saved")" >"$work/out.txt" 2>"$work/err.txt" &
  local run=$!
  peak=$(largest_resident_set "$work/$name" "$run")
  wait "$run" || status=$?
  echo "$name --download $code: exit $status, peak resident set $((peak / 1024)) MiB"
  cat "$work/err.txt"
  local failed=0
  [ "$status" -eq 2 ] || { echo "FAIL exit status $status, expected 2"; failed=1; }
  tail -n 1 "$work/err.txt" | grep -qx "$code: 保存文件失败！！！" ||
    { echo "FAIL no save failure on standard error"; failed=1; }
  [ "$(ls -A "$saved")" = "$earlier" ] || { echo "FAIL left: $(ls -A "$saved")"; failed=1; }
  grep -qx 'an earlier download' "$saved/$earlier" || { echo "FAIL earlier file changed"; failed=1; }
  [ "$peak" -lt $((160 * 1024)) ] || { echo "FAIL memory grew with the segment"; failed=1; }
  [ "$failed" -eq 0 ] && echo "ok the full disk ended the download; memory stayed flat"
  return "$failed"
}

# A download that must stop (its disk full) while segment 2 never answers: the program
# ends at once, not when the idle time-out of 30 s ends segment 2's wait.
check_stop_full_disk() {
  local saved="$work/saved" name status=0 seen= ended failed=0
  name=$(basename "$program")
  mkdir -p "$saved"
  mount -t tmpfs -o size=40k,mode=0755 tavro-e2e "$saved" ||
    { echo "e2e: can't mount a file system for the program (root only); skipped" >&2; exit 77; }
  mounted=$saved
  cp "$program" "$work/$name"
  service_control DELETE /__log >/dev/null
  "$here/../../scripts/wine-run.sh" "$work/$name" --download seg-hang -N 8 \
    -d "$(windows_path "$saved")" >"$work/out.txt" 2>"$work/err.txt" &
  program_pid=$!
  saw_segment_2() { service_control GET /__log | grep -q "^GET /hls/seg-hang/2.ts "; }
  for _ in $(seq 3000); do  # up to the patience of five minutes
    kill -0 "$program_pid" 2>/dev/null || break
    [ -n "$seen" ] || ! saw_segment_2 || seen=$(date +%s%N)
    sleep 0.1
  done
  ended=$(date +%s%N)
  # A program that asked for segment 2 and ended within one look of the log.
  [ -n "$seen" ] || ! saw_segment_2 || seen=$ended
  if kill -0 "$program_pid" 2>/dev/null; then
    echo "FAIL the program had not ended five minutes on"
    return 1
  fi
  wait "$program_pid" || status=$?
  program_pid=
  echo "$name --download seg-hang -N 8: exit $status"
  cat "$work/err.txt"
  [ "$status" -eq 2 ] || { echo "FAIL exit status $status, expected 2"; failed=1; }
  tail -n 1 "$work/err.txt" | grep -qx "seg-hang: 保存文件失败！！！" ||
    { echo "FAIL no save failure on standard error"; failed=1; }
  [ -z "$(ls -A "$saved")" ] || { echo "FAIL left: $(ls -A "$saved")"; failed=1; }
  if [ -z "$seen" ]; then
    echo "FAIL the service never saw segment 2 asked for"; failed=1
  else
    local took=$(( (ended - seen) / 1000000 ))
    echo "the program ended $took ms after segment 2 was asked for"
    # The time-out would end it 30 s after the request, which the log is polled for: half
    # of that rules the time-out out, whatever the polling's lag.
    [ "$took" -lt 15000 ] || { echo "FAIL it waited for the idle time-out"; failed=1; }
  fi
  [ "$failed" -eq 0 ] && echo "ok the full disk ended the download at once, segment 2 abandoned"
  return "$failed"
}

# The checks without a driver: each starts the service and ends the script.
case "$check" in
  command-line) start_service; check_command_line "$1" "$2"; exit ;;
  command-line-errors) start_service; fixture=$1; check_command_line_errors; exit ;;
  output) start_service; check_output "$1"; exit ;;
  command-line-retries) start_service; fixture=$1; check_command_line_retries; exit ;;
  command-line-batch) start_service; fixture=$1; check_command_line_batch; exit ;;
  command-line-continue) start_service; fixture=$1; check_command_line_continue; exit ;;
  endless) start_service; check_endless "$1" "$2"; exit ;;
  stop-full-disk) start_service; check_stop_full_disk; exit ;;
  m4a) start_service; check_command_line_m4a "$1" "$2" "$3"; exit ;;
esac

# A tmpfs of $1 KiB as the program's directory, for as long as the check runs.
mount_program_directory() {
  mount -t tmpfs -o "size=${1}k,mode=0755" tavro-e2e "$program_dir" ||
    { echo "e2e: can't mount a file system for the program (root only); skipped" >&2; exit 77; }
  mounted=$program_dir
}

# The program's directory as the check wants it; $1: the download's check, if any.
place_program() {
  program_dir=$work/up1/up2/program
  case "${1:-}" in
    non-cp936-directory) program_dir="$work/up1/up2/jörg 음악 폴더" ;;
    deep-directory)  # three levels of 100 characters: the saved file's path passes 300
      program_dir=$work/up1/up2/$(printf 'd%.0s' {1..100})/$(printf 'e%.0s' {1..100})
      program_dir=$program_dir/$(printf 'f%.0s' {1..100})/program ;;
  esac
  mkdir -p "$program_dir"
  local earlier=$program_dir/運河東岸的雨夜錦書.ts
  case "${1:-}" in
    full-disk)  # room for the program and the earlier file, not for the sound (96 KiB)
      mount_program_directory $(( ($(stat -c %s "$program") + 4095) / 4096 * 4 + 16 )) ;;
    read-only) mount_program_directory 4096 ;;
  esac
  cp "$program" "$program_dir/tavro-dl.exe"
  case "${1:-}" in
    full-disk) printf 'an earlier download\n' >"$earlier" ;;
    read-only) printf 'an earlier download\n' >"$earlier"; mount -o remount,ro "$program_dir" ;;
  esac
}

if [ "$check" = download ]; then place_program "$2"; else place_program; fi
program_path=$(windows_path "$program_dir/tavro-dl.exe")
case "$check" in
  # The DPI each window check measures at, whatever an earlier check left; back to 96
  # after it.
  window) set_dpi 96; args=(window "$program_path") ;;
  window-dpi)
    dpi_changed=yes
    set_dpi "$1"
    args=(window-dpi "$program_path" "$1") ;;
  skin) args=(skin) ;;
  dpi-change) set_dpi 96; args=(dpi-change) ;;
  download)
    start_service
    args=(download "$program_path" "http://$address" "$(windows_path "$1")" "$2")
    [ -z "${TAVRO_SCREENSHOT:-}" ] || args+=("$(windows_path "$TAVRO_SCREENSHOT")")
    if [ "$2" = deep-directory ]; then
      # Wine's CreateProcessW refuses so long a path; its command line starts it.
      (cd "$program_dir" && exec "$here/../../scripts/wine-run.sh" "$program_dir/tavro-dl.exe") \
        >"$work/program.out" 2>&1 &
      program_pid=$!
      args[0]=download-running
    fi ;;
  resolve)
    start_service
    args=(resolve "$program_path" "http://$address" "$1") ;;
  close-while-downloading)
    start_service
    args=(close-while-downloading "$program_path" "http://$address" "$1") ;;
  request-lines)
    start_service
    args=(request-lines "$program_path" "http://$address") ;;
  empty-list) args=(empty-list "$program_path") ;;
  web)
    start_service
    driver=$1
    args=("http://$address") ;;
  stop)
    start_service
    driver=$1
    args=("http://$address" "$2") ;;
  *) echo "e2e: unknown check $check" >&2; exit 2 ;;
esac

status=0
timeout 840 "$here/../../scripts/wine-run.sh" "$driver" "${args[@]}" || status=$?
# A window check that failed: the size of the screen as the X server has it, next to
# what Wine reported.
if [ "$status" -ne 0 ] && [[ "$check" == window* || "$check" == dpi-change ]] &&
  command -v xdpyinfo >/dev/null; then
  echo "X display $DISPLAY: $(xdpyinfo 2>&1 | grep -m 1 dimensions | sed 's/^ *//')"
fi
exit "$status"
