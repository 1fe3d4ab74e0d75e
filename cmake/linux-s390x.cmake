# Cross build for Linux on IBM Z, big-endian, with Debian's g++-s390x-linux-gnu.
set(QUILLET_LINUX_TRIPLET s390x-linux-gnu)
set(QUILLET_LINUX_PROCESSOR s390x)
set(QUILLET_QEMU s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
