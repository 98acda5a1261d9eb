# Build for 32-bit x86 Linux with Debian's cross compiler
# (apt-get install g++-i686-linux-gnu). An x86-64 kernel runs its programs
# natively, so no emulator is set: the tests run as they are.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

set(REPAIR_I686_SYSROOT /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH ${REPAIR_I686_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A package from this build would carry the host's architecture name.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
