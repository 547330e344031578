#!/usr/bin/env bash
# Link resolution of long playlists in the Windows program under Wine: times the
# end-to-end check "resolve" (the list must arrive whole) for 1 and for 10,000 to 50,000
# segments, and prints each time less the 1-segment run (start, window, service: the
# fixed cost) with the ratio of 50,000 to 10,000.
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

base=$(seconds synth-1x188)
echo "1 segment (the fixed cost): $((base)) ms"
for count in 10000 20000 50000; do
  ms=$(seconds "synth-${count}x188")
  echo "$count segments: $((ms - base)) ms beyond it"
  eval "cost_$count=$((ms - base))"
done
awk -v a="$cost_10000" -v b="$cost_50000" 'BEGIN { printf "50,000 against 10,000: %.2fx\n", b / a }'
