# quillet_msvc_host(name library): host.c as a program without C runtime (its
# own entry point, no default libraries, no security cookie), linked with
# `library`, a target or a file.
function(quillet_msvc_host name library)
  add_executable(${name} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/host.c)
  target_compile_options(${name} PRIVATE /Zl /GS-)
  target_link_options(${name} PRIVATE /NODEFAULTLIB /ENTRY:hostMain /SUBSYSTEM:CONSOLE /MANIFEST:NO)
  target_link_libraries(${name} PRIVATE ${library})
  set_target_properties(${name} PROPERTIES MSVC_RUNTIME_LIBRARY "")
endfunction()
