# Runs an example host once and checks how it ends:
#   cmake -DEXIT_CODE=n -DOUTPUT=regex [-DARGUMENT=text] -P expect.cmake -- host...
# The host gets ARGUMENT as its one argument, even when it is empty, or no
# argument at all when ARGUMENT is not defined. It must exit with EXIT_CODE
# and print (on stdout or stderr) something that OUTPUT matches.
set(host)
set(seen_separator OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(seen_separator)
    list(APPEND host "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(seen_separator ON)
  endif()
endforeach()

if(DEFINED ARGUMENT)
  execute_process(COMMAND ${host} "${ARGUMENT}" RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
else()
  execute_process(COMMAND ${host} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
endif()
message("${out}")
if(NOT code STREQUAL EXIT_CODE)
  message(FATAL_ERROR "exit code ${code}, expected ${EXIT_CODE}")
endif()
if(NOT out MATCHES "${OUTPUT}")
  message(FATAL_ERROR "the output does not match: ${OUTPUT}")
endif()
