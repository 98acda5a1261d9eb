# 64-bit POWER, little-endian (Debian ppc64el), tests under qemu-ppc64le.
set(REPAIR_CROSS_TRIPLE powerpc64le-linux-gnu)
set(REPAIR_CROSS_PROCESSOR ppc64le)
set(REPAIR_CROSS_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
