/*
 * Meshes a shape's edges with gmsh into a Mesh. The constructor checks that the shape holds an
 * edge; if not, it stores a message on the mesh and marks the mesher invalid. ComputeMesh checks
 * the element size and the expected element count first. It then activates the mesh, imports the
 * shape with CurveImportOptions, sets a uniform size and the element order, and runs
 * GenerateMesh(1) in this process. Any exception after activation becomes the mesh's error message
 * and MESHING_FAILED.
 */
#include "mesh/Operations/Mesher1D.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include <TopExp_Explorer.hxx>

#include "core/Log/Log.h"
#include "mesh/GmshApi.h"
#include "mesh/MeshEngineWrapper.h"
#include "mesh/Operations/ExpectedElementCount.h"
#include "mesh/Operations/MeshGeneration.h"
#include "mesh/Operations/GeometryImport.h"

namespace Vorn {

std::string FailureMessage(const std::exception& failure, const char* fallback)
{
    const std::string text = failure.what();
    return text.empty() ? std::string(fallback) : text;
}

void CheckElementSize(double elementSize, const char* mesher)
{
    // NaN and infinities fail isfinite, and zero and negative sizes fail the comparison.
    if (std::isfinite(elementSize) && elementSize > 0.0) return;
    std::ostringstream text;
    text << mesher << ": the element size must be a positive number, got " << elementSize << ".";
    throw std::invalid_argument(text.str());
}

std::string NothingToMesh(const TopoDS_Shape& shape, TopAbs_ShapeEnum part)
{
    if (shape.IsNull()) return "Nothing to mesh: the geometry object holds no shape.";
    // An empty string means the shape holds at least one part of the asked kind.
    if (TopExp_Explorer(shape, part).More()) return std::string();
    return std::string("Nothing to mesh: the shape holds no ") + (part == TopAbs_FACE ? "face." : "edge.");
}

Mesher1D::Mesher1D(Mesh& mesh, TopoDS_Shape& shape) : m_shape(shape), m_valid(true), m_mesh(mesh)
{
    const std::string nothing = NothingToMesh(m_shape, TopAbs_EDGE);
    if (!nothing.empty()) {
        // A null shape logs its own text, but the mesh stores the same message either way.
        VORN_LOG_ERROR(m_shape.IsNull() ? std::string("Provided a null face for meshing!") : nothing,
                       "Vorn::Mesher1D::Mesher1D");
        m_mesh.SetErrorMessage(nothing);
        m_valid = false;
    }
}

MeshingResult Mesher1D::ComputeMesh(Mesh1DSettings settings)
{
    if (!m_valid) return MESHING_FAILED;
    // These checks sit outside the try block, so their exceptions reach the caller instead of
    // becoming MESHING_FAILED.
    CheckElementSize(settings.GetElementSize(), "1D mesher");
    const double length = TotalEdgeLength(m_shape);
    CheckExpectedElements(ExpectedLineElements(length, settings.GetElementSize()), "1D mesher",
                          "the element size " + SizeText(settings.GetElementSize()),
                          "total edge length " + SizeText(length));

    // Activation comes first, because the import targets the current gmsh model.
    MeshEngineWrapper::getInstance().ActivateMesh(m_mesh);
    try {
        importShapeForMeshing(m_shape, CurveImportOptions());
        // After a rescale, the import leaves the model unsynchronised, so this call covers that
        // branch.
        Gmsh::model::occ::synchronize();
        // Equal minimum and maximum sizes force one uniform size along every curve.
        Gmsh::option::setNumber("Mesh.MeshSizeMin", settings.GetElementSize());
        Gmsh::option::setNumber("Mesh.MeshSizeMax", settings.GetElementSize());
        // The order of the settings, not whatever an earlier run left in the
        // session.
        Gmsh::option::setNumber("Mesh.ElementOrder",
                                settings.GetElementOrder() == MeshElementOrder::SECOND ? 2 : 1);
        GenerateMesh(1);
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed to create 1D mesh!", e, "Vorn::Mesher1D::ComputeMesh");
        m_mesh.SetErrorMessage(FailureMessage(e, "the 1D mesh could not be generated"));
        return MESHING_FAILED;
    }
    // Only the line elements belong to a 1D mesh; the points gmsh puts on the
    // curves' end vertices stay behind when the mesh is placed in the master.
    m_mesh.SetMeshAdditionElementFilter(1);
    return MESHING_SUCCEEDED;
}

}  // namespace Vorn
