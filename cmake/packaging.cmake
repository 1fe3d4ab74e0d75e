# CPack: Debian packages libquillet1 and libquillet-dev on Linux; on Windows
# one ZIP that holds the x86 and the x64 build side by side.
set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VENDOR "The quillet developers")
set(CPACK_PACKAGE_CONTACT "The quillet developers <quillet@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME quillet-${PROJECT_VERSION}-windows)
  # The build trees of both architectures, each installed under its name.
  set(QUILLET_WINDOWS_BUILDS
      "${PROJECT_SOURCE_DIR}/build/windows-x86;x86;${PROJECT_SOURCE_DIR}/build/windows-x64;x64"
      CACHE STRING "Pairs of build directory and folder in the Windows ZIP")
  set(CPACK_INSTALL_CMAKE_PROJECTS "")
  set(builds ${QUILLET_WINDOWS_BUILDS})
  while(builds)
    list(POP_FRONT builds buildDir folder)
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${buildDir};quillet;ALL;/${folder}")
  endwhile()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL runtime development)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libquillet${PROJECT_VERSION_MAJOR})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  # CPack puts the package summary in front of each as its synopsis.
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "The shared library. quillet reads and writes unsigned
bit fields of 1 to 32 bits at any bit position of a byte buffer, most
significant bit first. It depends on nothing: no C runtime, no libstdc++.")
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libquillet-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
      "libquillet${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "Development files: the header quillet.h, the
libquillet.so link, a CMake package (target quillet::quillet) and a
pkg-config file.")
endif()
include(CPack)
