# The one link recipe of every Windows DLL that the tree builds: the shipped
# quillet.dll (src/) and the DLLs that the Linux hosts must pass, fail or
# flag (tests/dlls/: the faulty one, the trace's stand-ins, the ARM64
# convention stand-ins) and the benchmarks' call floor (bench/), so that
# what a test DLL proves holds for the shipped one, and a call to the floor
# costs what a call to the library does, linked alike. MinGW-w64 (GCC and
# ld) or MSVC-style (cl.exe and link.exe, or clang-cl and lld-link).
#
#   quillet_windows_dll(TARGET [NAME FILE EXPORTS BASE])
#
# in the directory that defines the SHARED library TARGET, from its own
# sources, gives it: the entry routine (src/dll_entry.cpp) and the export
# table (the .def file of BASE, by default src/quillet: BASE.def, or
# BASE-x86.def for x86 ld, as below; for quillet, QUILLET_WINDOWS_DEF_FILE),
# the file name FILE.dll (by default quillet.dll) and the image version; no
# exceptions or RTTI, warnings as errors (MSVC), no compiler banner (GCC),
# no build path in the debug information; without a runtime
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

# The .def file of BASE into OUT: plain names for link.exe, which finds a
# __stdcall symbol by its plain name, and for 64-bit ld; decorated ones for
# x86 ld, which --kill-at strips from the export names.
function(quillet_windows_def_file base out)
  if(MSVC OR NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(file ${base}.def)
  else()
    set(file ${base}-x86.def)
  endif()
  cmake_path(NORMAL_PATH file)
  set(${out} ${file} PARENT_SCOPE)
endfunction()
quillet_windows_def_file(${CMAKE_CURRENT_LIST_DIR}/../src/quillet QUILLET_WINDOWS_DEF_FILE)
set(QUILLET_WINDOWS_DLL_ENTRY ${CMAKE_CURRENT_LIST_DIR}/../src/dll_entry.cpp)
cmake_path(NORMAL_PATH QUILLET_WINDOWS_DLL_ENTRY)

# A macro, so that the flags it drops are dropped in the calling directory:
# call it from that directory's scope, not from a function.
macro(quillet_windows_dll target)
  cmake_parse_arguments(quillet_windows_dll "" "NAME;EXPORTS" "" ${ARGN})
  if(MSVC)
    string(REPLACE "/EHsc" "" CMAKE_CXX_FLAGS "${CMAKE_CXX_FLAGS}") # in this directory
    if(QUILLET_FREESTANDING)
      quillet_msvc_drop_runtime_options() # in this directory
      set(CMAKE_CXX_STANDARD_LIBRARIES "") # in this directory
    endif()
  endif()
  quillet_windows_dll_target_(${target} "${quillet_windows_dll_NAME}" "${quillet_windows_dll_EXPORTS}")
endmacro()

function(quillet_windows_dll_target_ target name exports)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL SHARED_LIBRARY)
    message(FATAL_ERROR "quillet_windows_dll(${target}): a SHARED library, not ${type}")
  endif()
  set(def ${QUILLET_WINDOWS_DEF_FILE})
  if(exports)
    quillet_windows_def_file(${exports} def)
  endif()
  if(NOT name)
    set(name quillet)
  endif()
  target_sources(${target} PRIVATE ${QUILLET_WINDOWS_DLL_ENTRY} ${def})
  set_target_properties(${target} PROPERTIES PREFIX "" RUNTIME_OUTPUT_NAME ${name}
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
