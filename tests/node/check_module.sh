#!/usr/bin/env bash
# Static checks of a built addon that need not run it, for the platforms whose Node cannot run in the test
# command (linux-arm64, win32-ia32) and beside the runs of the others: the file format and processor, the entry
# points Node-API looks for and nothing else exported, only the C library (Linux) or Windows' own DLLs imported,
# and on Windows Node-API delay-imported from node.exe, for windows_host.c to point at the program that loaded it.
# Usage: check_module.sh FILE linux-x64|linux-arm64|win32-x64|win32-ia32
set -uo pipefail
module=$1
platform=$2
case $platform in
  linux-x64) machine="Advanced Micro Devices X86-64" ;;
  linux-arm64) machine="AArch64" ;;
  win32-x64) prefix=x86_64-w64-mingw32 format=pei-x86-64 ;;
  win32-ia32) prefix=i686-w64-mingw32 format=pei-i386 ;;
  *) echo "usage: $0 FILE linux-x64|linux-arm64|win32-x64|win32-ia32" >&2; exit 2 ;;
esac
entry_points=$'napi_register_module_v1\nnode_api_module_get_api_version_v1'
passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok  : $what"; passed=$((passed + 1)); else echo "FAIL: $what"; failed=$((failed + 1)); fi
}
same() { [[ $1 == "$2" ]] || { printf '  wanted: %s\n  found:  %s\n' "${2//$'\n'/ }" "${1//$'\n'/ }"; false; }; }
within() {  # within FOUND ALLOWED: every line of FOUND is one of ALLOWED (in any case: Windows' DLL names)
  local line
  while read -r line; do
    [[ -z $line ]] || grep -qixF "$line" <<<"$2" || { echo "  not allowed: $line"; return 1; }
  done <<<"$1"
}

if [[ $platform == linux-* ]]; then
  header=$(readelf -h "$module")
  check "a shared object" grep -qE "Type:[[:space:]]+DYN" <<<"$header"
  check "for $machine" grep -qE "Machine:[[:space:]]+$machine\$" <<<"$header"
  exported=$(readelf --dyn-syms -W "$module" | awk '$5 == "GLOBAL" && $7 != "UND" {print $8}' | sed 's/@.*//' | sort)
  check "exports Node-API's entry points alone" same "$exported" "$entry_points"
  needed=$(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  check "needs the C library alone" within "$needed" $'libc.so.6\nlibm.so.6\nld-linux-x86-64.so.2\nld-linux-aarch64.so.1'
else
  headers=$("$prefix-objdump" -p "$module")
  check "file format $format" grep -q "file format $format" <<<"$headers"
  check "a DLL" grep -qE "^[[:space:]]+DLL$" <<<"$headers"
  exported=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {t = 1; next} t && /^\t\[/ {print $NF} t && !/^\t/ {t = 0}' \
    <<<"$headers" | sort)
  check "exports Node-API's entry points alone" same "$exported" "$entry_points"
  imported=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
  check "imports Windows' own DLLs alone" within "$imported" $'KERNEL32.dll\nmsvcrt.dll\nADVAPI32.dll\nWSOCK32.dll'
  check "Node-API delay-imported from node.exe" grep -qx "node.exe" <("$prefix-strings" -a "$module")
fi
echo "$passed passed, $failed failed"
((failed == 0))
