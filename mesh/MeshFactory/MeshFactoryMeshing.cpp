// The meshing members of MeshFactory.
#include "mesh/MeshFactory/MeshFactory.h"

#include <TopoDS_Shape.hxx>

#include "core/Log/Log.h"
#include "geomkit/GEOM_Object.h"
#include "mesh/Entities/Mesh.h"
#include "mesh/MeshEngineWrapper.h"
#include "mesh/Operations/Mesher1D.h"
#include "mesh/Operations/Mesher2D.h"

namespace Vorn {

namespace {
// A null handle gives a default, null shape instead of being dereferenced, so the meshers get the
// same input for it as for a null shape.
TopoDS_Shape ShapeOf(const opencascade::handle<GEOM_Object>& object)
{
    return object.IsNull() ? TopoDS_Shape() : object->GetValue();
}
}  // namespace

void MeshFactory::Create1DMesh(Mesh& mesh, opencascade::handle<GEOM_Object>& geomObject,
                               Mesh1DSettings settings)
{
    TopoDS_Shape shape = ShapeOf(geomObject);
    Mesher1D mesher(mesh, shape);
    // Whatever this returns is dropped; the caller reads the outcome from mesh.
    mesher.ComputeMesh(settings);
}

void MeshFactory::Create2DMesh(Mesh& mesh, opencascade::handle<GEOM_Object>& geomFace, Mesh2DSettings settings,
                               bool fixedBoundary)
{
    TopoDS_Shape shape = ShapeOf(geomFace);
    // Starts the gmsh session and sets its options, if that has not happened yet, before the
    // mesher is built.
    MeshEngineWrapper::getInstance();
    Mesher2D mesher(mesh, shape);
    const MeshingResult result = fixedBoundary ? mesher.ComputeRemesh(settings) : mesher.ComputeMesh(settings);
    // A failure is only logged here; mesh carries the outcome to the caller.
    if (result == MESHING_FAILED) {
        VORN_LOG_WARN("Returning a failed mesh result.", "Vorn::MeshFactory::Create2DMesh");
    }
}

}  // namespace Vorn
