// A preload library for tests that makes gmsh crash inside its 3D meshing as
// a bug of gmsh would: loaded with LD_PRELOAD, it stands in for gmsh's C call
// gmshModelMeshGenerate and, while VORN_GMSH_FAULT is set in the environment
// (read at every call) and the call asks for dimension 3, ends the process
// with the fault it names instead of meshing:
//   segv   an access violation (a read through a null pointer)
//   abort  an abort, as gmsh's own failed assertions end it
// or, with "error-once", reports an error (without a text of gmsh's) on the
// first such call of the process and passes the later ones on.
// Otherwise it hands the call to the real function of gmsh's library.
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

namespace {

using Generate = void (*)(int, int*);

int ReadNull() {
    volatile int* volatile pointer = nullptr;
    return *pointer;
}

}  // namespace

extern "C" void gmshModelMeshGenerate(const int dim, int* ierr) {
    const char* fault = getenv("VORN_GMSH_FAULT");
    if (dim == 3 && fault != nullptr && strcmp(fault, "segv") == 0) {
        ReadNull();
    } else if (dim == 3 && fault != nullptr && strcmp(fault, "abort") == 0) {
        abort();
    } else if (dim == 3 && fault != nullptr && strcmp(fault, "error-once") == 0) {
        static bool failed = false;
        if (!failed) {
            failed = true;
            *ierr = 1;
            return;
        }
    }
    // gmsh's library is loaded by the module, privately (not in the global
    // scope that RTLD_NEXT searches): the real function is looked up in it by
    // its name.
    static Generate real = [] {
        void* library = dlopen("libgmsh.so.4.8", RTLD_LAZY | RTLD_NOLOAD);
        return reinterpret_cast<Generate>(library ? dlsym(library, "gmshModelMeshGenerate") : nullptr);
    }();
    if (real == nullptr) {
        abort();  // the shim cannot stand in for a library it cannot find
    }
    real(dim, ierr);
}
