// Meshers against gmsh alone, in the same run, medians of three rounds:
//  1. 2D meshing of every face of the largest sample part through the mesh
//     factory, against gmsh importing and meshing the same STEP file itself,
//     printed for the meshing alone and with the file reading included
//     (goal: at most 1.3x with the reading).
//     The skin check the 2D mesher runs on every mesh it makes is timed
//     again on the same meshes, face by face and on the whole part meshed
//     in one call, and printed as a ratio to that 2D meshing (goal: at most
//     0.1); so is the check of the 6-node triangles of the whole part meshed
//     at second order, against that meshing.
//  2. Filling a closed surface mesh of about 100,000 triangles held by the
//     master mesh, against gmsh's own 3D meshing of the same surface
//     (goal: at most 1.5x); and the fill's analysis of the boundary's
//     shells (which shells there are, whether they cross and how they nest)
//     on the same surface and on it with a box cavity inside, a box standing
//     on it and a box through it, as a share of our fill's time (goal: at
//     most 0.1).
//  3. Filling the closed surface of a box half as wide in 6-node triangles
//     at second order, and the check of its 10-node tetrahedra (a Jacobian
//     determinant positive at their nodes and Gauss points, on the fill's
//     nodes and elements by tag, as the fill runs it), as a ratio to that
//     fill (goal: at most 0.1).
//  4. The 2D mesh of a whole part at the demo's size (its box diagonal over
//     12), meshed or refused, against gmsh's own unrefined mesh of the same
//     shape (the shape handed to gmsh, meshed with the same options, no skin
//     check, no refinement) (goal: at most 3x): the sample as1_pe_203, one
//     of whose rods folds and is refined, and a kit-made part of a plate
//     and sixteen wires of radius 0.05 beside it, which all fold and whose
//     refinement (some 2 million triangles, minutes of gmsh) is declined.
// Usage: meshers_bench [step file] [box side, 0 to skip the 3D part] [rounds]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include <BRepBndLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>
#include <Bnd_Box.hxx>
#include <TCollection_AsciiString.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Shape.hxx>

#include "bench/BenchSupport.h"
#include "core/Log/Log.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOM_Object.h"
#include "geomkit/STEPPlugin_IOperations.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "mesh/Entities/Mesh.h"
#include "mesh/GmshApi.h"
#include "mesh/MeshEngineWrapper.h"
#include "mesh/MeshFactory/MeshFactory.h"
#include "mesh/Operations/BoundaryShells.h"
#include "mesh/Operations/CurvedElements.h"
#include "mesh/Operations/Mesher3D.h"
#include "mesh/Operations/SkinCheck.h"

using namespace Vorn;

