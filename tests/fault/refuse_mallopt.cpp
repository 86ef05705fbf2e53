// Linked into a test program in place of glibc's mallopt: a heap that cannot
// be told to keep what is freed, like the Windows C runtime's. glibc's
// default heap then gives blocks as large as the run's back to the kernel
// when they are released.
#include <malloc.h>

extern "C" int mallopt(int, int) noexcept
{
    return 0;
}
