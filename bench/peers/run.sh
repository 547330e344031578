#!/usr/bin/env bash
# The whole download against its peers: the program's download, curl (one process, every
# address), wget -i and ffmpeg -c copy fetch the same segments of one real MPEG-TS stream
# from nginx on loopback. Prints the median wall time of each, the ratios to curl and the
# peak memory; every output's SHA-256 is checked, and a wrong file fails the run.
#
# Usage: bench/peers/run.sh [--smoke] [--runs N] [--cases "CODE ..."] [--serve SECONDS]
#   --smoke   small sizes, one run each, digests only (a few seconds; part of scripts/test.sh)
#   --runs N  timed runs per tool and case after one warm-up (default 5)
#   --cases   a subset of the cases below, by code
#   --serve   no runs: serve the cases for that many seconds (for profiling by hand), then stop
# Needs: scripts/install-deps.sh bench. The program is the default preset's build (made or
# brought up to date here), pointed at nginx's port below with TAVRO_SERVICE_HOST; one run
# at a time holds that port (a lock in $TMPDIR waits for the other).
# TAVRO_BENCH_DATA (default $TMPDIR/tavro-bench-peers) keeps the generated stream and
# segments between runs.
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/common.sh

# ---- The program: its own command line, as a user runs it. It saves <title>.ts in the
# directory, and the title of every sound here is its code.
PROGRAM=build/default/app/tavro-dl
PORT=18432
export TAVRO_SERVICE_HOST=127.0.0.1:$PORT

PACKET=188
mib=$((1048576 / PACKET * PACKET))        # "1 MiB" segments, cut at packet boundaries
kib16=$((16384 / PACKET * PACKET))
mib256=$((268435456 / PACKET * PACKET))
# code:segments:segment bytes. mib-* double from 50 to 800 MiB for the linearity figures;
# gib-1 is the 1 GiB download whose memory must stay flat.
full_cases="mib-200:200:$mib kib-5000:5000:$kib16 one-256:1:$mib256
            mib-50:50:$mib mib-100:100:$mib mib-400:400:$mib mib-800:800:$mib gib-1:1024:$mib"
smoke_cases="mib-4:4:$mib kib-60:60:$kib16 one-4:1:$((4 * mib))"

smoke=0
runs=5
only=""
serve=0
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) smoke=1; runs=1 ;;
    --runs) runs=$2; shift ;;
    --cases) only=$2; shift ;;
    --serve) serve=$2; shift ;;
    *) echo "usage: $0 [--smoke] [--runs N] [--cases \"CODE ...\"] [--serve SECONDS]" >&2; exit 2 ;;
  esac
  shift
done
cases=$full_cases
[ $smoke -eq 0 ] || cases=$smoke_cases
if [ -n "$only" ]; then
  selected=""
  for c in $cases; do
    for code in $only; do [ "${c%%:*}" = "$code" ] && selected="$selected $c"; done
  done
  cases=$selected
fi
[ -n "$cases" ] || { echo "no such case: $only" >&2; exit 2; }

hold_bench_lock tavro-bench-peers

cmake --preset default >/dev/null && cmake --build --preset default -j 2 --target tavro-dl >/dev/null
need_tools curl wget ffmpeg nginx /usr/bin/time sha256sum

