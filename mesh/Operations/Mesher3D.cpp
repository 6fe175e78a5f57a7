#include "mesh/Operations/Mesher3D.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <unordered_map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Log/Log.h"
#include "core/Process/ChildPayload.h"
#include "core/Process/IsolatedCall.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "mesh/GmshApi.h"
#include "mesh/MeshEngineWrapper.h"
#include "mesh/Operations/ExpectedElementCount.h"
#include "mesh/Operations/MeshGeneration.h"
#include "mesh/Operations/Mesher1D.h"
#include "mesh/Operations/SpatialClustering.h"

namespace Vorn {

namespace {

const char* const kFunction = "Vorn::Mesher3D::Generate3DMesh";

// Corners of a 2D element shape: 3 for the triangles, 4 for the
// quadrangles (their first nodes at every order), 0 for every other shape.
int CornerCount(ElementShape shape)
{
    switch (shape) {
        case ElementShape::TRIANGLE_3NODE:
        case ElementShape::TRIANGLE_6NODE_SECOND_ORDER: return 3;
        case ElementShape::QUADRANGLE_4NODE:
        case ElementShape::QUADRANGLE_8NODE_SECOND_ORDER:
        case ElementShape::QUADRANGLE_9NODE_SECOND_ORDER: return 4;
        default: return 0;
    }
}

std::uint64_t EdgeKey(int a, int b)
{
    if (a > b) std::swap(a, b);
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
}

std::string Counted(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// How many of the open edges would be shared by two once the coincident
// nodes of the open edges are merged. Reads the nodes' positions from the
// master mesh's model (a query; the current model is put back); 0 when they
// cannot be read.
std::size_t OpenEdgesThatMergingCloses(const std::vector<std::pair<int, int>>& openEdges)
{
    std::string current;
    std::vector<Node> points;
    try {
        Gmsh::model::getCurrent(current);
        MeshEngineWrapper::getInstance().ActivateMasterMesh();
        std::unordered_set<int> seen;
        std::vector<double> coordinate;
        std::vector<double> parametric;
        for (const auto& edge : openEdges) {
            for (int id : {edge.first, edge.second}) {
                if (!seen.insert(id).second) continue;
                Gmsh::model::mesh::getNode(static_cast<std::size_t>(id), coordinate, parametric);
                if (coordinate.size() < 3) throw std::runtime_error("node without coordinates");
                points.emplace_back(true, static_cast<std::uint64_t>(id),
                                    XYZ(coordinate[0], coordinate[1], coordinate[2]));
            }
        }
        Gmsh::model::setCurrent(current);
    } catch (const std::exception&) {
        try {
            if (!current.empty()) Gmsh::model::setCurrent(current);
        } catch (const std::exception&) {
        }
        return 0;
    }
    // Coincident: within a millionth of the open edges' extent, and at
    // least 1e-5 apart, beyond the master's rounding of coordinates to six
    // decimals, which may put two copies of one point a millionth apart.
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double p[3] = {points[i].Position.x, points[i].Position.y, points[i].Position.z};
        for (int c = 0; c < 3; ++c) {
            low[c] = i == 0 ? p[c] : std::min(low[c], p[c]);
            high[c] = i == 0 ? p[c] : std::max(high[c], p[c]);
        }
    }
    const double diagonal = std::sqrt((high[0] - low[0]) * (high[0] - low[0]) +
                                      (high[1] - low[1]) * (high[1] - low[1]) +
                                      (high[2] - low[2]) * (high[2] - low[2]));
    const double tolerance = std::isfinite(diagonal) ? std::max(1e-6 * diagonal, 1e-5) : 1e-5;
    std::unordered_map<int, int> survivor;
    for (const std::unordered_set<int>& cluster : SpatialClustering(points, tolerance).Cluster()) {
        const int smallest = *std::min_element(cluster.begin(), cluster.end());
        for (int id : cluster) survivor[id] = smallest;
    }
    auto merged = [&survivor](int id) {
        const auto it = survivor.find(id);
        return it == survivor.end() ? id : it->second;
    };
    std::unordered_map<std::uint64_t, std::size_t> uses;
    for (const auto& edge : openEdges) ++uses[EdgeKey(merged(edge.first), merged(edge.second))];
    std::size_t closed = 0;
    for (const auto& edge : openEdges) {
        const int a = merged(edge.first), b = merged(edge.second);
        if (a != b && uses[EdgeKey(a, b)] == 2) ++closed;
    }
    return closed;
}

// Why the IDs cannot bound a volume, or "" when they can: they must name 2D
// elements of the master mesh that form closed, manifold shells, every edge
// (between corner nodes) shared by exactly two of them. gmsh is given no
// other boundary: an open or non-manifold one makes its 3D mesher fail, and
// on some unsewn ones crash. Works on the master mesh's element tables;
// gmsh is only queried for node positions, to tell whether merging
// coincident nodes would close the boundary.
std::string BoundaryRefusal(const std::unordered_set<int>& ids)
{
    if (ids.empty()) return "No boundary element was given: a 3D fill needs the 2D elements that close the volume.";
    std::vector<int> unknown;
    std::unordered_map<std::uint64_t, std::pair<std::size_t, std::pair<int, int>>> edges;
    const ElementStorage* storage =
        MasterMesh::HasInstance() ? MasterMesh::getInstance().GetElementStoragePtr() : nullptr;
    ElementShape shape;
    std::vector<int> nodes;
    for (int id : ids) {
        const int corners = storage && storage->GetShapeAndNodes(id, shape, nodes) ? CornerCount(shape) : 0;
        if (corners == 0 || nodes.size() < static_cast<std::size_t>(corners)) {
            unknown.push_back(id);
            continue;
        }
        for (int k = 0; k < corners; ++k) {
            const int a = nodes[k], b = nodes[(k + 1) % corners];
            auto& edge = edges[EdgeKey(a, b)];
            ++edge.first;
            edge.second = {a, b};
        }
    }
    if (!unknown.empty()) {
        std::sort(unknown.begin(), unknown.end());
        std::string list;
        for (std::size_t i = 0; i < unknown.size() && i < 5; ++i) list += (i ? ", " : "") + std::to_string(unknown[i]);
        if (unknown.size() > 5) list += ", ...";
        return Counted(unknown.size(), "of the boundary IDs names", "of the boundary IDs name") +
               " no 2D element of the master mesh (" + list + ").";
    }
    std::vector<std::pair<int, int>> open;
    std::size_t shared = 0;
    for (const auto& entry : edges) {
        if (entry.second.first == 1) open.push_back(entry.second.second);
        if (entry.second.first > 2) ++shared;
    }
    if (open.empty() && shared == 0) return std::string();
    std::string reason = "The boundary elements do not form closed shells: ";
    if (!open.empty()) reason += Counted(open.size(), "edge is open", "edges are open") + " (used by one element only)";
    if (!open.empty() && shared > 0) reason += " and ";
    if (shared > 0) reason += Counted(shared, "edge is", "edges are") + " shared by more than two elements";
    reason += "; every edge must be shared by exactly two of them.";
    const std::size_t closable = open.empty() ? 0 : OpenEdgesThatMergingCloses(open);
    if (closable == open.size() && shared == 0) {
        reason += " Every open edge has a partner on coincident nodes: merging coincident nodes would close it.";
    } else if (closable > 0) {
        reason += " " + std::to_string(closable) + " of the open edges have a partner on coincident nodes: "
                  "merging coincident nodes would close those.";
    }
    return reason;
}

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
    const char* name;
    const char* startLine;
    const char* successLine;
    const char* failurePrefix;
    std::function<void()> options;
};

// The limits of the fill's child. They are no bound on the work (the
// element count is bounded before gmsh runs, CheckBoundaryElementCount, and
// Ctrl-C ends the wait at once); they only keep a child that never ends from
// holding the caller for good: a day of processor time, however busy the
// machine, or ten minutes in which it uses none at all (stopped, or waiting
// for nothing). The clock alone never ends a fill.
IsolatedLimits FillChildLimits() {
    IsolatedLimits limits;
    limits.cpuSeconds = 24 * 3600.0;
    limits.stallSeconds = 600.0;
    return limits;
}

// The messages the child hands over while it works, each starting with its
// kind: an attempt starts (its index), an attempt failed (its index and
// gmsh's text), and, after the successful attempt, the mesh of one entity of
// the target model (EntityContent), entity by entity, so that the caller
// takes each in as it arrives instead of holding the whole volume mesh as
// bytes and as numbers at once.
constexpr char kAttemptStarts = 's';
constexpr const char* kAnswer = "the 3D meshing's answer";
constexpr char kAttemptFailed = 'f';
constexpr char kEntityMesh = 'e';

// The mesh of one entity of a model: its own nodes and its elements.
struct EntityContent {
    int dim = 0;
    int tag = 0;
    std::vector<std::size_t> nodeTags;
    std::vector<double> coordinates;
    std::vector<int> elementTypes;
    std::vector<std::vector<std::size_t>> elementTags;
    std::vector<std::vector<std::size_t>> elementNodes;
};

void Hand(const IsolatedCall::Send& send, ChildPayloadWriter& message)
{
    if (!send(message.Take())) throw std::runtime_error("the 3D meshing could not hand over its results");
}

// Hands over the mesh of every entity of the current model, in gmsh's
// order; returns how many entities it handed over.
std::size_t HandCurrentModel(const IsolatedCall::Send& send)
{
    Gmsh::DimTags entities;
    Gmsh::model::getEntities(entities, -1);
    std::vector<double> parametric;
    for (const auto& entity : entities) {
        EntityContent content;
        Gmsh::model::mesh::getNodes(content.nodeTags, content.coordinates, parametric, entity.first, entity.second,
                                    false, false);
        Gmsh::model::mesh::getElements(content.elementTypes, content.elementTags, content.elementNodes,
                                       entity.first, entity.second);
        ChildPayloadWriter out;
        out.Put(kEntityMesh);
        out.Put(entity.first);
        out.Put(entity.second);
        out.Put(content.nodeTags);
        out.Put(content.coordinates);
        out.Put(content.elementTypes);
        for (std::size_t t = 0; t < content.elementTypes.size(); ++t) {
            out.Put(content.elementTags[t]);
            out.Put(content.elementNodes[t]);
        }
        Hand(send, out);
    }
    return entities.size();
}

// The entity after the kind of an entity message.
EntityContent ReadEntity(ChildPayloadReader& in)
{
    EntityContent content;
    in.Get(content.dim);
    in.Get(content.tag);
    in.Get(content.nodeTags);
    in.Get(content.coordinates);
    in.Get(content.elementTypes);
    content.elementTags.resize(content.elementTypes.size());
    content.elementNodes.resize(content.elementTypes.size());
    for (std::size_t t = 0; t < content.elementTypes.size(); ++t) {
        in.Get(content.elementTags[t]);
        in.Get(content.elementNodes[t]);
    }
    return content;
}

// Gives the entities of the current model the meshes the child made of the
// same model: all nodes first, then the elements that use them.
void InstallModel(const std::vector<EntityContent>& entities)
{
    Gmsh::model::mesh::clear();
    for (const EntityContent& content : entities) {
        if (content.nodeTags.empty()) continue;
        Gmsh::model::mesh::addNodes(content.dim, content.tag, content.nodeTags, content.coordinates);
    }
    for (const EntityContent& content : entities) {
        if (content.elementTypes.empty()) continue;
        Gmsh::model::mesh::addElements(content.dim, content.tag, content.elementTypes, content.elementTags,
                                       content.elementNodes);
    }
}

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

