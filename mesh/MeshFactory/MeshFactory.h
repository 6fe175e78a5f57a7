#pragma once
// Entry point of mesh generation. The export directory it sets and reads
// belongs to the process-wide gmsh session.
#include <string>

#include <Standard_Handle.hxx>

#include "mesh/Settings/MeshSettings.h"

class GEOM_Object;

namespace Vorn {

class Mesh;

class MeshFactory {
public:
    MeshFactory();

    static void SetExportDirectory(std::string directory);
    static std::string GetExportDirectory();

    // Mesh the object's curves (1D) or the face (2D; with fixedBoundary its
    // boundary curves stay undivided) into the target's gmsh model. The
    // target tells the outcome: a failure leaves it invalid with a message
    // that says why, also for a null handle, a null shape and a shape
    // without edges (1D) or faces (2D), which leave gmsh untouched. Defined
    // in MeshFactoryMeshing.cpp.
    void Create1DMesh(Mesh& mesh, opencascade::handle<GEOM_Object>& geomObject, Mesh1DSettings settings);
    void Create2DMesh(Mesh& mesh, opencascade::handle<GEOM_Object>& geomFace, Mesh2DSettings settings,
                      bool fixedBoundary);
};

}  // namespace Vorn
