#!/usr/bin/env bash
# The manual page and the completions written from usage-fixture.txt, a usage with the
# shapes app/resources/usage.txt may take: an option with a one-letter argument, an argument with
# brackets, a description on two lines or with brackets, a ";" in the text, a form on two
# lines. Each shape must come out whole, in roff, bash and zsh.
# Usage: check-usage-rendering.sh SOURCE_DIR SCRATCH_DIR
set -uo pipefail
source_dir=$1 out=$2
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
has() {  # has FILE TEXT WHAT: the file holds TEXT, which may span lines
  python3 -c 'import sys; sys.exit(sys.argv[2] not in open(sys.argv[1]).read())' "$1" "$2" ||
    fail "$3"
}

rm -rf "$out" && mkdir -p "$out"
cmake -DUSAGE="$here/usage-fixture.txt" -DSOURCE="$source_dir" -DOUT="$out" \
  -P "$here/render-usage.cmake" || { echo "rendering failed" >&2; exit 1; }

page=$out/tavro-dl.1
has "$page" $'\\fBtavro\\-dl\\fR \\fB\\-\\-resolve\\fR \\fICODE\\fR... [\\fB\\-a\\fR \\fIFILE\\fR] [\\fB\\-\\-service\\fR \\fIHOST\\fR[:\\fIPORT\\fR]]\n' \
  "synopsis: the form with a bracketed argument"
has "$page" $'\\fB\\-\\-download\\fR \\fICODE\\fR... [\\fB\\-o\\fR \\fIFILE\\fR | \\fB\\-d\\fR \\fIDIR\\fR] [\\fB\\-\\-retries\\fR \\fIN\\fR]\n' \
  "synopsis: the form with a one-letter argument"
has "$page" $'.TP\n\\fB\\-o\\fR, \\fB\\-\\-output\\fR \\fIFILE\\fR\nsave the sound as \\fIFILE\\fR [only one code]\n' \
  "option with a short form and brackets in its description"
has "$page" $'.TP\n\\fB\\-\\-retries\\fR \\fIN\\fR\ntry each segment \\fIN\\fR more times (default: 2)\n' \
  "option with a one-letter argument and a description on two lines"
has "$page" $'.TP\n\\fB\\-\\-service\\fR \\fIHOST\\fR[:\\fIPORT\\fR]\nthe service\'s host\n' \
  "option with a bracketed argument"
has "$page" $'A paragraph of the usage; with a semicolon on two lines.\n' "the paragraph, ';' kept"
warnings=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man -l warns: $warnings"

bash -n "$out/tavro-dl.bash" || fail "bash completion does not parse"
has "$out/tavro-dl.bash" $'    -o|--output) compopt -o filenames' "bash: --output completes files"
has "$out/tavro-dl.bash" $'    --retries) :\n' "bash: --retries offers nothing"
has "$out/tavro-dl.bash" $'    --service) :\n' "bash: --service offers nothing"
has "$out/tavro-dl.bash" '"-a --codes-from -o --output --retries --service -q --quiet --resolve --download --help"' \
  "bash: the words"
zsh -n "$out/_tavro-dl" || fail "zsh completion does not parse"
has "$out/_tavro-dl" "  '-o[save the sound as FILE \\[only one code\\]]:FILE:_files' \\" "zsh: -o"
has "$out/_tavro-dl" "  '--retries[try each segment N more times (default: 2)]:N: ' \\" "zsh: --retries"
has "$out/_tavro-dl" "  '--service[the service'\\''s host]:HOST[:PORT]: ' \\" "zsh: --service"

[ "$failures" -eq 0 ] && echo "usage rendering checked" || echo "$failures failure(s)"
[ "$failures" -eq 0 ]
