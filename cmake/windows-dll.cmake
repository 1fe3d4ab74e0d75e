# The one link recipe of every Windows DLL that the tree builds: the shipped
# quillet.dll (src/) and the DLLs that the Linux hosts must pass, fail or
# flag (tests/dlls/: the faulty one, the trace's stand-ins, the ARM64
# convention stand-ins), so that what a test DLL proves holds for the
# shipped one, linked alike. MinGW-w64 (GCC and ld) or MSVC-style (cl.exe
# and link.exe, or clang-cl and lld-link).
#
#   quillet_windows_dll(TARGET)   in the directory that defines the SHARED
#                                 library TARGET, from its own sources
#
# gives it: the entry routine (src/dll_entry.cpp) and the export table
# (QUILLET_WINDOWS_DEF_FILE), the file name quillet.dll and the image
# version; no exceptions or RTTI, warnings as errors (MSVC), no compiler
# banner (GCC), no build path in the debug information; without a runtime
# (QUILLET_FREESTANDING): -ffreestanding, no stack protector, -nostdlib, or
# cmake/msvc-no-runtime.cmake's options, for the target and, since some
# are flags of the directory (CMake's defaults: /RTC1, /EHsc, the SDK's
# libraries), for the calling directory; the entry point DllMain (ld: by
# its __stdcall name on x86, --kill-at for the plain export names, NO_SEH);
# no time stamp (ld: --no-insert-timestamp; link.exe: /Brepro, whose hash
# a Repro debug entry declares) and a debug directory that names the PDB
# by its file name alone.
# Included by each directory that links a DLL (its variables are that
# directory's).
include(${CMAKE_CURRENT_LIST_DIR}/msvc-no-runtime.cmake)

# The .def file: plain names for link.exe, which finds a __stdcall symbol
# by its plain name, and for 64-bit ld; decorated ones for x86 ld, which
# --kill-at strips from the export names.
if(MSVC OR NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(QUILLET_WINDOWS_DEF_FILE ${CMAKE_CURRENT_LIST_DIR}/../src/quillet.def)
else()
  set(QUILLET_WINDOWS_DEF_FILE ${CMAKE_CURRENT_LIST_DIR}/../src/quillet-x86.def)
endif()
cmake_path(NORMAL_PATH QUILLET_WINDOWS_DEF_FILE)
set(QUILLET_WINDOWS_DLL_ENTRY ${CMAKE_CURRENT_LIST_DIR}/../src/dll_entry.cpp)
cmake_path(NORMAL_PATH QUILLET_WINDOWS_DLL_ENTRY)

# A macro, so that the flags it drops are dropped in the calling directory:
# call it from that directory's scope, not from a function.
macro(quillet_windows_dll target)
  if(MSVC)
    string(REPLACE "/EHsc" "" CMAKE_CXX_FLAGS "${CMAKE_CXX_FLAGS}") # in this directory
    if(QUILLET_FREESTANDING)
      quillet_msvc_drop_runtime_options() # in this directory
      set(CMAKE_CXX_STANDARD_LIBRARIES "") # in this directory
    endif()
  endif()
  quillet_windows_dll_target_(${target})
endmacro()

function(quillet_windows_dll_target_ target)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL SHARED_LIBRARY)
    message(FATAL_ERROR "quillet_windows_dll(${target}): a SHARED library, not ${type}")
  endif()
  target_sources(${target} PRIVATE ${QUILLET_WINDOWS_DLL_ENTRY} ${QUILLET_WINDOWS_DEF_FILE})
  set_target_properties(${target} PROPERTIES PREFIX "" RUNTIME_OUTPUT_NAME quillet
                        VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  if(MSVC)
    target_compile_options(${target} PRIVATE /EHs-c- /GR- /WX /Brepro)
    target_link_options(${target} PRIVATE /Brepro /PDBALTPATH:%_PDB% /MANIFEST:NO)
    if(QUILLET_FREESTANDING)
      quillet_msvc_no_runtime(${target})
      target_link_options(${target} PRIVATE /ENTRY:DllMain)
    endif()
    return()
  endif()
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti
    -ffile-prefix-map=${PROJECT_BINARY_DIR}/=
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
    -fno-ident)
  if(QUILLET_FREESTANDING)
    target_compile_options(${target} PRIVATE -ffreestanding -fno-stack-protector)
    target_link_options(${target} PRIVATE -nostdlib)
  endif()
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # The module has no exception handlers: its header says so (NO_SEH), as
    # lld-link's x86 DLL does, where ld would leave SafeSEH undecided.
    target_link_options(${target} PRIVATE -Wl,--entry,_DllMain@12 -Wl,--kill-at -Wl,--no-seh)
  else()
    target_link_options(${target} PRIVATE -Wl,--entry,DllMain)
  endif()
  target_link_options(${target} PRIVATE -Wl,--no-insert-timestamp)
endfunction()
