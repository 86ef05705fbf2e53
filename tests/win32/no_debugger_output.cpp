// GoogleTest hands every failure and skip it prints to a debugger as well,
// through OutputDebugStringA: an exception raised and caught inside Wine,
// which 32-bit Wine under qemu-i386-static cannot unwind (the test program
// dies at its first skipped case). The tests have no debugger to tell, so
// their programs bind the import to a function that does nothing: the
// import table's entry is defined here, and the linker takes it before the
// system library's.
extern "C" {
static void __stdcall ignore_debugger_output(const char*) {}
void(__stdcall* debugger_output_import)(const char*) __asm__("__imp__OutputDebugStringA@4") = ignore_debugger_output;
}
