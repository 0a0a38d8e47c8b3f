# wren-code is started once per machine code, so its start-up is most of what it costs. Loading libstdc++ and
# ICU's shared libraries (and relocating them) takes longer than the work itself, so a self-contained wren-code
# links libstdc++, libgcc and ICU's common library statically and needs only glibc at run time.
#
# Of ICU it calls only uloc_canonicalize, uloc_getLCID and uloc_getLocaleForLCID, which work from tables compiled
# into the common library and never open ICU's data package; the binary therefore carries an empty data package
# (icu_empty_data.cpp) instead of ICU's 30 MB one. The test wren_embedded_icu_answers checks that the embedded ICU
# answers every locale name and language identifier exactly as the shared one does.
#
# Sanitizer builds keep the shared libraries: AddressSanitizer must replace operator new and delete.
include(CheckLinkerFlag)

set(wren_self_contained_default OFF)
if(NOT WIN32 AND NOT WREN_SANITIZE AND NOT WREN_FUZZ)
  set(wren_self_contained_default ON)
endif()
option(WREN_SELF_CONTAINED_CLI "Link wren-code with static libstdc++ and ICU so it starts fast" ${wren_self_contained_default})

if(WREN_SELF_CONTAINED_CLI)
  find_library(WREN_ICU_UC_STATIC NAMES libicuuc.a HINTS ${ICU_UC_LIBRARY_DIRS} REQUIRED)
  find_package(Threads REQUIRED)

  add_library(wren_icu_empty_data OBJECT ${PROJECT_SOURCE_DIR}/cmake/icu_empty_data.cpp)
  target_include_directories(wren_icu_empty_data PRIVATE ${ICU_UC_INCLUDE_DIRS})

  add_library(wren_icu_embedded INTERFACE)
  target_include_directories(wren_icu_embedded INTERFACE ${ICU_UC_INCLUDE_DIRS})
  target_link_libraries(wren_icu_embedded INTERFACE
    $<TARGET_OBJECTS:wren_icu_empty_data> ${WREN_ICU_UC_STATIC} Threads::Threads ${CMAKE_DL_LIBS} m)

  check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" WREN_LINKER_PACKS_RELOCATIONS)
endif()

# Makes an executable self-contained: static C++ runtime and ICU, unused sections dropped, and (where the linker
# can) relative relocations packed, so that the loader has little to do.
function(wren_self_contained target)
  if(NOT WREN_SELF_CONTAINED_CLI)
    return()
  endif()
  set_target_properties(${target} PROPERTIES WREN_EMBED_ICU ON)
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc LINKER:--gc-sections)
  if(WREN_LINKER_PACKS_RELOCATIONS)
    target_link_options(${target} PRIVATE LINKER:-z,pack-relative-relocs)
  endif()
endfunction()
