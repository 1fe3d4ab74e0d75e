# Builds tests/consumer's program against the install tree PREFIX the way a
# user does, and fails unless it links the library that LINKS names
# (static: the archive's code, no libquillet.so among the program's needed
# libraries; shared: libquillet.so.N; none: quillet_inline.h alone, with
# no libquillet either) and runs. Through the CMake package, its
# consumer-inline, on quillet::quillet_inline, must need no libquillet
# and run as well; through PC quillet-inline the program is consumer_inline.c.
#   cmake -DPREFIX=DIR -DWORK=DIR -DLINKS=static|shared|none -DREADELF=readelf -DLIBDIR=lib
#         -DCMAKE_TARGET=quillet::quillet_static [-DCOMPONENTS=static] -P consumer.cmake
#   cmake ... -DPKG_CONFIG=pkg-config -DPC=quillet-static -DCC=cc -P consumer.cmake
set(consumer ${CMAKE_CURRENT_LIST_DIR}/../consumer/consumer.c)
if(PC STREQUAL quillet-inline)
  set(consumer ${CMAKE_CURRENT_LIST_DIR}/../consumer/consumer_inline.c)
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
if(DEFINED CMAKE_TARGET)
  set(how "the CMake package's ${CMAKE_TARGET}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/package -B ${WORK}
                          -DCMAKE_PREFIX_PATH=${PREFIX} -DQUILLET_TARGET=${CMAKE_TARGET}
                          "-DQUILLET_COMPONENTS=${COMPONENTS}"
                  RESULT_VARIABLE failed)
  if(NOT failed)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK} RESULT_VARIABLE failed)
  endif()
else()
  set(how "pkg-config's ${PC}")
  set(ENV{PKG_CONFIG_PATH} ${PREFIX}/${LIBDIR}/pkgconfig)
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs ${PC} OUTPUT_VARIABLE flags
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(NOT failed)
    message("${PC}: ${flags}")
    separate_arguments(flags UNIX_COMMAND "${flags}")
    execute_process(COMMAND ${CC} -o ${WORK}/consumer ${consumer} ${flags} RESULT_VARIABLE failed)
  endif()
endif()
if(failed)
  message(FATAL_ERROR "the consumer does not build with ${how}")
endif()

set(ENV{LD_LIBRARY_PATH} ${PREFIX}/${LIBDIR})
# check(program links): the program needs the library that `links` names,
# and runs.
function(check program links)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${READELF} -dW ${WORK}/${program}
                  OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${dynamic}")
  string(REGEX MATCH "libquillet[^]]*" library "${needed}")
  if(links MATCHES "^(static|none)$" AND library)
    message(FATAL_ERROR "with ${how} ${program} needs ${library}, not the archive or no library")
  elseif(links STREQUAL shared AND NOT library)
    message(FATAL_ERROR "with ${how} ${program} needs no libquillet: ${needed}")
  endif()
  execute_process(COMMAND ${WORK}/${program} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${program} built with ${how} fails: ${failed}")
  endif()
  message("with ${how} ${program} runs, needing ${needed} (${links})")
endfunction()
check(consumer ${LINKS})
if(DEFINED CMAKE_TARGET)
  check(consumer-inline none)
endif()
