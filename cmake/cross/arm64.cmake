# 64-bit ARM (Debian arm64): scripts/cross_test.sh arm64
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VERLA_CROSS_TRIPLET aarch64-linux-gnu)
set(VERLA_CROSS_QEMU qemu-aarch64)
set(VERLA_CROSS_LOADER ld-linux-aarch64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
