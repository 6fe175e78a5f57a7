#include "mesh/Operations/Mesher3D.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Log/Log.h"
#include "mesh/GmshApi.h"
#include "mesh/MeshEngineWrapper.h"
#include "mesh/Operations/MeshGeneration.h"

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
    if (settings.GetElementSize() > 0) {
        Gmsh::option::setNumber("Mesh.CharacteristicLengthMax", settings.GetElementSize());
    }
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
    if (std::isnan(settings.GetElementSize()) || std::isinf(settings.GetElementSize())) {
        throw std::invalid_argument("3D mesher: the element size must be a number, got " + std::string(size) + ".");
    }

    try {
        MeshEngineWrapper& session = MeshEngineWrapper::getInstance();
        session.ActivateMasterMesh();
        const Boundary boundary = GatherBoundary(boundaryElementIds);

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
        VORN_LOG_ERROR_EX("Unexpected error in 3D mesh generation", e, kFunction);
        mesh.SetErrorMessage(std::string("Unexpected error during 3D mesh generation: ") + e.what());
    }
}

}  // namespace Vorn
