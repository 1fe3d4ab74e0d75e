# Shared part of the clang-cl toolchain files: Visual Studio's command lines
# (cl.exe and link.exe options, the MSVC ABI) with LLVM's clang-cl and
# lld-link, cross-building on Linux. QUILLET_CLANG_CL_TARGET names the target.
# There is no Microsoft C runtime or Windows SDK here: the library needs
# neither, and the programs built with this toolchain bring their own entry
# point. Programs run under Wine, where Wine runs the target's programs
# (QUILLET_CLANG_CL_WINE, on unless the target's file turns it off).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${QUILLET_CLANG_CL_PROCESSOR})
set(CMAKE_C_COMPILER clang-cl-19)
set(CMAKE_CXX_COMPILER clang-cl-19)
set(CMAKE_C_COMPILER_TARGET ${QUILLET_CLANG_CL_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${QUILLET_CLANG_CL_TARGET})
# lld-link 19: earlier ones write an export table with ordinal base 0.
set(CMAKE_LINKER lld-link-19)
set(CMAKE_AR llvm-lib-19)
set(CMAKE_MT llvm-mt-19)
set(CMAKE_RC_COMPILER llvm-rc-19)

# Without a C runtime no program links the way CMake's checks expect, and
# there are no Windows SDK libraries to name.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "Libraries linked into every C program")
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "Libraries linked into every C++ program")

if(NOT DEFINED QUILLET_CLANG_CL_WINE OR QUILLET_CLANG_CL_WINE)
  find_program(QUILLET_WINE NAMES wine REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLET_WINE})
endif()