namespace {

using Clock = std::chrono::steady_clock;
using VornBench::Median;

double Seconds(Clock::time_point start) { return VornBench::Seconds(start, Clock::now()); }

std::size_t CountElements(int dim)
{
    std::vector<int> types;
    std::vector<std::vector<std::size_t>> tags, nodes;
    Gmsh::model::mesh::getElements(types, tags, nodes, dim, -1);
    std::size_t n = 0;
    for (const auto& t : tags) n += t.size();
    return n;
}

void Report(const char* what, double ours, double gmsh, double goal)
{
    const double ratio = ours / gmsh;
    std::printf("%-40s ours %8.3f s   gmsh %8.3f s   ratio %5.2f   (goal <= %.1f: %s)\n", what, ours, gmsh, ratio,
                goal, ratio <= goal ? "met" : "NOT met");
}

// The meshing parameters the 2D mesher uses for the default triangle
// settings of the size.
void SetDefaultTriangleOptions(double size)
{
    Gmsh::option::setNumber("Mesh.MeshSizeMin", static_cast<float>(size * 0.8));
    Gmsh::option::setNumber("Mesh.MeshSizeMax", static_cast<float>(size * 1.2));
    Gmsh::option::setNumber("Mesh.Algorithm", 5);
    Gmsh::option::setNumber("Mesh.ElementOrder", 1);
    Gmsh::option::setNumber("Mesh.Optimize", 1);
    Gmsh::option::setNumber("Mesh.RecombineAll", 0);
    Gmsh::option::setNumber("Mesh.RecombinationAlgorithm", 1);
    Gmsh::option::setNumber("Mesh.RecombineOptimizeTopology", 5);
    Gmsh::option::setNumber("Mesh.QualityType", 2);
    Gmsh::option::setNumber("Mesh.AnisoMax", 10);
    Gmsh::option::setNumber("Mesh.FlexibleTransfinite", 0);
    Gmsh::option::setNumber("Mesh.Smoothing", 3);
    Gmsh::option::setNumber("Mesh.MeshSizeFromPoints", 0);
}

// One round of the 2D comparison; the times in seconds.
struct FaceRound {
    double gmshRead = 0, gmshTotal = 0, kitRead = 0, oursTotal = 0;
    double faceChecks = 0, partMeshing = 0, partCheck = 0, curvedMeshing = 0, curvedCheck = 0;
    std::size_t checkFaults = 0;
    bool curvedUnsound = false;
    double size = 0;
    std::size_t gmshFaces = 0, gmshTriangles = 0, ourTriangles = 0;
    int faces = 0, failed = 0;
    bool read = false;
};

FaceRound FaceRoundOnce(const std::string& stepFile)
{
    FaceRound r;
    // gmsh alone: import the file and mesh every face in one go.
    const auto gmshStart = Clock::now();
    Mesh reference(true);
    MeshEngineWrapper::getInstance().ActivateMesh(reference);
    std::vector<std::pair<int, int>> imported;
    Gmsh::model::occ::importShapes(stepFile, imported, true, "");
    Gmsh::model::occ::synchronize();
    r.gmshRead = Seconds(gmshStart);
    double x0, y0, z0, x1, y1, z1;
    Gmsh::model::getBoundingBox(-1, -1, x0, y0, z0, x1, y1, z1);
    r.size = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0) + (z1 - z0) * (z1 - z0)) / 100.0;
    SetDefaultTriangleOptions(r.size);
    Gmsh::model::mesh::generate(2);
    r.gmshTotal = Seconds(gmshStart);
    std::vector<std::pair<int, int>> surfaces;
    Gmsh::model::getEntities(surfaces, 2);
    r.gmshFaces = surfaces.size();
    r.gmshTriangles = CountElements(2);
    MeshEngineWrapper::getInstance().RemoveMesh(reference);

    // Through the mesh factory: read the file with the kit, mesh face by face.
    const auto oursStart = Clock::now();
    STEPPlugin_IOperations step(GEOMImpl_Gen::GetGeometryEngine());
    Handle(GEOM_Object) part;
    step.ImportSTEP(part, TCollection_AsciiString(stepFile.c_str()), true, false);
    if (part.IsNull()) return r;
    r.read = true;
    r.kitRead = Seconds(oursStart);
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(part->GetValue(), TopAbs_FACE, faces);
    MeshFactory factory;
    Mesh2DSettings settings = Mesh2DSettings::GetDefaultTriaMeshSettings(r.size);
    std::vector<Mesh> meshes;
    meshes.reserve(faces.Extent());
    for (int i = 1; i <= faces.Extent(); ++i) {
        STEPPlugin_IOperations wrap(GEOMImpl_Gen::GetGeometryEngine());
        Handle(GEOM_Object) face = wrap._copyShape(faces(i));
        meshes.emplace_back(true);
        factory.Create2DMesh(meshes.back(), face, settings, false);
        if (!meshes.back().IsValid()) {
            ++r.failed;
            continue;
        }
        r.ourTriangles += CountElements(2);
    }
    r.oursTotal = Seconds(oursStart);
    r.faces = faces.Extent();
    // The skin check again on each face's mesh, on its own.
    for (const Mesh& mesh : meshes) {
        if (!mesh.IsValid()) continue;
        Gmsh::model::setCurrent(mesh.GetModelName());
        const auto checkStart = Clock::now();
        r.checkFaults += CheckCurrentSkin().size();
        r.faceChecks += Seconds(checkStart);
    }
    for (const Mesh& mesh : meshes) MeshEngineWrapper::getInstance().RemoveMesh(mesh);

    // The whole part in one call (its faces share their curves' nodes), and
    // the check again on that mesh.
    const auto partStart = Clock::now();
    Mesh whole(true);
    factory.Create2DMesh(whole, part, settings, false);
    r.partMeshing = Seconds(partStart);
    if (whole.IsValid()) {
        Gmsh::model::setCurrent(whole.GetModelName());
        const auto checkStart = Clock::now();
        r.checkFaults += CheckCurrentSkin().size();
        r.partCheck = Seconds(checkStart);
        MeshEngineWrapper::getInstance().RemoveMesh(whole);
    } else {
        ++r.failed;
    }
    // At second order, and the check of its 6-node triangles again (on a
    // mesh the mesher has checked and mended: the check alone).
    const auto curvedStart = Clock::now();
    Mesh curved(true);
    Mesh2DSettings second = settings;
    second.SetElementOrder(MeshElementOrder::SECOND);
    factory.Create2DMesh(curved, part, second, false);
    r.curvedMeshing = Seconds(curvedStart);
    if (curved.IsValid()) {
        Gmsh::model::setCurrent(curved.GetModelName());
        const auto checkStart = Clock::now();
        r.curvedUnsound = !MendCurrentCurvedTriangles().empty();
        r.curvedCheck = Seconds(checkStart);
        MeshEngineWrapper::getInstance().RemoveMesh(curved);
    } else {
        ++r.failed;
    }
    return r;
}

