# GoogleTest: the installed package for native builds; for cross builds,
# Debian's googletest sources compiled with the cross compiler.
if(CMAKE_CROSSCOMPILING)
  set(QUILLET_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Static, whatever quillet is: the test programs carry it with them.
  set(quilletSharedLibs ${BUILD_SHARED_LIBS})
  set(BUILD_SHARED_LIBS OFF)
  add_subdirectory(${QUILLET_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(BUILD_SHARED_LIBS ${quilletSharedLibs})
  unset(quilletSharedLibs)
else()
  find_package(GTest REQUIRED)
endif()
if(TARGET gtest)
  set_target_properties(gtest gtest_main PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
endif()
