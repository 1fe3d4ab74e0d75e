# The library of an earlier commit, built beside this one with the same
# toolchain and build type, for bench/report to time against: the commit's
# tree comes from `git archive` into the build tree and is built as a
# project of its own. QUILLET_BENCH_BASELINE may instead name a released
# version (1.1.0 or v1.1.0: the commit releases/VERSIONS records for it), a
# library file built elsewhere, or be empty for no baseline.
set(QUILLET_BENCH_BASELINE dce8875 CACHE STRING
    "What the benchmarks compare the library with: a commit, a released version, a library file, or empty")

# bench/report reads what was chosen from baseline.txt: what it is, and
# the library file.
file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/baseline.txt)
if(QUILLET_BENCH_BASELINE STREQUAL "")
  return()
endif()
if(EXISTS "${QUILLET_BENCH_BASELINE}")
  file(REAL_PATH "${QUILLET_BENCH_BASELINE}" QUILLET_BASELINE_LIBRARY)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/baseline.txt "${QUILLET_BASELINE_LIBRARY}\n${QUILLET_BASELINE_LIBRARY}\n")
  return()
endif()

set(baselineRevision ${QUILLET_BENCH_BASELINE})
if(QUILLET_BENCH_BASELINE MATCHES "^v?([0-9]+[.][0-9]+[.][0-9]+)$")
  file(STRINGS ${PROJECT_SOURCE_DIR}/releases/VERSIONS release REGEX "^${CMAKE_MATCH_1} ")
  if(NOT release)
    message(FATAL_ERROR "QUILLET_BENCH_BASELINE=${QUILLET_BENCH_BASELINE}: no such release in releases/VERSIONS")
  endif()
  string(REGEX REPLACE "^[^ ]+ " "" baselineRevision "${release}")
endif()
find_package(Git)
if(Git_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --verify --quiet "${baselineRevision}^{commit}"
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE baselineCommit
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
endif()
if(NOT Git_FOUND OR failed)
  message(WARNING "QUILLET_BENCH_BASELINE=${QUILLET_BENCH_BASELINE} is neither a file nor a commit "
                  "of this repository: benchmarking without a baseline")
  return()
endif()

# The tree is extracted again only when the commit changes.
set(baselineSource ${CMAKE_CURRENT_BINARY_DIR}/baseline-source)
set(stamp ${baselineSource}/.quillet-baseline-commit)
if(EXISTS ${stamp})
  file(READ ${stamp} extracted)
endif()
if(NOT extracted STREQUAL baselineCommit)
  file(REMOVE_RECURSE ${baselineSource})
  file(MAKE_DIRECTORY ${baselineSource})
  execute_process(COMMAND ${GIT_EXECUTABLE} archive -o ${CMAKE_CURRENT_BINARY_DIR}/baseline.tar ${baselineCommit}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} COMMAND_ERROR_IS_FATAL ANY)
  file(ARCHIVE_EXTRACT INPUT ${CMAKE_CURRENT_BINARY_DIR}/baseline.tar DESTINATION ${baselineSource})
  file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/baseline.tar)
  file(WRITE ${stamp} ${baselineCommit})
endif()

set(baselineBinary ${CMAKE_CURRENT_BINARY_DIR}/baseline)
if(WIN32)
  set(QUILLET_BASELINE_LIBRARY ${baselineBinary}/quillet.dll)
else()
  set(QUILLET_BASELINE_LIBRARY ${baselineBinary}/libquillet.so.1)
endif()
include(ExternalProject)
ExternalProject_Add(quillet_baseline
  SOURCE_DIR ${baselineSource}
  BINARY_DIR ${baselineBinary}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
             -DQUILLET_BUILD_TESTS=OFF -DQUILLET_BUILD_EXAMPLES=OFF
             $<$<BOOL:${CMAKE_TOOLCHAIN_FILE}>:-DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}>
  BUILD_BYPRODUCTS ${QUILLET_BASELINE_LIBRARY}
  INSTALL_COMMAND "")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/baseline.txt "${baselineCommit}\n${QUILLET_BASELINE_LIBRARY}\n")