void BenchFaces(const std::string& stepFile, int rounds)
{
    std::printf("2D meshing of every face of %s, medians of %d rounds\n", stepFile.c_str(), rounds);
    std::vector<double> gmshRead, gmshMeshing, gmshTotal, kitRead, oursMeshing, oursTotal;
    std::vector<double> faceChecks, partMeshing, partCheck, curvedMeshing, curvedCheck;
    FaceRound last;
    for (int round = 0; round < rounds; ++round) {
        last = FaceRoundOnce(stepFile);
        if (!last.read) {
            std::printf("  could not read the file\n");
            return;
        }
        gmshRead.push_back(last.gmshRead);
        gmshMeshing.push_back(last.gmshTotal - last.gmshRead);
        gmshTotal.push_back(last.gmshTotal);
        kitRead.push_back(last.kitRead);
        oursMeshing.push_back(last.oursTotal - last.kitRead);
        oursTotal.push_back(last.oursTotal);
        faceChecks.push_back(last.faceChecks);
        partMeshing.push_back(last.partMeshing);
        partCheck.push_back(last.partCheck);
        curvedMeshing.push_back(last.curvedMeshing);
        curvedCheck.push_back(last.curvedCheck);
    }
    std::printf("  element size %.4f; gmsh: %zu faces, %zu surface elements; ours: %d faces (%d failed), %zu "
                "surface elements\n  file read: gmsh %.3f s, kit %.3f s\n",
                last.size, last.gmshFaces, last.gmshTriangles, last.faces, last.failed, last.ourTriangles,
                Median(gmshRead), Median(kitRead));
    std::printf("%-40s ours %8.3f s   gmsh %8.3f s   ratio %5.2f\n", "2D, every face (meshing alone)",
                Median(oursMeshing), Median(gmshMeshing), Median(oursMeshing) / Median(gmshMeshing));
    Report("2D, every face (file read included)", Median(oursTotal), Median(gmshTotal), 1.3);
    std::printf("  skin check: %zu faulty faces found again (0 expected: the meshes were sound)\n", last.checkFaults);
    const auto check = [](const char* what, double checking, double meshing) {
        const double ratio = checking / meshing;
        std::printf("%-40s check %7.3f s   2D mesh %7.3f s   ratio %5.3f   (goal <= 0.1: %s)\n", what, checking,
                    meshing, ratio, ratio <= 0.1 ? "met" : "NOT met");
    };
    check("skin check, every face", Median(faceChecks), Median(oursMeshing));
    check("skin check, whole part in one call", Median(partCheck), Median(partMeshing));
    std::printf("  6-node triangles left unsound by the 2D mesher: %s (none expected)\n",
                last.curvedUnsound ? "some" : "none");
    check("6-node triangle check, whole part", Median(curvedCheck), Median(curvedMeshing));
}

struct Surface {
    std::vector<std::size_t> nodeTags;
    std::vector<double> coordinates;
    std::vector<std::size_t> triangleTags;
    std::vector<std::size_t> triangleNodes;
};

