#!/usr/bin/env bash
# libwren as a vendor gets it: installed into a scratch prefix with `cmake --install`, then the example program
# built against it from outside the tree, once with pkg-config and once with find_package(Wren) from a separate
# CMake project, run, and held against wren-code: both must print this machine's code.
# The same example is then built for Windows with mingw-w64 against the 64-bit Windows build's installed files (over
# wren.dll, statically with WREN_STATIC, and with find_package through CMake's package) and run under Wine: its code
# must be one that wren-code decodes, from Windows (its OS code is not "XX").
# Usage: installed_test.sh LINUX_BUILD_DIR [WINDOWS_X64_BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok  : $what"; else echo "FAIL: $what"; status=1; fi
}

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
prefix=$scratch/prefix
lib=$prefix/lib/$(gcc -print-multiarch)  # the multiarch folder, as on Debian
expected=$("$build/app/cli/wren-code")
check "the header, both libraries, the CMake package and the pkg-config files are installed" test -f \
  "$prefix/include/wren.h" -a -f "$lib/libwren.a" -a -L "$lib/libwren.so" -a \
  -f "$lib/cmake/Wren/WrenConfig.cmake" -a -f "$lib/pkgconfig/wren.pc" -a -f "$lib/pkgconfig/wren-static.pc"
check "libwren.so carries its interface version in its SONAME" \
  bash -c "readelf -d '$lib/libwren.so' | grep -q 'SONAME.*libwren.so.1'"
exported=$(nm -D --defined-only "$lib/libwren.so" | awk '$2 == "T" {sub(/@.*/, "", $3); print $3}' | sort)
echo "      exported: $(tr '\n' ' ' <<<"$exported")"
check "libwren.so exports only wren_* functions" bash -c "! grep -qv '^wren_' <<<'$exported'"

# pkg-config, as a C program's build would use it: the shared library (wren) and the static one (wren-static).
export PKG_CONFIG_PATH=$lib/pkgconfig
for module in wren wren-static; do
  cc -std=c11 -Wall -Wextra -Werror "$root/examples/wren_example.c" $(pkg-config --cflags --libs $module) \
    -o "$scratch/example-$module"
  # The static one runs without a library path: it must not need the shared library.
  printed=$(if [[ $module == wren ]]; then export LD_LIBRARY_PATH=$lib; fi; "$scratch/example-$module")
  echo "$printed" | sed 's/^/      /'
  check "the example built with pkg-config's $module prints wren-code's code" \
    test "$(head -1 <<<"$printed")" == "$expected"
done
check "... and with wren-static it needs no libwren.so" \
  bash -c "! readelf -d '$scratch/example-wren-static' | grep -q 'libwren'"
check "... nor libsodium.so: libsodium is linked in too" \
  bash -c "! readelf -d '$scratch/example-wren-static' | grep -q 'libsodium'"

# The licence example: a licence for this machine, issued with the build's wren-licence, holds; altered, it does not.
licence_tool=$build/app/licence/wren-licence
public_key=$("$licence_tool" new-key "$scratch/vendor.key" --no-passphrase 2>/dev/null)
"$licence_tool" issue "$scratch/vendor.key" --code "$expected" --product "Acme Editor" --licensee "Example Ltd." \
  >"$scratch/licence.txt"
sed 's/Example Ltd\./Example Inc./' "$scratch/licence.txt" >"$scratch/altered.txt"
"$licence_tool" issue "$scratch/vendor.key" --code "${expected%?}$( [[ ${expected: -1} == G ]] && echo R || echo G)" \
  --product "Acme Editor" >"$scratch/other.txt" 2>/dev/null
