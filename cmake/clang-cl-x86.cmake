# 32-bit Windows with clang-cl and lld-link, as Visual Studio builds it.
set(QUILLET_CLANG_CL_TARGET i686-pc-windows-msvc)
set(QUILLET_CLANG_CL_PROCESSOR X86)
include(${CMAKE_CURRENT_LIST_DIR}/clang-cl.cmake)
