#include "mesh/Operations/Mesher2D.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "core/Log/Log.h"
#include "mesh/GmshApi.h"
#include "mesh/MeshEngineWrapper.h"
#include "mesh/Operations/ExpectedElementCount.h"
#include "mesh/Operations/MeshGeneration.h"
#include "mesh/Operations/GeometryImport.h"
#include "mesh/Operations/Mesher1D.h"

namespace Vorn {

namespace {

using DimTags = std::vector<std::pair<int, int>>;

// gmsh's order numbers: first order 1, second order 2.
int GmshElementOrder(MeshElementOrder order) { return order == MeshElementOrder::SECOND ? 2 : 1; }

bool AsksForQuads(const Mesh2DSettings& settings)
{
    return static_cast<int>(settings.GetMeshAlgorithmChoice()) == QUASI_STRUCTURED_QUAD_ALGORITHM;
}

// The algorithm gmsh gets. The installed gmsh has no quasi-structured
// quadrangle algorithm (11), and its Frontal-Delaunay for quads (8) crashes on
// every face it meshes without a transfinite arrangement: both run as
// Frontal-Delaunay (6), the quadrangle request with recombination.
double GmshAlgorithm(const Mesh2DSettings& settings)
{
    const int algorithm = static_cast<int>(settings.GetMeshAlgorithmChoice());
    if (algorithm == QUASI_STRUCTURED_QUAD_ALGORITHM ||
        algorithm == static_cast<int>(Mesh2DAlgorithmChoice::DELAUNAY_QUAD)) {
        return static_cast<double>(Mesh2DAlgorithmChoice::FRONTAL);
    }
    return static_cast<double>(algorithm);
}

// The size bounds, the order, the algorithm and the recombination options
// shared by both meshing operations.
void SetCoreOptions(const Mesh2DSettings& settings)
{
    const double size = settings.GetElementSize();
    Gmsh::option::setNumber("Mesh.MeshSizeMin", static_cast<double>(static_cast<float>(size * 0.8)));
    Gmsh::option::setNumber("Mesh.MeshSizeMax", static_cast<double>(static_cast<float>(size * 1.2)));
    Gmsh::option::setNumber("Mesh.ElementOrder", GmshElementOrder(settings.GetElementOrder()));
    Gmsh::option::setNumber("Mesh.Algorithm", GmshAlgorithm(settings));
    Gmsh::option::setNumber("Mesh.RecombineAll", static_cast<double>(settings.GetRecombineAll()));
    Gmsh::option::setNumber("Mesh.RecombinationAlgorithm",
                            static_cast<double>(settings.GetRecombinationAlgorithm()));
    Gmsh::option::setNumber("Mesh.RecombineMinimumQuality",
                            static_cast<double>(settings.GetRecombineMinimumQuality()));
    Gmsh::option::setNumber("Mesh.RecombineNodeRepositioning",
                            static_cast<double>(settings.GetRecombineNodePositioning()));
    Gmsh::option::setNumber("Mesh.RecombineOptimizeTopology",
                            static_cast<double>(settings.GetRecombineOptimizeTopology()));
}

void RecombineAllSurfaces(bool transfinite)
{
    DimTags surfaces;
    Gmsh::model::getEntities(surfaces, 2);
    for (const auto& surface : surfaces) {
        if (transfinite) Gmsh::model::mesh::setTransfiniteSurface(surface.second, "Left");
        Gmsh::model::mesh::setRecombine(2, surface.second);
    }
}

std::size_t CountAllElements()
{
    std::vector<int> types;
    std::vector<std::vector<std::size_t>> tags;
    std::vector<std::vector<std::size_t>> nodes;
    Gmsh::model::mesh::getElements(types, tags, nodes, -1, -1);
    std::size_t count = 0;
    for (const auto& t : tags) count += t.size();
    return count;
}

// A length below which two points count as one, relative to the current
// model's size.
double ModelTolerance()
{
    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
    Gmsh::model::getBoundingBox(-1, -1, x0, y0, z0, x1, y1, z1);
    const double diagonal = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0) + (z1 - z0) * (z1 - z0));
    if (!std::isfinite(diagonal)) return 1e-9;
    return std::max(1e-9, 1e-5 * diagonal);
}

