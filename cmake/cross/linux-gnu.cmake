# The parts every cross build shares, for Debian's cross compilers
# (g++-TRIPLET) and qemu-user. Included by the toolchain file of each target,
# which sets VERLA_CROSS_TRIPLET (aarch64-linux-gnu, ...), VERLA_CROSS_QEMU
# (qemu-aarch64, ...) and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${VERLA_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VERLA_CROSS_TRIPLET}-g++)

# Libraries, headers and CMake packages only from the target's own tree
# (Debian's libc6-dev-ARCH-cross) and from what scripts/cross_test.sh unpacks
# or builds for the target; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VERLA_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's programs run under qemu-user, with the target's C library
# and loader from the cross tree; ctest and the test discovery use it.
set(CMAKE_CROSSCOMPILING_EMULATOR ${VERLA_CROSS_QEMU} -L /usr/${VERLA_CROSS_TRIPLET})
