# Runs the built wren-code as a process and checks its exit codes and streams.
execute_process(COMMAND ${WREN_CODE} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "wren-code exited ${rc}: ${err}")
endif()
# Signature and filler, a serial of any characters but "-", then the environment part.
if(NOT out MATCHES "^[0-9ACFK]+[^\n-]*-[-+A-Za-z]+\n$")
  message(FATAL_ERROR "wren-code printed no machine code line: '${out}'")
endif()

execute_process(COMMAND ${WREN_CODE} --no-such-option RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT out STREQUAL "" OR NOT err MATCHES "Try .wren-code --help.")
  message(FATAL_ERROR "unknown option: exit ${rc}, stdout '${out}', stderr '${err}'")
endif()
