# Runs the demonstration program (PROGRAM) on an output folder it cannot use (FOLDER) and checks
# that it refuses at once: exit status 1, nothing on standard output, and on standard error one
# line that begins with EXPECTED (naming the folder and the reason). With NEEDS set, the check is
# skipped (SKIPPED printed) unless that path exists.
if(DEFINED NEEDS AND NOT EXISTS "${NEEDS}")
  message("SKIPPED: ${NEEDS} is not there")
  return()
endif()
execute_process(COMMAND "${PROGRAM}" "${FOLDER}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result STREQUAL "1")
  message(FATAL_ERROR "Exit status ${result}, expected 1.\nOutput:\n${output}\nErrors:\n${errors}")
endif()
string(FIND "${errors}" "${EXPECTED}" at)
string(REGEX MATCHALL "\n" line_ends "${errors}")
list(LENGTH line_ends lines)
if(NOT at EQUAL 0 OR NOT lines EQUAL 1)
  message(FATAL_ERROR "Expected one line beginning with \"${EXPECTED}\", got:\n${errors}")
endif()
if(NOT output STREQUAL "")
  message(FATAL_ERROR "Work was done before the refusal:\n${output}")
endif()
message("Refused as expected: ${errors}")
