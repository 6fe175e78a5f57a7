#include "mesh/Operations/Mesher2D.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Trsf.hxx>
#include <Bnd_Box.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include "core/Log/Log.h"
#include "core/Process/Interruption.h"
#include "mesh/GmshApi.h"
#include "mesh/MeshEngineWrapper.h"
#include "mesh/Operations/CurvedElements.h"
#include "mesh/Operations/ExpectedElementCount.h"
#include "mesh/Operations/FaceCurvature.h"
#include "mesh/Operations/MeshGeneration.h"
#include "mesh/Operations/ModelContent.h"
#include "mesh/Operations/GeometryImport.h"
#include "mesh/Operations/Mesher1D.h"
#include "mesh/Operations/SkinCheck.h"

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
// With other set, the one the mesher falls back on when gmsh's mesh was not
// sound: Frontal-Delaunay for Delaunay, Delaunay for every other.
double GmshAlgorithm(const Mesh2DSettings& settings, bool other = false)
{
    int algorithm = static_cast<int>(settings.GetMeshAlgorithmChoice());
    if (algorithm == QUASI_STRUCTURED_QUAD_ALGORITHM ||
        algorithm == static_cast<int>(Mesh2DAlgorithmChoice::DELAUNAY_QUAD)) {
        algorithm = static_cast<int>(Mesh2DAlgorithmChoice::FRONTAL);
    }
    if (other) {
        algorithm = static_cast<int>(algorithm == static_cast<int>(Mesh2DAlgorithmChoice::DELAUNAY)
                                         ? Mesh2DAlgorithmChoice::FRONTAL
                                         : Mesh2DAlgorithmChoice::DELAUNAY);
    }
    return static_cast<double>(algorithm);
}

// The elements per turn of 2 pi on a face refined by its curvature: gmsh's
// Mesh.MeshSizeFromCurvature at 12, a circle in 12 segments of 30 degrees
// (their chords 1.7 % of the radius off the arc), with which gmsh meshes a
// rod far thinner than the size soundly.
constexpr double kElementsPerTurn = 12.0;

// How far the refinement may take a mesh: kRefinementGrowth times the
// unrefined mesh (what gmsh made at the requested size, or what the shape's
// area holds at that size where that is more), or kRefinementFloor where
// that is more, and never past the bound of every request
// (kMaxExpectedElements). The sample parts, meshed at sizes from their
// diagonal over 25 to twice it, are refined to at most 2 times their
// unrefined mesh; the floor, about half a second of gmsh's meshing, lets a
// thin rod of a small shape take the many times its unrefined count that
// its curvature asks.
constexpr double kRefinementGrowth = 4.0;
constexpr double kRefinementFloor = 5.0e4;

double RefinementBound(double unrefined)
{
    return std::min(kMaxExpectedElements, std::max(kRefinementGrowth * unrefined, kRefinementFloor));
}

// The bound as messages explain it.
std::string RefinementBoundText(double unrefined)
{
    char text[160];
    std::snprintf(text, sizeof(text), "%g times the about %.3g elements of the unrefined mesh, at least %g",
                  kRefinementGrowth, unrefined, kRefinementFloor);
    return text;
}

