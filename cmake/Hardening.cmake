# The hardening Debian's own packages get (dpkg-buildflags with hardening=+all), for every Linux program and
# libwren: stack protector (strong), _FORTIFY_SOURCE, stack-clash and control-flow protection, position-
# independent executables, and relocations read-only after immediate binding. The Windows programs and wren.dll
# get what mingw-w64 gives without losing Windows XP: the stack protector and _FORTIFY_SOURCE (its run-time, libssp,
# linked in, imports only what XP has), beside the ASLR (with high entropy on x64) and DEP the linker marks by
# default. Sanitizer and fuzz builds go without: their run-times bring checks of their own, and
# _FORTIFY_SOURCE's wrappers hide accesses from them.
set(wren_harden_default OFF)
if(NOT WREN_SANITIZE AND NOT WREN_SANITIZE_THREAD AND NOT WREN_FUZZ)
  set(wren_harden_default ON)
endif()
option(WREN_HARDEN "Build with the hardening flags of Debian's packages" ${wren_harden_default})
if(NOT WREN_HARDEN)
  return()
endif()

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
# _FORTIFY_SOURCE checks only where the compiler optimises; a debug build would warn about it on every file.
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
if(WIN32)
  add_link_options(-fstack-protector-strong)  # the driver then links libssp
  return()
endif()

add_compile_options(-fstack-clash-protection)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
  add_compile_options(-fcf-protection)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  add_compile_options(-mbranch-protection=standard)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
