#!/usr/bin/env bash
# Downloads over an emulated wide-area link: the sample service in one network namespace,
# the clients in another, joined by tools/net-relay (a TUN device in each), which delays,
# paces and drops packets as a real link does. One sound (long-60 by default: 60 segments
# of 96,632 bytes) fetched by the program one segment at a time and in batches (-N 1, 8,
# 16), and by curl --parallel-max 8 and aria2c -j 8 over the same addresses. Prints the
# median wall time, peak memory and TCP connections opened of each; every output's bytes
# are checked against the service's digest, and a wrong file fails the run.
#
# Usage: bench/concurrent/lossy.sh [--smoke] [--runs N] [--code CODE] [--delay MS]
#                                  [--loss PERCENT] [--rate BITS_PER_S] [--queue MS]
#                                  [--keep-alive N] [--rows "ROW ..."]
#   --smoke       one run of each row
#   --runs N      timed runs of every row, interleaved (default 3)
#   --delay MS    one way (default 50)      --loss PERCENT  each way (default 1)
#   --rate        bits a second (default 20000000)   --queue MS  queue before it (default 100)
#   --keep-alive  requests the service answers on one connection (default 5, its own)
#   --rows        which rows, of: resolve tavro-dl-N1 tavro-dl-N8 tavro-dl-N16 curl aria2c
# Needs root (namespaces, TUN devices) and scripts/install-deps.sh bench.
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/common.sh

PROGRAM=$PWD/build/default/app/tavro-dl
SERVICE=$PWD/build/default/tools/sample-service/sample-service
RELAY=$PWD/build/default/tools/net-relay/net-relay
NS_CLIENT=tavro-bench-client
NS_SERVICE=tavro-bench-service
CLIENT_IP=10.77.0.1
SERVICE_IP=10.77.0.2
PORT=18431
PEERS_AT_ONCE=8

runs=3 code=long-60 delay=50 loss=1 rate=20000000 queue=100 keep_alive=5
rows="resolve tavro-dl-N1 tavro-dl-N8 tavro-dl-N16 curl aria2c"
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) runs=1 ;;
    --runs) runs=$2; shift ;;
    --code) code=$2; shift ;;
    --delay) delay=$2; shift ;;
    --loss) loss=$2; shift ;;
    --rate) rate=$2; shift ;;
    --queue) queue=$2; shift ;;
    --keep-alive) keep_alive=$2; shift ;;
    --rows) rows=$2; shift ;;
    *) sed -n '10,18p' "$0" >&2; exit 2 ;;
  esac
  shift
done

hold_bench_lock tavro-bench-lossy
cmake --preset default >/dev/null
cmake --build --preset default -j 2 --target tavro-dl sample-service net-relay >/dev/null
need_tools curl aria2c ip /usr/bin/time sha256sum

work=$(mktemp -d "${TMPDIR:-/tmp}/tavro-lossy.XXXXXX")
relay_pid="" service_pid=""
cleanup() {
  for pid in $service_pid $relay_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  ip netns del "$NS_CLIENT" 2>/dev/null || true
  ip netns del "$NS_SERVICE" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# ---- The link ------------------------------------------------------------------------------

in_client() { ip netns exec "$NS_CLIENT" "$@"; }

ip netns del "$NS_CLIENT" 2>/dev/null || true
ip netns del "$NS_SERVICE" 2>/dev/null || true
ip netns add "$NS_CLIENT"
ip netns add "$NS_SERVICE"
nice -n -10 "$RELAY" --a "$NS_CLIENT" --b "$NS_SERVICE" --tun-a tavro-c --tun-b tavro-s --delay "$delay" \
  --loss "$loss" --rate "$rate" --queue "$queue" --seconds 7200 --count-file "$work/opened" \
  >"$work/relay.out" 2>&1 &
relay_pid=$!
for _ in $(seq 50); do [ -s "$work/opened" ] && break; sleep 0.1; done
[ -s "$work/opened" ] || { echo "the relay did not start: $(cat "$work/relay.out")" >&2; exit 1; }
ip -n "$NS_CLIENT" addr add "$CLIENT_IP/30" dev tavro-c
ip -n "$NS_SERVICE" addr add "$SERVICE_IP/30" dev tavro-s
for ns in "$NS_CLIENT" "$NS_SERVICE"; do
  ip -n "$ns" link set lo up
  ip -n "$ns" link set "$([ "$ns" = "$NS_CLIENT" ] && echo tavro-c || echo tavro-s)" up
done

ip netns exec "$NS_SERVICE" "$SERVICE" --host "$SERVICE_IP" --port "$PORT" --quiet \
  --keep-alive "$keep_alive" >"$work/service.out" 2>"$work/service.err" &
service_pid=$!
for _ in $(seq 50); do grep -q '^listening on ' "$work/service.out" 2>/dev/null && break; sleep 0.1; done
grep -q '^listening on ' "$work/service.out" || { echo "the service did not start: $(cat "$work/service.err")" >&2; exit 1; }
export TAVRO_SERVICE_HOST=$SERVICE_IP:$PORT
base="http://$SERVICE_IP:$PORT"

digest=$(in_client curl -sS --fail "$base/__digest/$code")
want_bytes=$(sed 's/.*"bytes":\([0-9]*\).*/\1/' <<<"$digest")
want_sha=$(sed 's/.*"sha256":"\([0-9a-f]*\)".*/\1/' <<<"$digest")
in_client curl -sS --fail "$base/hls/$code/index.m3u8" | grep '^http://' >"$work/addresses"
segments=$(wc -l <"$work/addresses")
n=0
: >"$work/aria2.list"
: >"$work/curl.list"
while read -r address; do
  printf '%s\n  out=%05d.ts\n' "$address" "$n" >>"$work/aria2.list"
  printf 'url = "%s"\noutput = "%05d.ts"\n' "$address" "$n" >>"$work/curl.list"
  n=$((n + 1))
done <"$work/addresses"

# ---- One run of one row --------------------------------------------------------------------

command_of() {  # row out
  case "$1" in
    resolve) cmd=("$PROGRAM" --resolve "$code") ;;
    tavro-dl-N*) cmd=("$PROGRAM" --download "$code" -q -d "$2" -N "${1#tavro-dl-N}") ;;
    aria2c) cmd=(aria2c -q -j "$PEERS_AT_ONCE" --max-connection-per-server=1 --split=1
                 --file-allocation=none --allow-overwrite=true --auto-file-renaming=false
                 --max-tries=1 --summary-interval=0 -d "$2" -i "$work/aria2.list") ;;
    curl) cmd=(curl -sS --no-progress-meter --fail --parallel --parallel-max "$PEERS_AT_ONCE"
               --output-dir "$2" -K "$work/curl.list") ;;
  esac
}

