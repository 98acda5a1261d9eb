# 64-bit RISC-V (Debian riscv64), tests under qemu-riscv64.
set(REPAIR_CROSS_TRIPLE riscv64-linux-gnu)
set(REPAIR_CROSS_PROCESSOR riscv64)
set(REPAIR_CROSS_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
