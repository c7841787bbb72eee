#!/bin/sh
# The folders of src/ include only the folders below them:
#   params, platform            nothing of ours
#   samples, sequencer          params, platform
#   engine                      samples, sequencer, params, platform
#   kit                         engine and everything below it
# so that the core's folders never include each other both ways. The
# libraries hold the arrows between layers at link time; this holds them
# between the folders of one library. Usage: include_layers.sh SRC_DIR
set -u
src=${1:?usage: include_layers.sh SRC_DIR}
status=0
check() {
  folder=$1
  shift
  allowed=" $folder $* "
  for file in "$src/$folder"/*.h "$src/$folder"/*.cpp "$src/$folder"/*/*.h "$src/$folder"/*/*.cpp; do
    [ -f "$file" ] || continue
    for used in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z0-9_]*\)\/.*/\1/p' "$file" | sort -u); do
      case $allowed in
        *" $used "*) ;;
        *) echo "${file#"$src"/} includes $used/, which $folder/ may not use"; status=1 ;;
      esac
    done
  done
}
check params
check platform
check samples params platform
check sequencer params platform
check engine samples sequencer params platform
check kit engine samples sequencer params platform
[ $status -eq 0 ] && echo "include layers: every folder includes only the folders below it"
exit $status
