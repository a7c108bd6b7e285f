# Cross build with MinGW-w64 (the -posix compilers: GoogleTest needs std::mutex).
# Included by the architecture's toolchain file with TOOLCHAIN_PREFIX set.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER   ${TOOLCHAIN_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER  ${TOOLCHAIN_PREFIX}-windres)
set(KELVO_DLLTOOL      ${TOOLCHAIN_PREFIX}-dlltool)
set(KELVO_OBJDUMP      ${TOOLCHAIN_PREFIX}-objdump)
set(KELVO_WINDMC       ${TOOLCHAIN_PREFIX}-windmc)
# ctest runs the test programs of both architectures with the same Wine launcher
# (32-bit ones in Wine's WoW64 mode), inside the Wine root of tools/wine-root.sh.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run-captured.sh)
set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
