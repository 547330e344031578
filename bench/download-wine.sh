#!/usr/bin/env bash
# An ordinary download in the Windows program under Wine: `--download long-60 -o -` (60
# segments of 96,632 bytes from the sample service) at -N 1 and -N 8, timed from the
# program's start to its end, for one program or two (to compare builds: interleaved run by
# run, since Wine's start-up swings by seconds), with the median of each.
# Usage: bench/download-wine.sh [runs] [PROGRAM.com...]   (default: 5 runs of
# build/windows/app/tavro-dl.com). Needs the windows preset and the default preset's
# sample service built (scripts/wine-test.sh builds both). The service listens on a port
# of its own, 18440, so the Wine suite may run meanwhile (but not two of these).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -n "${TAVRO_WINE_SESSION:-}" ] || exec scripts/wine-session.sh "$0" "$@"

runs=${1:-5}
shift || true
programs=("$@")
[ "${#programs[@]}" -gt 0 ] || programs=(build/windows/app/tavro-dl.com)
address=127.0.0.1:18440
work=$(mktemp -d)
build/default/tools/sample-service/sample-service --host "${address%:*}" --port "${address##*:}" \
  >"$work/service.out" 2>&1 &
service=$!
trap 'kill "$service" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 3000); do grep -q '^listening on' "$work/service.out" && break; sleep 0.1; done

milliseconds() {  # program, n
  local start end bytes
  start=$(date +%s%N)
  bytes=$(wine "$1" --download long-60 -q -N "$2" -o - --service "$address" | wc -c)
  end=$(date +%s%N)
  [ "$bytes" -eq 5797920 ] || { echo "$1 -N $2: $bytes bytes, not 5797920" >&2; exit 1; }
  echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

wine "${programs[0]}" --download 1001 -q -o - --service "$address" >/dev/null  # Wine warmed up
for ((run = 1; run <= runs; run++)); do
  for n in 1 8; do
    for i in "${!programs[@]}"; do echo "$i $n $(milliseconds "${programs[$i]}" "$n")" >>"$work/times"; done
  done
done
for i in "${!programs[@]}"; do
  for n in 1 8; do
    echo "${programs[$i]} -N $n: $(awk -v i="$i" -v n="$n" '$1 == i && $2 == n { print $3 }' "$work/times" |
      median) ms, median of $runs"
  done
done