data=${TAVRO_BENCH_DATA:-${TMPDIR:-/tmp}/tavro-bench-peers}
work=$(mktemp -d "${TMPDIR:-/tmp}/tavro-peers.XXXXXX")
nginx_pid=""
cleanup() {
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"  # nginx's worker may run as another user
mkdir -p "$data" "$work/root" "$work/out"

# ---- The stream and its segments ---------------------------------------------------------

# One MPEG-TS stream of at least $1 bytes: MPEG-2 video of a test picture under noise (so it
# barely compresses) and a tone in MPEG audio, cut to whole packets. Made once, then kept.
make_stream() {
  local want=$1 stream="$data/stream.ts"
  if [ ! -f "$stream" ] || [ "$(stat -c %s "$stream")" -lt "$want" ]; then
    echo "generating a stream of $((want / 1048576 + 1)) MiB with ffmpeg..." >&2
    ffmpeg -nostdin -hide_banner -loglevel error -y \
      -f lavfi -i "testsrc2=size=640x360:rate=25" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
      -t 3600 -fs $((want + 4 * 1048576)) -vf "noise=alls=60:allf=t" \
      -c:v mpeg2video -q:v 1 -g 25 -c:a mp2 -f mpegts "$stream.part"
    truncate -s $(($(stat -c %s "$stream.part") / PACKET * PACKET)) "$stream.part"
    mv "$stream.part" "$stream"
    rm -rf "$data"/seg-* "$data"/expected-*
  fi
}

# Cuts the first $1 x $2 bytes of the stream into files seg-$2/00000.ts, 00001.ts, ...
make_segments() {
  local count=$1 bytes=$2 dir="$data/seg-$2"
  [ -f "$dir/count" ] && [ "$(cat "$dir/count")" -ge "$count" ] && return
  rm -rf "$dir" && mkdir -p "$dir"
  head -c $((count * bytes)) "$data/stream.ts" | split -b "$bytes" -d -a 5 --additional-suffix=.ts - "$dir/"
  echo "$count" >"$dir/count"
}

segment_urls() {  # base count bytes
  local i
  for ((i = 0; i < $2; i++)); do printf '%s/seg-%s/%05d.ts\n' "$1" "$3" "$i"; done
}

playlist() {  # reads the addresses on stdin
  printf '#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n'
  sed 's/^/#EXTINF:2.0,\n/'
  printf '#EXT-X-ENDLIST\n'
}

# The digests a correct output has: the joined segments (curl, wget, the program), and
# ffmpeg's remux of the same playlist read from local files. Computed once per case.
expected_digests() {  # code count bytes
  local file="$data/expected-$1-$2-$3"
  if [ ! -f "$file" ]; then
    local joined remuxed local_list="$work/local-$1.m3u8"
    joined=$(head -c $(($2 * $3)) "$data/stream.ts" | sha256sum | cut -d' ' -f1)
    segment_urls "$data" "$2" "$3" | playlist >"$local_list"
    ffmpeg -nostdin -hide_banner -loglevel error -y -i "$local_list" -c copy -f mpegts "$work/remux.ts"
    remuxed=$(sha256sum <"$work/remux.ts" | cut -d' ' -f1)
    rm -f "$work/remux.ts"
    echo "$joined $remuxed" >"$file"
  fi
  cat "$file"
}

# ---- The service: nginx answers like the music service ----------------------------------
# /sound/CODE the page with the title marker, /sound/detail?ids=%5BCODE%5D the record whose
# source is the playlist, /hls/CODE/index.m3u8 the playlist, /seg-BYTES/N.ts the segments.

write_site() {  # base code count bytes
  local base=$1 code=$2 root="$work/root"
  mkdir -p "$root/sound" "$root/detail" "$root/hls/$code"
  printf '<html><script>var info = { title: "%s（来自@TavroAPP）" };</script></html>\n' "$code" \
    >"$root/sound/$code"
  printf '{"info":{"sound":{"source":"%s"}}}\n' "${base//\//\\/}\/hls\/$code\/index.m3u8" \
    >"$root/detail/$code.json"
  segment_urls "$base" "$3" "$4" | playlist >"$root/hls/$code/index.m3u8"
  segment_urls "$base" "$3" "$4" >"$work/$code.list"
  sed 's/^/url = "/; s/$/"/' "$work/$code.list" >"$work/$code.curl"
}

# Starts nginx on the program's port and sets nginx_pid; fails when the port is taken.
start_nginx() {
  local port=$PORT
  cat >"$work/nginx.conf" <<EOF
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 256; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  client_body_temp_path $work/tmp;
  types { video/mp2t ts; application/vnd.apple.mpegurl m3u8; application/json json; }
  default_type text/html;
  map \$arg_ids \$code { "~^%5B(?<c>.+)%5D\$" \$c; }
  server {
    listen 127.0.0.1:$port;
    location / { root $work/root; }
    location ~ ^/seg-[0-9]+/ { root $data; }
    location = /sound/detail {
      default_type application/json;
      root $work/root;
      try_files /detail/\$code.json =404;
    }
  }
}
EOF
  nginx -e "$work/nginx-error.log" -p "$work" -c "$work/nginx.conf" -g "daemon off;" \
    </dev/null >/dev/null 2>&1 &
  nginx_pid=$!
  for _ in $(seq 50); do
    kill -0 "$nginx_pid" 2>/dev/null || break
    curl -s -o /dev/null "http://127.0.0.1:$port/" && return
    sleep 0.1
  done
  kill "$nginx_pid" 2>/dev/null || true
  wait "$nginx_pid" 2>/dev/null || true
  nginx_pid=""
  echo "nginx did not start on 127.0.0.1:$port: $(cat "$work/nginx-error.log" 2>/dev/null)" >&2
  exit 1
}

