# cmake -DAR=... -DARCHIVE=libwren.a -DMEMBERS=libother.a -P MergeArchive.cmake
# Adds every member of MEMBERS to ARCHIVE (a static library that carries another one), in the order MEMBERS lists
# them; ar's deterministic mode keeps the result the same from build to build.
get_filename_component(work "${ARCHIVE}.members" ABSOLUTE)
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
execute_process(COMMAND "${AR}" t "${MEMBERS}" OUTPUT_VARIABLE names RESULT_VARIABLE listed)
execute_process(COMMAND "${AR}" x "${MEMBERS}" WORKING_DIRECTORY "${work}" RESULT_VARIABLE extracted)
if(NOT listed EQUAL 0 OR NOT extracted EQUAL 0)
  message(FATAL_ERROR "cannot read ${MEMBERS}")
endif()
string(REPLACE "\n" ";" names "${names}")
list(FILTER names EXCLUDE REGEX "^$")
execute_process(COMMAND "${AR}" qD "${ARCHIVE}" ${names} WORKING_DIRECTORY "${work}" RESULT_VARIABLE added)
execute_process(COMMAND "${AR}" sD "${ARCHIVE}" RESULT_VARIABLE indexed)
file(REMOVE_RECURSE "${work}")
if(NOT added EQUAL 0 OR NOT indexed EQUAL 0)
  message(FATAL_ERROR "cannot add the members of ${MEMBERS} to ${ARCHIVE}")
endif()
