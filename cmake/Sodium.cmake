# libsodium, for the licences' Ed25519 signatures, as the target wren_sodium. Linux builds use Debian's
# libsodium-dev (through multiarch for arm64). The Windows builds link a static libsodium built with mingw-w64 from
# Debian's own source package (scripts/build-libsodium-mingw) into the build tree, once per build folder; the source
# package is fetched once into build/sources/ and shared by both Windows presets.
add_library(wren_sodium INTERFACE)
if(NOT WIN32)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET GLOBAL libsodium)
  target_link_libraries(wren_sodium INTERFACE PkgConfig::SODIUM)
  return()
endif()

set(WREN_SODIUM_PREFIX ${PROJECT_BINARY_DIR}/libsodium)
if(NOT EXISTS ${WREN_SODIUM_PREFIX}/lib/libsodium.a)
  message(STATUS "Building libsodium for ${WREN_MINGW_TRIPLET} from Debian's source package")
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-libsodium-mingw ${WREN_MINGW_TRIPLET}
                          ${WREN_SODIUM_PREFIX} ${PROJECT_SOURCE_DIR}/build/sources/libsodium
                  RESULT_VARIABLE wren_sodium_result)
  if(NOT wren_sodium_result EQUAL 0 OR NOT EXISTS ${WREN_SODIUM_PREFIX}/lib/libsodium.a)
    message(FATAL_ERROR "libsodium could not be built for ${WREN_MINGW_TRIPLET} (scripts/build-libsodium-mingw)")
  endif()
endif()
# SODIUM_STATIC: sodium.h declares the functions for a static library, not as imports from a DLL. advapi32 holds
# RtlGenRandom (SystemFunction036), libsodium's source of randomness on Windows, which XP has.
target_include_directories(wren_sodium SYSTEM INTERFACE ${WREN_SODIUM_PREFIX}/include)
target_compile_definitions(wren_sodium INTERFACE SODIUM_STATIC)
target_link_libraries(wren_sodium INTERFACE ${WREN_SODIUM_PREFIX}/lib/libsodium.a advapi32)