    // A boundary that cannot close a volume never reaches gmsh.
    const std::string refusal = BoundaryRefusal(boundaryElementIds);
    if (!refusal.empty()) {
        VORN_LOG_WARN("Generate3DMesh refused the boundary: " + refusal, kFunction);
        mesh.SetErrorMessage(refusal);
        return;
    }

    auto unexpected = [&mesh](const std::exception& e) {
        VORN_LOG_ERROR_EX("Unexpected error in 3D mesh generation", e, kFunction);
        mesh.SetErrorMessage(std::string("Unexpected error during 3D mesh generation: ") + e.what());
    };
    MeshEngineWrapper& session = MeshEngineWrapper::getInstance();
    Boundary boundary;
    try {
        session.ActivateMasterMesh();
        boundary = GatherBoundary(boundaryElementIds);
        std::size_t gathered = 0;
        for (const auto& tags : boundary.elementTags) gathered += tags.size();
        if (gathered != boundaryElementIds.size()) {
            throw std::runtime_error("the master mesh's model holds " + std::to_string(gathered) + " of the " +
                                     std::to_string(boundaryElementIds.size()) + " boundary elements");
        }
    } catch (const std::exception& e) {
        unexpected(e);
        return;
    }
    // Outside the catch: a refused size reaches the caller.
    CheckBoundaryElementCount(boundary, settings.GetElementSize());

