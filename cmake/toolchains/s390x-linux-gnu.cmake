# IBM Z, 64-bit big-endian (Debian s390x), tests under qemu-s390x.
set(REPAIR_CROSS_TRIPLE s390x-linux-gnu)
set(REPAIR_CROSS_PROCESSOR s390x)
set(REPAIR_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
