#!/bin/sh
# The voice path's AVX2 objects may define nothing but their own namespace:
# an inline function shared with the other files, compiled there with AVX2,
# could be the copy the linker keeps, and would then run on processors
# without AVX2. Lists every such symbol and fails if there is one. The
# instances of a function template show their return type first.
#   avx2_symbols.sh NM OBJECT_DIRECTORY
set -eu
nm=$1
objects=$(find "$2" -name '*.o')
[ -n "$objects" ] || { echo "no objects in $2" >&2; exit 1; }
outside=$(for o in $objects; do "$nm" -C --defined-only "$o"; done |
  awk '$2 ~ /^[TWwVvuRDBi]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }' |
  sed -E 's/^[A-Za-z_][A-Za-z0-9_:<>,]* (quor::avx2::)/\1/' |
  grep -v '^quor::avx2::' | grep -v '^\.' || true)
if [ -n "$outside" ]; then
  echo "AVX2 objects define symbols outside quor::avx2:"
  echo "$outside"
  exit 1
fi
echo "AVX2 objects define only quor::avx2 symbols"