// The closed surface of an n x n x h box of unit squares, two triangles each.
Surface BoxSurface(int n, int h)
{
    Surface s;
    std::map<std::tuple<int, int, int>, std::size_t> tagOf;
    auto node = [&](int i, int j, int k) {
        auto [it, inserted] = tagOf.emplace(std::make_tuple(i, j, k), tagOf.size() + 1);
        if (inserted) {
            s.nodeTags.push_back(it->second);
            s.coordinates.insert(s.coordinates.end(), {double(i), double(j), double(k)});
        }
        return it->second;
    };
    auto quad = [&](std::size_t a, std::size_t b, std::size_t c, std::size_t d) {
        s.triangleTags.push_back(s.triangleTags.size() + 1);
        s.triangleNodes.insert(s.triangleNodes.end(), {a, b, c});
        s.triangleTags.push_back(s.triangleTags.size() + 1);
        s.triangleNodes.insert(s.triangleNodes.end(), {a, c, d});
    };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            quad(node(i, j, 0), node(i, j + 1, 0), node(i + 1, j + 1, 0), node(i + 1, j, 0));
            quad(node(i, j, h), node(i + 1, j, h), node(i + 1, j + 1, h), node(i, j + 1, h));
        }
        for (int k = 0; k < h; ++k) {
            quad(node(i, 0, k), node(i + 1, 0, k), node(i + 1, 0, k + 1), node(i, 0, k + 1));
            quad(node(i, n, k), node(i, n, k + 1), node(i + 1, n, k + 1), node(i + 1, n, k));
            quad(node(0, i, k), node(0, i, k + 1), node(0, i + 1, k + 1), node(0, i + 1, k));
            quad(node(n, i, k), node(n, i + 1, k), node(n, i + 1, k + 1), node(n, i, k + 1));
        }
    }
    return s;
}

// Places the surface's triangles (3- or 6-node: the shape, whose number is
// gmsh's element type) in the master mesh as the component with the ID;
// gives their element IDs there.
std::unordered_set<int> PlaceInMaster(const Surface& surface, int componentId, ElementShape shape)
{
    MasterMesh& master = MasterMesh::getInstance();
    {
        Mesh standalone(true);
        MeshEngineWrapper::getInstance().ActivateMesh(standalone);
        const int points = Gmsh::model::addDiscreteEntity(0);
        Gmsh::model::mesh::addNodes(0, points, surface.nodeTags, surface.coordinates);
        const int faces = Gmsh::model::addDiscreteEntity(2);
        Gmsh::model::mesh::addElementsByType(faces, static_cast<int>(shape), surface.triangleTags,
                                             surface.triangleNodes);
        ComponentMesh component(componentId, 2, 3, 4, 5);
        master.ExtendComponentMesh(component, standalone, {{shape, SolverElementType::S3}}, false);
    }
    const auto& ids =
        master.GetComponentMesh(componentId)->GetElementsByDimension(ElementDimension::TWO)->ElementIds();
    return std::unordered_set<int>(ids.begin(), ids.end());
}

