# IBM Z, big-endian (Debian s390x): scripts/cross_test.sh s390x
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VERLA_CROSS_TRIPLET s390x-linux-gnu)
set(VERLA_CROSS_QEMU qemu-s390x)
set(VERLA_CROSS_LOADER ld64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
