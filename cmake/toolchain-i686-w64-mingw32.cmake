# 32-bit Windows (the product's own platform) with Debian's mingw-w64, win32 thread model.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(WREN_MINGW_TRIPLET i686-w64-mingw32)
# The oldest Windows it runs on: XP (5.1).
set(WREN_WINDOWS_VERSION 0x0501)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
