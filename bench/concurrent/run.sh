#!/usr/bin/env bash
# Batches on a slow network: one sound of 160 segments of 160 KiB from the sample service,
# which waits 100 ms before every answer, fetched by the program one segment at a time and
# in batches (-N 1, 8, 16), and by aria2c -j 8 and curl --parallel-max 8 over the same
# addresses. Prints the median wall time and peak memory of each; every output's bytes are
# checked against the service's digest, and a wrong file fails the run. A run of the
# program that exits non-zero (an option it doesn't know yet, say) shows as
# "n/a (exit status X)" and the others go on.
#
# Usage: bench/concurrent/run.sh [--smoke] [--runs N] [--delay MS] [--rate BYTES_PER_S]
#                                [--program PATH] [--rows "ROW ..."]
#   --smoke   16 segments, one run: a few seconds, outputs checked
#   --runs N  timed runs of every row, interleaved (default 3)
#   --delay   the service's wait before each answer (default 100)
#   --rate    the service's bytes per second on each connection (default: no limit)
#   --program another build of the program to time (an earlier one, to compare)
#   --rows    which rows, of: resolve tavro-dl tavro-dl-N1 tavro-dl-N8 tavro-dl-N16 aria2c curl
# Needs: scripts/install-deps.sh bench. The program and the service are the default
# preset's build (made or brought up to date here); the program finds the service through
# TAVRO_SERVICE_HOST. One run at a time holds the port (a lock in $TMPDIR).
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/common.sh

PROGRAM=build/default/app/tavro-dl
SERVICE=build/default/tools/sample-service/sample-service
PORT=18433
export TAVRO_SERVICE_HOST=127.0.0.1:$PORT
PEERS_AT_ONCE=8

segments=160
bytes=163840  # 160 KiB
runs=3
delay=100
rate=""
smoke=0
rows="resolve tavro-dl tavro-dl-N1 tavro-dl-N8 tavro-dl-N16 aria2c curl"
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) smoke=1; runs=1; segments=16 ;;
    --runs) runs=$2; shift ;;
    --delay) delay=$2; shift ;;
    --rate) rate=$2; shift ;;
    --program) PROGRAM=$(realpath "$2"); shift ;;
    --rows) rows=$2; shift ;;
    *) sed -n '10,17p' "$0" >&2; exit 2 ;;
  esac
  shift
done
code="synth-${segments}x${bytes}"

hold_bench_lock tavro-bench-concurrent
cmake --preset default >/dev/null
cmake --build --preset default -j 2 --target tavro-dl sample-service >/dev/null
need_tools curl aria2c /usr/bin/time sha256sum

work=$(mktemp -d "${TMPDIR:-/tmp}/tavro-concurrent.XXXXXX")
service_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# ---- The service ---------------------------------------------------------------------------

start_service() {
  local shape=(--delay "$delay")
  [ -z "$rate" ] || shape+=(--rate "$rate")
  "$SERVICE" --port "$PORT" --quiet "${shape[@]}" >"$work/service.out" 2>"$work/service.err" &
  service_pid=$!
  for _ in $(seq 50); do
    grep -q '^listening on ' "$work/service.out" 2>/dev/null && return
    kill -0 "$service_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the sample service did not start on port $PORT: $(cat "$work/service.err")" >&2
  exit 1
}

start_service
base="http://127.0.0.1:$PORT"

# What a correct output holds: the service's own digest of the joined segments.
digest=$(curl -sS --fail "$base/__digest/$code")
want_bytes=$(sed 's/.*"bytes":\([0-9]*\).*/\1/' <<<"$digest")
want_sha=$(sed 's/.*"sha256":"\([0-9a-f]*\)".*/\1/' <<<"$digest")

# The peers' lists, from the playlist: the same addresses the program resolves, each saved
# as a numbered file so that the numbers' order is the playlist's.
curl -sS --fail "$base/hls/$code/index.m3u8" | grep '^http://' >"$work/addresses"
[ "$(wc -l <"$work/addresses")" -eq "$segments" ] || { echo "the playlist lists $(wc -l <"$work/addresses") segments, not $segments" >&2; exit 1; }
n=0
: >"$work/aria2.list"
: >"$work/curl.list"
while read -r address; do
  printf '%s\n  out=%05d.ts\n' "$address" "$n" >>"$work/aria2.list"
  printf 'url = "%s"\noutput = "%05d.ts"\n' "$address" "$n" >>"$work/curl.list"
  n=$((n + 1))
done <"$work/addresses"

# ---- One run of one row --------------------------------------------------------------------

# The command of a row, in the array `cmd`, saving into $1.
command_of() {  # row out
  case "$1" in
    resolve) cmd=("$PROGRAM" --resolve "$code") ;;
    tavro-dl) cmd=("$PROGRAM" --download "$code" -d "$2") ;;
    tavro-dl-N*) cmd=("$PROGRAM" --download "$code" -d "$2" -N "${1#tavro-dl-N}") ;;
    aria2c) cmd=(aria2c -q -j "$PEERS_AT_ONCE" --max-connection-per-server=1 --split=1
                 --file-allocation=none --allow-overwrite=true --auto-file-renaming=false
                 --max-tries=1 --summary-interval=0 -d "$2" -i "$work/aria2.list") ;;
    curl) cmd=(curl -sS --no-progress-meter --fail --parallel --parallel-max "$PEERS_AT_ONCE" --output-dir "$2"
               -K "$work/curl.list") ;;
  esac
}

