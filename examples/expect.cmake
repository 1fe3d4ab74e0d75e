# Runs an example host once and checks how it ends:
#   cmake -DHOST=command;words -DEXIT_CODE=n -DOUTPUT=regex [-DARGUMENTS=text;...] -P expect.cmake
# The host gets no argument when ARGUMENTS is not defined, one empty argument
# when it is empty, and otherwise each of its elements as an argument. It
# must exit with EXIT_CODE and print (on stdout or stderr) something that
# OUTPUT matches.
if(NOT DEFINED ARGUMENTS)
  execute_process(COMMAND ${HOST} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
elseif(ARGUMENTS STREQUAL "")
  execute_process(COMMAND ${HOST} "" RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
else()
  execute_process(COMMAND ${HOST} ${ARGUMENTS} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
endif()
message("${out}")
if(NOT code STREQUAL EXIT_CODE)
  message(FATAL_ERROR "exit code ${code}, expected ${EXIT_CODE}")
endif()
if(NOT out MATCHES "${OUTPUT}")
  message(FATAL_ERROR "the output does not match: ${OUTPUT}")
endif()
