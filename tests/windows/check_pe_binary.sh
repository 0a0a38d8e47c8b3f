#!/usr/bin/env bash
# Static checks of a built Windows file of Wren that need not run it: the file format, a program or DLL that
# Windows XP (x86) or XP x64 and Server 2003 (x64) will load, only system DLLs imported and of them only functions
# those versions have (windows_xp_imports.txt), and exactly the resources the file is made of (types, numbers,
# languages). wren.dll must export exactly the functions of wren.def, by name.
# Usage: check_pe_binary.sh FILE x86|x64 [gui|console|dll]     (gui, the default: Wren.exe)
set -uo pipefail
usage="usage: $0 FILE x86|x64 [gui|console|dll]"
exe=$1
arch=$2
kind=${3:-gui}
case $arch in
  x86) prefix=i686-w64-mingw32 format=pei-i386 manifest_arch=x86 minimum=5.1 ;;
  x64) prefix=x86_64-w64-mingw32 format=pei-x86-64 manifest_arch=amd64 minimum=5.2 ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
case $kind in
  gui) subsystem=2 needed="KERNEL32.dll USER32.dll COMCTL32.dll WSOCK32.dll" ;;
  console) subsystem=3 needed="KERNEL32.dll WSOCK32.dll" ;;
  dll) subsystem="[23]" needed="KERNEL32.dll WSOCK32.dll" ;;  # a DLL has no window of its own
  *) echo "$usage" >&2; exit 2 ;;
esac
if [[ $(basename "$exe") == wren-online.dll ]]; then
  needed="KERNEL32.dll WINHTTP.dll"  # the desk's HTTP client, over Windows' own
fi
passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok  : $what"; passed=$((passed + 1)); else echo "FAIL: $what"; failed=$((failed + 1)); fi
}

headers=$("$prefix-objdump" -p "$exe")
if [[ $kind == gui && $arch == x86 ]]; then
  # The desktop program carries composition and the probes alone: what a press needs, nothing a vendor's tools do.
  check "Wren.exe (x86) of at most 300,000 bytes" test "$(stat -c %s "$exe")" -le 300000
