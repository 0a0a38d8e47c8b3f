# The win32 thread model: the posix one links winpthread, which imports GetTickCount64 (Vista and later), so
# Windows XP's loader would refuse the program.
set(CMAKE_C_COMPILER ${WREN_MINGW_TRIPLET}-gcc-win32)
set(CMAKE_CXX_COMPILER ${WREN_MINGW_TRIPLET}-g++-win32)
set(CMAKE_RC_COMPILER ${WREN_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${WREN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The Windows headers declare only what WREN_WINDOWS_VERSION (0x0501 XP, 0x0502 XP x64 and Server 2003) has, so
# that a newer function cannot compile in by accident; the program's header asks for that version of Windows.
math(EXPR wren_windows_major "${WREN_WINDOWS_VERSION} >> 8")
math(EXPR wren_windows_minor "${WREN_WINDOWS_VERSION} & 255")
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=${WREN_WINDOWS_VERSION} -DWINVER=${WREN_WINDOWS_VERSION}")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=${WREN_WINDOWS_VERSION} -DWINVER=${WREN_WINDOWS_VERSION}")
# Everything linked in statically, so that the programs and wren.dll need only the system's own DLLs; no time
# stamp in the PE header, so that two builds give the same file.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp \
-Wl,--major-os-version,${wren_windows_major},--minor-os-version,${wren_windows_minor} \
-Wl,--major-subsystem-version,${wren_windows_major},--minor-subsystem-version,${wren_windows_minor}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")
