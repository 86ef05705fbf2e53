# 32-bit Windows; its tests run under Wine too.
set(MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
# Its tests run under 32-bit Wine (natively, or under qemu-i386-static where
# the kernel runs no 32-bit programs).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
