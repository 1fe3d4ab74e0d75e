# Fails when bits2int or int2bits of a module holds an s390x storage-to-
# storage instruction (MVC and its kin): qemu runs those in helpers, whose
# accesses its plugins do not see, so the trace would miss them.
#   cmake -DOBJDUMP=objdump "-DMODULES=a.so;b.so" -P storage_to_storage.cmake
set(found "")
foreach(module ${MODULES})
  foreach(function bits2int int2bits)
    execute_process(COMMAND ${OBJDUMP} -d --disassemble=${function} ${module}
                    OUTPUT_VARIABLE code COMMAND_ERROR_IS_FATAL ANY)
    if(NOT code MATCHES "<${function}>:")
      message(FATAL_ERROR "${module} has no function ${function}")
    endif()
    string(REGEX MATCHALL "\t(mvc|mvcl|mvcle|mvn|mvz|mvo|clc|clcl|clcle|xc|nc|oc|tr|trt|ed|edmk|pack|unpk)\t[^\n]*"
           instructions "${code}")
    if(instructions)
      string(APPEND found "\n${module}, ${function}: ${instructions}")
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "storage-to-storage instructions, whose accesses qemu's plugins do not see:${found}")
endif()
message("no storage-to-storage instruction in ${MODULES}")