void BenchVolume(int side, int height, int rounds)
{
    const Surface surface = BoxSurface(side, height);
    std::printf("3D filling of a closed surface of %zu triangles (%zu nodes), medians of %d rounds\n",
                surface.triangleTags.size(), surface.nodeTags.size(), rounds);

    // Ours: the surface held by the master mesh, filled by the 3D mesher.
    const std::unordered_set<int> boundary = PlaceInMaster(surface, 1, ElementShape::TRIANGLE_3NODE);

    std::vector<double> gmshTimes, oursTimes;
    std::size_t gmshTets = 0, ourTets = 0;
    std::string failure;
    for (int round = 0; round < rounds; ++round) {
        // gmsh alone: the same surface as one discrete entity, closed and
        // meshed.
        const auto gmshStart = Clock::now();
        Mesh reference(true);
        MeshEngineWrapper::getInstance().ActivateMesh(reference);
        const int entity = Gmsh::model::addDiscreteEntity(2);
        Gmsh::model::mesh::addNodes(2, entity, surface.nodeTags, surface.coordinates);
        Gmsh::model::mesh::addElementsByType(entity, 2, surface.triangleTags, surface.triangleNodes);
        const int loop = Gmsh::model::geo::addSurfaceLoop({entity});
        Gmsh::model::geo::addVolume({loop});
        Gmsh::model::geo::synchronize();
        Gmsh::option::setNumber("Mesh.Algorithm3D", 1);
        Gmsh::option::setNumber("Mesh.Optimize", 1);
        Gmsh::option::setNumber("Mesh.OptimizeNetgen", 0);
        Gmsh::option::setNumber("Mesh.ToleranceInitialDelaunay", 1e-10);
        Gmsh::option::setNumber("Mesh.CharacteristicLengthMax", 1.0);
        Gmsh::option::setNumber("Mesh.ElementOrder", 1);
        Gmsh::option::setNumber("Mesh.Renumber", 0);
        Gmsh::model::mesh::generate(3);
        gmshTimes.push_back(Seconds(gmshStart));
        gmshTets = CountElements(3);
        MeshEngineWrapper::getInstance().RemoveMesh(reference);

        const auto oursStart = Clock::now();
        Mesh target(true);
        Mesher3D::Generate3DMesh(target, boundary,
                                 Mesh3DSettings(1.0, Target3DMeshType::TETRA,
                                                Mesh3DAlgorithmChoice::BASE_TETRAHEDRALIZATION,
                                                MeshElementOrder::FIRST));
        oursTimes.push_back(Seconds(oursStart));
        ourTets = 0;
        if (target.IsValid()) {
            Gmsh::model::setCurrent(target.GetModelName());
            ourTets = CountElements(3);
            MeshEngineWrapper::getInstance().RemoveMesh(target);
        } else {
            failure = " - FAILED: " + target.GetErrorMessage();
        }
    }
    std::printf("  gmsh: %zu tetrahedra; ours: %zu tetrahedra%s\n", gmshTets, ourTets, failure.c_str());
    Report("3D, closed surface", Median(oursTimes), Median(gmshTimes), 1.5);

    // The shell analysis alone (which shells there are, whether they
    // cross, how they nest), on the surface and on it with a second shell:
    // a cavity of a third of its side inside, whose grid lines lie on the
    // surface's (rays from the cavity run through the surface's edges
    // before one decides); a box standing on it, its nodes inside the
    // surface's triangles (touching: every facet near the contact is
    // tested); a box through its top (crossing: the search stops at the
    // first crossing).
    struct Variant {
        const char* what;
        int height;
        double offset[3];
        bool inward;
    };
    const Variant variants[] = {
        {"3D, shell analysis", 0, {0, 0, 0}, false},
        {"3D, shell analysis with a cavity", height - 2, {side / 3.0, side / 3.0, 1.0}, true},
        {"3D, shells touching (box standing on it)", height, {side / 3.0 + 0.37, side / 3.0 + 0.61, double(height)},
         false},
        {"3D, shells crossing (box through it)", height, {side / 3.0 + 0.37, side / 3.0 + 0.61, height / 2.0 + 0.3},
         false},
    };
    for (const Variant& variant : variants) {
        std::vector<double> xyz = surface.coordinates;
        std::vector<ShellFacet> facets;
        auto add = [&](const Surface& s, int first, bool inward) {
            for (std::size_t t = 0; t < s.triangleTags.size(); ++t) {
                ShellFacet facet;
                for (int c = 0; c < 3; ++c) facet.corners[c] = first + static_cast<int>(s.triangleNodes[3 * t + c]) - 1;
                if (inward) std::swap(facet.corners[1], facet.corners[2]);
                facets.push_back(facet);
            }
        };
        add(surface, 0, false);
        if (variant.height > 0) {
            const Surface second = BoxSurface(side / 3, variant.height);
            const int first = static_cast<int>(xyz.size() / 3);
            for (std::size_t i = 0; i < second.coordinates.size(); ++i) {
                xyz.push_back(second.coordinates[i] + variant.offset[i % 3]);
            }
            add(second, first, variant.inward);
        }
        std::vector<double> times;
        BoundaryShells shells;
        for (int round = 0; round < rounds; ++round) {
            const auto start = Clock::now();
            shells = FindBoundaryShells(xyz, facets);
            times.push_back(Seconds(start));
        }
        const double analysis = Median(times);
        const double ratio = analysis / Median(oursTimes);
        std::string found;
        for (int depth : shells.depth) found += " " + std::to_string(depth);
        found = std::to_string(shells.Count()) + " shells (depths" + found + ")";
        if (shells.crossing.first >= 0) found += ", crossing";
        std::printf("%-44s %8.4f s   %-30s ratio to our fill %.4f (goal <= 0.1: %s)\n", variant.what, analysis,
                    found.c_str(), ratio, ratio <= 0.1 ? "met" : "NOT met");
    }
}