for module in wren wren-static; do
  cc -std=c11 -Wall -Wextra -Werror "$root/examples/licence_check.c" $(pkg-config --cflags --libs $module) \
    -o "$scratch/licence-$module"
  check "the licence example ($module) holds this machine's licence" \
    bash -c "LD_LIBRARY_PATH='$lib' '$scratch/licence-$module' '$scratch/licence.txt' '$public_key' | grep -q 'Licensed to Example Ltd.'"
  check "... and refuses it altered" \
    bash -c "! LD_LIBRARY_PATH='$lib' '$scratch/licence-$module' '$scratch/altered.txt' '$public_key'"
  check "... saying so once" \
    test "$(LD_LIBRARY_PATH=$lib "$scratch/licence-$module" "$scratch/altered.txt" "$public_key" | grep -o 'not signed by this key' | wc -l)" -eq 1
  check "... and naming another machine once" \
    test "$(LD_LIBRARY_PATH=$lib "$scratch/licence-$module" "$scratch/other.txt" "$public_key" | grep -o 'for another machine' | wc -l)" -eq 1
done

# A stand-in for libsodium's signature check that says yes to everything, loaded first with LD_PRELOAD: it turns
# the shared library's verdict on the altered licence, never the static one's, which carries its own libsodium.
cat >"$scratch/yes.c" <<'CEOF'
int crypto_sign_verify_detached(const unsigned char* sig, const unsigned char* m, unsigned long long mlen,
                                const unsigned char* pk) {
  (void)sig; (void)m; (void)mlen; (void)pk;
  return 0;
}
CEOF
cc -shared -fPIC "$scratch/yes.c" -o "$scratch/yes.so"
check "a libsodium that says yes, preloaded, makes the dynamically linked example take the altered licence" \
  bash -c "LD_PRELOAD='$scratch/yes.so' LD_LIBRARY_PATH='$lib' '$scratch/licence-wren' '$scratch/altered.txt' '$public_key' | grep -q 'Licensed to Example Inc.'"
check "... but not the statically linked one: it still refuses the altered licence as not signed" \
  bash -c "LD_PRELOAD='$scratch/yes.so' '$scratch/licence-wren-static' '$scratch/altered.txt' '$public_key' | grep -q 'not signed by this key'"

