# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix thread model).
# The compilers are named in full: the plain x86_64-w64-mingw32-g++ may point at the win32 model.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Wine is not on PATH in Debian; ctest runs every cross-compiled test through it.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
