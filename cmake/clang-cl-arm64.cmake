# Windows on ARM64 with clang-cl and lld-link, as Visual Studio builds it.
# No Wine runs ARM64 programs on this machine: the DLL is proven on aarch64
# Linux under qemu through the tests' PE loader (preset linux-aarch64-dlls).
set(QUILLET_CLANG_CL_TARGET aarch64-pc-windows-msvc)
set(QUILLET_CLANG_CL_PROCESSOR ARM64)
set(QUILLET_CLANG_CL_WINE OFF)
include(${CMAKE_CURRENT_LIST_DIR}/clang-cl.cmake)
