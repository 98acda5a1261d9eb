# 64-bit Arm (Debian arm64), tests under qemu-aarch64.
set(REPAIR_CROSS_TRIPLE aarch64-linux-gnu)
set(REPAIR_CROSS_PROCESSOR aarch64)
# The hardened build signs return addresses (-mbranch-protection=standard).
# qemu still checks every signature with its own, cheaper hash in place of the
# architected QARMA5: the differential tests run about five times faster.
set(REPAIR_CROSS_QEMU qemu-aarch64 -cpu max,pauth-impdef=on)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
