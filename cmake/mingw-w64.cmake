# Cross-compiles for Windows with MinGW-w64 (posix threads, which GoogleTest needs) and
# runs the executables under Wine in the project's own prefix. Included by the toolchain
# file of each architecture, which sets CMAKE_SYSTEM_PROCESSOR and MINGW_TRIPLET first.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Every function and object in a section of its own, which the linker drops when nothing
# refers to it.
set(CMAKE_C_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections")
# Linked by LLD, which drops the unused functions of the static run-time library too (GNU
# ld keeps each one that the unwind tables refer to); scripts/setup.sh gives the compiler
# its name for LLD. Static, so that the program needs no DLL beside it. Hardened: ASLR (a
# movable image with its relocations) and DEP; the 64-bit toolchain adds high-entropy ASLR.
if(NOT EXISTS /usr/bin/${MINGW_TRIPLET}-ld.lld)
  message(FATAL_ERROR "/usr/bin/${MINGW_TRIPLET}-ld.lld is missing: run scripts/setup.sh")
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-fuse-ld=lld -static -static-libgcc -static-libstdc++ -Wl,--gc-sections -Wl,--dynamicbase -Wl,--nxcompat ${MINGW_EXTRA_LINKER_FLAGS}")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
