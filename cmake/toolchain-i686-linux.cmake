# 32-bit x86 Linux with the host's g++ (-m32, Debian g++-12-multilib). Where
# the kernel cannot run 32-bit programs, tests run them under qemu-i386-static.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# The kernel's headers for x86 serve 32 and 64 bits alike. Debian's
# gcc-multilib links them in as /usr/include/asm, but it cannot be installed
# beside the ARM cross compiler, so the build links them in for itself.
set(I686_INCLUDE ${CMAKE_BINARY_DIR}/i686-include)
if(NOT EXISTS ${I686_INCLUDE}/asm)
  file(MAKE_DIRECTORY ${I686_INCLUDE})
  file(CREATE_LINK /usr/include/x86_64-linux-gnu/asm ${I686_INCLUDE}/asm SYMBOLIC)
endif()
set(CMAKE_C_FLAGS_INIT "-m32 -isystem ${I686_INCLUDE}")
set(CMAKE_CXX_FLAGS_INIT "-m32 -isystem ${I686_INCLUDE}")
set(CMAKE_ASM_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# The 32-bit loader runs natively only where the kernel runs 32-bit code.
execute_process(COMMAND /lib/ld-linux.so.2 --help RESULT_VARIABLE i386_native OUTPUT_QUIET ERROR_QUIET)
if(NOT i386_native EQUAL 0)
  find_program(QEMU_I386 qemu-i386-static REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_I386})
endif()
