# Writes the locale tables from this build machine's ICU (GENERATOR) and requires them to be the tables in the
# tree (TABLES), apart from the first line, which names the ICU version. WORK is a scratch directory.
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${GENERATOR} ${WORK}/locale_tables.inc RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "writing the locale tables failed: ${rc}")
endif()
file(STRINGS ${WORK}/locale_tables.inc written)
file(STRINGS ${TABLES} in_tree)
list(POP_FRONT written written_from)
list(POP_FRONT in_tree in_tree_from)
if(NOT written STREQUAL in_tree)
  message(FATAL_ERROR "this ICU answers differently from the locale tables in the tree\n"
                      "  in the tree:  ${in_tree_from}\n  this machine: ${written_from}\n"
                      "Write them again with: cmake --build <build> --target wren_update_locale_tables")
endif()