# The bytes a row saved, joined in order: the program's one file, the peers' numbered ones.
saved_bytes() {  # row out
  case "$1" in
    tavro-dl*) local files=("$2"/*.ts); [ ${#files[@]} -eq 1 ] && cat "${files[0]}" ;;
    *) cat "$2"/*.ts ;;
  esac
}

# Runs a row once; prints "milliseconds peak_kib exit_status verdict", where the verdict is
# "ok", "wrong" (saved bytes that differ from the digest) or "-" (not checked: a failed
# run, or the resolution, which must list every segment).
run_row() {  # row
  local row=$1 out="$work/out" start end status=0 verdict=-
  rm -rf "$out" && mkdir -p "$out"
  command_of "$row" "$out"
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/time" "${cmd[@]}" >"$work/stdout" 2>"$work/stderr" || status=$?
  end=$(date +%s%N)
  if [ "$row" = resolve ]; then
    [ "$status" -ne 0 ] || [ "$(grep -o '"http://[^"]*\.ts"' "$work/stdout" | wc -l)" -eq "$segments" ] \
      || verdict=wrong
  elif [ "$status" -eq 0 ]; then
    saved_bytes "$row" "$out" >"$work/joined" || true
    verdict=ok
    [ "$(stat -c %s "$work/joined")" = "$want_bytes" ] &&
      [ "$(sha256sum <"$work/joined" | cut -d' ' -f1)" = "$want_sha" ] || verdict=wrong
    rm -f "$work/joined"
  fi
  [ "$verdict" != wrong ] || head -c 2000 "$work/stderr" >&2
  echo "$(((end - start) / 1000000)) $(tail -n 1 "$work/time") $status $verdict"
}

# ---- Main ----------------------------------------------------------------------------------

results="$work/results"  # row milliseconds peak_kib exit_status verdict
: >"$results"
failures=0
echo "$code from the sample service, $delay ms before each answer${rate:+, $rate bytes/s a connection}"
echo "program: $PROGRAM"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((run = 1; run <= runs; run++)); do
  for row in $rows; do
    read -r ms kib status verdict < <(run_row "$row")
    if [ "$verdict" = wrong ]; then
      echo "FAILED: $row run $run: the output differs from the service's $want_bytes bytes $want_sha" >&2
      failures=$((failures + 1))
    fi
    echo "$row $ms $kib $status $verdict" >>"$results"
  done
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

stat_of() {  # row column -> median over the runs that exited 0
  awk -v r="$1" -v k="$2" '$1 == r && $4 == 0 { print $k }' "$results" | median
}

label_of() {
  case "$1" in
    resolve) echo "tavro-dl --resolve (3 requests)" ;;
    tavro-dl) echo "tavro-dl --download (no -N)" ;;
    tavro-dl-N*) echo "tavro-dl --download -N ${1#tavro-dl-N}" ;;
    aria2c) echo "aria2c -j $PEERS_AT_ONCE -i LIST" ;;
    curl) echo "curl --parallel-max $PEERS_AT_ONCE" ;;
  esac
}

resolve_ms=$(stat_of resolve 2)
echo
echo "Medians of $runs runs: wall seconds from start to exit, peak resident MiB. The peers"
echo "fetch the listed addresses only; the program resolves first (its row minus the"
echo "resolution's is in the last column)."
echo
printf '| %-34s | %-22s | %-8s | %-18s |\n' row wall "peak" "less --resolve"
printf '|%s|%s|%s|%s|\n' ------------------------------------ ------------------------ ---------- --------------------
for row in $rows; do
  failed=$(awk -v r="$row" '$1 == r && $4 != 0 { s = $4 } END { print s }' "$results")
  if [ -n "$failed" ]; then
    printf '| %-34s | %-22s | %-8s | %-18s |\n' "$(label_of "$row")" "n/a (exit status $failed)" "" ""
    continue
  fi
  ms=$(stat_of "$row" 2)
  kib=$(stat_of "$row" 3)
  less="-"
  case "$row" in tavro-dl*) less=$(awk -v a="$ms" -v b="$resolve_ms" 'BEGIN { printf "%.2f s", (a - b) / 1000 }') ;; esac
  printf '| %-34s | %-22s | %-8s | %-18s |\n' "$(label_of "$row")" \
    "$(awk -v ms="$ms" 'BEGIN { printf "%.2f s", ms / 1000 }')" \
    "$(awk -v kib="$kib" 'BEGIN { printf "%.0f MiB", kib / 1024 }')" "$less"
done
echo
awk -v n="$segments" -v d="$delay" -v k="$PEERS_AT_ONCE" 'BEGIN {
  printf "Floors from the delay alone: one at a time %.1f s, %d at once %.1f s, 16 at once %.1f s\n",
         n * d / 1000, k, int((n + k - 1) / k) * d / 1000, int((n + 15) / 16) * d / 1000 }'

if [ $smoke -eq 1 ] && [ $failures -eq 0 ]; then
  echo "concurrent smoke: every output that was saved is correct"
fi
exit $((failures > 0))
