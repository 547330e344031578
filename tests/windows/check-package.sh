#!/usr/bin/env bash
# Checks what the Windows zip holds (the build's "program" component, installed into a
# scratch directory as CPack packs it): both programs with their icon, version resource
# and application manifest; the readme with the usage of app/resources/usage.txt; the licence and
# the third-party notices; every text file with CRLF line ends.
# Usage: check-package.sh BUILD_DIR SOURCE_DIR VERSION
set -uo pipefail
build=$1 source=$2 version=$3
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cmake --install "$build" --component program --prefix "$root" >/dev/null || fail "install"

for name in tavro-dl.exe tavro-dl.com README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do
  [ -f "$root/$name" ] || fail "no $name"
done

for text in "$root"/*.txt; do
  lines=$(grep -c '' "$text") crlf=$(grep -c $'\r$' "$text")
  [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "$(basename "$text"): $crlf of $lines lines end in CRLF"
done
cmp -s <(tr -d '\r' <"$root/LICENSE.txt") "$source/LICENSE" || fail "LICENSE.txt is not LICENSE"
while IFS= read -r line; do
  [ -z "$line" ] || grep -qF -- "  $line"$'\r' "$root/README.txt" || fail "README.txt lacks: $line"
done <"$source/app/resources/usage.txt"
grep -q winpthreads "$root/THIRD-PARTY-NOTICES.txt" || fail "no winpthreads notice"

# Resource types at the top of the .rsrc directory: 0x0e icon group, 0x10 version, 0x18 manifest.
resource_types() {
  x86_64-w64-mingw32-objdump -p "$1" | sed -n '/The .rsrc Resource Directory/,$p' |
    sed -n 's/^[0-9a-f]\{3\}   Entry: ID: 0x\([0-9a-f]*\),.*/\1/p' | xargs
}
for program in tavro-dl.exe tavro-dl.com; do
  file=$root/$program
  [ -f "$file" ] || continue
  types=$(resource_types "$file")
  for type in 00000e 000010 000018; do
    grep -qw "$type" <<<"$types" || fail "$program: no resource of type 0x$type (has: $types)"
  done
  manifest=$(strings -n 8 "$file")
  for wanted in 'Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
                '>PerMonitorV2, PerMonitor</dpiAwareness>' '>true/pm</dpiAware>' \
                '>true</longPathAware>' \
                '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}' '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}' \
                '{1f676c76-80e1-4239-95bb-83d0f6d0da78}' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'; do
    grep -qF -- "$wanted" <<<"$manifest" || fail "$program: manifest without $wanted"
  done
  # The version resource's strings, UTF-16: each name is followed by its value.
  version_strings=$(strings -el "$file")
  for pair in "ProductName=tavro-dl" "ProductVersion=$version" "FileVersion=$version" \
              "OriginalFilename=$program" "FileDescription=Tavro Music Downloader"; do
    grep -A1 -x -- "${pair%%=*}" <<<"$version_strings" | tail -1 | grep -q -- "^${pair#*=}" ||
      fail "$program: version resource without $pair"
  done
  grep -A1 -x LegalCopyright <<<"$version_strings" | grep -q "MIT" ||
    fail "$program: no copyright in the version resource"
done

[ "$failures" -eq 0 ] && echo "the zip's contents checked" || echo "$failures failure(s)"
[ "$failures" -eq 0 ]
