#!/bin/sh
# Instructions per voice-sample under callgrind. Each voice case warms up
# (staggered voices, delay lines filled) and then renders a fixed run
# through engine_bench's measuredRender, the only function counted; the same
# settings without voices give the bus's own cost, and the difference is
# divided by 64 voices times the number of samples. A case whose run did
# not keep all 64 voices playing fails. The song case is reported per output
# sample. With --profile, the five functions with the most instructions of
# each case follow (inclusive of nothing: self cost).
#
#   bench/callgrind.sh [--profile] [path/to/engine_bench] [samples]
#
# VOICE_PATH=sse2 or avx2 renders through that voice path instead of the
# one the processor gets.
set -eu
profile=0
if [ "${1:-}" = "--profile" ]; then profile=1; shift; fi
bench=${1:-build/linux/bench/engine_bench}
samples=${2:-9600}
song_samples=48000
voices=64
block=32
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
[ -x "$bench" ] || { echo "no benchmark binary at $bench" >&2; exit 1; }

# Instructions executed inside measuredRender for one fixed case.
count() {
  valgrind --tool=callgrind --callgrind-out-file="$work/$1.out" --toggle-collect='*measuredRender*' \
    "$bench" ${VOICE_PATH:+--path "$VOICE_PATH"} --fixed "$1" "$2" >"$work/$1.log" 2>&1 || { cat "$work/$1.log" >&2; exit 1; }
  case $1 in
    default|all)
      active=$(sed -n 's/.*fewest active voices \([0-9]*\).*/\1/p' "$work/$1.log")
      if [ "$active" != "$voices" ]; then
        echo "case $1: only ${active:-?} voices active during the run, expected $voices" >&2
        exit 1
      fi
      ;;
  esac
  sed -n 's/^summary: *\([0-9]*\).*/\1/p; s/^totals: *\([0-9]*\).*/\1/p' "$work/$1.out" | head -n 1
}

idle_default=$(count idle-default "$samples")
voices_default=$(count default "$samples")
idle_all=$(count idle-all "$samples")
voices_all=$(count all "$samples")
song32=$(count song32 "$song_samples")
song256=$(count song256 "$song_samples")

awk -v p="${VOICE_PATH:-of the processor}" -v s="$samples" -v v="$voices" -v b="$block" -v ss="$song_samples" \
    -v id="$idle_default" -v d="$voices_default" -v ia="$idle_all" -v a="$voices_all" \
    -v s32="$song32" -v s256="$song256" 'BEGIN {
  printf "callgrind, %d warm samples at 48 kHz in %d-sample blocks, %d staggered voices, voice path %s\n", s, b, v, p
  printf "  idle 32-sample block, defaults:    %8.0f instructions per block\n", id / (s / b)
  printf "  idle 32-sample block, all engaged: %8.0f instructions per block\n", ia / (s / b)
  printf "  64 voices, default settings:       %8.1f instructions per voice-sample\n", (d - id) / (v * s)
  printf "  64 voices, every stage engaged:    %8.1f instructions per voice-sample\n", (a - ia) / (v * s)
  printf "  song, 32-sample blocks:            %8.0f instructions per output sample\n", s32 / ss
  printf "  song, 256-sample blocks:           %8.0f instructions per output sample\n", s256 / ss
}'

if [ "$profile" = 1 ]; then
  for case in default all song32; do
    echo "top five functions (self instructions), case $case:"
    # Lines are "count (percent) file:function [object]"; inlined code is
    # listed per file, so the counts are summed per function.
    callgrind_annotate --auto=no "$work/$case.out" 2>/dev/null |
      awk '/PROGRAM TOTALS/ { next } $1 ~ /^[0-9,]+$/ && $2 ~ /^\(/ {
             n = $1; gsub(",", "", n); f = $0; sub(/^ *[0-9,]+ +\([ 0-9.%]+\) +/, "", f)
             sub(/ \[[^]]*\]$/, "", f); sub(/^[^:]*:/, "", f); sum[f] += n; total += n }
           END { for (f in sum) printf "%12d %5.1f%%  %s\n", sum[f], 100 * sum[f] / total, f }' |
      sort -rn | head -n 5 | sed 's/^/  /'
  done
fi
