# Asks ICU (ICU) and the compiled-in tables (TABLES) the same locale questions and requires the same answers; also
# requires that wren-code (WREN_CODE) needs no ICU at run time and, where it is built self-contained
# (SELF_CONTAINED true), no shared C++ run-time either. WORK is a scratch directory.
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${ICU} --names OUTPUT_FILE ${WORK}/names.txt RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "listing the locale names failed: ${rc}")
endif()
foreach(variant icu tables)
  string(TOUPPER ${variant} program)
  execute_process(COMMAND ${${program}} INPUT_FILE ${WORK}/names.txt OUTPUT_FILE ${WORK}/${variant}.txt
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${${program}} exited ${rc}")
  endif()
endforeach()

# Known answers, so that two equally broken programs cannot pass.
file(READ ${WORK}/icu.txt icu_answers)
foreach(expected "name zh_CN.UTF-8\t804\n" "name de_DE@euro\t407\n" "name C\tnone\n" "name ja_JP.UTF-8\t411\n"
                 "name sr_RS@latin\t241a\n" "name sr_RS\t281a\n" "name uz_UZ\t443\n"
                 "lcid 804\tzh_CN\n" "lcid 409\ten_US\n" "lcid 7\tde\n" "lcid ffff\tnone\n")
  string(FIND "${icu_answers}" "${expected}" at)
  if(at EQUAL -1)
    string(STRIP "${expected}" expected)
    message(FATAL_ERROR "ICU does not answer '${expected}'")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/icu.txt ${WORK}/tables.txt RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  execute_process(COMMAND diff ${WORK}/icu.txt ${WORK}/tables.txt OUTPUT_VARIABLE differences)
  string(SUBSTRING "${differences}" 0 2000 differences)
  message(FATAL_ERROR "the tables answer differently from ICU (< ICU, > tables):\n${differences}")
endif()

execute_process(COMMAND readelf --dynamic ${WREN_CODE} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT dynamic MATCHES "libc\\.so")
  message(FATAL_ERROR "readelf could not list the libraries ${WREN_CODE} needs")
endif()
set(carried "libicu")
if(SELF_CONTAINED)
  set(carried "libicu|libstdc\\+\\+|libgcc_s")
endif()
if(dynamic MATCHES "${carried}")
  message(FATAL_ERROR "${WREN_CODE} needs shared libraries it should not:\n${dynamic}")
endif()
