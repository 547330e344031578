#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
# Usage: scripts/test.sh [preset...]
#   no preset: the native build plain, under ASan+UBSan and under TSan, the fuzz targets,
#   a smoke run of the peer benchmark, then the Windows program under Wine; named presets:
#   just those.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh native
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(default asan tsan)
for preset in "${presets[@]}"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j 2
  ctest --preset "$preset" -j 2
done

# ---- Only in a full run (no presets named) ----------------------------------------------
# The fuzz targets, 30 s each on their seed corpora (scripts/fuzz.sh); then the Windows
# program, cross-built with mingw-w64 and tested in one Wine session (scripts/wine-test.sh).
if [ $# -eq 0 ]; then
  scripts/fuzz.sh 30
  # The download against its peers, small sizes, outputs checked (bench/peers/run.sh).
  scripts/install-deps.sh bench
  bench/peers/run.sh --smoke
  scripts/wine-test.sh
fi
