# Shared part of the Linux cross toolchain files: Debian's g++-<triplet> with
# its sysroot /usr/<triplet>. QUILLET_LINUX_TRIPLET names the target and
# QUILLET_LINUX_PROCESSOR its processor; test programs run under qemu user
# mode (qemu-QUILLET_QEMU-static), which loads the target's own loader and
# libraries from the sysroot. Without QUILLET_QEMU the target's file sets
# CMAKE_CROSSCOMPILING_EMULATOR itself.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${QUILLET_LINUX_PROCESSOR})
set(CMAKE_C_COMPILER ${QUILLET_LINUX_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUILLET_LINUX_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${QUILLET_LINUX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(QUILLET_QEMU)
  find_program(QUILLET_QEMU_PROGRAM NAMES qemu-${QUILLET_QEMU}-static REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLET_QEMU_PROGRAM} -L /usr/${QUILLET_LINUX_TRIPLET})
endif()
