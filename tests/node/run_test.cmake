# Runs one node:test file with the platform's Node and shows what it wrote. The output goes into a file, not a
# pipe: under Wine, Windows' node.exe cannot write to a pipe. Fails when Node does (a failed test).
# Usage: cmake -DNODE=<program[;argument...]> -DTEST=<file> -DOUTPUT=<file> -P run_test.cmake
execute_process(COMMAND ${NODE} ${TEST} OUTPUT_FILE ${OUTPUT} ERROR_FILE ${OUTPUT}.stderr RESULT_VARIABLE result)
file(READ ${OUTPUT} output)
file(READ ${OUTPUT}.stderr errors)
message("${output}${errors}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST}: ${result}")
endif()
