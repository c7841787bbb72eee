#!/bin/sh
# Instructions per voice-sample under callgrind: renders a short fixed run of
# each voice case and of the same settings without voices, counts only the
# instructions inside renderBlock, and divides the difference by 64 voices
# times the number of samples.
#
#   bench/callgrind.sh [path/to/engine_bench] [samples]
set -eu
bench=${1:-build/linux/bench/engine_bench}
samples=${2:-19200}
voices=64
block=32
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
[ -x "$bench" ] || { echo "no benchmark binary at $bench" >&2; exit 1; }

# Instructions executed inside renderBlock for one fixed case.
count() {
  valgrind --tool=callgrind --callgrind-out-file="$work/$1.out" --toggle-collect='quor::renderBlock*' \
    "$bench" --fixed "$1" "$samples" >"$work/$1.log" 2>&1 || { cat "$work/$1.log" >&2; exit 1; }
  sed -n 's/^summary: *\([0-9]*\).*/\1/p; s/^totals: *\([0-9]*\).*/\1/p' "$work/$1.out" | head -n 1
}

idle_default=$(count idle-default)
voices_default=$(count default)
idle_all=$(count idle-all)
voices_all=$(count all)

awk -v s="$samples" -v v="$voices" -v b="$block" \
    -v id="$idle_default" -v d="$voices_default" -v ia="$idle_all" -v a="$voices_all" 'BEGIN {
  printf "callgrind, %d samples at 48 kHz in %d-sample blocks\n", s, b
  printf "  idle 32-sample block, defaults:    %8.0f instructions per block\n", id / (s / b)
  printf "  idle 32-sample block, all engaged: %8.0f instructions per block\n", ia / (s / b)
  printf "  64 voices, default settings:       %8.1f instructions per voice-sample\n", (d - id) / (v * s)
  printf "  64 voices, every stage engaged:    %8.1f instructions per voice-sample\n", (a - ia) / (v * s)
}'