# ---- One run of one tool ----------------------------------------------------------------

# Runs the tool on the case; prints "seconds peak_kib digest" and, for the program, its
# idle size beside the download's peak: the peak of resolving the same code alone (the
# program started, the list in hand), then the download's peak again.
run_tool() {  # tool base code
  local tool=$1 base=$2 code=$3 out="$work/out" start end extra=""
  rm -rf "$out" && mkdir -p "$out"
  local cmd stdout="$work/stdout"
  case "$tool" in
    curl) cmd=(curl -sS --fail -K "$work/$code.curl"); stdout="$out/$code.ts" ;;
    wget) cmd=(wget -q -O "$out/$code.ts" -i "$work/$code.list") ;;
    ffmpeg) cmd=(ffmpeg -nostdin -hide_banner -loglevel error -y -i "$base/hls/$code/index.m3u8"
                 -c copy -f mpegts "$out/$code.ts") ;;
    tavro-dl) cmd=("$PROGRAM" --download "$code" -d "$out" -q) ;;
  esac
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/time" "${cmd[@]}" >"$stdout" 2>"$work/stderr" || true
  end=$(date +%s%N)
  if [ "$tool" = tavro-dl ]; then
    /usr/bin/time -f %M -o "$work/time-idle" "$PROGRAM" --resolve "$code" >/dev/null 2>&1 || true
    extra="$(tail -n 1 "$work/time-idle") $(tail -n 1 "$work/time")"
  fi
  local digest=missing
  [ -f "$out/$code.ts" ] && digest=$(sha256sum <"$out/$code.ts" | cut -d' ' -f1)
  [ "$digest" != missing ] || head -c 2000 "$work/stderr" >&2
  echo "$(((end - start) / 1000000)) $(tail -n 1 "$work/time") $digest $extra"
}

# ---- Main ----------------------------------------------------------------------------------

tools="curl wget ffmpeg tavro-dl"
largest=0
for c in $cases; do
  IFS=: read -r code count bytes <<<"$c"
  [ $((count * bytes)) -le $largest ] || largest=$((count * bytes))
done
make_stream "$largest"
start_nginx
base="http://127.0.0.1:$PORT"

if [ "$serve" -gt 0 ]; then
  for c in $cases; do
    IFS=: read -r code count bytes <<<"$c"
    make_segments "$count" "$bytes"
    write_site "$base" "$code" "$count" "$bytes"
  done
  echo "serving $base for $serve s: $PROGRAM --service 127.0.0.1:$PORT --download CODE -d DIR"
  sleep "$serve"
  exit 0
fi

