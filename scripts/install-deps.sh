#!/usr/bin/env bash
# Installs from Debian's packages what the build and the tests need, only what is missing.
# Usage: scripts/install-deps.sh [native|windows|bench|all]   (default: native)
#   bench: the peer tools and the web server that bench/peers/run.sh and
#          bench/concurrent/run.sh time against.
set -euo pipefail

native=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
        libicu-dev libcurl4-openssl-dev libssl-dev libcpp-httplib-dev nlohmann-json3-dev
        clang libclang-rt-14-dev
        qt6-base-dev xvfb xauth openssl libxtst-dev fonts-wqy-zenhei dpkg-dev ffmpeg
        lintian appstream desktop-file-utils man-db groff-base zsh)
windows=(cmake ninja-build nlohmann-json3-dev mingw-w64 wine wine64 xvfb xauth locales fonts-wqy-zenhei)
bench=(curl wget ffmpeg nginx-light time aria2)

case "${1:-native}" in
  native) wanted=("${native[@]}") ;;
  windows) wanted=("${windows[@]}") ;;
  bench) wanted=("${bench[@]}") ;;
  all) wanted=("${native[@]}" "${windows[@]}" "${bench[@]}") ;;
  *) echo "usage: $0 [native|windows|bench|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