saved_bytes() {  # row out
  case "$1" in
    tavro-dl*) local files=("$2"/*.ts); [ ${#files[@]} -eq 1 ] && cat "${files[0]}" ;;
    *) cat "$2"/*.ts ;;
  esac
}

# Runs a row once; prints "milliseconds peak_kib connections exit_status verdict".
run_row() {  # row
  local row=$1 out="$work/out" start end status=0 verdict=- before
  rm -rf "$out" && mkdir -p "$out"
  command_of "$row" "$out"
  before=$(cat "$work/opened")
  start=$(date +%s%N)
  in_client /usr/bin/time -f %M -o "$work/time" "${cmd[@]}" >"$work/stdout" 2>"$work/stderr" || status=$?
  end=$(date +%s%N)
  if [ "$row" != resolve ] && [ "$status" -eq 0 ]; then
    verdict=ok
    [ "$(saved_bytes "$row" "$out" | wc -c)" = "$want_bytes" ] &&
      [ "$(saved_bytes "$row" "$out" | sha256sum | cut -d' ' -f1)" = "$want_sha" ] || verdict=wrong
  fi
  [ "$verdict" != wrong ] || head -c 2000 "$work/stderr" >&2
  echo "$(((end - start) / 1000000)) $(tail -n 1 "$work/time") $(($(cat "$work/opened") - before)) $status $verdict"
}

# ---- Main ----------------------------------------------------------------------------------

results="$work/results"  # row milliseconds peak_kib connections exit_status verdict
: >"$results"
failures=0
link_cc=$(ip netns exec "$NS_SERVICE" sysctl -n net.ipv4.tcp_congestion_control)
echo "$code ($segments segments) over the relay: $delay ms each way, $loss % loss, $rate bit/s behind a $queue ms queue;"
echo "the service answers $keep_alive requests a connection; TCP congestion control $link_cc (the system's)"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((run = 1; run <= runs; run++)); do
  for row in $rows; do
    read -r ms kib opened status verdict < <(run_row "$row")
    if [ "$verdict" = wrong ]; then
      echo "FAILED: $row run $run: the output differs from the service's $want_bytes bytes $want_sha" >&2
      failures=$((failures + 1))
    fi
    echo "$row $ms $kib $opened $status $verdict" >>"$results"
  done
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

stat_of() {  # row column -> median over the runs that exited 0
  awk -v r="$1" -v k="$2" '$1 == r && $5 == 0 { print $k }' "$results" | median
}
label_of() {
  case "$1" in
    resolve) echo "tavro-dl --resolve (3 requests)" ;;
    tavro-dl-N*) echo "tavro-dl --download -N ${1#tavro-dl-N}" ;;
    aria2c) echo "aria2c -j $PEERS_AT_ONCE -i LIST" ;;
    curl) echo "curl --parallel-max $PEERS_AT_ONCE" ;;
  esac
}

resolve_ms=$(stat_of resolve 2)
echo
echo "Medians of $runs runs: wall seconds from start to exit, peak resident MiB, TCP"
echo "connections opened. The peers fetch the listed addresses only; the program resolves"
echo "first (its row minus the resolution's is in the last column)."
echo
printf '| %-32s | %-22s | %-8s | %-11s | %-14s |\n' row wall peak connections "less --resolve"
printf '|%s|%s|%s|%s|%s|\n' ---------------------------------- ------------------------ ---------- ------------- ----------------
for row in $rows; do
  failed=$(awk -v r="$row" '$1 == r && $5 != 0 { s = $5 } END { print s }' "$results")
  if [ -n "$failed" ]; then
    printf '| %-32s | %-22s | %-8s | %-11s | %-14s |\n' "$(label_of "$row")" "n/a (exit status $failed)" "" "" ""
    continue
  fi
  ms=$(stat_of "$row" 2)
  less="-"
  case "$row" in tavro-dl*) less=$(awk -v a="$ms" -v b="$resolve_ms" 'BEGIN { printf "%.2f s", (a - b) / 1000 }') ;; esac
  printf '| %-32s | %-22s | %-8s | %-11s | %-14s |\n' "$(label_of "$row")" \
    "$(awk -v ms="$ms" 'BEGIN { printf "%.2f s", ms / 1000 }')" \
    "$(awk -v kib="$(stat_of "$row" 3)" 'BEGIN { printf "%.0f MiB", kib / 1024 }')" \
    "$(stat_of "$row" 4)" "$less"
done
exit $((failures > 0))
