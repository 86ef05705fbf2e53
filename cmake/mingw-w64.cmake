# Shared part of the mingw-w64 toolchain files, which set MINGW_ARCH first.
# Debian's POSIX-threads variant of the compiler (GoogleTest needs
# std::mutex), linked statically so the executables need no runtime DLLs
# beside the system's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${MINGW_ARCH})
set(CMAKE_C_COMPILER ${MINGW_ARCH}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_ARCH}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_ARCH}-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_ARCH}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Windows keeps the stack 16-byte aligned and g++ cannot realign it for
# spills of AVX registers; unaligned moves make those spills safe.
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
