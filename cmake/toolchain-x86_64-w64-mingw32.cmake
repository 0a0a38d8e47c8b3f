# 64-bit Windows with Debian's mingw-w64, win32 thread model: the same program, runnable by a 64-bit-only Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(WREN_MINGW_TRIPLET x86_64-w64-mingw32)
# The oldest 64-bit Windows: XP Professional x64 Edition and Server 2003 (5.2).
set(WREN_WINDOWS_VERSION 0x0502)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# Tests run under Wine's 64-bit loader.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
