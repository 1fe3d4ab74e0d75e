# What tools/release needs of a build tree of the release presets (the
# Windows ZIP): the project's version, which must be the Debian changelog's.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/release.env CONTENT [[
version=@PROJECT_VERSION@
]] @ONLY)
