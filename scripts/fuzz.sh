#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset) and runs each one for the given seconds
# on a copy of its seed corpus in tests/fuzz/corpus/, so the tree stays as it is. Fails
# when any target finds an input that breaks a property, crashes, leaks or hangs; such
# inputs are kept in build/fuzz/findings/.
# Usage: scripts/fuzz.sh [seconds]   (default 30 per target)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}

scripts/install-deps.sh native
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 2

findings=build/fuzz/findings
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=()
for target in build/fuzz/tests/fuzz/*_fuzz; do
  name=$(basename "$target" _fuzz)
  cp -r "tests/fuzz/corpus/$name" "$work/$name"
  if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$findings/$name-" "$work/$name" >"$work/$name.log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log")
    echo "$name: ${runs:-?} runs, no finding"
  else
    echo "$name: FINDING (input in $findings/)"
    grep -E "property broken|ERROR|runtime error|SUMMARY" "$work/$name.log" | head -5 || true
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
