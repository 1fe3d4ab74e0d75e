# Release packages: tools/release makes the Debian packages libquillet1 and
# libquillet-dev (packaging/debian) and the Windows ZIP from build trees of
# the release presets. Each tree names here what the packages need of it.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/release.env CONTENT [[
version=@PROJECT_VERSION@
libdir=@CMAKE_INSTALL_LIBDIR@
prefix=@CMAKE_INSTALL_PREFIX@
]] @ONLY)