    const Attempt attempts[] = {
        {"Delaunay", "Attempting 3D mesh generation with Delaunay algorithm...",
         "3D mesh generated successfully with Delaunay algorithm.", "Delaunay algorithm failed: ", [] {}},
        {"Frontal", "Retrying with Frontal algorithm...", "3D mesh generated successfully with Frontal algorithm.",
         "Frontal algorithm failed: ",
         // gmsh's Frontal 3D algorithm (4) needs Netgen, which the installed
         // gmsh lacks, and its HXT algorithm (10) reads out of bounds (and
         // corrupts the heap) on surfaces that do not close: the retry runs
         // Delaunay again with a larger perturbation of the points (the base
         // options already select Delaunay), which gets it past most
         // degenerate configurations.
         [] { Gmsh::option::setNumber("Mesh.RandomFactor3D", 1e-10); }},
        {"relaxed", "Retrying with relaxed tolerance settings...",
         "3D mesh generated successfully with relaxed settings.", "All mesh generation attempts failed: ",
         [] {
             Gmsh::option::setNumber("Mesh.Algorithm3D", 1);
             Gmsh::option::setNumber("Mesh.ToleranceInitialDelaunay", 1e-8);
             Gmsh::option::setNumber("Mesh.Optimize", 0);
         }},
    };
    const std::size_t attemptCount = sizeof(attempts) / sizeof(attempts[0]);
    auto overlapping = [](std::size_t attempt, const std::string& error) {
        return attempt == 0 && error.find("overlapping") != std::string::npos;
    };

