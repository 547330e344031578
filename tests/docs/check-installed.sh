#!/usr/bin/env bash
# Checks what an installation of tavro-dl puts beside the program, against the program's
# own --help: the manual page (formats without a warning, names every option and exit
# status), the bash and zsh completions (offer every option; FILE and DIR arguments
# complete files and directories), the AppStream metadata, the desktop entry, Debian's
# copyright and changelog, and the hardening of the binary.
# Usage: check-installed.sh PREFIX [--hardened]
#   PREFIX: e.g. /usr, or a scratch prefix of cmake --install; --hardened: the build was
#   hardened (not a sanitizer, fuzz or Debug build), check the binary for it.
set -uo pipefail
prefix=$1
hardened=${2:-}
program=$prefix/bin/tavro-dl
share=$prefix/share
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }
help=$("$program" --help) || fail "--help exits non-zero"
long_options=$(grep -oE -- '--[a-z][a-z0-9-]*' <<<"$help" | sort -u)
[ -n "$long_options" ] || fail "--help names no option"

# ---- the manual page ----
page=$share/man/man1/tavro-dl.1.gz
if [ -f "$page" ]; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] && pass "man -l: no warning" || fail "man -l warns: $warnings"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$page" 2>/dev/null | col -b)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
    grep -q "^$section" <<<"$text" || fail "manual page without $section"
  done
  for option in $long_options; do
    grep -qe "$option" <<<"$text" || fail "manual page does not name $option"
  done
  statuses=$(sed -n '/^EXIT STATUS/,/^[A-Z]/p' <<<"$text" | awk '/^ +[0-9]+( |$)/ {print $1}' | xargs)
  [ "$statuses" = "0 1 2 64 69 71 74 130 141 143" ] && pass "exit statuses: $statuses" ||
    fail "exit statuses listed: '$statuses'"
  grep -q TAVRO_SERVICE_HOST <<<"$text" || fail "ENVIRONMENT without TAVRO_SERVICE_HOST"
else
  fail "no manual page at $page"
fi

# ---- bash completion: what it offers after the words typed so far ----
complete_bash() {  # complete_bash WORD... : the last word is the one being completed
  bash -c 'source "$1"; shift; COMP_WORDS=(tavro-dl "$@"); COMP_CWORD=$#
           _tavro_dl; printf "%s\n" "${COMPREPLY[@]}"' _ "$share/bash-completion/completions/tavro-dl" "$@"
}
bash_completion=$share/bash-completion/completions/tavro-dl
if [ -f "$bash_completion" ]; then
  offered=$(complete_bash - | sort -u)
  for option in $long_options; do
    grep -qx -- "$option" <<<"$offered" || fail "bash completion does not offer $option"
  done
  [ "$(complete_bash --dow)" = "--download" ] || fail "bash: --dow does not complete to --download"
  scratch=$(mktemp -d)
  mkdir "$scratch/music dir" && touch "$scratch/codes.txt"
  [ "$(complete_bash --dir "$scratch/")" = "$scratch/music dir" ] ||
    fail "bash: --dir does not offer only the directory"
  [ "$(complete_bash -a "$scratch/c")" = "$scratch/codes.txt" ] || fail "bash: -a does not offer the file"
  [ -z "$(complete_bash 1001)" ] || fail "bash: a code is completed"
  rm -rf "$scratch"
  pass "bash completion"
else
  fail "no bash completion at $bash_completion"
fi

zsh_completion=$share/zsh/vendor-completions/_tavro-dl
if [ -f "$zsh_completion" ]; then
  zsh -n "$zsh_completion" || fail "zsh completion does not parse"
  for option in $long_options; do
    grep -q -- "'$option\[" "$zsh_completion" || fail "zsh completion does not offer $option"
  done
  pass "zsh completion"
else
  fail "no zsh completion at $zsh_completion"
fi

# ---- desktop entry, AppStream, Debian's documents ----
desktop-file-validate "$share/applications/tavro-dl.desktop" && pass "desktop-file-validate" ||
  fail "desktop-file-validate"
metainfo=$(grep -l '<binary>tavro-dl</binary>' "$share"/metainfo/*.metainfo.xml 2>/dev/null)
[ "$(wc -w <<<"$metainfo")" -eq 1 ] || fail "not one AppStream file of tavro-dl: '$metainfo'"
appstreamcli validate --no-net --pedantic $metainfo && pass "appstreamcli validate" ||
  fail "appstreamcli validate"
grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
  "$share/doc/tavro-dl/copyright" || fail "no machine-readable copyright"
gzip -t "$share/doc/tavro-dl/changelog.gz" &&
  zcat "$share/doc/tavro-dl/changelog.gz" | dpkg-parsechangelog -l- -SVersion >/dev/null ||
  fail "changelog.gz unreadable"

# ---- hardening of the binary ----
if [ "$hardened" = --hardened ]; then
  readelf -lW "$program" | grep -q GNU_RELRO || fail "no RELRO segment"
  readelf -dW "$program" | grep -q 'BIND_NOW' || fail "no BIND_NOW"
  readelf -hW "$program" | grep -q 'DYN (Position-Independent Executable' || fail "not PIE"
  symbols=$(readelf -W --dyn-syms "$program")
  grep -q __stack_chk_fail <<<"$symbols" || fail "no stack protector"
  grep -qE '__[a-z]+_chk@' <<<"$symbols" || fail "no fortified function"
  pass "hardening checked"
fi

[ "$failures" -eq 0 ] && echo "all installed files checked" || echo "$failures failure(s)"
[ "$failures" -eq 0 ]