double Distance(const XYZ& a, const XYZ& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Refuses a size, or edge seeds, that would make more elements over the
// face than a mesh may hold. A seed's edge length is taken as the length of
// the path through its three points (the length of a straight edge, a little
// less than that of a curved one, which only raises the estimate).
void CheckFaceElementCount(const TopoDS_Shape& face, double size, const std::vector<EdgeSeedingParameters>& seeds)
{
    const double area = TotalFaceArea(face);
    const double perimeter = TotalEdgeLength(face);
    const double plain = ExpectedSurfaceElements(area, perimeter, size);
    const std::string basis = "face area " + SizeText(area);
    CheckExpectedElements(plain, "2D mesher", "the element size " + SizeText(size), basis);
    double seeded = plain;
    std::string counts;
    for (const EdgeSeedingParameters& seed : seeds) {
        const double length = Distance(seed.edge_start, seed.edge_mid) + Distance(seed.edge_mid, seed.edge_end);
        seeded += ExpectedSeedElements(seed.number_of_nodes, length, size);
        counts += (counts.empty() ? "" : ", ") + std::to_string(seed.number_of_nodes);
    }
    CheckExpectedElements(seeded, "2D mesher",
                          "the element size " + SizeText(size) + " with edge seeds of " + counts + " nodes", basis);
}

// Refuses numbers of the settings that are not finite: the recombination's
// quality bound, and the seed points, which gmsh is asked to find on every
// curve of the face.
void CheckSettingNumbers(const Mesh2DSettings& settings)
{
    if (!std::isfinite(settings.GetRecombineMinimumQuality())) {
        throw std::invalid_argument("2D mesher: the recombination's minimum quality must be a finite number.");
    }
    for (const EdgeSeedingParameters& seed : settings.GetEdgeSeedingParameters()) {
        for (const XYZ& p : {seed.edge_start, seed.edge_mid, seed.edge_end}) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                throw std::invalid_argument("2D mesher: the points of an edge seed must hold finite coordinates.");
            }
        }
    }
}

}  // namespace

bool IsPointOnCurve(int curveTag, const XYZ& point, double tolerance)
{
    std::vector<double> closest;
    std::vector<double> parametric;
    try {
        Gmsh::model::getClosestPoint(1, curveTag, {point.x, point.y, point.z}, closest, parametric);
    } catch (const std::exception&) {
        return false;
    }
    if (closest.size() < 3) return false;
    const double dx = closest[0] - point.x, dy = closest[1] - point.y, dz = closest[2] - point.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) <= tolerance;
}

Mesher2D::Mesher2D(Mesh& mesh, TopoDS_Shape& face) : m_face(face), m_valid(true), m_mesh(mesh)
{
    const std::string nothing = NothingToMesh(m_face, TopAbs_FACE);
    if (!nothing.empty()) {
        VORN_LOG_ERROR(m_face.IsNull() ? std::string("Provided a null face for meshing!") : nothing,
                       "Vorn::Mesher2D::Mesher2D");
        m_mesh.SetErrorMessage(nothing);
        m_valid = false;
    }
}

void Mesher2D::_applySeeds(const std::vector<EdgeSeedingParameters>& seeds) const
{
    if (seeds.empty()) return;
    const double tolerance = ModelTolerance();
    for (const EdgeSeedingParameters& seed : seeds) {
        DimTags curves;
        Gmsh::model::getEntities(curves, 1);
        for (const auto& curve : curves) {
            const bool start = IsPointOnCurve(curve.second, seed.edge_start, tolerance);
            const bool mid = IsPointOnCurve(curve.second, seed.edge_mid, tolerance);
            const bool end = IsPointOnCurve(curve.second, seed.edge_end, tolerance);
            if (!(start && mid && end)) continue;
            Gmsh::model::mesh::setTransfiniteCurve(curve.second, seed.number_of_nodes, "Progression", 1.0);
            VORN_LOG_INFO("Seeded curve with tag " + std::to_string(curve.second) + " using " +
                              std::to_string(seed.number_of_nodes) + " nodes.",
                          "Vorn::Mesher2D::ComputeMesh");
            break;
        }
    }
}

