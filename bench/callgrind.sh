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
# The fixed cost: the 64-voice default case and the song, each rendered over
# the same samples in blocks of 32 and in blocks of 512 (the voice case after
# the same warm-up in blocks of 32). The difference in instructions, divided
# by the difference in segments (the master bus's calls: a 512-sample block
# is two segments where nothing splits it) times 64 voices, is what a voice
# costs per segment besides its samples, the engine's own share per block and
# segment included (these two runs count their voices once at the end, so
# that the benchmark's own count per block stays out). The song's difference
# is also given per output sample, per segment and per voice span (the sample
# reader's calls, one per active voice and segment unless a voice's delay
# line splits the segment further).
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
# Whole blocks of 512 and of 32.
fixed_samples=$(( samples / 512 * 512 ))
fixed_song_samples=$(( song_samples / 512 * 512 ))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
[ -x "$bench" ] || { echo "no benchmark binary at $bench" >&2; exit 1; }

# Instructions executed inside measuredRender for one fixed case; the
# profile is kept under the name of the third argument when there is one.
count() {
  out=${3:-$1}
  valgrind --tool=callgrind --compress-strings=no --callgrind-out-file="$work/$out.out" --toggle-collect='*measuredRender*' \
    "$bench" ${VOICE_PATH:+--path "$VOICE_PATH"} --fixed "$1" "$2" >"$work/$out.log" 2>&1 || { cat "$work/$out.log" >&2; exit 1; }
  case $1 in
    default|all|default32|default512)
      active=$(sed -n 's/.*fewest active voices \([0-9]*\).*/\1/p' "$work/$out.log")
      if [ "$active" != "$voices" ]; then
        echo "case $1: only ${active:-?} voices active during the run, expected $voices" >&2
        exit 1
      fi
      ;;
  esac
  sed -n 's/^summary: *\([0-9]*\).*/\1/p; s/^totals: *\([0-9]*\).*/\1/p' "$work/$out.out" | head -n 1
}

# Calls of the functions whose names contain $2 in profile $1, warm-up
# included (callgrind counts calls outside the collected function too, so
# only differences between runs with the same warm-up mean anything).
calls() {
  awk -v f="$2" '/^cfn=/ { hit = index($0, f) > 0; next }
                 /^calls=/ && hit { split($1, a, "="); n += a[2] }
                 END { print n + 0 }' "$work/$1.out"
}

idle_default=$(count idle-default "$samples")
voices_default=$(count default "$samples")
idle_all=$(count idle-all "$samples")
voices_all=$(count all "$samples")
song32=$(count song32 "$song_samples")
song256=$(count song256 "$song_samples")
fixed32=$(count default32 "$fixed_samples" fixed32)
fixed512=$(count default512 "$fixed_samples" fixed512)
fixed_song32=$(count song32 "$fixed_song_samples" fixed-song32)
fixed_song512=$(count song512 "$fixed_song_samples" fixed-song512)
segments32=$(calls fixed32 renderMasterSegment)
segments512=$(calls fixed512 renderMasterSegment)
song_segments32=$(calls fixed-song32 renderMasterSegment)
song_segments512=$(calls fixed-song512 renderMasterSegment)
song_spans32=$(calls fixed-song32 '::readSpan(')
song_spans512=$(calls fixed-song512 '::readSpan(')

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
awk -v v="$voices" -v fs="$fixed_samples" -v fss="$fixed_song_samples" \
    -v f32="$fixed32" -v f512="$fixed512" -v g32="$segments32" -v g512="$segments512" \
    -v t32="$fixed_song32" -v t512="$fixed_song512" -v h32="$song_segments32" -v h512="$song_segments512" \
    -v r32="$song_spans32" -v r512="$song_spans512" 'BEGIN {
  printf "fixed cost, the same samples in 32- and in 512-sample blocks:\n"
  if (g32 > g512) {
    printf "  64 voices, default settings:       %8.0f instructions per voice per segment (%d samples, %d segments fewer)\n",
           (f32 - f512) / (v * (g32 - g512)), fs, g32 - g512
  } else {
    printf "  64 voices, default settings:       no segment count in the profiles\n"
  }
  printf "  song, 32 against 512:              %8.0f instructions per output sample (%.0f against %.0f)\n",
         (t32 - t512) / fss, t32 / fss, t512 / fss
  if (h32 > h512) printf "  song, per segment:                 %8.0f instructions per segment (%d segments fewer)\n", (t32 - t512) / (h32 - h512), h32 - h512
  if (r32 > r512) printf "  song, per voice span:              %8.0f instructions per active voice per segment (%d voice spans fewer)\n", (t32 - t512) / (r32 - r512), r32 - r512
}'

if [ "$profile" = 1 ]; then
  for case in default all song32 fixed32 fixed512; do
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