fi
check "file format $format" grep -q "file format $format" <<<"$headers"
check "Windows subsystem $subsystem" grep -qE "^Subsystem[[:space:]]+0+$subsystem[[:space:]]" <<<"$headers"
if [[ $kind == dll ]]; then
  check "a DLL" grep -qE "^[[:space:]]+DLL$" <<<"$headers"
  exported=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {table = 1; next} table && /^\t\[/ {print $NF} table && !/^\t/ {table = 0}' \
    <<<"$headers" | sort)
  # wren.dll the functions of wren.h, wren-online.dll those of wren_online.h.
  if [[ $(basename "$exe") == wren-online.dll ]]; then
    def=online/wren-online.def header=online/wren_online.h
  else
    def=libwren/wren.def header=libwren/wren.h
  fi
  wanted=$(awk '/^EXPORTS/ {e = 1; next} e && NF && !/^;/ {print $1}' "$(dirname "$0")/../../$def" | sort)
  declared=$(grep -o "WREN_CALL wren_[a-z_]*" "$(dirname "$0")/../../$header" | awk '{print $2}' | sort)
  check "$(basename "$def") lists every function $(basename "$header") declares" test "$wanted" == "$declared"
  echo "exports: $(tr '\n' ' ' <<<"$exported")"
  check "exports exactly the functions of $(basename "$def") ($(wc -l <<<"$wanted") of them)" test "$exported" == "$wanted"
fi

# Windows' own DLLs, and the project's: wren.dll and wren-online.dll, which the archive carries beside the programs.
system_dlls='^(KERNEL32|USER32|GDI32|COMCTL32|WSOCK32|ADVAPI32|WINHTTP|msvcrt|SHELL32|ole32|VERSION|api-ms-win-.*|wren|wren-online)\.dll$'
imports=$(grep "DLL Name:" <<<"$headers" | awk '{print $3}')
echo "imports: $(tr '\n' ' ' <<<"$imports")"
foreign=$(grep -viE "$system_dlls" <<<"$imports" || true)
check "every imported DLL is a system DLL${foreign:+ (not: $foreign)}" test -z "$foreign"
for needed in $needed; do
  check "imports $needed" grep -qix "$needed" <<<"$imports"
done

# ASLR (the program can be moved: it carries its relocations) and DEP; on x64 ASLR with high entropy.
characteristics=$(awk '/^DllCharacteristics/ {print $2}' <<<"$headers")
security="DYNAMIC_BASE NX_COMPAT"
[[ $arch == x64 ]] && security+=" HIGH_ENTROPY_VA"
for flag in $security; do
  check "DllCharacteristics $characteristics marks $flag" \
    grep -qE "^[[:space:]]+$flag$" <<<"$(sed -n '/^DllCharacteristics/,/^SizeOfStackReserve/p' <<<"$headers")"
done
check "a relocation section, which ASLR needs" bash -c "'$prefix-objdump' -h '$exe' | grep -q ' \.reloc '"

version_of() { awk -v key="$1" '$1 == key {print $2}' <<<"$headers"; }
check "the loader's minimum is Windows $minimum (OS and subsystem version)" test \
  "$(version_of MajorOSystemVersion).$(version_of MinorOSystemVersion) $(version_of MajorSubsystemVersion).$(version_of MinorSubsystemVersion)" \
  == "$minimum $minimum"
# Every imported function, as "dll function", and those the project has not looked up.
functions=$(awk '/DLL Name:/ {dll = tolower($3)} /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_]/ {print dll, $3}' <<<"$headers" | sort)
# ... and from the project's own DLLs, what their .def files export.
own_exports() { awk -v dll="$1" '/^EXPORTS/ {e = 1; next} e && NF && !/^;/ {print dll, $1}' "$(dirname "$0")/../../$2"; }
known=$( (grep -v '^#' "$(dirname "$0")/windows_xp_imports.txt" | awk 'NF {print $1, $2}'
          own_exports wren.dll libwren/wren.def; own_exports wren-online.dll online/wren-online.def) | sort)
echo "imported functions:"
awk '{if ($1 != dll) {dll = $1; printf "%s%s:", (NR > 1 ? "\n" : ""), dll} printf " %s", $2} END {print ""}' \
  <<<"$functions" | sed 's/^/  /'
unknown=$(comm -23 <(echo "$functions") <(echo "$known"))
check "every imported function is one Windows $minimum has${unknown:+ (not known: $(tr '\n' ' ' <<<"$unknown"))}" \
  test -z "$unknown"

actual=$(wrestool -l "$exe" | sed -E 's/^--type=([0-9]+) --name=([0-9]+) --language=([0-9]+).*/type=\1 name=\2 language=\3/' |
  sed -E 's/^(type=3) name=[0-9]+ /\1 /')
echo "resources:"; sed 's/^/  /' <<<"$actual"
if [[ $kind != gui ]]; then
  check "resources: the version block alone, in English" test "$actual" == "type=16 name=1 language=1033"
  block=$(wrestool -x --raw --type=16 --name=1 "$exe" | tr -d '\0')  # its texts are UTF-16: ASCII without the zeros
  product=$(sed -nE 's/^project\(Wren VERSION ([0-9.]+).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
  check "the version block names the file and the product's version $product" \
    bash -c 'grep -qF "$1" <<<"$3" && grep -qF "ProductVersion$2" <<<"$3"' _ "$(basename "$exe")" "$product" "$block"
  echo "$passed passed, $failed failed"
  [[ $failed -eq 0 ]]
  exit
fi

expected='type=3 language=2052
type=3 language=2052
type=5 name=100 language=2052
type=5 name=102 language=2052
type=6 name=7 language=2052
type=14 name=128 language=2052
type=16 name=1 language=2052
type=24 name=1 language=1033'
check "resources: two icon images, dialogs 100 and 102, string block 7, icon group 128, version 1 in 2052; manifest 1 in 1033" \
  test "$actual" == "$expected"

manifest=$(wrestool -x --raw --type=24 --name=1 "$exe")
check "manifest names processorArchitecture $manifest_arch" grep -q "processorArchitecture=\"$manifest_arch\"" <<<"$manifest"
bom=$(wrestool -x --raw --type=24 --name=1 "$exe" | head -c 3 | od -An -tx1 | tr -d ' \n')
check "manifest starts with a UTF-8 byte-order mark" test "$bom" == efbbbf

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
