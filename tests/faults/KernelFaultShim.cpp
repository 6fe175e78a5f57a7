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
//
// It also stands in for the constructor of GeomLProp_SLProps (a surface's
// curvatures at a point): with VORN_KERNEL_FAULT set to "pause" it writes
// the line "KERNEL PAUSED" on standard output and waits for a signal before
// it goes on (a process that ignores the signal waits until it is killed),
// so that a Ctrl-C lands while a curvature survey runs, however fast the
// machine is; with "segv" it reads through a null pointer there, as a
// kernel bug in the survey would.
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

class BRepFilletAPI_MakeChamfer;
class Message_ProgressRange;
class GeomLProp_SLProps;

namespace {

using Build = void (*)(BRepFilletAPI_MakeChamfer*, const Message_ProgressRange&);
// GeomLProp_SLProps(const Handle(Geom_Surface)&, double U, double V, int N, double Resolution)
using SurfaceProps = void (*)(GeomLProp_SLProps*, const void*, double, double, int, double);

// The function `name` of the kernel's library `library`, which the module
// loaded privately (not in the global scope that RTLD_NEXT searches).
void* Real(const char* library, const char* name) {
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    void* function = handle ? dlsym(handle, name) : nullptr;
    if (function == nullptr) {
        abort();  // the shim cannot stand in for a library it cannot find
    }
    return function;
}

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
    static Build real = reinterpret_cast<Build>(
        Real("libTKFillet.so.7", "_ZN25BRepFilletAPI_MakeChamfer5BuildERK21Message_ProgressRange"));
    real(self, progress);
}

extern "C" void _ZN17GeomLProp_SLPropsC1ERKN11opencascade6handleI12Geom_SurfaceEEddid(
    GeomLProp_SLProps* self, const void* surface, double u, double v, int order, double resolution) {
    const char* fault = getenv("VORN_KERNEL_FAULT");
    if (fault != nullptr && strcmp(fault, "pause") == 0) {
        static const char line[] = "KERNEL PAUSED\n";
        (void)!write(STDOUT_FILENO, line, sizeof line - 1);
        pause();
    } else if (fault != nullptr && strcmp(fault, "segv") == 0) {
        ReadNull();
    }
    static SurfaceProps real = reinterpret_cast<SurfaceProps>(
        Real("libTKG3d.so.7", "_ZN17GeomLProp_SLPropsC1ERKN11opencascade6handleI12Geom_SurfaceEEddid"));
    real(self, surface, u, v, order, resolution);
}
