# The README's C as written: every ```c block compiles, as C with
# quillet.h included before it, with warnings as errors (-Wshadow too); and
# its section "A first program" runs as shown against an install tree of
# this build: hello.c is the section's C block, and its ```sh block that
# names PREFIX runs with the install tree for PREFIX and must print what the
# section says the program prints, once per run of ./hello, and the manual
# page. Built without an rpath and run without LD_LIBRARY_PATH, hello must
# exit with 127, as the section says.
#   cmake -DREADME=README.md -DINCLUDE=dir -DCC=cc -DBUILD=dir -DWORK=dir -P readme.cmake
cmake_minimum_required(VERSION 3.25) # while(TRUE), as a script
file(READ "${README}" readme)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# blocks(name text language): writes the fenced blocks of that language in
# text to WORK/name1, name2, ... and sets `name` to their number.
function(blocks name text language)
  set(count 0)
  string(LENGTH "\n```${language}\n" skip)
  while(TRUE)
    string(FIND "${text}" "\n```${language}\n" begin)
    if(begin EQUAL -1)
      break()
    endif()
    math(EXPR begin "${begin} + ${skip}")
    string(SUBSTRING "${text}" ${begin} -1 text)
    string(FIND "${text}" "\n```\n" end)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${text}" 0 ${end} block)
    math(EXPR count "${count} + 1")
    file(WRITE "${WORK}/${name}${count}" "${block}")
    string(SUBSTRING "${text}" ${end} -1 text)
  endwhile()
  set(${name} ${count} PARENT_SCOPE)
endfunction()

blocks(snippet "${readme}" c)
if(snippet EQUAL 0)
  message(FATAL_ERROR "${README} holds no C block")
endif()
foreach(index RANGE 1 ${snippet})
  file(READ "${WORK}/snippet${index}" code)
  file(WRITE "${WORK}/snippet${index}.c" "#include <quillet.h>\n${code}")
  execute_process(COMMAND ${CC} -Wall -Wextra -Wshadow -Werror -I${INCLUDE} -c snippet${index}.c
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(failed)
    message(FATAL_ERROR "the README's C block ${index} does not compile:\n${log}\n${code}")
  endif()
endforeach()
message("the README's ${snippet} C blocks compile")

string(FIND "${readme}" "\n## A first program\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${README} has no section \"A first program\"")
endif()
math(EXPR start "${start} + 1")
string(SUBSTRING "${readme}" ${start} -1 section) # up to the next section
string(FIND "${section}" "\n## " end)
if(NOT end EQUAL -1)
  string(SUBSTRING "${section}" 0 ${end} section)
endif()
blocks(program "${section}" c)
file(RENAME "${WORK}/program1" "${WORK}/hello.c")
if(NOT section MATCHES "It prints `([^`]+)`")
  message(FATAL_ERROR "the section does not say what hello prints")
endif()
set(expected "${CMAKE_MATCH_1}")
blocks(shell "${section}" sh)
set(session "")
foreach(index RANGE 1 ${shell})
  file(READ "${WORK}/shell${index}" block)
  if(block MATCHES "PREFIX")
    set(session "${block}")
  endif()
endforeach()
if(session STREQUAL "")
  message(FATAL_ERROR "the section has no sh block that names PREFIX")
endif()

set(prefix "${WORK}/prefix")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}"
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "PREFIX" "${prefix}" session "${session}")
string(REGEX MATCHALL "\\./hello\n" runs "${session}")
list(LENGTH runs runs)
# The block runs as a user's shell would, with nothing of the test's own
# environment that tells a loader, pkg-config or man where to look.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH --unset=PKG_CONFIG_PATH
                        --unset=MANPATH LC_ALL=C sh -ec "${session}"
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE errors)
string(REGEX MATCHALL "${expected}\n" printed "${output}")
list(LENGTH printed printed)
if(failed OR NOT printed EQUAL runs OR NOT output MATCHES "\nNAME\n +bits2int, int2bits")
  message(FATAL_ERROR "the README's block exits with ${failed} and prints ${printed} of ${runs} lines "
                      "'${expected}' and no manual page, or not only those:\n${session}\n${output}${errors}")
endif()

# Without an rpath or LD_LIBRARY_PATH the loader does not find the library.
execute_process(COMMAND ${CC} hello.c -I${prefix}/include -L${prefix}/lib -lquillet -o hello-plain
                WORKING_DIRECTORY "${WORK}" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ./hello-plain
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET)
if(NOT code EQUAL 127)
  message(FATAL_ERROR "hello built without an rpath exits with ${code}, not 127")
endif()
message("the README's first program runs as shown, ${runs} times, and man finds bits2int(3)")
