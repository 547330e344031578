#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
# Usage: scripts/test.sh [preset...]
#   no preset: the native build plain, under ASan+UBSan and under TSan, the .deb, the fuzz
#   targets, a smoke run of the peer benchmark, then the Windows program under Wine; named
#   presets: just those.
# Every stage runs even when an earlier one failed; the end says which passed and which
# failed (with the failing tests' names), and the status is non-zero if any failed.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh native || { echo "test.sh: the native packages could not be installed" >&2; exit 1; }

logs=build/test-logs
mkdir -p "$logs"
passed=()
failed=()

# Runs one stage, its output shown and kept in $logs/NAME.log; records how it ended.
stage() {
  local name=$1
  shift
  echo "==== $name"
  # Not in an `if`: the stage's own `set -e` holds only outside one.
  "$@" 2>&1 | tee "$logs/$name.log"
  if [ "${PIPESTATUS[0]}" -eq 0 ]; then
    passed+=("$name")
  else
    failed+=("$name")
  fi
}

native_preset() {
  set -e
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j 2
  ctest --preset "$1" -j 2
}

# The default build packed as a .deb, held to lintian (no error, no warning; informational
# tags are silenced only by the package's own overrides, each with its reason), installed
# with apt-get, asked for its version, and its installed files checked (the manual page,
# completions, AppStream, desktop entry, copyright, the binary's hardening).
debian_package() {
  set -e
  rm -f build/default/tavro-dl_*.deb
  (cd build/default && cpack -G DEB >/dev/null)
  lintian --fail-on error,warning --display-info --pedantic build/default/tavro-dl_*.deb
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --reinstall \
    ./build/default/tavro-dl_*.deb
  /usr/bin/tavro-dl --version
  man -w tavro-dl >/dev/null   # found by name, as "man tavro-dl" finds it
  tests/docs/check-installed.sh /usr --hardened
}

# The download against its peers, small sizes, outputs checked (bench/peers/run.sh).
peer_smoke() {
  set -e
  scripts/install-deps.sh bench
  bench/peers/run.sh --smoke
}

# What failed inside a stage's log: ctest's failed tests, the fuzz targets' findings.
failures_in() {
  sed -n '/The following tests FAILED:/,/^Errors while running CTest/p' "$1" |
    grep -E '^[[:space:]]+[0-9]+ - ' || true
  grep -E ': FINDING' "$1" || true
}

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(default asan tsan)
for preset in "${presets[@]}"; do
  stage "$preset" native_preset "$preset"
done

# Only in a full run (no presets named): the .deb, the fuzz targets (30 s each on their
# seed corpora), the peers' smoke run, then the Windows program, cross-built with
# mingw-w64 and tested in one Wine session.
if [ $# -eq 0 ]; then
  stage deb debian_package
  stage fuzz scripts/fuzz.sh 30
  stage peers peer_smoke
  stage wine scripts/wine-test.sh
fi

echo "==== summary"
for name in "${passed[@]}"; do echo "passed: $name"; done
for name in "${failed[@]}"; do
  echo "FAILED: $name (log: $logs/$name.log)"
  failures_in "$logs/$name.log" | sed 's/^[[:space:]]*/    /'
done
echo "stages: ${#passed[@]} passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
