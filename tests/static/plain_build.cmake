# A user's plain build of the shared library, `cmake -B build` with no build
# type: fails unless it compiles the library optimised (the Release build
# that quillet defaults to), then builds it and installs it into PREFIX.
#   cmake -DSOURCE=DIR -DWORK=DIR -DPREFIX=DIR -DCXX=c++ -P plain_build.cmake
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=CMAKE_BUILD_TYPE
                        ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G "Unix Makefiles"
                        -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
                        -DQUILLET_BUILD_TESTS=OFF -DQUILLET_BUILD_EXAMPLES=OFF
                COMMAND_ERROR_IS_FATAL ANY)
file(READ ${WORK}/compile_commands.json commands)
string(REGEX MATCH "\"command\": \"[^\"]*src/reader[a-z0-9_]*\\.cpp\"" reader "${commands}")
if(NOT reader MATCHES " -O[23s] ")
  message(FATAL_ERROR "a build with no build type compiles the reader without optimisation:\n${reader}")
endif()
message("a build with no build type compiles the reader optimised:\n${reader}")
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${WORK} --prefix ${PREFIX} COMMAND_ERROR_IS_FATAL ANY)
