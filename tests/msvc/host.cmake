# quillet_msvc_host(name library [source]): host.c, or `source`, as a
# program without C runtime (its own entry point hostMain,
# cmake/msvc-no-runtime.cmake), linked with `library`, a target or a file.
# The including directory drops the runtime options from its flags
# (quillet_msvc_drop_runtime_options), so that it builds in Debug.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/msvc-no-runtime.cmake)
function(quillet_msvc_host name library)
  set(source ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/host.c)
  if(ARGC GREATER 2)
    set(source ${ARGV2})
  endif()
  add_executable(${name} ${source})
  quillet_msvc_no_runtime(${name})
  target_link_options(${name} PRIVATE /ENTRY:hostMain /SUBSYSTEM:CONSOLE /MANIFEST:NO)
  target_link_libraries(${name} PRIVATE ${library})
endfunction()