// What a 2D meshing changes of the session besides its target's model: the
// options it sets and the current model. Kept when a call starts and put
// back, with the target's model removed, when Ctrl-C ends the call, so that
// the session is as it was before it.
class SessionKept {
public:
    SessionKept()
    {
        Gmsh::model::getCurrent(m_current);
        for (const char* name : kOptions) {
            try {
                m_options.emplace_back(name, Gmsh::option::getNumber(name));
            } catch (const std::exception&) {
                // An option this gmsh does not know is never set either.
            }
        }
    }
    void Restore(const MeshEngineWrapper& session, const Mesh& target) const
    {
        if (session.DoesMeshExist(target)) session.RemoveMesh(target);
        for (const auto& [name, value] : m_options) Gmsh::option::setNumber(name, value);
        std::vector<std::string> models;
        Gmsh::model::list(models);
        if (std::find(models.begin(), models.end(), m_current) != models.end()) {
            Gmsh::model::setCurrent(m_current);
        } else {
            session.ActivateMasterMesh();
        }
    }

private:
    static constexpr const char* kOptions[] = {
        "Mesh.MeshSizeMax", "Mesh.MeshSizeMin", "Mesh.Optimize", "Mesh.ToleranceInitialDelaunay",
        "Mesh.Algorithm3D", "Mesh.ElementOrder", "Mesh.Algorithm", "Mesh.RecombineAll",
        "Mesh.RecombinationAlgorithm", "Mesh.RecombineMinimumQuality", "Mesh.RecombineNodeRepositioning",
        "Mesh.RecombineOptimizeTopology", "Mesh.QualityType", "Mesh.AnisoMax", "Mesh.FlexibleTransfinite",
        "Mesh.Smoothing", "Mesh.QuadqsSizemapMethod", "Mesh.QuadqsTopologyOptimizationMethods",
        "Mesh.QuadqsRemeshingBoldness", "Mesh.QuadqsScalingOnTriangulation", "Mesh.MeshSizeFromPoints"};
    std::string m_current;
    std::vector<std::pair<std::string, double>> m_options;
};

// Gives the refined faces of the current model (gmsh surface tags, with
// their sizes in the shape's units), their curves and their points the
// size, times scale, through gmsh's size callback; none without refined
// faces. An entity shared by refined faces takes the smallest of their
// sizes. gmsh 4.8.4 applies Mesh.MeshSizeFromCurvature to every entity
// alike: the callback takes its rule to the refined faces alone.
void SetRefinedSizes(const std::map<int, double>& refined, double scale)
{
    if (refined.empty()) {
        Gmsh::model::mesh::removeSizeCallback();
        return;
    }
    DimTags surfaces;
    Gmsh::model::getEntities(surfaces, 2);
    std::map<std::pair<int, int>, double> sizes;
    const auto lower = [&](const std::pair<int, int>& entity, double size) {
        const auto found = sizes.find(entity);
        if (found == sizes.end() || size < found->second) sizes[entity] = size;
    };
    for (const auto& [surface, size] : refined) {
        if (std::find(surfaces.begin(), surfaces.end(), std::make_pair(2, surface)) == surfaces.end()) continue;
        lower({2, surface}, size * scale);
        DimTags curves, points;
        Gmsh::model::getBoundary({{2, surface}}, curves, false, false, false);
        for (auto& curve : curves) curve.second = std::abs(curve.second);
        Gmsh::model::getBoundary(curves, points, false, false, false);
        for (const auto& curve : curves) lower(curve, size * scale);
        for (const auto& point : points) lower({0, std::abs(point.second)}, size * scale);
    }
    Gmsh::model::mesh::setSizeCallback([sizes](int dim, int tag, double, double, double) {
        const auto found = sizes.find({dim, tag});
        return found == sizes.end() ? 1e22 : found->second;
    });
}

