#!/usr/bin/env bash
# M4A from the command line, against the sample service on loopback:
#  1. --download --format m4a of a long sound (long-<copies>: the real sound repeated as
#     one stream, 12 s and 96,632 bytes a segment) against --format ts of the same sound;
#     goal: at most 1.05 times the time (300 copies are an hour of sound, 4,800 sixteen
#     hours, 7,200 a day).
#  2. --convert of the .ts that download saved against `ffmpeg -i FILE.ts -c copy
#     FILE.m4a`; goal: faster than ffmpeg. --download-only leaves these out.
# Prints each run's wall time, peak resident set and CPU time (user and system, from
# /usr/bin/time; on a loaded machine the CPU time varies far less than the wall time), the
# medians, the
# resident set of the program doing nothing (--version) for the memory goal (within
# 32 MiB above it), and checks that every M4A file holds the frames of the .ts.
#
# Usage: bench/m4a/run.sh [--copies N] [--runs N] [--download-only]   (default 2000 copies,
#        about 184 MiB and 6.7 hours of sound; 5 runs of each, interleaved)
# Needs: ffmpeg and ffprobe (scripts/install-deps.sh native). One run at a time holds the
# port (a lock in $TMPDIR).
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/common.sh

PROGRAM=$PWD/build/default/app/tavro-dl
SERVICE=build/default/tools/sample-service/sample-service
PORT=18434
export TAVRO_SERVICE_HOST=127.0.0.1:$PORT

copies=2000
runs=5
convert=yes
while [ $# -gt 0 ]; do
  case "$1" in
    --copies) copies=$2; shift ;;
    --runs) runs=$2; shift ;;
    --download-only) convert= ;;
    *) echo "usage: $0 [--copies N] [--runs N] [--download-only]" >&2; exit 2 ;;
  esac
  shift
done
code="long-$copies"
title="长音 $code"

hold_bench_lock tavro-bench-m4a
cmake --preset default >/dev/null
cmake --build --preset default -j 2 --target tavro-dl sample-service >/dev/null
need_tools ffmpeg ffprobe /usr/bin/time

work=$(mktemp -d "${TMPDIR:-/tmp}/tavro-bench-m4a.XXXXXX")
service_pid=
cleanup() {
  [ -z "$service_pid" ] || kill "$service_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
"$SERVICE" --port "$PORT" --quiet >"$work/service.out" 2>&1 &
service_pid=$!
for _ in $(seq 100); do grep -q '^listening on' "$work/service.out" && break; sleep 0.1; done

# "SECONDS KIB CPU_SECONDS" of one run of the command after the first word (the output
# file); the file is removed first, so each run writes it anew.
timed() {
  local output=$1
  shift
  rm -f "$output"
  /usr/bin/time -f '%e %M %U %S' -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" ||
    { echo "failed: $* ($(tail -n 1 "$work/err.txt"))" >&2; exit 1; }
  awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$work/time.txt"
}

# The audio frames of a file as "size,md5" lines (ADTS headers stripped from a .ts).
frames() {
  local bsf=()
  [[ $1 == *.ts ]] && bsf=(-bsf:a aac_adtstoasc)
  ffmpeg -v error -i "$1" -map 0:a -c copy "${bsf[@]}" -f framemd5 - | grep -v '^#' | cut -d, -f5,6
}

idle=$(/usr/bin/time -f '%M' "$PROGRAM" --version 2>&1 >/dev/null)
mkdir -p "$work/ts" "$work/m4a"
ts=() m4a=() ours=() theirs=()
for run in $(seq "$runs"); do
  ts+=("$(timed "$work/ts/$title.ts" "$PROGRAM" --download "$code" -q -d "$work/ts")")
  m4a+=("$(timed "$work/m4a/$title.m4a" "$PROGRAM" --download "$code" -q --format m4a -d "$work/m4a")")
  if [ -n "$convert" ]; then
    ours+=("$(timed "$work/ours.m4a" "$PROGRAM" --convert -q "$work/ts/$title.ts" -o "$work/ours.m4a")")
    theirs+=("$(timed "$work/theirs.m4a" ffmpeg -v error -y -i "$work/ts/$title.ts" -c copy "$work/theirs.m4a")")
    echo "run $run: download ts ${ts[-1]}, m4a ${m4a[-1]}; convert ${ours[-1]}, ffmpeg ${theirs[-1]}  (s KiB cpu-s)"
  else
    echo "run $run: download ts ${ts[-1]}, m4a ${m4a[-1]}  (s KiB cpu-s)"
  fi
done

seconds() { printf '%s\n' "$@" | cut -d' ' -f1 | median; }
kib() { printf '%s\n' "$@" | cut -d' ' -f2 | median; }
cpu() { printf '%s\n' "$@" | cut -d' ' -f3 | median; }
echo "sound: $code, $(du -m "$work/ts/$title.ts" | cut -f1) MiB of .ts," \
     "$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/m4a/$title.m4a") s"
echo "idle (--version): $idle KiB"
echo "median --download --format ts:  $(seconds "${ts[@]}") s, $(kib "${ts[@]}") KiB, $(cpu "${ts[@]}") s CPU"
echo "median --download --format m4a: $(seconds "${m4a[@]}") s, $(kib "${m4a[@]}") KiB, $(cpu "${m4a[@]}") s CPU" \
     "($(awk -v a="$(seconds "${m4a[@]}")" -v b="$(seconds "${ts[@]}")" 'BEGIN { printf "%.2f", a / b }')x ts;" \
     "CPU $(awk -v a="$(cpu "${m4a[@]}")" -v b="$(cpu "${ts[@]}")" 'BEGIN { printf "%.2f", a / b }')x)"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "m4a peak above idle: $(( ($(kib "${m4a[@]}") - idle) / 1024 )) MiB"
outputs=("m4a/$title.m4a")
if [ -n "$convert" ]; then
  echo "median --convert:               $(seconds "${ours[@]}") s, $(kib "${ours[@]}") KiB"
  echo "median ffmpeg -c copy:          $(seconds "${theirs[@]}") s, $(kib "${theirs[@]}") KiB" \
       "(--convert $(awk -v a="$(seconds "${ours[@]}")" -v b="$(seconds "${theirs[@]}")" 'BEGIN { printf "%.2f", a / b }')x ffmpeg)"
  outputs+=(ours.m4a theirs.m4a)
fi

frames "$work/ts/$title.ts" >"$work/ts.frames"
for f in "${outputs[@]}"; do
  frames "$work/$f" >"$work/check.frames"
  cmp -s "$work/check.frames" "$work/ts.frames" && echo "frames: $f holds the $(wc -l <"$work/ts.frames") of the .ts" ||
    { echo "frames: $f DIFFERS from the .ts"; exit 1; }
done
