# Cross build for Linux on 64-bit ARM, with Debian's g++-aarch64-linux-gnu.
set(QUILLET_LINUX_TRIPLET aarch64-linux-gnu)
set(QUILLET_LINUX_PROCESSOR aarch64)
set(QUILLET_QEMU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
