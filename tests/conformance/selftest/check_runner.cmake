# Runs the conformance runner on TABLES; checks its exit status and that its output matches OUTPUT.
string(REPLACE " " ";" tables "${TABLES}")
execute_process(COMMAND ${RUNNER} ${tables} RESULT_VARIABLE status OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, wanted ${STATUS}; output:\n${output}")
endif()
if(NOT output MATCHES "${OUTPUT}")
  message(FATAL_ERROR "output does not match:\n${OUTPUT}\n--- output ---\n${output}")
endif()
