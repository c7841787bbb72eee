#!/usr/bin/env bash
# The default kit's sounds computed by the Windows build under wine must agree
# with the Linux build's (quor-kit-dump write FILE; quor-kit-dump compare A B).
#
#   kit_compare.sh NATIVE_BUILD_DIR WINDOWS_KIT_DUMP_EXE WORK_DIR
#
# Exits 77 (the test's skip status) when the native build has no
# quor-kit-dump: build the linux preset first.
set -uo pipefail

native="$1/tools/quor-kit-dump"
windows=$2
dir=$3
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if [[ ! -x $native ]]; then
  echo "SKIP no native build at $1 ($native missing): build the linux preset first"
  exit 77
fi
[[ -f $windows ]] || { echo "FAIL missing $windows"; exit 1; }
rm -rf "$dir"
mkdir -p "$dir"
"$native" write "$dir/linux.quorkit" || { echo "FAIL $native write failed"; exit 1; }
"$here/wine.sh" run --log "$dir/windows.wine.log" "$windows" write "$dir/windows.quorkit" ||
  { echo "FAIL quor-kit-dump.exe write failed"; exit 1; }
"$native" compare "$dir/linux.quorkit" "$dir/windows.quorkit"