// The size bounds, the order, the algorithm and the recombination options
// shared by both meshing operations; the sizes for the shape scaled by scale,
// the algorithm the other one of GmshAlgorithm when asked, the refined faces
// at their sizes (SetRefinedSizes) with the minimum size lowered to theirs.
void SetCoreOptions(const Mesh2DSettings& settings, double scale = 1.0, bool otherAlgorithm = false,
                    const std::map<int, double>& refined = {})
{
    const double size = settings.GetElementSize() * scale;
    double minimum = static_cast<double>(static_cast<float>(size * 0.8));
    for (const auto& face : refined) minimum = std::min(minimum, face.second * scale);
    SetRefinedSizes(refined, scale);
    Gmsh::option::setNumber("Mesh.MeshSizeMin", minimum);
    Gmsh::option::setNumber("Mesh.MeshSizeMax", static_cast<double>(static_cast<float>(size * 1.2)));
    Gmsh::option::setNumber("Mesh.ElementOrder", GmshElementOrder(settings.GetElementOrder()));
    Gmsh::option::setNumber("Mesh.Algorithm", GmshAlgorithm(settings, otherAlgorithm));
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

// The index, among the faces of the shape, of the face gmsh imported as the
// surface: gmsh numbers the faces of a shape handed to a fresh model in the
// shape's own order, which the surface's box confirms; 0 when no face has
// its box.
int FaceIndexOfSurface(const TopTools_IndexedMapOfShape& faces, int surface)
{
    double box[6];
    Gmsh::model::getBoundingBox(2, surface, box[0], box[1], box[2], box[3], box[4], box[5]);
    const auto matches = [&](int index) {
        Bnd_Box own;
        BRepBndLib::Add(faces(index), own);
        if (own.IsVoid()) return false;
        double b[6];
        own.Get(b[0], b[1], b[2], b[3], b[4], b[5]);
        const double diagonal = std::hypot(b[3] - b[0], b[4] - b[1], b[5] - b[2]);
        for (int i = 0; i < 6; ++i) {
            if (!(std::abs(b[i] - box[i]) <= 1e-3 * diagonal + 1e-12)) return false;
        }
        return true;
    };
    if (surface >= 1 && surface <= faces.Extent() && matches(surface)) return surface;
    for (int index = 1; index <= faces.Extent(); ++index) {
        if (matches(index)) return index;
    }
    return 0;
}

// The shape's faces and all its sub-shapes, by which messages name a face.
struct ShapeFaces {
    explicit ShapeFaces(const TopoDS_Shape& shape)
    {
        TopExp::MapShapes(shape, TopAbs_FACE, faces);
        TopExp::MapShapes(shape, all);
    }
    // The face by its index among the shape's faces and its sub-shape ID
    // (GetSubShape): "face 3 of 6 (sub-shape ID 12)".
    std::string Name(int index) const
    {
        return "face " + std::to_string(index) + " of " + std::to_string(faces.Extent()) + " (sub-shape ID " +
               std::to_string(all.FindIndex(faces(index))) + ")";
    }
    TopTools_IndexedMapOfShape faces, all;
};

// Lists at most the first five items, then how many more there are.
std::string ListSome(std::size_t count, const std::function<std::string(std::size_t)>& item)
{
    const std::size_t shown = 5;
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i == shown) {
            text += "; and " + std::to_string(count - shown) + " more faces";
            break;
        }
        text += (i == 0 ? "" : "; ") + item(i);
    }
    return text;
}

// The faces that failed the skin check, named as the user finds them in the
// shape (its index among the shape's faces, its sub-shape ID), and what is
// wrong with each.
std::string DescribeFaultyFaces(const TopoDS_Shape& shape, const std::vector<SkinFaceFault>& faults)
{
    const ShapeFaces named(shape);
    return ListSome(faults.size(), [&](std::size_t i) {
        const int index = FaceIndexOfSurface(named.faces, faults[i].face);
        const std::string name = index > 0 ? named.Name(index) : "gmsh surface " + std::to_string(faults[i].face);
        return name + ": " + DescribeSkinFault(faults[i]);
    });
}

// The power of ten that brings the shape's box diagonal between 30 and 300,
// the size of a part in millimetres that gmsh meshes well; 1 when it lies
// there already or has no size.
double NaturalScale(const TopoDS_Shape& shape)
{
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    if (box.IsVoid()) return 1.0;
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    const double diagonal = std::hypot(x1 - x0, y1 - y0, z1 - z0);
    if (!(diagonal > 0) || !std::isfinite(diagonal)) return 1.0;
    const int power = static_cast<int>(std::floor(std::log10(300.0 / diagonal)));
    return power == 0 ? 1.0 : std::pow(10.0, power);
}

bool HasDegeneratedEdge(const TopoDS_Shape& shape)
{
    for (TopExp_Explorer it(shape, TopAbs_EDGE); it.More(); it.Next()) {
        if (BRep_Tool::Degenerated(TopoDS::Edge(it.Current()))) return true;
    }
    return false;
}

// Mends the 6-node triangles of the current model (CurvedElements.h); a
// mesh left with an unsound one is removed and made invalid, saying why.
bool MendCurvedSkin(Mesh& mesh, const char* fn)
{
    const std::string reason = MendCurrentCurvedTriangles();
    if (reason.empty()) return true;
    VORN_LOG_ERROR("Failed to create 2D mesh!: " + reason, fn);
    mesh.SetErrorMessage(reason);
    MeshEngineWrapper& session = MeshEngineWrapper::getInstance();
    if (session.DoesMeshExist(mesh)) session.RemoveMesh(mesh);
    session.ActivateMesh(mesh);
    return false;
}

