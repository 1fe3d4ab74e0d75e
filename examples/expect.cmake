# Runs an example host once and checks how it ends:
#   cmake -DHOST=command;words -DEXIT_CODE=n -DOUTPUT=regex [-DARGUMENT=text] -P expect.cmake
# The host gets ARGUMENT as its one argument, even when it is empty, or no
# argument at all when ARGUMENT is not defined. It must exit with EXIT_CODE
# and print (on stdout or stderr) something that OUTPUT matches.
if(DEFINED ARGUMENT)
  execute_process(COMMAND ${HOST} "${ARGUMENT}" RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
else()
  execute_process(COMMAND ${HOST} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
endif()
message("${out}")
if(NOT code STREQUAL EXIT_CODE)
  message(FATAL_ERROR "exit code ${code}, expected ${EXIT_CODE}")
endif()
if(NOT out MATCHES "${OUTPUT}")
  message(FATAL_ERROR "the output does not match: ${OUTPUT}")
endif()
