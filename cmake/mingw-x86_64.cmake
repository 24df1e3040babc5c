# Cross toolchain for the product: 64-bit Windows with mingw-w64's posix thread model.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The target's own binutils and IDL compiler carry the same prefix.
set(TESSMARK_TARGET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TESSMARK_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSMARK_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSMARK_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TESSMARK_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Test executables are Windows programs: CTest runs them through Wine in the project's own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)
