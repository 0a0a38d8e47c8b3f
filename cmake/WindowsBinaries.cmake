# What every Windows program and DLL of Wren gets.

# Strips the file as it is built, so that every test runs what ships; its symbols stay beside it in FILE.debug,
# for the maintainers.
function(wren_strip_keeping_symbols target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()

# The import libraries for Microsoft's linker (wren.lib, wren-online.lib) are made from the .def files with
# llvm-dlltool, for this machine.
find_program(WREN_LLVM_DLLTOOL llvm-dlltool REQUIRED)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(wren_dlltool_machine i386)
else()
  set(wren_dlltool_machine i386:x86-64)
endif()

# Copies wren.dll and wren-online.dll beside a program that loads them (wren-licence.exe, its tests), as the Windows
# archive has them: Windows looks for a program's DLLs in its own folder first.
function(wren_dlls_beside target)
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:libwren_shared>
                             $<TARGET_FILE:libwren_online> $<TARGET_FILE_DIR:${target}>
                     VERBATIM)
endfunction()