// Keeps the mesh of the target's model without its geometry: the model is
// made again with the same entities as discrete ones, holding the same
// nodes, their coordinates multiplied by factor, and the same elements.
void KeepMeshOnly(MeshEngineWrapper& session, Mesh& mesh, double factor)
{
    DimTags entities;
    Gmsh::model::getEntities(entities, -1);
    std::vector<EntityContent> contents;
    for (const auto& entity : entities) {
        contents.push_back(ReadCurrentEntity(entity, false));
        for (double& x : contents.back().coordinates) x *= factor;
    }
    session.RemoveMesh(mesh);
    session.ActivateMesh(mesh);
    for (const EntityContent& c : contents) Gmsh::model::addDiscreteEntity(c.dim, c.tag);
    InstallModel(contents);
}

// Takes the size callback off gmsh when it goes, on every path: the
// callback stands for the whole session, the other meshers' runs included.
struct SizeCallbackRemoval {
    SizeCallbackRemoval() = default;
    SizeCallbackRemoval(const SizeCallbackRemoval&) = delete;
    SizeCallbackRemoval& operator=(const SizeCallbackRemoval&) = delete;
    ~SizeCallbackRemoval()
    {
        try {
            Gmsh::model::mesh::removeSizeCallback();
        } catch (...) {
        }
    }
};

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

