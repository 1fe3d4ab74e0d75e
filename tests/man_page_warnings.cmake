# Formats manual pages with man(1) at several line widths, in a plain and a
# UTF-8 locale, and fails on any message of man or of its formatters (such
# as troff's "cannot adjust line"). Other lines on stderr, such as a
# preloaded library's (libfaketime's sem_open messages), are not theirs and
# are ignored:
#   cmake -DMAN=man -DPAGES=page;... -DWIDTHS=width;... -P man_page_warnings.cmake
# Pages are named relative to the working directory, the top of a manual
# tree, so that a page that includes another (.so man3/...) finds it there.
# Each program of man's pipeline starts its messages with its own name.
# man-db runs that pipeline under a seccomp filter that refuses a preloaded
# library's system calls (libfaketime's semaphores, in a build under
# faketime), which ends the pipeline: the formatting is the same without it.
set(formatters "man|troff|groff|grotty|nroff|preconv|tbl|eqn|zsoelim|manconv|col")
set(failed FALSE)
foreach(page IN LISTS PAGES)
  foreach(locale C C.UTF-8)
    foreach(width IN LISTS WIDTHS)
      execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=${locale} MANWIDTH=${width} MAN_DISABLE_SECCOMP=1 ${MAN} -l ${page}
                      OUTPUT_VARIABLE text ERROR_VARIABLE messages RESULT_VARIABLE code)
      string(REGEX MATCHALL "(^|\n)(${formatters}):[^\n]*" warnings "${messages}")
      if(NOT code EQUAL 0 OR warnings OR text STREQUAL "")
        message(SEND_ERROR "${page} at ${width} columns (LC_ALL=${locale}): exit code ${code}\n${messages}")
        set(failed TRUE)
      endif()
    endforeach()
  endforeach()
endforeach()
if(failed)
  message(FATAL_ERROR "the manual pages do not format cleanly")
endif()
