# Cross build for Linux on 32-bit ARM, hard float, with Debian's
# g++-arm-linux-gnueabihf.
set(QUILLET_LINUX_TRIPLET arm-linux-gnueabihf)
set(QUILLET_LINUX_PROCESSOR armv7)
set(QUILLET_QEMU arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
