# 64-bit Arm (Debian arm64), tests under qemu-aarch64.
set(REPAIR_CROSS_TRIPLE aarch64-linux-gnu)
set(REPAIR_CROSS_PROCESSOR aarch64)
set(REPAIR_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
