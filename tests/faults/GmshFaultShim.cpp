// A preload library for tests that makes gmsh crash inside its 3D meshing as
// a bug of gmsh would: loaded with LD_PRELOAD, it stands in for gmsh's C call
// gmshModelMeshGenerate and, while VORN_GMSH_FAULT is set in the environment
// (read at every call) and the call asks for dimension 3, ends the process
// with the fault it names instead of meshing:
//   segv   an access violation (a read through a null pointer)
//   abort  an abort, as gmsh's own failed assertions end it
// or, with "error-once", reports an error (without a text of gmsh's) on the
// first such call of the process and passes the later ones on; with "flat"
// it meshes and then moves the last corner of the first tetrahedron onto
// the middle of the other three, as a gmsh that returned a tetrahedron of
// no volume would leave the mesh. With "outer-only" it also stands in for
// gmshModelGeoAddVolume and builds each volume on its first surface loop
// alone, as a mesher that left out the loops of the cavities would: gmsh
// then fills the cavities too.
// Otherwise it hands the call to the real function of gmsh's library.
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

namespace {

using Generate = void (*)(int, int*);
using AddVolume = int (*)(int*, size_t, int, int*);
using GetElementsByType = void (*)(int, size_t**, size_t*, size_t**, size_t*, int, size_t, size_t, int*);
using GetNode = void (*)(size_t, double**, size_t*, double**, size_t*, int*);
using SetNode = void (*)(size_t, double*, size_t, double*, size_t, int*);
using Free = void (*)(void*);

// A function of gmsh's library. The library is loaded by the module,
// privately (not in the global scope that RTLD_NEXT searches): its
// functions are looked up in it by their names.
void* Gmsh(const char* name) {
    void* library = dlopen("libgmsh.so.4.8", RTLD_LAZY | RTLD_NOLOAD);
    void* function = library ? dlsym(library, name) : nullptr;
    if (function == nullptr) {
        abort();  // the shim cannot stand in for a library it cannot find
    }
    return function;
}

// Moves the last corner of the first 4-node tetrahedron of the current
// model onto the middle of its other three corners.
void FlattenFirstTetrahedron(int* ierr) {
    size_t* tags = nullptr;
    size_t* nodes = nullptr;
    size_t tagCount = 0, nodeCount = 0;
    reinterpret_cast<GetElementsByType>(Gmsh("gmshModelMeshGetElementsByType"))(4, &tags, &tagCount, &nodes,
                                                                                 &nodeCount, -1, 0, 1, ierr);
    if (*ierr == 0 && nodeCount >= 4) {
        double middle[3] = {0, 0, 0};
        for (int corner = 0; corner < 3 && *ierr == 0; ++corner) {
            double* coord = nullptr;
            double* parametric = nullptr;
            size_t coordCount = 0, parametricCount = 0;
            reinterpret_cast<GetNode>(Gmsh("gmshModelMeshGetNode"))(nodes[corner], &coord, &coordCount, &parametric,
                                                                    &parametricCount, ierr);
            for (size_t c = 0; c < 3 && c < coordCount; ++c) middle[c] += coord[c] / 3.0;
            reinterpret_cast<Free>(Gmsh("gmshFree"))(coord);
            reinterpret_cast<Free>(Gmsh("gmshFree"))(parametric);
        }
        if (*ierr == 0) reinterpret_cast<SetNode>(Gmsh("gmshModelMeshSetNode"))(nodes[3], middle, 3, nullptr, 0, ierr);
    }
    reinterpret_cast<Free>(Gmsh("gmshFree"))(tags);
    reinterpret_cast<Free>(Gmsh("gmshFree"))(nodes);
}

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
    static Generate real = reinterpret_cast<Generate>(Gmsh("gmshModelMeshGenerate"));
    real(dim, ierr);
    if (dim == 3 && fault != nullptr && strcmp(fault, "flat") == 0 && *ierr == 0) FlattenFirstTetrahedron(ierr);
}

extern "C" int gmshModelGeoAddVolume(int* shellTags, size_t shellTags_n, const int tag, int* ierr) {
    const char* fault = getenv("VORN_GMSH_FAULT");
    if (fault != nullptr && strcmp(fault, "outer-only") == 0 && shellTags_n > 1) shellTags_n = 1;
    static AddVolume real = reinterpret_cast<AddVolume>(Gmsh("gmshModelGeoAddVolume"));
    return real(shellTags, shellTags_n, tag, ierr);
}
