# 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu), against the arm64 packages of the
# libraries that Debian's multiarch installs beside the build machine's own (dpkg --add-architecture arm64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(WREN_TARGET_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${WREN_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${WREN_TARGET_TRIPLET}-g++)
# Libraries and CMake packages from the multiarch folders (/usr/lib/aarch64-linux-gnu), never the build machine's.
set(CMAKE_LIBRARY_ARCHITECTURE ${WREN_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${WREN_TARGET_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# Qt's code generators (moc, rcc) are the build machine's own.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
# Tests run under QEMU's user emulation; the arm64 loader and libraries come from the multiarch packages.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
