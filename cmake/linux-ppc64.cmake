# Cross build for Linux on 64-bit POWER, big-endian (ELFv1 ABI), with
# Debian's g++-powerpc64-linux-gnu.
set(QUILLET_LINUX_TRIPLET powerpc64-linux-gnu)
set(QUILLET_LINUX_PROCESSOR ppc64)
set(QUILLET_QEMU ppc64)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