// The surface with a midside node on every edge of its triangles (gmsh's
// 6-node triangles), its node tags going on from the surface's.
Surface SecondOrder(const Surface& s)
{
    Surface quadratic = s;
    quadratic.triangleNodes.clear();
    std::map<std::pair<std::size_t, std::size_t>, std::size_t> midside;
    auto middle = [&](std::size_t a, std::size_t b) {
        const auto key = std::minmax(a, b);
        auto [it, inserted] = midside.emplace(key, quadratic.nodeTags.size() + 1);
        if (inserted) {
            quadratic.nodeTags.push_back(it->second);
            for (int c = 0; c < 3; ++c) {
                const double* p = &s.coordinates[3 * (a - 1)];
                const double* q = &s.coordinates[3 * (b - 1)];
                quadratic.coordinates.push_back(0.5 * (p[c] + q[c]));
            }
        }
        return it->second;
    };
    for (std::size_t t = 0; t < s.triangleTags.size(); ++t) {
        const std::size_t* k = &s.triangleNodes[3 * t];
        quadratic.triangleNodes.insert(quadratic.triangleNodes.end(),
                                       {k[0], k[1], k[2], middle(k[0], k[1]), middle(k[1], k[2]), middle(k[2], k[0])});
    }
    return quadratic;
}

void BenchCurvedCheck(int side, int height, int rounds)
{
    const Surface surface = SecondOrder(BoxSurface(side, height));
    std::printf("3D filling at second order of a closed surface of %zu 6-node triangles, medians of %d rounds\n",
                surface.triangleTags.size(), rounds);
    const std::unordered_set<int> boundary = PlaceInMaster(surface, 2, ElementShape::TRIANGLE_6NODE_SECOND_ORDER);
    std::vector<double> fills, checks;
    std::size_t tetrahedra = 0, unsound = 0;
    std::string failure;
    for (int round = 0; round < rounds; ++round) {
        const auto fillStart = Clock::now();
        Mesh target(true);
        Mesher3D::Generate3DMesh(target, boundary,
                                 Mesh3DSettings(1.0, Target3DMeshType::TETRA,
                                                Mesh3DAlgorithmChoice::BASE_TETRAHEDRALIZATION,
                                                MeshElementOrder::SECOND));
        fills.push_back(Seconds(fillStart));
        if (!target.IsValid()) {
            failure = " - FAILED: " + target.GetErrorMessage();
            break;
        }
        // What the fill checks: its nodes and 10-node tetrahedra by tag.
        Gmsh::model::setCurrent(target.GetModelName());
        std::vector<std::size_t> nodeTags, elementTags, elementNodes;
        std::vector<double> coordinates, parametric;
        Gmsh::model::mesh::getNodes(nodeTags, coordinates, parametric, -1, -1, true, false);
        Gmsh::model::mesh::getElementsByType(11, elementTags, elementNodes);
        const auto checkStart = Clock::now();
        TaggedTetrahedra fill;
        fill.AddNodes(nodeTags, coordinates);
        fill.AddElements(elementTags, elementNodes);
        unsound = UnsoundTetrahedra(fill.xyz, fill.elements).size();
        checks.push_back(Seconds(checkStart));
        tetrahedra = fill.elements.size();
        MeshEngineWrapper::getInstance().RemoveMesh(target);
    }
    if (checks.empty()) {
        std::printf("  the fill failed%s\n", failure.c_str());
        return;
    }
    const double ratio = Median(checks) / Median(fills);
    std::printf("  %zu 10-node tetrahedra, %zu unsound\n", tetrahedra, unsound);
    std::printf("%-40s check %7.3f s   fill %7.3f s   ratio %5.3f   (goal <= 0.1: %s)\n",
                "3D, curved element check", Median(checks), Median(fills), ratio, ratio <= 0.1 ? "met" : "NOT met");
}


