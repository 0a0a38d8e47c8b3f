# Asks a program with ICU linked in (EMBEDDED) and one with the shared ICU (SHARED) the same locale questions and
# requires the same answers; also requires that EMBEDDED and wren-code (WREN_CODE), which is linked the same way,
# need neither ICU nor the C++ runtime as shared libraries. WORK is a scratch directory.
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${SHARED} --names OUTPUT_FILE ${WORK}/names.txt RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "listing the locale names failed: ${rc}")
endif()
foreach(variant shared embedded)
  string(TOUPPER ${variant} program)
  execute_process(COMMAND ${${program}} INPUT_FILE ${WORK}/names.txt OUTPUT_FILE ${WORK}/${variant}.txt
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${${program}} exited ${rc}")
  endif()
endforeach()

# Known answers, so that two equally broken programs cannot pass.
file(READ ${WORK}/shared.txt shared_answers)
foreach(expected "name zh_CN.UTF-8\t804\n" "name de_DE@euro\t407\n" "name C\tnone\n" "name ja_JP.UTF-8\t411\n"
                 "id 804\tzh_CN\n" "id 409\ten_US\n" "id ffff\tnone\n")
  string(FIND "${shared_answers}" "${expected}" at)
  if(at EQUAL -1)
    string(STRIP "${expected}" expected)
    message(FATAL_ERROR "the shared ICU does not answer '${expected}'")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/shared.txt ${WORK}/embedded.txt RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  execute_process(COMMAND diff ${WORK}/shared.txt ${WORK}/embedded.txt OUTPUT_VARIABLE differences)
  string(SUBSTRING "${differences}" 0 2000 differences)
  message(FATAL_ERROR "the linked-in ICU answers differently (< shared, > linked in):\n${differences}")
endif()

foreach(program ${EMBEDDED} ${WREN_CODE})
  execute_process(COMMAND readelf --dynamic ${program} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT dynamic MATCHES "libc\\.so")
    message(FATAL_ERROR "readelf could not list the libraries ${program} needs")
  endif()
  if(dynamic MATCHES "libicu|libstdc\\+\\+|libgcc_s")
    message(FATAL_ERROR "${program} still needs shared libraries it should carry:\n${dynamic}")
  endif()
endforeach()