void Mesher2D::_applySeeds(const std::vector<EdgeSeedingParameters>& given, double scale) const
{
    if (given.empty()) return;
    const double tolerance = ModelTolerance();
    std::vector<EdgeSeedingParameters> seeds = given;
    for (EdgeSeedingParameters& seed : seeds) {
        for (XYZ* p : {&seed.edge_start, &seed.edge_mid, &seed.edge_end}) {
            p->x *= scale;
            p->y *= scale;
            p->z *= scale;
        }
    }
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
    const SessionKept before;
    session.ActivateMesh(m_mesh);
    Gmsh::option::setNumber("Mesh.CharacteristicLengthMax", 1e22);
    Gmsh::option::setNumber("Mesh.CharacteristicLengthMin", 0);
    Gmsh::option::setNumber("Mesh.Optimize", 1);
    Gmsh::option::setNumber("Mesh.ToleranceInitialDelaunay", 1e-12);
    Gmsh::option::setNumber("Mesh.Algorithm3D", 1);

    const auto generate = [&](const TopoDS_Shape& shape, const Way& way) {
        importShapeForMeshing(shape, FaceImportOptions());
        Gmsh::model::occ::synchronize();

        const bool quads = AsksForQuads(settings);
        const bool quadrangleMode = quads && !seeds.empty();

        const double scale = way.scale;
        SetCoreOptions(settings, scale, way.otherAlgorithm, way.refined);
        Gmsh::option::setNumber("Mesh.QualityType", 2);
        Gmsh::option::setNumber("Mesh.AnisoMax", 10);
        Gmsh::option::setNumber("Mesh.FlexibleTransfinite", 0);
        Gmsh::option::setNumber("Mesh.Smoothing", 3);
        Gmsh::option::setNumber("Mesh.QuadqsSizemapMethod", 3);
        Gmsh::option::setNumber("Mesh.QuadqsTopologyOptimizationMethods", 0);
        Gmsh::option::setNumber("Mesh.QuadqsRemeshingBoldness", 0.75);
        Gmsh::option::setNumber("Mesh.QuadqsScalingOnTriangulation", 1);
        Gmsh::option::setNumber("Mesh.MeshSizeFromPoints", 0);

        _applySeeds(seeds, scale);
        if (quads) RecombineAllSurfaces(quadrangleMode);

        VORN_LOG_INFO("Calling gmsh::model::mesh::generate(2)...", fn);
        GenerateMeshInChild(2);
    };

    try {
        const SizeCallbackRemoval removal;
        generate(m_face, Way());
        if (!_meshSoundSkin(generate, settings, fn) || !MendCurvedSkin(m_mesh, fn)) return MESHING_FAILED;
        VORN_LOG_INFO("ComputeMesh succeeded | generatedElements=" + std::to_string(CountAllElements()), fn);
        m_mesh.SetMeshAdditionElementFilter(2);
        return MESHING_SUCCEEDED;
    } catch (const Interrupted&) {
        VORN_LOG_WARN("The 2D mesh was interrupted; the session is left as it was before.", fn);
        before.Restore(session, m_mesh);
        throw;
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
    const SessionKept before;
    session.ActivateMesh(m_mesh);
    const auto generate = [&](const TopoDS_Shape& shape, const Way& way) {
        importShapeForMeshing(shape, FaceImportOptions());
        Gmsh::model::occ::synchronize();

        DimTags curves;
        Gmsh::model::getEntities(curves, 1);
        for (const auto& curve : curves) {
            Gmsh::model::mesh::setTransfiniteCurve(curve.second, 1, "Progression", 1.0);
        }
        Gmsh::model::occ::synchronize();

        SetCoreOptions(settings, way.scale, way.otherAlgorithm, way.refined);
        if (AsksForQuads(settings)) RecombineAllSurfaces(false);
        GenerateMeshInChild(2);
    };
    try {
        const SizeCallbackRemoval removal;
        generate(m_face, Way());
        if (!_meshSoundSkin(generate, settings, fn) || !MendCurvedSkin(m_mesh, fn)) return MESHING_FAILED;
        m_mesh.SetMeshAdditionElementFilter(2);
        return MESHING_SUCCEEDED;
    } catch (const Interrupted&) {
        VORN_LOG_WARN("The 2D mesh was interrupted; the session is left as it was before.", fn);
        before.Restore(session, m_mesh);
        throw;
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed to create 2D mesh!", e, fn);
        m_mesh.SetErrorMessage(FailureMessage(e, "the 2D mesh could not be generated"));
        session.ResetGmshSession();
        return MESHING_FAILED;
    }
}

bool Mesher2D::_meshSoundSkin(const std::function<void(const TopoDS_Shape&, const Way&)>& generate,
                              const Mesh2DSettings& settings, const char* fn)
{
    std::vector<SkinFaceFault> faults = CheckCurrentSkin();
    if (faults.empty()) return true;
    const double firstCount = static_cast<double>(CountAllElements());
    MeshEngineWrapper& session = MeshEngineWrapper::getInstance();
    const ShapeFaces named(m_face);
    const std::string faces = DescribeFaultyFaces(m_face, faults);
    VORN_LOG_WARN("The 2D mesh is not sound on " + faces + "; meshing the shape again another way.", fn);

    std::string tried;
    // Meshes the shape again the way given; true when its skin is sound,
    // else the faults are those of that mesh (none when gmsh failed).
    const auto attempt = [&](const TopoDS_Shape& shape, const Way& way, const std::string& how) {
        tried += (tried.empty() ? "" : ", ") + how;
        faults.clear();
        if (session.DoesMeshExist(m_mesh)) session.RemoveMesh(m_mesh);
        session.ActivateMesh(m_mesh);
        try {
            generate(shape, way);
            faults = CheckCurrentSkin();
            if (!faults.empty()) {
                VORN_LOG_WARN("The 2D mesh of the shape " + how + " is not sound on " +
                                  DescribeFaultyFaces(way.scale == 1.0 ? m_face : shape, faults) + ".",
                              fn);
                return false;
            }
        } catch (const std::exception& e) {
            // A way gmsh fails on is one that gave no sound skin; the session
            // starts again as after any failed generation (its options back
            // at gmsh's defaults, which the options set before the first
            // generation are).
            VORN_LOG_WARN("The 2D mesh of the shape " + how + " failed: " + std::string(e.what()), fn);
            session.ResetGmshSession();
            return false;
        }
        if (way.scale != 1.0) KeepMeshOnly(session, m_mesh, 1.0 / way.scale);
        VORN_LOG_INFO("The 2D mesh of the shape " + how + " is sound.", fn);
        return true;
    };

    // The failing faces of the mesh in the model, by gmsh surface tag with
    // their index among the shape's faces: read while the model holds the
    // shape at its own scale.
    const auto failing = [&]() {
        std::vector<std::pair<int, int>> found;
        for (const SkinFaceFault& fault : faults) {
            const int index = FaceIndexOfSurface(named.faces, fault.face);
            if (index > 0) found.emplace_back(fault.face, index);
        }
        return found;
    };
    std::vector<std::pair<int, int>> toRefine = failing();

    // gmsh meshes an analytic surface in its own parameter box, whose shape
    // follows the part's absolute size (a cylinder's is angle by length),
    // and at some sizes keeps a fold there. First the shape scaled by a power
    // of ten to the size of a part in millimetres, whose mesh is scaled back
    // (Open CASCADE scales the tolerances with it); then the shape as
    // B-spline surfaces (what gmsh's own scaling makes of it), which gmsh
    // meshes in another box; last the other algorithm, at that size. All
    // keep the shape's faces in their order, and the faces refined of the
    // way given.
    const double scale = NaturalScale(m_face);
    TopoDS_Shape scaled = m_face;
    if (scale != 1.0) {
        gp_Trsf scaling;
        scaling.SetScale(gp_Pnt(0, 0, 0), scale);
        BRepBuilderAPI_Transform transform(m_face, scaling, true);
        if (transform.IsDone()) scaled = transform.Shape();
    }
    const auto otherWays = [&](const Way& given, const std::string& with) {
        if (!scaled.IsSame(m_face)) {
            Way way = given;
            way.scale = scale;
            if (attempt(scaled, way, "scaled by " + SizeText(scale) + " (its nodes scaled back)" + with)) return true;
        }
        // gmsh 4.8.4 can crash on a B-spline surface with a degenerated edge
        // (a converted cone's apex): only shapes without one are converted.
        if (!HasDegeneratedEdge(m_face)) {
            BRepBuilderAPI_NurbsConvert convert(m_face, true);
            if (convert.IsDone() && attempt(convert.Shape(), given, "as B-spline surfaces" + with)) return true;
        }
        Way other = given;
        other.scale = scaled.IsSame(m_face) ? 1.0 : scale;
        other.otherAlgorithm = true;
        const std::string algorithm = std::to_string(static_cast<int>(GmshAlgorithm(settings, true)));
        const std::string at = other.scale != 1.0 ? " scaled by " + SizeText(other.scale) : std::string();
        return attempt(scaled, other, "with gmsh's algorithm " + algorithm + at + with);
    };
    // A face on which an element of the requested size spans half a turn of
    // its sharpest bend or more (a rod far thinner than the size) has its
    // opposite sides meet in one element: no mesh at that size is sound
    // there, so where every failing face is such a face, the other ways,
    // which keep that size, are not tried before the refinement. A face
    // that bends less may fold for other reasons (gmsh's parameter box of
    // a part far larger than a millimetre part), which they mend.
    const double requested = settings.GetElementSize();
    std::map<int, double> bendSizes;
    bool onlyTooCoarse = !faults.empty() && toRefine.size() == faults.size();
    for (const auto& [surface, index] : toRefine) {
        const double curvature = LargestCurvature(TopoDS::Face(named.faces(index)));
        bendSizes[surface] = SizeFromCurvature(curvature, kElementsPerTurn);
        if (!(requested * curvature >= M_PI)) onlyTooCoarse = false;
    }
    if (onlyTooCoarse) {
        VORN_LOG_INFO("Every face that failed bends by half a turn or more within the element size " +
                          SizeText(requested) + ": it is refined without meshing the shape again at that size.",
                      fn);
    } else if (otherWays(Way(), "")) {
        return true;
    }

    // A face whose bend asks a smaller size than the settings allow can fold
    // because gmsh meshes it coarser: the failing faces too coarse for their
    // curvature are meshed at the size their curvature asks, and the faces
    // that fail then and are too coarse too join them. Each round adds a
    // face, so there are at most as many rounds as faces. Where the refined
    // faces alone do not mend the skin, the other ways are tried with them.
    // The refinement's elements are estimated from each face's area and
    // refined size before gmsh runs, and a round that would take the mesh
    // past its bound (RefinementBound) is declined, saying which faces would
    // need which sizes and how many elements.
    Way refined;
    const double largest = requested * 1.2;
    // The unrefined mesh: what gmsh made first, or what the shape's area
    // holds at the requested size where that is more.
    const double unrefined = std::max(
        firstCount, ExpectedSurfaceElements(TotalFaceArea(m_face), TotalEdgeLength(m_face), requested));
    const double bound = RefinementBound(unrefined);
    double expected = unrefined;
    std::vector<int> refinedIndices;
    // "4, 6, 36" and, past eight faces, "4, 6, 36, 37, 66, 67, 97, 98 and 8 more".
    const auto refinedFaces = [&]() {
        const std::size_t shown = 8;
        std::string text;
        for (std::size_t i = 0; i < refinedIndices.size() && i < shown; ++i) {
            text += (i == 0 ? "" : ", ") + std::to_string(refinedIndices[i]);
        }
        if (refinedIndices.size() > shown) text += " and " + std::to_string(refinedIndices.size() - shown) + " more";
        return text;
    };
    const auto count = [](double elements) {
        char text[32];
        std::snprintf(text, sizeof(text), "%.3g", elements);
        return std::string(text);
    };
    std::string declinedWhy;
    const auto refine = [&]() {
        struct Candidate {
            int surface, index;
            double size, elements;
        };
        std::vector<Candidate> round;
        double more = 0.0;
        for (const auto& [surface, index] : toRefine) {
            if (refined.refined.count(surface) != 0) continue;
            const TopoDS_Face& face = TopoDS::Face(named.faces(index));
            const auto known = bendSizes.find(surface);
            const double size = known != bendSizes.end()
                                    ? known->second
                                    : SizeFromCurvature(LargestCurvature(face), kElementsPerTurn);
            if (!(size < largest) || !(size > 0)) continue;
            const double elements = ExpectedSurfaceElements(TotalFaceArea(face), TotalEdgeLength(face), size);
            round.push_back({surface, index, size, elements});
            more += elements;
        }
        if (round.empty()) return false;
        const auto faceAt = [&](std::size_t i) {
            return named.Name(round[i].index) + " at the size " + SizeText(round[i].size) + " (about " +
                   count(round[i].elements) + " elements)";
        };
        if (!(expected + more <= bound)) {
            declinedWhy = "the refinement to the sizes the faces' curvature asks was declined: it would take "
                          "the mesh to about " + count(expected + more) + " elements, more than the " +
                          count(bound) + " a refinement may reach (" + RefinementBoundText(unrefined) + "), with " +
                          ListSome(round.size(), faceAt);
            VORN_LOG_WARN("The 2D mesh of the shape is not refined: " + declinedWhy + ".", fn);
            return false;
        }
        std::string sizes;
        for (std::size_t i = 0; i < round.size(); ++i) sizes += (i == 0 ? "" : "; ") + faceAt(i);
        VORN_LOG_INFO("Meshing the shape again with " + sizes + ": about " + count(expected + more) +
                          " elements in all, against about " + count(unrefined) + " unrefined.",
                      fn);
        expected += more;
        for (const Candidate& candidate : round) {
            refined.refined[candidate.surface] = candidate.size;
            refinedIndices.push_back(candidate.index);
        }
        return true;
    };
    const auto refinedHow = [&]() {
        double smallest = largest;
        for (const auto& face : refined.refined) smallest = std::min(smallest, face.second);
        const bool one = refined.refined.size() == 1;
        return std::string("with ") + (one ? "face " : "faces ") + refinedFaces() + " at the size" +
               (one ? " its" : "s their") + " curvature asks (" + (one ? "" : "down to ") + SizeText(smallest) +
               ")";
    };
    while (refine()) {
        if (attempt(m_face, refined, refinedHow())) return true;
        toRefine = failing();
    }
    if (!refined.refined.empty() && otherWays(refined, " and faces " + refinedFaces() + " refined")) return true;
    std::string message = "The 2D mesh is not sound on " + faces;
    if (!tried.empty()) message += " (nor when meshed again " + tried + ")";
    if (!declinedWhy.empty()) message += "; " + declinedWhy;
    message += ".";
    VORN_LOG_ERROR("Failed to create 2D mesh!: " + message, fn);
    m_mesh.SetErrorMessage(message);
    if (session.DoesMeshExist(m_mesh)) session.RemoveMesh(m_mesh);
    session.ActivateMesh(m_mesh);
    return false;
}

}  // namespace Vorn
