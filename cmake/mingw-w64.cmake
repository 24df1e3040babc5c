# What both cross toolchains of the product share: Windows with mingw-w64's posix thread model. The including
# toolchain file sets CMAKE_SYSTEM_PROCESSOR and TESSMARK_TARGET, the target's prefix that its compilers, binutils
# and IDL compiler carry.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${TESSMARK_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSMARK_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSMARK_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TESSMARK_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Test executables are Windows programs: CTest runs them through Wine in the project's own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)
