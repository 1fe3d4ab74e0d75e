# Install rules: the headers, the library with its SONAME and development
# links (or the DLL, its import library and .def file; or the static
# archive), a CMake package, pkg-config files and the host bindings.
#
# The shared and the static build install into the same prefix side by side
# (as Debian's libquillet-dev holds both): each has an export file of its
# own, quillet-targets.cmake with quillet::quillet and
# quillet-static-targets.cmake with quillet::quillet_static, which the one
# quillet-config.cmake takes in as it finds them; and the static build adds
# quillet-static.pc, which names the archive itself. Both install the
# header-only quillet::quillet_inline (quillet_inline.h) with an export file
# of its own, quillet-inline-targets.cmake, and quillet-inline.pc: the same
# bytes from either build.
include(CMakePackageConfigHelpers)

if(BUILD_SHARED_LIBS)
  set(exportName quillet-targets)
else()
  set(exportName quillet-static-targets)
  set_target_properties(quillet PROPERTIES EXPORT_NAME quillet_static)
endif()
install(TARGETS quillet EXPORT ${exportName}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES include/quillet.h include/quillet_inline.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
# The declarations for hosts that load the library at run time: a VBA
# module and a C# class, in share/quillet/.
install(FILES bindings/quillet.bas bindings/Quillet.cs DESTINATION ${CMAKE_INSTALL_DATADIR}/quillet
        COMPONENT development)
if(WIN32 AND BUILD_SHARED_LIBS)
  install(FILES ${QUILLET_DEF_FILE} DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME quillet.def
          COMPONENT development)
endif()
if(QUILLET_MSVC_IMPORT_LIBRARY) # MinGW builds: quillet.lib beside libquillet.dll.a
  install(FILES ${QUILLET_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endif()

set(packageDir ${CMAKE_INSTALL_LIBDIR}/cmake/quillet)
install(EXPORT ${exportName} NAMESPACE quillet:: DESTINATION ${packageDir} COMPONENT development)
install(TARGETS quillet_inline EXPORT quillet-inline-targets)
install(EXPORT quillet-inline-targets NAMESPACE quillet:: DESTINATION ${packageDir} COMPONENT development)
configure_package_config_file(cmake/quillet-config.cmake.in ${PROJECT_BINARY_DIR}/quillet-config.cmake
  INSTALL_DESTINATION ${packageDir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quillet-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/quillet-config.cmake ${PROJECT_BINARY_DIR}/quillet-config-version.cmake
  DESTINATION ${packageDir} COMPONENT development)

# quillet.pc (and quillet-static.pc): installed into the prefix the tree was
# configured for (also staged there under DESTDIR, as packages are), it
# names that prefix, so pkg-config drops the flags for the system's own
# directories; installed elsewhere (cmake --install --prefix DIR, as the
# Windows ZIP is), the tree is one that moves, and the file finds the prefix
# relative to itself.
#
# quillet-static.pc links the archive by its file name (-l:libquillet.a):
# `pkg-config --static` only appends Libs.private to Libs, so quillet.pc's
# -lquillet stays on the line, and the linker takes the shared library
# wherever both are installed.
set(pcDir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(pcFiles quillet quillet-inline)
if(NOT BUILD_SHARED_LIBS)
  list(APPEND pcFiles quillet-static)
endif()
file(RELATIVE_PATH pcRelative /${pcDir} /)
string(REGEX REPLACE "/$" "" pcRelative "\${pcfiledir}/${pcRelative}")
foreach(pcFile IN LISTS pcFiles)
  set(pcTemplate cmake/quillet.pc.in)
  if(pcFile STREQUAL quillet-inline) # the header alone: no Libs
    set(pcTemplate cmake/quillet-inline.pc.in)
  elseif(pcFile STREQUAL quillet-static)
    set(pcName "quillet (static library)")
    set(pcLibs -l:${CMAKE_STATIC_LIBRARY_PREFIX}quillet${CMAKE_STATIC_LIBRARY_SUFFIX})
  else()
    set(pcName quillet)
    set(pcLibs -lquillet)
  endif()
  set(pcPrefix ${CMAKE_INSTALL_PREFIX})
  configure_file(${pcTemplate} ${PROJECT_BINARY_DIR}/pkgconfig/fixed/${pcFile}.pc @ONLY)
  set(pcPrefix ${pcRelative})
  configure_file(${pcTemplate} ${PROJECT_BINARY_DIR}/pkgconfig/relocatable/${pcFile}.pc @ONLY)
  install(CODE "
    set(pcKind relocatable)
    if(CMAKE_INSTALL_PREFIX STREQUAL \"${CMAKE_INSTALL_PREFIX}\")
      set(pcKind fixed)
    endif()
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${pcDir}\" TYPE FILE
         FILES \"${PROJECT_BINARY_DIR}/pkgconfig/\${pcKind}/${pcFile}.pc\")"
    COMPONENT development)
endforeach()

# Manual pages bits2int(3) and int2bits(3), and quillet_bits2int(3) and
# quillet_int2bits(3) for quillet_inline.h; the second of each pair is a
# link to the first. They are laid out in the build tree as installed, the
# first of each with this version in its title line.
if(NOT WIN32)
  set(manDir ${PROJECT_BINARY_DIR}/man/man3)
  configure_file(docs/man/bits2int.3 ${manDir}/bits2int.3 @ONLY)
  configure_file(docs/man/int2bits.3 ${manDir}/int2bits.3 COPYONLY)
  configure_file(docs/man/quillet_bits2int.3 ${manDir}/quillet_bits2int.3 @ONLY)
  configure_file(docs/man/quillet_int2bits.3 ${manDir}/quillet_int2bits.3 COPYONLY)
  install(FILES ${manDir}/bits2int.3 ${manDir}/int2bits.3
                ${manDir}/quillet_bits2int.3 ${manDir}/quillet_int2bits.3
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT development)
endif()
