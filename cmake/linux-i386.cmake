# Cross build for Linux on 32-bit x86, with Debian's g++-i686-linux-gnu.
# The x86-64 kernel runs i386 programs itself; the sysroot's own loader
# starts them with the sysroot's libraries (qemu-i386 7.2 hangs in
# pthread_create, so it is not used).
set(QUILLET_LINUX_TRIPLET i686-linux-gnu)
set(QUILLET_LINUX_PROCESSOR i686)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/i686-linux-gnu/lib/ld-linux.so.2
    --library-path /usr/i686-linux-gnu/lib)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
