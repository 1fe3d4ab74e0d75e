# Cross build for 32-bit Windows with Debian's MinGW-w64 (posix threads).
set(QUILLET_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
