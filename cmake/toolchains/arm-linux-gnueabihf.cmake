# 32-bit Arm, hard float (Debian armhf), tests under qemu-arm.
set(REPAIR_CROSS_TRIPLE arm-linux-gnueabihf)
set(REPAIR_CROSS_PROCESSOR armv7l)
set(REPAIR_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
