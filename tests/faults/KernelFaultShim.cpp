// A preload library for tests that makes Open CASCADE fault inside a chamfer
// as a kernel bug would: loaded with LD_PRELOAD, it stands in for
// BRepFilletAPI_MakeChamfer::Build and, while VORN_KERNEL_FAULT is set in the
// environment (read at every call), raises the fault it names instead of
// building:
//   segv   an access violation (a read through a null pointer)
//   fpe    an integer division by zero
// Unset, it hands the call to the real Build (of libTKFillet.so.7, the
// platform's Open CASCADE 7), so a test switches the fault on and off by
// changing its own environment.
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

class BRepFilletAPI_MakeChamfer;
class Message_ProgressRange;

namespace {

using Build = void (*)(BRepFilletAPI_MakeChamfer*, const Message_ProgressRange&);

int ReadNull() {
    volatile int* volatile pointer = nullptr;
    return *pointer;
}

void DivideByZero() {
    volatile int zero = 0;
    volatile int one = 1;
    volatile int quotient = one / zero;
    (void)quotient;
}

}  // namespace

// BRepFilletAPI_MakeChamfer::Build(const Message_ProgressRange&)
extern "C" void _ZN25BRepFilletAPI_MakeChamfer5BuildERK21Message_ProgressRange(
    BRepFilletAPI_MakeChamfer* self, const Message_ProgressRange& progress) {
    const char* fault = getenv("VORN_KERNEL_FAULT");
    if (fault != nullptr && strcmp(fault, "segv") == 0) {
        ReadNull();
    } else if (fault != nullptr && strcmp(fault, "fpe") == 0) {
        DivideByZero();
    }
    // The kernel's library is loaded by the module, privately (not in the
    // global scope that RTLD_NEXT searches): the real Build is looked up in
    // it by its name.
    static Build real = [] {
        void* library = dlopen("libTKFillet.so.7", RTLD_LAZY | RTLD_NOLOAD);
        return reinterpret_cast<Build>(
            library ? dlsym(library, "_ZN25BRepFilletAPI_MakeChamfer5BuildERK21Message_ProgressRange")
                    : nullptr);
    }();
    if (real == nullptr) {
        abort();  // the shim cannot stand in for a library it cannot find
    }
    real(self, progress);
}