    try {
        // The target's own model, which must exist, receives the boundary
        // and the volume before the first attempt, as the child sees it.
        Gmsh::model::setCurrent(mesh.GetModelName());
        int volume = BuildTarget(boundary);
        SetBaseOptions(settings);

        // gmsh's 3D meshing runs in a child process: a crash inside it ends
        // the child, not the caller. The child works on its copy of the
        // session, restarting its own gmsh after a failed attempt, and
        // hands back each attempt's start and failure as it happens and, at
        // the end, the target model's mesh. The caller walks the same chain
        // on its own session (the restart after each failed attempt, the
        // options of the successful one, the target built again after a
        // restart) and takes the mesh into the target model, so that it ends
        // as if gmsh had meshed here.
        const std::string modelName = mesh.GetModelName();
        auto work = [&](const IsolatedCall::Send& send, std::string& payload, std::string&) {
            int succeeded = -1;
            for (std::size_t a = 0; a < attemptCount && succeeded < 0; ++a) {
                ChildPayloadWriter start;
                start.Put(kAttemptStarts);
                start.Put(static_cast<int>(a));
                Hand(send, start);
                std::string error;
                try {
                    if (a > 0) {
                        MeshEngineWrapper::RestartWithoutModels();
                        Gmsh::model::add(modelName);
                        Gmsh::model::setCurrent(modelName);
                        BuildTarget(boundary);
                        SetBaseOptions(settings);
                    }
                    attempts[a].options();
                    GenerateMesh(3);
                    succeeded = static_cast<int>(a);
                } catch (const std::exception& e) {
                    error = e.what();
                }
                if (succeeded >= 0) break;
                ChildPayloadWriter failed;
                failed.Put(kAttemptFailed);
                failed.Put(static_cast<int>(a));
                failed.Put(error);
                Hand(send, failed);
                if (overlapping(a, error)) break;
            }
            ChildPayloadWriter answer;
            answer.Put(succeeded);
            answer.Put(static_cast<std::uint64_t>(succeeded >= 0 ? HandCurrentModel(send) : 0));
            payload = answer.Take();
            return true;
        };
        std::string lastError;
        int running = -1;
        std::vector<EntityContent> content;
        auto onPart = [&](const std::string& part) {
            ChildPayloadReader in(part, kAnswer);
            char kind = 0;
            in.Get(kind);
            if (kind == kEntityMesh) {
                content.push_back(ReadEntity(in));
                return;
            }
            int a = 0;
            in.Get(a);
            if (a < 0 || static_cast<std::size_t>(a) >= attemptCount) {
                throw std::runtime_error("the 3D meshing named an unknown attempt");
            }
            const Attempt& attempt = attempts[a];
            if (kind == kAttemptStarts) {
                running = a;
                VORN_LOG_INFO(attempt.startLine, kFunction);
                return;
            }
            in.Get(lastError);
            if (static_cast<std::size_t>(a) + 1 == attemptCount) {
                VORN_LOG_ERROR(attempt.failurePrefix + lastError, kFunction);
            } else {
                VORN_LOG_WARN(attempt.failurePrefix + lastError, kFunction);
            }
            session.ResetGmshSession();
            if (overlapping(a, lastError)) {
                VORN_LOG_WARN("Overlapping facets detected - skipping further 3D attempts.", kFunction);
            }
        };
        const IsolatedOutcome outcome = IsolatedCall::RunInParts(work, onPart, FillChildLimits());

        std::string failure;
        if (outcome.status == IsolatedOutcome::Status::Succeeded) {
            ChildPayloadReader in(outcome.payload, kAnswer);
            int succeeded = -1;
            std::uint64_t entities = 0;
            in.Get(succeeded);
            in.Get(entities);
            if (succeeded >= static_cast<int>(attemptCount) || entities != content.size()) {
                throw std::runtime_error("the 3D meshing's answer does not match what it handed over");
            }
            if (succeeded >= 0) {
                const Attempt& attempt = attempts[succeeded];
                if (succeeded > 0) {
                    // The restart after the failed attempt kept only the
                    // master mesh's model: build the target again.
                    session.ActivateMesh(mesh);
                    volume = BuildTarget(boundary);
                    SetBaseOptions(settings);
                }
                attempt.options();
                InstallModel(content);
                VORN_LOG_INFO(attempt.successLine, kFunction);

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
            failure = std::string("Failed to generate 3D volume mesh after multiple attempts. ") +
                      "Last error: " + lastError + ". " +
                      "Possible causes: non-manifold geometry, open surfaces, " +
                      "intersecting faces, or incompatible boundary mesh quality.";
        } else if (outcome.status == IsolatedOutcome::Status::Failed) {
            throw std::runtime_error(outcome.message);
        } else {
            const std::string attempt = running >= 0 ? std::string("the ") + attempts[running].name + " attempt"
                                                     : std::string("the 3D meshing");
            const char* what = outcome.status == IsolatedOutcome::Status::Crashed ? " crashed inside gmsh ("
                               : outcome.status == IsolatedOutcome::Status::OutOfCpuTime ||
                                       outcome.status == IsolatedOutcome::Status::Stalled ||
                                       outcome.status == IsolatedOutcome::Status::TimedOut
                                   ? " was stopped ("
                                   : " could not start (";
            failure = "Failed to generate 3D volume mesh: " + attempt + what + outcome.message + ").";
            VORN_LOG_ERROR(failure, kFunction);
        }

        mesh.SetErrorMessage(failure);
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
