# 32-bit x86 (Debian i386). An x86-64 kernel runs its programs natively, so
# there is no emulator: the tests run as they are.
set(REPAIR_CROSS_TRIPLE i686-linux-gnu)
set(REPAIR_CROSS_PROCESSOR i686)
set(REPAIR_CROSS_QEMU "")
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