MeshingResult Mesher2D::ComputeMesh(Mesh2DSettings settings)
{
    const char* fn = "Vorn::Mesher2D::ComputeMesh";
    if (!m_valid) {
        VORN_LOG_ERROR("ComputeMesh called on invalid Mesher2D instance.", fn);
        return MESHING_FAILED;
    }
    CheckElementSize(settings.GetElementSize(), "2D mesher");
    CheckSettingNumbers(settings);
    const std::vector<EdgeSeedingParameters> seeds = settings.GetEdgeSeedingParameters();
    CheckFaceElementCount(m_face, settings.GetElementSize(), seeds);
    char size[64];
    std::snprintf(size, sizeof(size), "%f", settings.GetElementSize());
    VORN_LOG_INFO(std::string("ComputeMesh starting | elementSize=") + size +
                      " elementOrder=" + std::to_string(static_cast<int>(settings.GetElementOrder())) +
                      " algorithm=" + std::to_string(static_cast<int>(settings.GetMeshAlgorithmChoice())) +
                      " recombineAll=" + std::to_string(static_cast<int>(settings.GetRecombineAll())) +
                      " edgeSeeds=" + std::to_string(seeds.size()),
                  fn);

    MeshEngineWrapper& session = MeshEngineWrapper::getInstance();
    session.ActivateMesh(m_mesh);
    Gmsh::option::setNumber("Mesh.CharacteristicLengthMax", 1e22);
    Gmsh::option::setNumber("Mesh.CharacteristicLengthMin", 0);
    Gmsh::option::setNumber("Mesh.Optimize", 1);
    Gmsh::option::setNumber("Mesh.ToleranceInitialDelaunay", 1e-12);
    Gmsh::option::setNumber("Mesh.Algorithm3D", 1);

    try {
        importShapeForMeshing(m_face, FaceImportOptions());
        Gmsh::model::occ::synchronize();

        const bool quads = AsksForQuads(settings);
        const bool quadrangleMode = quads && !seeds.empty();

        SetCoreOptions(settings);
        Gmsh::option::setNumber("Mesh.QualityType", 2);
        Gmsh::option::setNumber("Mesh.AnisoMax", 10);
        Gmsh::option::setNumber("Mesh.FlexibleTransfinite", 0);
        Gmsh::option::setNumber("Mesh.Smoothing", 3);
        Gmsh::option::setNumber("Mesh.QuadqsSizemapMethod", 3);
        Gmsh::option::setNumber("Mesh.QuadqsTopologyOptimizationMethods", 0);
        Gmsh::option::setNumber("Mesh.QuadqsRemeshingBoldness", 0.75);
        Gmsh::option::setNumber("Mesh.QuadqsScalingOnTriangulation", 1);
        Gmsh::option::setNumber("Mesh.MeshSizeFromPoints", 0);

        _applySeeds(seeds);
        if (quads) RecombineAllSurfaces(quadrangleMode);

        VORN_LOG_INFO("Calling gmsh::model::mesh::generate(2)...", fn);
        GenerateMesh(2);

        VORN_LOG_INFO("ComputeMesh succeeded | generatedElements=" + std::to_string(CountAllElements()), fn);
        m_mesh.SetMeshAdditionElementFilter(2);
        return MESHING_SUCCEEDED;
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed to create 2D mesh!", e, fn);
        m_mesh.SetErrorMessage(FailureMessage(e, "the 2D mesh could not be generated"));
        session.ResetGmshSession();
        return MESHING_FAILED;
    }
}

MeshingResult Mesher2D::ComputeRemesh(Mesh2DSettings settings)
{
    const char* fn = "Vorn::Mesher2D::ComputeRemesh";
    if (!m_valid) return MESHING_FAILED;
    CheckElementSize(settings.GetElementSize(), "2D mesher");
    CheckSettingNumbers(settings);
    CheckFaceElementCount(m_face, settings.GetElementSize(), {});

    MeshEngineWrapper& session = MeshEngineWrapper::getInstance();
    session.ActivateMesh(m_mesh);
    try {
        importShapeForMeshing(m_face, FaceImportOptions());
        Gmsh::model::occ::synchronize();

        DimTags curves;
        Gmsh::model::getEntities(curves, 1);
        for (const auto& curve : curves) {
            Gmsh::model::mesh::setTransfiniteCurve(curve.second, 1, "Progression", 1.0);
        }
        Gmsh::model::occ::synchronize();

        SetCoreOptions(settings);
        if (AsksForQuads(settings)) RecombineAllSurfaces(false);
        GenerateMesh(2);

        m_mesh.SetMeshAdditionElementFilter(2);
        return MESHING_SUCCEEDED;
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed to create 2D mesh!", e, fn);
        m_mesh.SetErrorMessage(FailureMessage(e, "the 2D mesh could not be generated"));
        session.ResetGmshSession();
        return MESHING_FAILED;
    }
}

}  // namespace Vorn