# A separate C project with find_package(Wren), linked dynamically and statically.
for target in Wren::wren Wren::wren_static; do
  out=$scratch/cmake-${target#Wren::}
  cmake -S "$root/examples" -B "$out" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
        -DWREN_EXAMPLE_TARGET="$target" >/dev/null
  cmake --build "$out" >/dev/null
  printed=$(LD_LIBRARY_PATH=$lib "$out/wren_example")
  check "the C example built with find_package and $target prints wren-code's code" \
    test "$(head -1 <<<"$printed")" == "$expected"
done
check "... and with Wren::wren_static it needs no libsodium.so" \
  bash -c "! readelf -d '$scratch/cmake-wren_static/wren_example' | grep -q 'libsodium'"

# libwren-online the same way: installed beside libwren, exporting its own functions alone, and its example built
# with pkg-config and with find_package(WrenOnline). Run with a desk that is down and no licence, it asks for
# activation (exit status 1) without waiting.
check "libwren-online's header, library, CMake package and pkg-config file are installed" test -f \
  "$prefix/include/wren_online.h" -a -L "$lib/libwren-online.so" -a -f "$lib/cmake/WrenOnline/WrenOnlineConfig.cmake" \
  -a -f "$lib/pkgconfig/wren-online.pc"
check "libwren-online.so carries its interface version in its SONAME" \
  bash -c "readelf -d '$lib/libwren-online.so' | grep -q 'SONAME.*libwren-online.so.1'"
online_exported=$(nm -D --defined-only "$lib/libwren-online.so" | awk '$2 == "T" {sub(/@.*/, "", $3); print $3}' | sort)
check "libwren-online.so exports only wren_online_* functions" bash -c "! grep -qv '^wren_online_' <<<'$online_exported'"
cc -std=c11 -Wall -Wextra -Werror "$root/examples/online_start.c" $(pkg-config --cflags --libs wren-online) \
  -o "$scratch/online_start"
down="http://127.0.0.1:$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
for example in "$scratch/online_start" "$scratch/cmake-wren/online_start"; do
  check "the online example ($example) asks for activation with the desk down and no licence" bash -c \
    "LD_LIBRARY_PATH='$lib' '$example' '$down' '$scratch/none.licence' '$public_key' | grep -q 'needs a licence'; \
     test \${PIPESTATUS[0]} -eq 1"
done
if [[ -n ${2:-} ]]; then
  windows=$scratch/windows
  cmake --install "$2" --prefix "$windows" >/dev/null
  check "the Windows install holds the header, wren.dll, both import libraries, wren.def and the static library" \
    test -f "$windows/include/wren.h" -a -f "$windows/bin/wren.dll" -a -f "$windows/lib/libwren.dll.a" -a \
    -f "$windows/lib/wren.lib" -a -f "$windows/lib/wren.def" -a -f "$windows/lib/libwren.a"
  check "... and libwren-online's header, wren-online.dll, its import libraries and wren-online.def" \
    test -f "$windows/include/wren_online.h" -a -f "$windows/bin/wren-online.dll" -a \
    -f "$windows/lib/libwren-online.dll.a" -a -f "$windows/lib/wren-online.lib" -a -f "$windows/lib/wren-online.def"
  decodes_from_windows() {  # decodes_from_windows WHAT OUTPUT: the first line is a code from Windows
    local code
    code=$(head -1 <<<"$2")
    echo "$2" | sed 's/^/      /'
    check "$1 prints a machine code that wren-code decodes" \
      bash -c "'$build/app/cli/wren-code' --decode '$code' >/dev/null"
    check "... with Windows' OS code" \
      bash -c "'$build/app/cli/wren-code' --json --decode '$code' | grep -q '\"os_code\": \"W'"
  }
  # mingw-w64 against the DLL (what -lwren finds first: libwren.dll.a), and against the static library.
  mkdir -p "$scratch/dll" "$scratch/static"
  x86_64-w64-mingw32-gcc-win32 -std=c11 -Wall -Wextra -Werror "$root/examples/wren_example.c" \
    -I "$windows/include" -L "$windows/lib" -lwren -o "$scratch/dll/wren_example.exe"
  cp "$windows/bin/wren.dll" "$scratch/dll/"
  check "the example linked with -lwren imports wren.dll" \
    bash -c "x86_64-w64-mingw32-objdump -p '$scratch/dll/wren_example.exe' | grep -q 'DLL Name: wren.dll'"
  decodes_from_windows "the example over wren.dll" "$("$root/scripts/wine-run" "$scratch/dll/wren_example.exe" | tr -d '\r')"
  x86_64-w64-mingw32-gcc-win32 -std=c11 -Wall -Wextra -Werror "$root/examples/online_start.c" \
    -I "$windows/include" -L "$windows/lib" -lwren-online -lwren -o "$scratch/dll/online_start.exe"
  cp "$windows/bin/wren-online.dll" "$scratch/dll/"
  check "the online example over wren-online.dll asks for activation with the desk down and no licence" bash -c \
    "'$root/scripts/wine-run' '$scratch/dll/online_start.exe' '$down' '$scratch/none.licence' '$public_key' | \
     grep -q 'needs a licence'; test \${PIPESTATUS[0]} -eq 1"
  x86_64-w64-mingw32-gcc-win32 -std=c11 -Wall -Wextra -Werror -DWREN_STATIC -c "$root/examples/wren_example.c" \
    -I "$windows/include" -o "$scratch/static/example.o"
  x86_64-w64-mingw32-g++-win32 "$scratch/static/example.o" -L "$windows/lib" -l:libwren.a -lssp -lwsock32 -ladvapi32 -static \
    -o "$scratch/static/wren_example.exe"
  decodes_from_windows "the example linked statically (WREN_STATIC)" \
    "$("$root/scripts/wine-run" "$scratch/static/wren_example.exe" | tr -d '\r')"
  # The CMake package, as a mingw-w64 project finds it.
  for target in Wren::wren Wren::wren_static; do
    out=$scratch/windows-cmake-${target#Wren::}
    cmake -S "$root/examples" -B "$out" -G Ninja -DWren_DIR="$windows/lib/cmake/Wren" \
          -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64-w64-mingw32.cmake" -DWREN_EXAMPLE_TARGET="$target" \
          >/dev/null
    cmake --build "$out" >/dev/null
    cp "$windows/bin/wren.dll" "$out/"
    decodes_from_windows "the example built with find_package and $target for Windows" \
      "$("$root/scripts/wine-run" "$out/wren_example.exe" | tr -d '\r')"
  done
fi
exit $status
