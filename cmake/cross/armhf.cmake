# 32-bit ARMv7 with a hardware FPU (Debian armhf, the Raspberry Pi's 32-bit
# systems): scripts/cross_test.sh armhf
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(VERLA_CROSS_TRIPLET arm-linux-gnueabihf)
set(VERLA_CROSS_QEMU qemu-arm)
set(VERLA_CROSS_LOADER ld-linux-armhf.so.3)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
# GCC's note that the 32-bit ARM calling convention for some arguments
# changed in GCC 7.1 concerns only code linked with objects of older
# compilers; everything here is built by one.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
