# 64-bit Windows with clang-cl and lld-link, as Visual Studio builds it.
set(QUILLET_CLANG_CL_TARGET x86_64-pc-windows-msvc)
set(QUILLET_CLANG_CL_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/clang-cl.cmake)
