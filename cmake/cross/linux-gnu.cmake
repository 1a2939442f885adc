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

# The target's programs run under qemu-user (ctest and the test discovery
# use it). They name the cross tree's loader and C library themselves:
# qemu's -L would also send every absolute name the program opens that
# exists in the cross tree there, "/" first of all. A build for the target's
# package (-DVERLA_CROSS_PACKAGE=ON) links the program as the target's own
# system runs it instead: its standard loader, no search path.
if(NOT VERLA_CROSS_PACKAGE)
  set(VERLA_CROSS_LIBS /usr/${VERLA_CROSS_TRIPLET}/lib)
  # The libraries the program loads by name when it needs them (libtinfo)
  # come from the target's packages unpacked under VERLA_CROSS_SYSROOT,
  # searched after the cross tree, so its C library stays the cross tree's.
  set(VERLA_CROSS_RPATH ${VERLA_CROSS_LIBS})
  if(VERLA_CROSS_SYSROOT)
    string(APPEND VERLA_CROSS_RPATH ":${VERLA_CROSS_SYSROOT}/lib/${VERLA_CROSS_TRIPLET}")
  endif()
  set(CMAKE_EXE_LINKER_FLAGS_INIT
      "-Wl,--dynamic-linker=${VERLA_CROSS_LIBS}/${VERLA_CROSS_LOADER} -Wl,-rpath,${VERLA_CROSS_RPATH} -Wl,--disable-new-dtags")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VERLA_CROSS_QEMU})
endif()
