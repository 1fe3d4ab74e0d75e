# cmake -DPYTHON=python3 -DTREE=source-tree -DWORK=dir -P sdist.cmake
# Copies TREE's python/ (its link to quillet_inline.h as a link) and
# include/ into WORK, builds an sdist and a wheel there with python3 -m build
# (without isolation: Debian's setuptools and wheel), and checks that the
# sdist holds quillet_inline.h as a file equal to TREE's.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/include)
file(COPY ${TREE}/include/quillet_inline.h DESTINATION ${WORK}/include)
file(COPY ${TREE}/python DESTINATION ${WORK} PATTERN build EXCLUDE PATTERN *.egg-info EXCLUDE
     PATTERN __pycache__ EXCLUDE PATTERN dist EXCLUDE)
execute_process(COMMAND ${PYTHON} -m build --no-isolation --outdir ${WORK}/dist ${WORK}/python
                COMMAND_ERROR_IS_FATAL ANY)
file(GLOB sdist ${WORK}/dist/quillet-*.tar.gz)
file(GLOB wheel ${WORK}/dist/quillet-*.whl)
if(NOT sdist OR NOT wheel)
  message(FATAL_ERROR "no sdist or no wheel in ${WORK}/dist")
endif()
file(ARCHIVE_EXTRACT INPUT ${sdist} DESTINATION ${WORK}/unpacked)
file(GLOB header ${WORK}/unpacked/quillet-*/src/quillet_inline.h)
if(NOT header OR IS_SYMLINK ${header})
  message(FATAL_ERROR "the sdist lacks src/quillet_inline.h as a file")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${header} ${TREE}/include/quillet_inline.h
                COMMAND_ERROR_IS_FATAL ANY)
message("sdist ${sdist} and wheel ${wheel}: quillet_inline.h inside")
