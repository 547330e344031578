#!/usr/bin/env bash
# Link resolution of long playlists in the Windows program under Wine: times the
# end-to-end check "resolve" (the list must arrive whole) for 1 and for 10,000 to 50,000
# segments, and prints each time less the 1-segment run (start, window, service: the
# fixed cost) with the ratio of 50,000 to 10,000. Usage: bench/resolve-wine.sh [runs]
# (default 5).
# Needs the windows preset and the default preset's sample service built
# (scripts/wine-test.sh builds both). Uses the e2e port: run it under
# flock /tmp/tavro-e2e.lock.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -n "${TAVRO_WINE_SESSION:-}" ] || exec scripts/wine-session.sh "$0" "$@"

host=$(sed -n 's/^TAVRO_SERVICE_HOST:STRING=//p' build/windows/CMakeCache.txt)
driver=build/windows/tests/windows/driver.exe
scripts/wine-run.sh "$driver" hold-desktop </dev/null >/dev/null 2>&1 &
desktop=$!
trap 'kill "$desktop" 2>/dev/null || true' EXIT
sleep 2

seconds() {  # code
  local start end
  start=$(date +%s%N)
  tests/windows/e2e.sh build/default/tools/sample-service/sample-service "$host" \
    build/windows/app/tavro-dl.exe "$driver" resolve "$1" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Wine's start-up swings by seconds from run to run: every size runs $runs times,
# interleaved, and the medians are compared.
runs=${1:-5}
counts="1 10000 20000 50000"
results=$(mktemp)
trap 'kill "$desktop" 2>/dev/null || true; rm -f "$results"' EXIT
for ((run = 1; run <= runs; run++)); do
  for count in $counts; do echo "$count $(seconds "synth-${count}x188")" >>"$results"; done
done
median_of() { awk -v c="$1" '$1 == c { print $2 }' "$results" | median; }

base=$(median_of 1)
echo "1 segment (the fixed cost): $base ms, median of $runs"
for count in 10000 20000 50000; do
  cost=$(awk -v m="$(median_of "$count")" -v b="$base" 'BEGIN { print m - b }')
  echo "$count segments: $cost ms beyond it"
  eval "cost_$count=$cost"
done
awk -v a="$cost_10000" -v b="$cost_50000" 'BEGIN { printf "50,000 against 10,000: %.2fx\n", b / a }'
