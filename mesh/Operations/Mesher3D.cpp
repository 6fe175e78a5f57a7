#include "mesh/Operations/Mesher3D.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <unordered_map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Log/Log.h"
#include "mesh/GmshApi.h"
#include "mesh/MeshEngineWrapper.h"
#include "mesh/Operations/ExpectedElementCount.h"
#include "mesh/Operations/MeshGeneration.h"
#include "mesh/Operations/Mesher1D.h"

namespace Vorn {

namespace {

const char* const kFunction = "Vorn::Mesher3D::Generate3DMesh";

// What the target model is built from: the boundary nodes with their
// coordinates and the boundary elements grouped by gmsh element type.
struct Boundary {
    std::vector<std::size_t> nodeTags;
    std::vector<double> coordinates;
    std::vector<int> elementTypes;
    std::vector<std::vector<std::size_t>> elementTags;
    std::vector<std::vector<std::size_t>> elementNodes;
};

Boundary GatherBoundary(const std::unordered_set<int>& ids)
{
    Boundary boundary;

    std::vector<std::size_t> allNodeTags;
    std::vector<double> allCoordinates;
    std::vector<double> parametric;
    Gmsh::model::mesh::getNodes(allNodeTags, allCoordinates, parametric, -1, -1, false, false);
    const std::size_t masterNodeCount = allNodeTags.size();

    std::vector<int> types;
    std::vector<std::vector<std::size_t>> tags;
    std::vector<std::vector<std::size_t>> nodes;
    Gmsh::model::mesh::getElements(types, tags, nodes, -1, -1);

    std::unordered_set<int> nodeSet;
    for (std::size_t t = 0; t < types.size(); ++t) {
        const std::size_t count = tags[t].size();
        if (count == 0) continue;
        const std::size_t perElement = nodes[t].size() / count;
        std::vector<std::size_t> keptTags;
        std::vector<std::size_t> keptNodes;
        for (std::size_t e = 0; e < count; ++e) {
            if (ids.count(static_cast<int>(tags[t][e])) == 0) continue;
            keptTags.push_back(tags[t][e]);
            const std::size_t* first = nodes[t].data() + e * perElement;
            keptNodes.insert(keptNodes.end(), first, first + perElement);
            if (nodeSet.size() >= masterNodeCount) continue;
            for (std::size_t k = 0; k < perElement; ++k) nodeSet.insert(static_cast<int>(first[k]));
        }
        if (keptTags.empty()) continue;
        boundary.elementTypes.push_back(types[t]);
        boundary.elementTags.push_back(std::move(keptTags));
        boundary.elementNodes.push_back(std::move(keptNodes));
    }

    boundary.nodeTags.reserve(nodeSet.size());
    boundary.coordinates.reserve(3 * nodeSet.size());
    std::vector<double> coordinate;
    for (int tag : nodeSet) {
        Gmsh::model::mesh::getNode(static_cast<std::size_t>(tag), coordinate, parametric);
        boundary.coordinates.insert(boundary.coordinates.end(), coordinate.begin(), coordinate.begin() + 3);
        boundary.nodeTags.push_back(static_cast<std::size_t>(tag));
    }
    return boundary;
}

// Refuses a size that would fill the boundary with more tetrahedra than a
// mesh may hold. The volume the boundary encloses is bounded from above
// without trusting the orientation of its elements (faces meshed one by one
// need not agree): by the volume of the nodes' bounding box and by the
// isoperimetric bound area^(3/2) / (6 sqrt(pi)) from the boundary's area.
void CheckBoundaryElementCount(const Boundary& boundary, double size)
{
    if (boundary.nodeTags.empty()) return;
    std::unordered_map<std::size_t, std::size_t> index;
    double low[3], high[3];
    for (std::size_t i = 0; i < boundary.nodeTags.size(); ++i) {
        index.emplace(boundary.nodeTags[i], i);
        for (int c = 0; c < 3; ++c) {
            const double value = boundary.coordinates[3 * i + c];
            low[c] = i == 0 ? value : std::min(low[c], value);
            high[c] = i == 0 ? value : std::max(high[c], value);
        }
    }
    const double box = (high[0] - low[0]) * (high[1] - low[1]) * (high[2] - low[2]);
    // Corners of the triangles (gmsh types 2 and 9) and quadrangles (3, 10
    // and 16) as triangles.
    double area = 0.0;
    auto triangle = [&](std::size_t a, std::size_t b, std::size_t c) {
        const auto ia = index.find(a), ib = index.find(b), ic = index.find(c);
        if (ia == index.end() || ib == index.end() || ic == index.end()) return;
        const double* p = &boundary.coordinates[3 * ia->second];
        const double* q = &boundary.coordinates[3 * ib->second];
        const double* r = &boundary.coordinates[3 * ic->second];
        const double u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
        const double v[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    };
    for (std::size_t t = 0; t < boundary.elementTypes.size(); ++t) {
        const int type = boundary.elementTypes[t];
        const bool tri = type == 2 || type == 9;
        const bool quad = type == 3 || type == 10 || type == 16;
        const std::size_t count = boundary.elementTags[t].size();
        if ((!tri && !quad) || count == 0) continue;
        const std::size_t n = boundary.elementNodes[t].size() / count;
        for (std::size_t e = 0; e < count; ++e) {
            const std::size_t* k = boundary.elementNodes[t].data() + e * n;
            triangle(k[0], k[1], k[2]);
            if (quad) triangle(k[0], k[2], k[3]);
        }
    }
    const double isoperimetric = std::pow(area, 1.5) / (6.0 * std::sqrt(M_PI));
    const double volume = std::min(box, isoperimetric);
    CheckExpectedElements(ExpectedVolumeElements(volume, size), "3D mesher", "the element size " + SizeText(size),
                          "enclosed volume at most " + SizeText(volume));
}

// Builds the discrete surface, its surface loop and the volume in the current
// model; returns the volume's tag.
int BuildTarget(const Boundary& boundary)
{
    const int surface = Gmsh::model::addDiscreteEntity(2);
    Gmsh::model::mesh::addNodes(2, surface, boundary.nodeTags, boundary.coordinates);
    const int loop = Gmsh::model::geo::addSurfaceLoop({surface});
    const int volume = Gmsh::model::geo::addVolume({loop});
    Gmsh::model::geo::synchronize();
    for (std::size_t t = 0; t < boundary.elementTypes.size(); ++t) {
        Gmsh::model::mesh::addElements(2, surface, {boundary.elementTypes[t]}, {boundary.elementTags[t]},
                                       {boundary.elementNodes[t]});
    }
    return volume;
}

void SetBaseOptions(const Mesh3DSettings& settings)
{
    Gmsh::option::setNumber("Mesh.Algorithm3D", 1);
    Gmsh::option::setNumber("Mesh.RandomFactor3D", 1e-12);
    Gmsh::option::setNumber("Mesh.Algorithm", 5);
    Gmsh::option::setNumber("Mesh.Optimize", 1);
    Gmsh::option::setNumber("Mesh.OptimizeNetgen", 0);
    Gmsh::option::setNumber("Mesh.ToleranceInitialDelaunay", 1e-10);
    Gmsh::option::setNumber("Mesh.CharacteristicLengthMax", settings.GetElementSize());
    // gmsh's order numbers: first order 1, second order 2.
    Gmsh::option::setNumber("Mesh.ElementOrder", settings.GetElementOrder() == MeshElementOrder::SECOND ? 2 : 1);
    // gmsh renumbers nodes and elements after generating by default; the
    // boundary must keep the master's IDs.
    Gmsh::option::setNumber("Mesh.Renumber", 0);
}

std::size_t CountVolumeElements(int volume)
{
    std::vector<int> types;
    std::vector<std::vector<std::size_t>> tags;
    std::vector<std::vector<std::size_t>> nodes;
    Gmsh::model::mesh::getElements(types, tags, nodes, 3, volume);
    std::size_t count = 0;
    for (const auto& t : tags) count += t.size();
    return count;
}

struct Attempt {
    const char* startLine;
    const char* successLine;
    const char* failurePrefix;
    std::function<void()> options;
};

}  // namespace

void Mesher3D::Generate3DMesh(Mesh& mesh, const std::unordered_set<int>& boundaryElementIds,
                              Mesh3DSettings settings)
{
    char size[64];
    std::snprintf(size, sizeof(size), "%f", settings.GetElementSize());
    VORN_LOG_INFO("Generate3DMesh starting | boundaryElements=" + std::to_string(boundaryElementIds.size()) +
                      " elementSize=" + size +
                      " targetType=" + std::to_string(static_cast<int>(settings.GetElementType())) +
                      " algorithm=" + std::to_string(static_cast<int>(settings.GetMeshAlgorithmChoice())) +
                      " elementOrder=" + std::to_string(static_cast<int>(settings.GetElementOrder())),
                  kFunction);
    CheckElementSize(settings.GetElementSize(), "3D mesher");

    auto unexpected = [&mesh](const std::exception& e) {
        VORN_LOG_ERROR_EX("Unexpected error in 3D mesh generation", e, kFunction);
        mesh.SetErrorMessage(std::string("Unexpected error during 3D mesh generation: ") + e.what());
    };
    MeshEngineWrapper& session = MeshEngineWrapper::getInstance();
    Boundary boundary;
    try {
        session.ActivateMasterMesh();
        boundary = GatherBoundary(boundaryElementIds);
    } catch (const std::exception& e) {
        unexpected(e);
        return;
    }
    // Outside the catch: a refused size reaches the caller.
    CheckBoundaryElementCount(boundary, settings.GetElementSize());

    try {
        // The first attempt works on the target's own model, which must exist.
        Gmsh::model::setCurrent(mesh.GetModelName());
        int volume = BuildTarget(boundary);
        SetBaseOptions(settings);

        const Attempt attempts[] = {
            {"Attempting 3D mesh generation with Delaunay algorithm...",
             "3D mesh generated successfully with Delaunay algorithm.", "Delaunay algorithm failed: ", [] {}},
            {"Retrying with Frontal algorithm...", "3D mesh generated successfully with Frontal algorithm.",
             "Frontal algorithm failed: ",
             // gmsh's Frontal 3D algorithm (4) needs Netgen, which the
             // installed gmsh lacks, and its HXT algorithm (10) reads out of
             // bounds (and corrupts the heap) on surfaces that do not close:
             // the retry runs Delaunay again with a larger perturbation of the
             // points (the base options already select Delaunay), which gets
             // it past most degenerate configurations.
             [] { Gmsh::option::setNumber("Mesh.RandomFactor3D", 1e-10); }},
            {"Retrying with relaxed tolerance settings...", "3D mesh generated successfully with relaxed settings.",
             "All mesh generation attempts failed: ",
             [] {
                 Gmsh::option::setNumber("Mesh.Algorithm3D", 1);
                 Gmsh::option::setNumber("Mesh.ToleranceInitialDelaunay", 1e-8);
                 Gmsh::option::setNumber("Mesh.Optimize", 0);
             }},
        };

        bool success = false;
        std::string lastError;
        for (std::size_t a = 0; a < 3 && !success; ++a) {
            const Attempt& attempt = attempts[a];
            VORN_LOG_INFO(attempt.startLine, kFunction);
            try {
                if (a > 0) {
                    // The restart after the failed attempt kept only the
                    // master mesh's model: build the target again from the
                    // boundary and mesh that, never the master.
                    session.ActivateMesh(mesh);
                    volume = BuildTarget(boundary);
                    SetBaseOptions(settings);
                }
                attempt.options();
                GenerateMesh(3);
                success = true;
                VORN_LOG_INFO(attempt.successLine, kFunction);
            } catch (const std::exception& e) {
                lastError = e.what();
                if (a == 2) {
                    VORN_LOG_ERROR(attempt.failurePrefix + lastError, kFunction);
                } else {
                    VORN_LOG_WARN(attempt.failurePrefix + lastError, kFunction);
                }
                session.ResetGmshSession();
                if (a == 0 && lastError.find("overlapping") != std::string::npos) {
                    VORN_LOG_WARN("Overlapping facets detected - skipping further 3D attempts.", kFunction);
                    break;
                }
            }
        }

        if (success) {
            const std::size_t count = CountVolumeElements(volume);
            if (count > 0) {
                VORN_LOG_INFO("3D mesh generated: " + std::to_string(count) + " 3D elements.", kFunction);
                mesh.SetMeshAdditionElementFilter(3);
                mesh.SetSurfaceFill(true);
                return;
            }
            mesh.SetErrorMessage(
                "3D mesh generation produced no 3D elements. Possible causes: non-manifold geometry, open "
                "surfaces, or incompatible boundary mesh quality.");
            VORN_LOG_WARN("Generate3DMesh: zero 3D elements.", kFunction);
            session.RemoveMesh(mesh);
            session.ActivateMasterMesh();
            return;
        }

        mesh.SetErrorMessage(std::string("Failed to generate 3D volume mesh after multiple attempts. ") +
                             "Last error: " + lastError + ". " +
                             "Possible causes: non-manifold geometry, open surfaces, " +
                             "intersecting faces, or incompatible boundary mesh quality.");
        VORN_LOG_WARN("Generate3DMesh failed - resetting contaminated global GMSH options.", kFunction);
        Gmsh::option::setNumber("Mesh.Algorithm3D", 1);
        Gmsh::option::setNumber("Mesh.Algorithm", 5);
        Gmsh::option::setNumber("Mesh.Optimize", 1);
        Gmsh::option::setNumber("Mesh.OptimizeNetgen", 0);
        Gmsh::option::setNumber("Mesh.ToleranceInitialDelaunay", 1e-12);
        Gmsh::option::setNumber("Mesh.CharacteristicLengthMax", 1e22);
        Gmsh::option::setNumber("Mesh.CharacteristicLengthMin", 0);
        session.RemoveMesh(mesh);
        session.ActivateMasterMesh();
    } catch (const std::exception& e) {
        unexpected(e);
    }
}

}  // namespace Vorn
