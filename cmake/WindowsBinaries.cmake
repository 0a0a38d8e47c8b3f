# What every Windows program and DLL of Wren gets.

# Strips the file as it is built, so that every test runs what ships; its symbols stay beside it in FILE.debug,
# for the maintainers.
function(wren_strip_keeping_symbols target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