failures=0
results="$work/results"  # code tool seconds_ms peak_kib [idle_kib download_peak_kib]
: >"$results"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for c in $cases; do
  IFS=: read -r code count bytes <<<"$c"
  make_segments "$count" "$bytes"
  read -r want_joined want_remuxed < <(expected_digests "$code" "$count" "$bytes")
  write_site "$base" "$code" "$count" "$bytes"
  first=1
  [ $smoke -eq 1 ] && first=1 || first=0  # run 0 is the warm-up
  for ((run = first; run <= runs; run++)); do
    for tool in $tools; do
      read -r ms peak digest idle dpeak < <(run_tool "$tool" "$base" "$code")
      want=$want_joined
      [ "$tool" = ffmpeg ] && want=$want_remuxed
      if [ "$digest" != "$want" ]; then
        echo "FAILED: $tool $code run $run: sha256 $digest, expected $want" >&2
        failures=$((failures + 1))
        continue
      fi
      [ "$run" -eq 0 ] || echo "$code $tool $ms $peak $idle $dpeak" >>"$results"
    done
  done
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

if [ $smoke -eq 1 ]; then
  [ $failures -eq 0 ] && echo "peers smoke: every output correct ($(echo $cases | wc -w) cases, $(echo $tools | wc -w) tools)"
  exit $((failures > 0))
fi

stat_of() {  # code tool column -> median
  awk -v c="$1" -v t="$2" -v k="$3" '$1 == c && $2 == t { print $k }' "$results" | median
}

echo
echo "Medians of $runs runs: wall seconds (peak RSS MiB). tavro-dl's download peak is the"
echo "growth of its resident set over its idle size during the download (goal: at most 32 MiB at every size)."
echo
printf '| %-9s | %-14s | %-14s | %-14s | %-14s | %-8s | %-20s |\n' case curl wget ffmpeg tavro-dl /curl "download peak / file"
printf '|%s|%s|%s|%s|%s|%s|%s|\n' ----------- ---------------- ---------------- ---------------- ---------------- ---------- ----------------------
for c in $cases; do
  IFS=: read -r code count bytes <<<"$c"
  row="| $(printf '%-9s' "$code")"
  for tool in $tools; do
    ms=$(stat_of "$code" "$tool" 3)
    kib=$(stat_of "$code" "$tool" 4)
    row="$row | $(awk -v ms="$ms" -v kib="$kib" 'BEGIN { printf "%5.2f s (%4.0f)", ms / 1000, kib / 1024 }')"
  done
  curl_ms=$(stat_of "$code" curl 3)
  own_ms=$(stat_of "$code" tavro-dl 3)
  idle=$(stat_of "$code" tavro-dl 5)
  dpeak=$(stat_of "$code" tavro-dl 6)
  row="$row | $(awk -v a="$own_ms" -v b="$curl_ms" 'BEGIN { printf "%7.2fx", a / b }')"
  row="$row | $(awk -v p="$dpeak" -v i="$idle" -v n=$((count * bytes)) 'BEGIN { printf "%6.0f MiB / %4.0f MiB", (p - i) / 1024, n / 1048576 }') |"
  echo "$row"
done

# Each doubling of the download in 1 MiB segments: time and download peak against the half.
prev=""
for c in $cases; do
  IFS=: read -r code count bytes <<<"$c"
  [ "${code%%-*}" = mib ] && echo "$count $code"
done | sort -n | while read -r count code; do
  ms=$(stat_of "$code" tavro-dl 3)
  grow=$(awk -v p="$(stat_of "$code" tavro-dl 6)" -v i="$(stat_of "$code" tavro-dl 5)" 'BEGIN { print p - i }')
  if [ -n "$prev" ]; then
    read -r pcount pms pgrow <<<"$prev"
    awk -v a="$pcount" -v b="$count" -v t0="$pms" -v t1="$ms" -v m0="$pgrow" -v m1="$grow" \
      'BEGIN { printf "tavro-dl %d to %d segments: time %.2fx, download peak %.2fx\n", a, b, t1 / t0, m1 / m0 }'
  fi
  prev="$count $ms $grow"
done
exit $((failures > 0))
