#!/usr/bin/env bash
# A host may see only the module's entry points, and the Windows module and
# programs may need nothing beyond Windows' own DLLs.
#
#   check_exports.sh linux MODULE.so
#       MODULE exports exactly GetPluginFactory, ModuleEntry, ModuleExit
#   check_exports.sh windows OBJDUMP MODULE.vst3 BUILD_DIR
#       MODULE exports exactly GetPluginFactory, InitDll, ExitDll, and it and
#       every BUILD_DIR/tests/*.exe and BUILD_DIR/tools/*.exe import only
#       Windows system DLLs
set -uo pipefail

# The DLLs every Windows installation has (api-ms-win-*.dll besides).
SYSTEM_DLLS=(
  kernel32.dll user32.dll gdi32.dll msvcrt.dll advapi32.dll shell32.dll comdlg32.dll ole32.dll oleaut32.dll
  comctl32.dll shlwapi.dll uxtheme.dll dwmapi.dll imm32.dll winmm.dll version.dll ntdll.dll msimg32.dll
  ucrtbase.dll ws2_32.dll bcrypt.dll
)

expect_exports() {
  local file=$1 got=$2 want=$3
  if [[ $got == "$want" ]]; then
    echo "PASS $file exports: $got"
    return 0
  fi
  echo "FAIL $file exports: ${got:-nothing} (expected $want)"
  return 1
}

check_linux() {
  local module=$1 got
  [[ -f $module ]] || { echo "FAIL no module at $module"; return 1; }
  got="$(nm -D --defined-only "$module" | awk '{ sub(/@.*/, "", $NF); print $NF }' | sort | xargs)"
  expect_exports "$module" "$got" "GetPluginFactory ModuleEntry ModuleExit"
}

windows_exports() {
  "$OBJDUMP" -p "$1" |
    awk '/^\[Ordinal\/Name Pointer\] Table/ { table = 1; next } table && NF == 0 { table = 0 } table { print $NF }' | sort
}

windows_imports() { "$OBJDUMP" -p "$1" | awk '/DLL Name:/ { print $3 }' | sort -u; }

check_system_imports() {
  local file=$1 dll bad=0 imports
  imports="$(windows_imports "$file")"
  [[ -n $imports ]] || { echo "FAIL $file: $OBJDUMP lists no imports"; return 1; }
  while read -r dll; do
    local lower="${dll,,}" known=0 s
    for s in "${SYSTEM_DLLS[@]}"; do [[ $lower == "$s" ]] && known=1; done
    [[ $lower == api-ms-win-*.dll ]] && known=1
    if ((!known)); then
      echo "FAIL $file imports $dll, which is not a Windows system DLL"
      bad=1
    fi
  done <<<"$imports"
  ((bad == 0)) && echo "PASS $file imports: $(xargs <<<"$imports")"
  return $bad
}

check_windows() {
  OBJDUMP=$1
  local module=$2 build=$3 failed=0 file
  [[ -f $module ]] || { echo "FAIL no module at $module"; return 1; }
  expect_exports "$module" "$(windows_exports "$module" | xargs)" "ExitDll GetPluginFactory InitDll" || failed=1
  for file in "$module" "$build"/tests/*.exe "$build"/tools/*.exe; do
    [[ -f $file ]] || continue
    check_system_imports "$file" || failed=1
  done
  return $failed
}

case ${1:-} in
  linux) check_linux "$2" ;;
  windows) check_windows "$2" "$3" "$4" ;;
  *) echo "usage: check_exports.sh linux MODULE | windows OBJDUMP MODULE BUILD_DIR"; exit 2 ;;
esac