// A plate 100 x 100 x 5 and, 15 above it, sixteen wires of radius 0.05 along
// x, 100 long: every wire folds at the demo's size, and refined to 12
// elements per turn they would take some 2 million triangles.
TopoDS_Shape PlateAndWires()
{
    BRep_Builder builder;
    TopoDS_Compound part;
    builder.MakeCompound(part);
    builder.Add(part, BRepPrimAPI_MakeBox(100.0, 100.0, 5.0).Shape());
    const int wires = 16;
    for (int i = 0; i < wires; ++i) {
        const gp_Ax2 axis(gp_Pnt(0.0, 100.0 * (i + 0.5) / wires, 20.0), gp_Dir(1.0, 0.0, 0.0));
        builder.Add(part, BRepPrimAPI_MakeCylinder(axis, 0.05, 100.0).Shape());
    }
    return part;
}

double Diagonal(const TopoDS_Shape& shape)
{
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    return std::hypot(x1 - x0, y1 - y0, z1 - z0);
}

void BenchWholePart(const char* what, const TopoDS_Shape& shape, int rounds)
{
    if (shape.IsNull()) {
        std::printf("%s: no shape\n", what);
        return;
    }
    const double size = Diagonal(shape) / 12.0;
    STEPPlugin_IOperations wrap(GEOMImpl_Gen::GetGeometryEngine());
    Handle(GEOM_Object) part = wrap._copyShape(shape);
    MeshFactory factory;
    std::vector<double> gmshTimes, oursTimes;
    std::size_t gmshElements = 0, ourElements = 0;
    std::string outcome;
    for (int round = 0; round < rounds; ++round) {
        // gmsh alone: the shape handed over, meshed once with the options
        // the 2D mesher gives the default triangle settings.
        const auto gmshStart = Clock::now();
        Mesh reference(true);
        MeshEngineWrapper::getInstance().ActivateMesh(reference);
        std::vector<std::pair<int, int>> imported;
        Gmsh::model::occ::importShapesNativePointer(&shape, imported, true);
        Gmsh::model::occ::synchronize();
        SetDefaultTriangleOptions(size);
        Gmsh::model::mesh::generate(2);
        gmshTimes.push_back(Seconds(gmshStart));
        gmshElements = CountElements(2);
        MeshEngineWrapper::getInstance().RemoveMesh(reference);

        const auto oursStart = Clock::now();
        Mesh mesh(true);
        factory.Create2DMesh(mesh, part, Mesh2DSettings::GetDefaultTriaMeshSettings(size), false);
        oursTimes.push_back(Seconds(oursStart));
        if (mesh.IsValid()) {
            Gmsh::model::setCurrent(mesh.GetModelName());
            ourElements = CountElements(2);
            outcome = "meshed, " + std::to_string(ourElements) + " surface elements";
            MeshEngineWrapper::getInstance().RemoveMesh(mesh);
        } else {
            const std::string message = mesh.GetErrorMessage();
            const std::size_t declined = message.find("the refinement");
            outcome = "refused: ..." + message.substr(declined == std::string::npos ? 0 : declined, 160) + "...";
        }
    }
    std::printf("2D mesh of %s at its diagonal over 12 (size %.4g), medians of %d rounds\n  gmsh alone: %zu surface "
                "elements (unrefined, unchecked); ours: %s\n",
                what, size, rounds, gmshElements, outcome.c_str());
    char line[96];
    std::snprintf(line, sizeof(line), "2D, %s whole", what);
    Report(line, Median(oursTimes), Median(gmshTimes), 3.0);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string stepFile = argc > 1 ? argv[1] : VornBench::StepSampleOrExit("Ventilator.stp");
    const int side = argc > 2 ? std::atoi(argv[2]) : 150;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    // Keep the meshers' log lines out of the timings' way.
    const std::string log = (std::filesystem::temp_directory_path() / "vorn_meshers_bench.log").string();
    Log::SetOutputFile(log);
    MeshEngineWrapper::getInstance();
    BenchFaces(stepFile, rounds);
    if (side > 0) BenchVolume(side, 5, rounds);
    if (side > 0) BenchCurvedCheck(side / 2, 5, rounds);
    BenchWholePart("as1_pe_203", VornBench::ReadStepSample("as1_pe_203.stp"), rounds);
    BenchWholePart("plate and wires", PlateAndWires(), rounds);
    std::printf("(log of the meshers in %s)\n", log.c_str());
    return 0;
}
