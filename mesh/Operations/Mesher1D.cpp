#include "mesh/Operations/Mesher1D.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "core/Log/Log.h"
#include "mesh/GmshApi.h"
#include "mesh/MeshEngineWrapper.h"
#include "mesh/Operations/ExpectedElementCount.h"
#include "mesh/Operations/MeshGeneration.h"
#include "mesh/Operations/GeometryImport.h"

namespace Vorn {

void CheckElementSize(double elementSize, const char* mesher)
{
    if (std::isfinite(elementSize) && elementSize > 0.0) return;
    std::ostringstream text;
    text << mesher << ": the element size must be a positive number, got " << elementSize << ".";
    throw std::invalid_argument(text.str());
}

Mesher1D::Mesher1D(Mesh& mesh, TopoDS_Shape& shape) : m_shape(shape), m_valid(true), m_mesh(mesh)
{
    if (m_shape.IsNull()) {
        VORN_LOG_ERROR("Provided a null face for meshing!", "Vorn::Mesher1D::Mesher1D");
        m_valid = false;
    }
}

MeshingResult Mesher1D::ComputeMesh(Mesh1DSettings settings)
{
    if (!m_valid) return MESHING_FAILED;
    CheckElementSize(settings.GetElementSize(), "1D mesher");
    const double length = TotalEdgeLength(m_shape);
    CheckExpectedElements(ExpectedLineElements(length, settings.GetElementSize()), "1D mesher",
                          "the element size " + SizeText(settings.GetElementSize()),
                          "total edge length " + SizeText(length));

    MeshEngineWrapper::getInstance().ActivateMesh(m_mesh);
    try {
        importShapeForMeshing(m_shape, CurveImportOptions());
        Gmsh::model::occ::synchronize();
        Gmsh::option::setNumber("Mesh.MeshSizeMin", settings.GetElementSize());
        Gmsh::option::setNumber("Mesh.MeshSizeMax", settings.GetElementSize());
        // The order of the settings, not whatever an earlier run left in the
        // session.
        Gmsh::option::setNumber("Mesh.ElementOrder",
                                settings.GetElementOrder() == MeshElementOrder::SECOND ? 2 : 1);
        GenerateMesh(1);
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed to create 1D mesh!", e, "Vorn::Mesher1D::ComputeMesh");
        return MESHING_FAILED;
    }
    // Only the line elements belong to a 1D mesh; the points gmsh puts on the
    // curves' end vertices stay behind when the mesh is placed in the master.
    m_mesh.SetMeshAdditionElementFilter(1);
    return MESHING_SUCCEEDED;
}

}  // namespace Vorn
