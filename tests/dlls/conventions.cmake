# The rules of the Windows ARM64 calling convention that the stand-ins
# (convention_dll.cpp) each break, one each, and what the aarch64 host's
# message says of each (tests/pe/pe_image.cpp), as a regular expression.
# Built by the ARM64 trees (tests/dlls), tested on aarch64 Linux (tests/pe).
set(QUILLET_CONVENTION_RULES x18 x19 x29 d8 d15 sp)
set(QUILLET_CONVENTION_x18 "x18 \\(the platform register\\) written")
set(QUILLET_CONVENTION_sp "sp not restored")
foreach(rule x19 x29 d8 d15)
  set(QUILLET_CONVENTION_${rule} "${rule} not preserved")
endforeach()
