# Modules without the C runtime from an MSVC-style toolchain (cl.exe and
# link.exe, or clang-cl and lld-link), in every configuration and with every
# generator (Ninja, Makefiles, Visual Studio). CMake's default flags, and
# options a user may add, ask for code that the C runtime supplies or that
# the toolchain adds of its own: run-time checks (/RTC1 in Debug), Just My
# Code (/JMC), security checks (/GS, /sdl), Control Flow Guard (/guard:cf)
# and incremental linking (Debug, RelWithDebInfo) with its thunks, or Edit
# and Continue (/ZI) which needs it.

# Options that no module without the C runtime may be built with, compared
# in lower case (cl.exe takes / or -; link.exe ignores case).
set(QUILLET_MSVC_RUNTIME_OPTIONS "^[/-](rtc[1csu]*|gz|jmc|gs|sdl|guard:.*|zi|incremental|incremental:yes)$")

# quillet_msvc_drop_runtime_options(): removes those options from this
# directory's compiler and linker flags (CMAKE_C_FLAGS, CMAKE_CXX_FLAGS,
# CMAKE_EXE_LINKER_FLAGS, CMAKE_SHARED_LINKER_FLAGS), for every configuration.
# The Visual Studio generators take the same variables, so the project's
# settings (BasicRuntimeChecks, LinkIncremental, ...) follow.
function(quillet_msvc_drop_runtime_options)
  set(configs Debug Release RelWithDebInfo MinSizeRel ${CMAKE_CONFIGURATION_TYPES} ${CMAKE_BUILD_TYPE})
  list(TRANSFORM configs TOUPPER)
  list(TRANSFORM configs PREPEND _)
  list(REMOVE_DUPLICATES configs)
  foreach(base CMAKE_C_FLAGS CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS CMAKE_SHARED_LINKER_FLAGS)
    foreach(var ${base} ${configs})
      if(NOT var STREQUAL base)
        set(var ${base}${var})
      endif()
      string(REPLACE " " ";" options "${${var}}")
      set(kept "")
      foreach(option IN LISTS options)
        string(TOLOWER "${option}" lower)
        if(NOT lower MATCHES "${QUILLET_MSVC_RUNTIME_OPTIONS}")
          list(APPEND kept "${option}")
        endif()
      endforeach()
      list(JOIN kept " " kept)
      set(${var} "${kept}" PARENT_SCOPE)
    endforeach()
  endforeach()
endfunction()

# quillet_msvc_no_runtime(target): builds `target` without the C runtime:
# no default library named in its objects or taken by the linker, none of
# the options above (each turned off explicitly where the toolchain has it
# on by default), no debug information format that needs incremental
# linking. The caller gives a program or DLL its entry point.
function(quillet_msvc_no_runtime target)
  target_compile_options(${target} PRIVATE /Zl /GS- /sdl- /guard:cf- /JMC-)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL STATIC_LIBRARY)
    target_link_options(${target} PRIVATE /NODEFAULTLIB /INCREMENTAL:NO /GUARD:NO)
  endif()
  # CMake's abstractions of the same options: the runtime library, Just My
  # Code, run-time checks (CMake 4.0 and later), Edit and Continue.
  string(REPLACE EditAndContinue ProgramDatabase debugFormat "${CMAKE_MSVC_DEBUG_INFORMATION_FORMAT}")
  if(NOT DEFINED CMAKE_MSVC_DEBUG_INFORMATION_FORMAT)
    set(debugFormat "$<$<CONFIG:Debug,RelWithDebInfo>:ProgramDatabase>") # CMake's default
  endif()
  set_target_properties(${target} PROPERTIES
    MSVC_RUNTIME_LIBRARY ""
    VS_JUST_MY_CODE_DEBUGGING OFF
    MSVC_RUNTIME_CHECKS ""
    MSVC_DEBUG_INFORMATION_FORMAT "${debugFormat}")
endfunction()
