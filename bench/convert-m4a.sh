#!/usr/bin/env bash
# Times the M4A converter (bench/convert_m4a, the media library reading 64 KiB pieces)
# against `ffmpeg -i FILE.ts -c copy FILE.m4a` on one large AAC transport stream: 60 s of
# noise made with ffmpeg, repeated as one continuous stream (bench/repeat_ts.py) to the
# size asked. Prints each run's wall time and peak resident memory, then the medians, and
# checks that both files play the same frames.
# Usage: bench/convert-m4a.sh [MiB] [runs]   (default 200 MiB, 5 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-200}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build --preset default -j 2 --target convert_m4a >/dev/null
ffmpeg -v error -f lavfi -i "anoisesrc=duration=60:color=pink:amplitude=0.3" -ac 2 -ar 48000 \
  -c:a aac -b:a 256k -f mpegts "$work/base.ts"
python3 bench/repeat_ts.py "$work/base.ts" "$mib" "$work/big.ts"
echo "input: $(du -m "$work/big.ts" | cut -f1) MiB"

ours=() theirs=()
for run in $(seq "$runs"); do
  ours+=("$(/usr/bin/time -f '%e %M' build/default/bench/convert_m4a "$work/big.ts" "$work/ours.m4a" 2>&1 >/dev/null)")
  theirs+=("$(/usr/bin/time -f '%e %M' ffmpeg -v error -y -i "$work/big.ts" -c copy "$work/theirs.m4a" 2>&1)")
  echo "run $run: convert_m4a ${ours[-1]% *} s ${ours[-1]#* } KiB, ffmpeg ${theirs[-1]% *} s ${theirs[-1]#* } KiB"
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
echo "median: convert_m4a $(median "${ours[@]% *}") s, $(median "${ours[@]#* }") KiB;" \
     "ffmpeg $(median "${theirs[@]% *}") s, $(median "${theirs[@]#* }") KiB"

build/default/bench/convert_m4a "$work/big.ts" "$work/ours.m4a" | head -1
for f in ours theirs; do
  ffmpeg -v error -i "$work/$f.m4a" -map 0:a -c copy -f framemd5 - | grep -v '^#' | cut -d, -f5,6 > "$work/$f.frames"
done
cmp -s "$work/ours.frames" "$work/theirs.frames" && echo "frames: the same $(wc -l < "$work/ours.frames") in both files" ||
  echo "frames: DIFFERENT ($(wc -l < "$work/ours.frames") against $(wc -l < "$work/theirs.frames"))"
