# Builds and runs the program of a manual page's EXAMPLES section and checks
# that it prints what the page says it prints:
#   cmake -DPAGE=file -DCC=compiler -DINCLUDE=dir [-DLIBRARY=file] [-DFLAGS=option;...]
#         -DWORK=dir -P man_page_example.cmake
# The section's first example (.EX to .EE) is the program, in C; its second
# is the session that builds and runs it: lines that start with "$ " are the
# commands, the others what the program prints. The program is built with
# warnings as errors and FLAGS, against LIBRARY (none for a page of
# quillet_inline.h), and must exit with 0.
file(READ "${PAGE}" page)
string(FIND "${page}" "\n.SH EXAMPLES\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${PAGE} has no EXAMPLES section")
endif()
math(EXPR start "${start} + 1")
string(SUBSTRING "${page}" ${start} -1 rest) # the section, up to the next heading
string(FIND "${rest}" "\n.SH " end)
if(NOT end EQUAL -1)
  string(SUBSTRING "${rest}" 0 ${end} rest)
endif()

# The text of the next .EX block in `rest`, with the page's escapes undone;
# `rest` keeps what follows it.
macro(take_example out)
  string(FIND "${rest}" "\n.EX\n" begin)
  string(FIND "${rest}" "\n.EE\n" finish)
  if(begin EQUAL -1 OR finish LESS begin)
    message(FATAL_ERROR "${PAGE}: the EXAMPLES section lacks an example block")
  endif()
  math(EXPR begin "${begin} + 5")
  math(EXPR length "${finish} + 1 - ${begin}")
  string(SUBSTRING "${rest}" ${begin} ${length} ${out})
  math(EXPR finish "${finish} + 5")
  string(SUBSTRING "${rest}" ${finish} -1 rest)
  # \e is a backslash, \- a minus, \& nothing, \fB \fI \fR \fP change the font.
  string(REPLACE "\\e" "<backslash>" ${out} "${${out}}")
  string(REPLACE "\\-" "-" ${out} "${${out}}")
  string(REPLACE "\\&" "" ${out} "${${out}}")
  string(REGEX REPLACE "\\\\f[BIRP]" "" ${out} "${${out}}")
  if(${out} MATCHES "\\\\")
    message(FATAL_ERROR "${PAGE}: an escape this check does not know in\n${${out}}")
  endif()
  string(REPLACE "<backslash>" "\\" ${out} "${${out}}")
endmacro()
take_example(program)
take_example(session)
string(REGEX REPLACE "(^|\n)\\$ [^\n]*" "" expected "${session}")
string(REGEX REPLACE "^\n" "" expected "${expected}")

file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/example.c" "${program}")
execute_process(COMMAND ${CC} -Wall -Wextra -Werror ${FLAGS} -I${INCLUDE} example.c ${LIBRARY} -o example
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE code OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the example does not build:\n${log}\n${program}")
endif()
execute_process(COMMAND "${WORK}/example" WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE code
                OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT code EQUAL 0 OR NOT output STREQUAL expected OR NOT errors STREQUAL "")
  message(FATAL_ERROR "the example exits with ${code} and prints\n${output}${errors}"
                      "where the page shows\n${expected}")
endif()
message("the example prints, as the page shows:\n${output}")
