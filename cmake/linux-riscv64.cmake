# Cross build for Linux on 64-bit RISC-V, with Debian's g++-riscv64-linux-gnu.
set(QUILLET_LINUX_TRIPLET riscv64-linux-gnu)
set(QUILLET_LINUX_PROCESSOR riscv64)
set(QUILLET_QEMU riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
