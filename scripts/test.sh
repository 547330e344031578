#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
# Usage: scripts/test.sh [preset...]
#   no preset: the native build plain, under ASan+UBSan and under TSan, the .deb, the fuzz
#   targets, a smoke run of the peer benchmark, then the Windows program under Wine; named
#   presets: just those.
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
# The default build packed as a .deb, held to lintian (no error, no warning; informational
# tags are silenced only by the package's own overrides, each with its reason), installed
# with apt-get, asked for its version, and its installed files checked (the manual page,
# completions, AppStream, desktop entry, copyright, the binary's hardening);
# the fuzz targets, 30 s each on their seed corpora (scripts/fuzz.sh); then the Windows
# program, cross-built with mingw-w64 and tested in one Wine session (scripts/wine-test.sh).
if [ $# -eq 0 ]; then
  rm -f build/default/tavro-dl_*.deb
  (cd build/default && cpack -G DEB >/dev/null)
  lintian --fail-on error,warning --display-info --pedantic build/default/tavro-dl_*.deb
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --reinstall \
    ./build/default/tavro-dl_*.deb
  /usr/bin/tavro-dl --version
  man -w tavro-dl >/dev/null   # found by name, as "man tavro-dl" finds it
  tests/docs/check-installed.sh /usr --hardened

  scripts/fuzz.sh 30
  # The download against its peers, small sizes, outputs checked (bench/peers/run.sh).
  scripts/install-deps.sh bench
  bench/peers/run.sh --smoke
  scripts/wine-test.sh
fi
