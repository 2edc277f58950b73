# cmake -DSCDOC=... -DGZIP=... -DVERSION=... -DSOURCE=page.1.scd -DOUTPUT=page.1.gz -P make-man-page.cmake
#
# Puts VERSION in place of @PROJECT_VERSION@ in the scdoc text, turns it into
# a manual page, and compresses it without a name or time in the header, so
# the same text always gives the same file. Nothing is left at OUTPUT when a
# step fails.
foreach(v SCDOC GZIP VERSION SOURCE OUTPUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "make-man-page.cmake: ${v} is not set")
  endif()
endforeach()

string(REGEX REPLACE "\\.gz$" "" page "${OUTPUT}")
set(PROJECT_VERSION "${VERSION}")
configure_file("${SOURCE}" "${page}.scd" @ONLY)
file(REMOVE "${OUTPUT}")

execute_process(COMMAND "${SCDOC}" INPUT_FILE "${page}.scd" OUTPUT_FILE "${page}"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  file(REMOVE "${page}")
  message(FATAL_ERROR "scdoc failed on ${SOURCE}: ${err}")
endif()

execute_process(COMMAND "${GZIP}" -9 -n -c "${page}" OUTPUT_FILE "${OUTPUT}.part"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUTPUT}.part")
  message(FATAL_ERROR "gzip failed on ${page}: ${err}")
endif()
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
