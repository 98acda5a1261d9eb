# Cross build for Linux with a Debian cross compiler (apt-get install
# g++-<triple>); test programs run under qemu-user (apt-get install qemu-user),
# which finds the target's C library in the sysroot /usr/<triple>.
# The file that includes this one sets:
#   REPAIR_CROSS_TRIPLE      the GNU triple, e.g. s390x-linux-gnu
#   REPAIR_CROSS_PROCESSOR   CMAKE_SYSTEM_PROCESSOR, e.g. s390x
#   REPAIR_CROSS_QEMU        the qemu-user program and its options, e.g. qemu-s390x;
#                            empty for a target whose programs this host runs natively
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${REPAIR_CROSS_PROCESSOR})

set(CMAKE_C_COMPILER ${REPAIR_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${REPAIR_CROSS_TRIPLE}-g++)

set(REPAIR_CROSS_SYSROOT /usr/${REPAIR_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${REPAIR_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# LD_LIBRARY_PATH keeps the sysroot's loader with the sysroot's libraries:
# where the target's libc6 is installed through multiarch too (/lib/<triple>,
# which the loader's cache names first), it may be another build of glibc,
# which the sysroot's loader cannot run with (threads hang).
if(NOT CMAKE_CROSSCOMPILING_EMULATOR AND REPAIR_CROSS_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${REPAIR_CROSS_QEMU} -L ${REPAIR_CROSS_SYSROOT}
      -E LD_LIBRARY_PATH=${REPAIR_CROSS_SYSROOT}/lib)
endif()

# The sysroot holds no GoogleTest library for the target: the tests build it
# from Debian's sources (package googletest).
set(REPAIR_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources, built for the target")
