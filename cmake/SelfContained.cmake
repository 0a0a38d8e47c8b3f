# wren-code is started once per machine code, so its start-up is most of what it costs. Loading libstdc++ (and
# relocating it) takes longer than the work itself, so a self-contained wren-code links libstdc++ and libgcc
# statically and needs only glibc at run time. (It needs no ICU at run time either: the locale tables are made from
# ICU at build time.)
#
# Sanitizer builds keep the shared libraries: AddressSanitizer must replace operator new and delete.
include(CheckCXXSourceCompiles)

set(wren_self_contained_default OFF)
if(NOT WIN32 AND NOT WREN_SANITIZE AND NOT WREN_FUZZ)
  set(wren_self_contained_default ON)
endif()
option(WREN_SELF_CONTAINED_CLI "Link wren-code with static libstdc++ so it starts fast" ${wren_self_contained_default})

if(WREN_SELF_CONTAINED_CLI)
  # A linker that cannot pack them for this processor only warns that it ignores the option (binutils 2.40 on
  # arm64).
  set(CMAKE_REQUIRED_LINK_OPTIONS "LINKER:-z,pack-relative-relocs")
  check_cxx_source_compiles("int main() { return 0; }" WREN_LINKER_PACKS_RELOCATIONS FAIL_REGEX "ignored")
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
endif()

# Makes an executable self-contained: static C++ runtime, unused sections dropped, and (where the linker can)
# relative relocations packed, so that the loader has little to do.
function(wren_self_contained target)
  if(NOT WREN_SELF_CONTAINED_CLI)
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc LINKER:--gc-sections)
  if(WREN_LINKER_PACKS_RELOCATIONS)
    target_link_options(${target} PRIVATE LINKER:-z,pack-relative-relocs)
  endif()
endfunction()
