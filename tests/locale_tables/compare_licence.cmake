# The licence beside the locale tables is the Unicode licence of the ICU they were written from: the first part
# of that ICU's LICENSE, as this build's ICU has it. Run as a CTest with -DLICENCE=... -DICU_LICENCE=...
file(READ ${LICENCE} kept)
if(NOT EXISTS ${ICU_LICENCE})
  message(FATAL_ERROR "${ICU_LICENCE} is not there: the tables were written from another ICU than this build's")
endif()
file(READ ${ICU_LICENCE} icu)
string(FIND "${icu}" "\n-----" unicode_end)
string(SUBSTRING "${icu}" 0 ${unicode_end} unicode)
string(STRIP "${kept}" kept)
string(STRIP "${unicode}" unicode)
if(NOT kept STREQUAL unicode)
  message(FATAL_ERROR "${LICENCE} is not the Unicode part of ${ICU_LICENCE}: copy it again with the tables")
endif()
