#include "mesh/Operations/Mesher3D.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Log/Log.h"
#include "core/Process/ChildPayload.h"
#include "core/Process/IsolatedCall.h"
#include "geometry/Common/XYZ.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "mesh/GmshApi.h"
#include "mesh/MeshEngineWrapper.h"
#include "mesh/Operations/BoundaryShells.h"
#include "mesh/Operations/CurvedElements.h"
#include "mesh/Operations/ExpectedElementCount.h"
#include "mesh/Operations/MeshGeneration.h"
#include "mesh/Operations/Mesher1D.h"
#include "mesh/Operations/ModelContent.h"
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

// The box around points given as x, y, z one after the other.
struct Bounds {
    double low[3] = {0, 0, 0};
    double high[3] = {0, 0, 0};
    explicit Bounds(const std::vector<double>& xyz)
    {
        for (std::size_t i = 0; i + 2 < xyz.size(); i += 3) {
            for (int c = 0; c < 3; ++c) {
                low[c] = i == 0 ? xyz[i + c] : std::min(low[c], xyz[i + c]);
                high[c] = i == 0 ? xyz[i + c] : std::max(high[c], xyz[i + c]);
            }
        }
    }
    double Diagonal() const
    {
        return std::sqrt((high[0] - low[0]) * (high[0] - low[0]) + (high[1] - low[1]) * (high[1] - low[1]) +
                         (high[2] - low[2]) * (high[2] - low[2]));
    }
    double Volume() const { return (high[0] - low[0]) * (high[1] - low[1]) * (high[2] - low[2]); }
};

XYZ At(const double* p) { return XYZ(p[0], p[1], p[2]); }

double Distance(const double* p, const double* q) { return (At(q) - At(p)).magnitude(); }

// Twice the area of the triangle p, q, r.
double DoubledArea(const double* p, const double* q, const double* r)
{
    return (At(q) - At(p)).CrossProduct(At(r) - At(p)).magnitude();
}

// Six times the volume of the tetrahedron a, b, c, d, signed as gmsh
// orients its tetrahedra: positive for every tetrahedron of a sound mesh.
double SixfoldVolume(const double* a, const double* b, const double* c, const double* d)
{
    return (At(b) - At(a)).DotProduct((At(c) - At(a)).CrossProduct(At(d) - At(a)));
}

// An element is flat (of zero area or volume) when its height, over its
// longest side or its largest face, is at most this share of the extent of
// the boundary it fills: far above the rounding of the coordinates, far
// below any element a mesher makes of a sound shape.
constexpr double kFlatShare = 1e-9;

// The first IDs of a list, in ascending order, for a message:
// "12, 15, 40" or "12, 15, 40, 41, 57, ..." beyond five.
std::string IdList(std::vector<int> ids)
{
    std::sort(ids.begin(), ids.end());
    std::string list;
    for (std::size_t i = 0; i < ids.size() && i < 5; ++i) list += (i ? ", " : "") + std::to_string(ids[i]);
    if (ids.size() > 5) list += ", ...";
    return list;
}

// What merging the coincident nodes of the boundary elements
// (MasterMesh::MergeByElements over them, at the tolerance) would make of
// them: it clusters their nodes, puts the smallest ID of each cluster in the
// place of the others and rebuilds every element that uses one of those
// nodes, which it can only do for first-order elements; an element two of
// whose nodes fall into one cluster collapses (or loses a corner).
struct MergeForecast {
    bool known = false;         // the nodes' positions could be read
    double tolerance = 0.0;     // coincident: at most this far apart
    bool firstOrder = true;     // every element the merge rebuilds is first order
    std::size_t collapsed = 0;  // elements the merge would not leave whole
    std::size_t partnered = 0;  // open edges with a partner on coincident nodes
    std::size_t open = 0;       // edges of the merged boundary used by one element
    std::size_t shared = 0;     // edges of the merged boundary used by more than two
    bool Closes() const { return known && firstOrder && collapsed == 0 && open == 0 && shared == 0; }
};

// Coincident: within a millionth of the boundary's extent, and at least
// 1e-5 apart, beyond the master's rounding of coordinates to six decimals,
// which may put two copies of one point a millionth apart.
double CoincidenceTolerance(double extent)
{
    return std::isfinite(extent) ? std::max(1e-6 * extent, 1e-5) : 1e-5;
}

// Forecasts the merge from the master mesh's tables and, for the nodes'
// positions, its model (a query; the current model is put back). corners
// holds each boundary element's corner nodes, openEdges the boundary's open
// edges.
MergeForecast ForecastMerge(const ElementStorage& storage, const std::unordered_map<int, std::vector<int>>& corners,
                            const std::vector<std::pair<int, int>>& openEdges)
{
    MergeForecast forecast;
    const NodeElementMap& users = MasterMesh::getInstance().GetNodeToElementsMap();
    ElementShape shape;
    std::vector<int> nodes;
    // The nodes the merge clusters (all nodes of the boundary elements) and
    // the elements it rebuilds (every element that uses one of them).
    std::unordered_set<int> nodeSet;
    std::vector<int> clustered;
    for (const auto& element : corners) {
        storage.GetShapeAndNodes(element.first, shape, nodes);
        for (int node : nodes) {
            if (nodeSet.insert(node).second) clustered.push_back(node);
        }
    }
    std::unordered_set<int> rebuilt;
    for (int node : clustered) {
        if (const NodeElementMap::Entry* entry = users.Find(node)) rebuilt.insert(entry->begin(), entry->end());
    }
    for (const auto& element : corners) rebuilt.insert(element.first);

    std::string current;
    std::vector<Node> points;
    std::vector<double> xyz;
    try {
        Gmsh::model::getCurrent(current);
        MeshEngineWrapper::getInstance().ActivateMasterMesh();
        std::vector<double> coordinate;
        std::vector<double> parametric;
        for (int id : clustered) {
            Gmsh::model::mesh::getNode(static_cast<std::size_t>(id), coordinate, parametric);
            if (coordinate.size() < 3) throw std::runtime_error("node without coordinates");
            points.emplace_back(true, static_cast<std::uint64_t>(id),
                                XYZ(coordinate[0], coordinate[1], coordinate[2]));
            xyz.insert(xyz.end(), coordinate.begin(), coordinate.begin() + 3);
        }
        Gmsh::model::setCurrent(current);
    } catch (const std::exception&) {
        try {
            if (!current.empty()) Gmsh::model::setCurrent(current);
        } catch (const std::exception&) {
        }
        return forecast;
    }
    forecast.known = true;
    forecast.tolerance = CoincidenceTolerance(Bounds(xyz).Diagonal());
    std::unordered_map<int, int> survivor;
    for (const std::unordered_set<int>& cluster : SpatialClustering(points, forecast.tolerance).Cluster()) {
        const int smallest = *std::min_element(cluster.begin(), cluster.end());
        for (int id : cluster) survivor[id] = smallest;
    }
    auto merged = [&survivor](int id) {
        const auto it = survivor.find(id);
        return it == survivor.end() ? id : it->second;
    };

    for (int id : rebuilt) {
        if (!storage.GetShapeAndNodes(id, shape, nodes)) continue;
        if (static_cast<int>(shape) == 0 || GetFirstOrderShape(shape) != shape) forecast.firstOrder = false;
        std::unordered_set<int> distinct;
        for (int node : nodes) distinct.insert(merged(node));
        if (distinct.size() != nodes.size()) ++forecast.collapsed;
    }

    std::unordered_map<std::uint64_t, std::size_t> openUses;
    for (const auto& edge : openEdges) ++openUses[EdgeKey(merged(edge.first), merged(edge.second))];
    for (const auto& edge : openEdges) {
        const int a = merged(edge.first), b = merged(edge.second);
        if (a != b && openUses[EdgeKey(a, b)] == 2) ++forecast.partnered;
    }
    std::unordered_map<std::uint64_t, std::size_t> uses;
    for (const auto& element : corners) {
        const std::vector<int>& c = element.second;
        for (std::size_t k = 0; k < c.size(); ++k) ++uses[EdgeKey(merged(c[k]), merged(c[(k + 1) % c.size()]))];
    }
    for (const auto& entry : uses) {
        if (entry.second == 1) ++forecast.open;
        if (entry.second > 2) ++forecast.shared;
    }
    return forecast;
}

// What the refusal says about merging coincident nodes: the advice to merge
// them only where the merge closes the boundary; otherwise, where open edges
// lie on coincident nodes, why merging them would not help.
std::string MergeAdvice(const MergeForecast& forecast, std::size_t openEdges)
{
    if (!forecast.known || forecast.partnered == 0) return std::string();
    char tolerance[32];
    std::snprintf(tolerance, sizeof(tolerance), "%g", forecast.tolerance);
    const std::string within = std::string(" (within ") + tolerance + " of one another)";
    std::string text = forecast.partnered == openEdges
                           ? " Every open edge has a partner on coincident nodes" + within
                           : " " + std::to_string(forecast.partnered) +
                                 " of the open edges have a partner on coincident nodes" + within;
    if (forecast.Closes()) {
        return text + ": merging the coincident nodes of these elements at that tolerance would close it.";
    }
    text += ", but merging coincident nodes would not close the boundary: ";
    if (!forecast.firstOrder) return text + "the merge rebuilds first-order elements only.";
    if (forecast.collapsed > 0) {
        return text + "it would collapse " + Counted(forecast.collapsed, "element", "elements") + ".";
    }
    if (forecast.open > 0) text += Counted(forecast.open, "edge would stay", "edges would stay") + " open";
    if (forecast.open > 0 && forecast.shared > 0) text += " and ";
    if (forecast.shared > 0) {
        text += Counted(forecast.shared, "edge would be", "edges would be") + " shared by more than two elements";
    }
    return text + ".";
}

// Why the IDs cannot bound a volume, or "" when they can: they must name 2D
// elements of the master mesh that form closed, manifold shells, every edge
// (between corner nodes) shared by exactly two of them. gmsh is given no
// other boundary: an open or non-manifold one makes its 3D mesher fail, and
// on some unsewn ones crash. Works on the master mesh's element tables;
// gmsh is only queried for node positions, to tell what merging coincident
// nodes would make of an open boundary.
std::string BoundaryRefusal(const std::unordered_set<int>& ids)
{
    if (ids.empty()) return "No boundary element was given: a 3D fill needs the 2D elements that close the volume.";
    std::vector<int> unknown;
    std::unordered_map<std::uint64_t, std::pair<std::size_t, std::pair<int, int>>> edges;
    std::unordered_map<int, std::vector<int>> corners;
    const ElementStorage* storage =
        MasterMesh::HasInstance() ? MasterMesh::getInstance().GetElementStoragePtr() : nullptr;
    ElementShape shape;
    std::vector<int> nodes;
    for (int id : ids) {
        const int count = storage && storage->GetShapeAndNodes(id, shape, nodes) ? CornerCount(shape) : 0;
        if (count == 0 || nodes.size() < static_cast<std::size_t>(count)) {
            unknown.push_back(id);
            continue;
        }
        corners.emplace(id, std::vector<int>(nodes.begin(), nodes.begin() + count));
        for (int k = 0; k < count; ++k) {
            const int a = nodes[k], b = nodes[(k + 1) % count];
            auto& edge = edges[EdgeKey(a, b)];
            ++edge.first;
            edge.second = {a, b};
        }
    }
    if (!unknown.empty()) {
        return Counted(unknown.size(), "of the boundary IDs names", "of the boundary IDs name") +
               " no 2D element of the master mesh (" + IdList(unknown) + ").";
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
    if (!open.empty()) reason += MergeAdvice(ForecastMerge(*storage, corners, open), open.size());
    return reason;
}

// Nodes with their coordinates and elements grouped by gmsh element type.
struct Boundary {
    std::vector<std::size_t> nodeTags;
    std::vector<double> coordinates;
    std::vector<int> elementTypes;
    std::vector<std::vector<std::size_t>> elementTags;
    std::vector<std::vector<std::size_t>> elementNodes;
    // What the target model is built from (SplitIntoShells): the closed
    // shells of the boundary, each with its elements and the nodes they use
    // first, and the shells that bound each volume, its outer shell first,
    // then the shells of its cavities.
    std::vector<Boundary> shells;
    std::vector<std::vector<int>> volumes;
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

// The corners of a gmsh 2D element type (its first nodes at every order):
// 3 for the triangles (types 2 and 9), 4 for the quadrangles (types 3, 10
// and 16), 0 for every other type.
int GmshCorners(int type)
{
    return type == 2 || type == 9 ? 3 : type == 3 || type == 10 || type == 16 ? 4 : 0;
}

// Calls visit(t, e, nodes, n, corners) for each triangle and quadrangle of
// the boundary, in the order of its groups: the group t, the element's place
// e in it, its n node tags (corners first) and its corners (GmshCorners).
template <class Visit>
void ForEachBoundaryFacet(const Boundary& boundary, Visit visit)
{
    for (std::size_t t = 0; t < boundary.elementTypes.size(); ++t) {
        const int corners = GmshCorners(boundary.elementTypes[t]);
        const std::size_t count = boundary.elementTags[t].size();
        if (corners == 0 || count == 0) continue;
        const std::size_t n = boundary.elementNodes[t].size() / count;
        for (std::size_t e = 0; e < count; ++e) visit(t, e, boundary.elementNodes[t].data() + e * n, n, corners);
    }
}

// Calls visit(tag, corners, count) for each triangle and quadrangle of the
// boundary, with the positions of its corners (GmshCorners).
template <class Visit>
void ForEachBoundaryElement(const Boundary& boundary, Visit visit)
{
    std::unordered_map<std::size_t, std::size_t> index;
    for (std::size_t i = 0; i < boundary.nodeTags.size(); ++i) index.emplace(boundary.nodeTags[i], i);
    ForEachBoundaryFacet(boundary, [&](std::size_t t, std::size_t e, const std::size_t* k, std::size_t, int corners) {
        const double* at[4] = {nullptr, nullptr, nullptr, nullptr};
        bool placed = true;
        for (int c = 0; c < corners && placed; ++c) {
            const auto it = index.find(k[c]);
            placed = it != index.end();
            if (placed) at[c] = &boundary.coordinates[3 * it->second];
        }
        if (placed) visit(boundary.elementTags[t][e], at, corners);
    });
}

// Why the boundary cannot bound a volume of positive size, or "" when it
// can: no element may be flat (kFlatShare: its corners on one line, or on
// one point), or gmsh fills it with tetrahedra of zero volume. For a
// quadrangle the height is that of the larger of its two splits into
// triangles.
std::string FlatBoundaryRefusal(const Boundary& boundary)
{
    const double limit = kFlatShare * Bounds(boundary.coordinates).Diagonal();
    std::vector<int> flat;
    ForEachBoundaryElement(boundary, [&](std::size_t tag, const double* const* p, int corners) {
        double area = DoubledArea(p[0], p[1], p[2]);
        double longest = 0.0;
        for (int c = 0; c < corners; ++c) longest = std::max(longest, Distance(p[c], p[(c + 1) % corners]));
        if (corners == 4) {
            area = std::max(area + DoubledArea(p[0], p[2], p[3]), DoubledArea(p[0], p[1], p[3]) +
                                                                      DoubledArea(p[1], p[2], p[3]));
            longest = std::max({longest, Distance(p[0], p[2]), Distance(p[1], p[3])});
        }
        if (!(area > limit * longest)) flat.push_back(static_cast<int>(tag));
    });
    if (flat.empty()) return std::string();
    return (flat.size() == 1 ? "Boundary element " + IdList(flat) + " has no area"
                             : std::to_string(flat.size()) + " boundary elements have no area (" + IdList(flat) + ")") +
           ": " + (flat.size() == 1 ? "its corners lie" : "the corners of each lie") +
           " on one line, within a billionth of the boundary's size; a 3D fill needs boundary elements of "
           "positive area.";
}

// Refuses a size that would fill the boundary with more tetrahedra than a
// mesh may hold. The volume the boundary encloses is bounded from above
// without trusting the orientation of its elements (faces meshed one by one
// need not agree): by the volume of the nodes' bounding box and by the
// isoperimetric bound area^(3/2) / (6 sqrt(pi)) from the boundary's area.
void CheckBoundaryElementCount(const Boundary& boundary, double size)
{
    if (boundary.nodeTags.empty()) return;
    double area = 0.0;
    ForEachBoundaryElement(boundary, [&area](std::size_t, const double* const* p, int corners) {
        area += 0.5 * DoubledArea(p[0], p[1], p[2]);
        if (corners == 4) area += 0.5 * DoubledArea(p[0], p[2], p[3]);
    });
    const double isoperimetric = std::pow(area, 1.5) / (6.0 * std::sqrt(M_PI));
    const double volume = std::min(Bounds(boundary.coordinates).Volume(), isoperimetric);
    CheckExpectedElements(ExpectedVolumeElements(volume, size), "3D mesher", "the element size " + SizeText(size),
                          "enclosed volume at most " + SizeText(volume));
}

// Splits the boundary into its closed shells (BoundaryShells.h) and plans
// its volumes: one for every shell of even depth (an outer shell, or a solid
// inside a cavity), bounded by it and, as holes, by the shells of the
// cavities directly inside it. Gives why the boundary cannot be split, or "".
std::string SplitIntoShells(Boundary& boundary)
{
    std::unordered_map<std::size_t, int> index;
    for (std::size_t i = 0; i < boundary.nodeTags.size(); ++i) index.emplace(boundary.nodeTags[i], static_cast<int>(i));
    std::vector<ShellFacet> facets;
    std::vector<std::size_t> facetTags;
    ForEachBoundaryFacet(boundary, [&](std::size_t t, std::size_t e, const std::size_t* nodes, std::size_t,
                                       int corners) {
        ShellFacet facet;
        facet.count = corners;
        for (int c = 0; c < corners; ++c) facet.corners[c] = index.at(nodes[c]);
        facets.push_back(facet);
        facetTags.push_back(boundary.elementTags[t][e]);
    });
    const BoundaryShells found = FindBoundaryShells(boundary.coordinates, facets);
    const std::string needed = "; a 3D fill needs shells that may touch but neither cross nor overlap.";
    auto firstTag = [&](int shell) {
        std::size_t f = 0;
        while (found.shellOf[f] != shell) ++f;
        return std::to_string(facetTags[f]);
    };
    if (found.overlapping.first >= 0) {
        return "Two shells of the boundary lie on one another (the shells of elements " +
               firstTag(found.overlapping.first) + " and " + firstTag(found.overlapping.second) +
               "): every element of the first lies on the second" + needed;
    }
    if (found.crossing.first >= 0) {
        return "Two shells of the boundary cross: boundary element " + std::to_string(facetTags[found.crossing.first]) +
               " passes through element " + std::to_string(facetTags[found.crossing.second]) +
               " of another shell, so the solids they bound overlap" + needed;
    }
    if (found.facingAlike.first >= 0) {
        return "A shell of the boundary lies inside another and faces the same way (the shells of elements " +
               firstTag(found.facingAlike.first) + " and " + firstTag(found.facingAlike.second) +
               "): it bounds a solid inside a solid, an overlap, where a cavity's elements would face into the void, "
               "against the shell around it" + needed;
    }

    // Each element, with the nodes it uses first, into the group of its type
    // in its shell.
    boundary.shells.assign(found.Count(), Boundary());
    std::vector<char> placed(boundary.nodeTags.size(), 0);
    std::size_t f = 0;
    ForEachBoundaryFacet(boundary, [&](std::size_t t, std::size_t e, const std::size_t* nodes, std::size_t n, int) {
        Boundary& shell = boundary.shells[found.shellOf[f++]];
        if (shell.elementTypes.empty() || shell.elementTypes.back() != boundary.elementTypes[t]) {
            shell.elementTypes.push_back(boundary.elementTypes[t]);
            shell.elementTags.emplace_back();
            shell.elementNodes.emplace_back();
        }
        shell.elementTags.back().push_back(boundary.elementTags[t][e]);
        shell.elementNodes.back().insert(shell.elementNodes.back().end(), nodes, nodes + n);
        for (std::size_t k = 0; k < n; ++k) {
            const int i = index.at(nodes[k]);
            if (placed[i]) continue;
            placed[i] = 1;
            shell.nodeTags.push_back(nodes[k]);
            shell.coordinates.insert(shell.coordinates.end(), &boundary.coordinates[3 * i],
                                     &boundary.coordinates[3 * i] + 3);
        }
    });
    boundary.volumes.clear();
    std::vector<int> volumeOf(found.Count(), -1);
    for (std::size_t s = 0; s < found.Count(); ++s) {
        if (found.depth[s] % 2 != 0) continue;
        volumeOf[s] = static_cast<int>(boundary.volumes.size());
        boundary.volumes.push_back({static_cast<int>(s)});
    }
    for (std::size_t s = 0; s < found.Count(); ++s) {
        if (found.depth[s] % 2 != 0) boundary.volumes[volumeOf[found.parent[s]]].push_back(static_cast<int>(s));
    }
    return std::string();
}

// Builds a discrete surface per shell of the boundary, a surface loop per
// surface and the planned volumes (SplitIntoShells) in the current model.
void BuildTarget(const Boundary& boundary)
{
    std::vector<int> surfaces;
    std::vector<int> loops;
    for (const Boundary& shell : boundary.shells) {
        surfaces.push_back(Gmsh::model::addDiscreteEntity(2));
        Gmsh::model::mesh::addNodes(2, surfaces.back(), shell.nodeTags, shell.coordinates);
        loops.push_back(Gmsh::model::geo::addSurfaceLoop({surfaces.back()}));
    }
    for (const std::vector<int>& volume : boundary.volumes) {
        std::vector<int> bounds;
        for (int shell : volume) bounds.push_back(loops[shell]);
        Gmsh::model::geo::addVolume(bounds);
    }
    Gmsh::model::geo::synchronize();
    for (std::size_t s = 0; s < boundary.shells.size(); ++s) {
        const Boundary& shell = boundary.shells[s];
        for (std::size_t t = 0; t < shell.elementTypes.size(); ++t) {
            Gmsh::model::mesh::addElements(2, surfaces[s], {shell.elementTypes[t]}, {shell.elementTags[t]},
                                           {shell.elementNodes[t]});
        }
    }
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

// The 3D elements of the current model.
std::size_t CountVolumeElements()
{
    std::vector<int> types;
    std::vector<std::vector<std::size_t>> tags;
    std::vector<std::vector<std::size_t>> nodes;
    Gmsh::model::mesh::getElements(types, tags, nodes, 3, -1);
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
    for (const auto& entity : entities) {
        ChildPayloadWriter out;
        out.Put(kEntityMesh);
        PutEntity(out, ReadCurrentEntity(entity, false));
        Hand(send, out);
    }
    return entities.size();
}

// The tetrahedra (gmsh types 4 and 11, corners first) of the mesh the
// child handed over that are flat or inverted: their volume, signed as gmsh
// orients them, is at most their largest face times kFlatShare of the
// boundary's extent. tetrahedra receives how many there are in all.
std::size_t FlatTetrahedra(const std::vector<EntityContent>& entities, double extent, std::size_t& tetrahedra)
{
    std::unordered_map<std::size_t, const double*> at;
    for (const EntityContent& content : entities) {
        for (std::size_t i = 0; i < content.nodeTags.size() && 3 * i + 2 < content.coordinates.size(); ++i) {
            at.emplace(content.nodeTags[i], &content.coordinates[3 * i]);
        }
    }
    const double limit = kFlatShare * extent;
    std::size_t flat = 0;
    tetrahedra = 0;
    for (const EntityContent& content : entities) {
        for (std::size_t t = 0; t < content.elementTypes.size(); ++t) {
            const int type = content.elementTypes[t];
            const std::size_t count = content.elementTags[t].size();
            if ((type != 4 && type != 11) || count == 0) continue;
            const std::size_t n = content.elementNodes[t].size() / count;
            for (std::size_t e = 0; e < count; ++e) {
                const std::size_t* k = content.elementNodes[t].data() + e * n;
                const double* p[4];
                bool placed = n >= 4;
                for (int c = 0; c < 4 && placed; ++c) {
                    const auto it = at.find(k[c]);
                    placed = it != at.end();
                    if (placed) p[c] = it->second;
                }
                ++tetrahedra;
                if (!placed) {
                    ++flat;  // a corner without a place: no sound tetrahedron
                    continue;
                }
                const double face = std::max({DoubledArea(p[0], p[1], p[2]), DoubledArea(p[0], p[1], p[3]),
                                              DoubledArea(p[0], p[2], p[3]), DoubledArea(p[1], p[2], p[3])});
                if (!(SixfoldVolume(p[0], p[1], p[2], p[3]) > limit * face)) ++flat;
            }
        }
    }
    return flat;
}

// Checks the 10-node tetrahedra (gmsh type 11) the child handed over and
// mends the unsound ones in place (CurvedElements.h), the boundary's nodes
// being the skin; gives why the fill is not valid, naming an element still
// unsound, or "". `moved` gets the skin nodes the mend moved, by tag, with
// the coordinates they had (Mesh::SetFillMovedSkinNodes).
std::string MendCurvedTetrahedra(std::vector<EntityContent>& entities, const Boundary& boundary,
                                 Mesh::MovedSkinNodes& moved)
{
    const bool quadratic = std::any_of(entities.begin(), entities.end(), [](const EntityContent& content) {
        return std::find(content.elementTypes.begin(), content.elementTypes.end(), 11) != content.elementTypes.end();
    });
    if (!quadratic) return std::string();
    TaggedTetrahedra fill;
    for (const EntityContent& content : entities) fill.AddNodes(content.nodeTags, content.coordinates);
    for (const EntityContent& content : entities) {
        for (std::size_t t = 0; t < content.elementTypes.size(); ++t) {
            if (content.elementTypes[t] == 11) fill.AddElements(content.elementTags[t], content.elementNodes[t]);
        }
    }
    std::vector<double>& xyz = fill.xyz;
    const std::vector<QuadraticTetrahedron>& elements = fill.elements;
    const std::vector<std::size_t> unsound = UnsoundTetrahedra(xyz, elements);
    if (unsound.empty()) return std::string();
    std::vector<char> onSkin(xyz.size() / 3, 0);
    for (std::size_t tag : boundary.nodeTags) {
        const auto it = fill.index.find(tag);
        if (it != fill.index.end()) onSkin[it->second] = 1;
    }
    // The skin's 6-node triangles, which a move of its nodes must not turn
    // over.
    std::vector<QuadraticTriangle> skinTriangles;
    for (std::size_t t = 0; t < boundary.elementTypes.size(); ++t) {
        if (boundary.elementTypes[t] != 9) continue;
        const std::vector<std::size_t>& nodes = boundary.elementNodes[t];
        for (std::size_t e = 0; 6 * e + 5 < nodes.size(); ++e) {
            QuadraticTriangle triangle;
            bool known = true;
            for (std::size_t k = 0; k < 6 && known; ++k) {
                const auto it = fill.index.find(nodes[6 * e + k]);
                known = it != fill.index.end();
                if (known) triangle[k] = it->second;
            }
            if (known) skinTriangles.push_back(triangle);
        }
    }
    const std::vector<double> before = xyz;
    const CurvedMend mend = MendTetrahedra(xyz, elements, onSkin, unsound, skinTriangles);
    for (std::size_t node : mend.skinNodesMoved) {
        moved[static_cast<int>(fill.nodeTags[node])] = {before[3 * node], before[3 * node + 1], before[3 * node + 2]};
    }
    for (EntityContent& content : entities) {
        for (std::size_t i = 0; i < content.nodeTags.size() && 3 * i + 2 < content.coordinates.size(); ++i) {
            std::copy_n(&xyz[3 * fill.index.at(content.nodeTags[i])], 3, &content.coordinates[3 * i]);
        }
    }
    VORN_LOG_INFO("Curved tetrahedra: " + std::to_string(unsound.size()) + " of " +
                      std::to_string(elements.size()) + " unsound; the mend moved " +
                      std::to_string(mend.innerNodesMoved) + " inner nodes and " +
                      std::to_string(mend.skinNodesMoved.size()) + " midside nodes of the skin, " +
                      std::to_string(mend.unsound.size()) + " stay unsound.",
                  kFunction);
    // A corner the mend moved may not leave a tetrahedron flat.
    std::size_t tetrahedra = 0;
    const std::size_t flat =
        mend.innerNodesMoved > 0 ? FlatTetrahedra(entities, Bounds(boundary.coordinates).Diagonal(), tetrahedra) : 0;
    if (flat > 0) {
        return "3D mesh generation produced 10-node tetrahedra that their curved midside nodes turn inside out, "
               "and moving their inner corners left " + std::to_string(flat) + " of " +
               Counted(tetrahedra, "tetrahedron", "tetrahedra") + " with zero or negative volume.";
    }
    if (mend.unsound.empty()) return std::string();
    char share[32];
    std::snprintf(share, sizeof(share), "%.3g", SmallestJacobianShare(xyz, elements[mend.unsound.front()]));
    return "3D mesh generation produced " + std::to_string(mend.unsound.size()) + " of " +
           Counted(elements.size(), "10-node tetrahedron", "10-node tetrahedra") +
           " that their curved midside nodes turn inside out, even after the mend (midside nodes moved "
           "towards their edges' midpoints, inner corners away from the faces they approach): element " +
           std::to_string(fill.tags[mend.unsound.front()]) + " has a Jacobian determinant of " + share +
           " times its straight corners' at one of its nodes or Gauss points; a valid fill holds every element's "
           "positive there. Possible causes: a skin too coarse for the curvature of its faces.";
}

// A face by its corner nodes in ascending order (0 after the third for a
// triangle).
using FaceKey = std::array<std::size_t, 4>;

FaceKey MakeFaceKey(const std::size_t* nodes, const int* corners, int count)
{
    FaceKey key{{0, 0, 0, 0}};
    for (int c = 0; c < count; ++c) key[c] = nodes[corners[c]];
    std::sort(key.begin(), key.begin() + count);
    return key;
}

// The faces of a gmsh 3D element type by its corners (-1 ends a triangle),
// or null for a type that is none.
struct VolumeFaces {
    int count;
    int corners[6][4];
};

const VolumeFaces* FacesOf(int type)
{
    static const VolumeFaces tetrahedron{4, {{0, 1, 2, -1}, {0, 1, 3, -1}, {0, 2, 3, -1}, {1, 2, 3, -1}}};
    static const VolumeFaces hexahedron{
        6, {{0, 3, 2, 1}, {0, 1, 5, 4}, {0, 4, 7, 3}, {1, 2, 6, 5}, {2, 3, 7, 6}, {4, 5, 6, 7}}};
    static const VolumeFaces prism{5, {{0, 1, 2, -1}, {3, 4, 5, -1}, {0, 1, 4, 3}, {0, 2, 5, 3}, {1, 2, 5, 4}}};
    static const VolumeFaces pyramid{5, {{0, 1, 2, 3}, {0, 1, 4, -1}, {1, 2, 4, -1}, {2, 3, 4, -1}, {3, 0, 4, -1}}};
    switch (type) {
        case 4: case 11: return &tetrahedron;
        case 5: case 12: case 17: return &hexahedron;
        case 6: case 13: case 18: return &prism;
        case 7: case 14: case 19: return &pyramid;
        default: return nullptr;
    }
}

// Why the 3D elements the child handed over are not bounded by exactly the
// boundary, or "": every boundary element must be a face of exactly one of
// them and every other face of them a face of exactly two. A fill that
// spans a cavity fails it: the cavity's elements lie inside it, or are faces
// of none of its elements.
std::string FillBoundaryMismatch(const std::vector<EntityContent>& entities, const Boundary& boundary)
{
    std::size_t faces = 0;
    std::size_t unknown = 0;
    for (const EntityContent& content : entities) {
        if (content.dim != 3) continue;
        for (std::size_t t = 0; t < content.elementTypes.size(); ++t) {
            const VolumeFaces* shape = FacesOf(content.elementTypes[t]);
            (shape ? faces : unknown) += content.elementTags[t].size() * (shape ? shape->count : 1);
        }
    }
    // Every face of the 3D elements and every boundary element, sorted: a
    // face's uses are its run among the faces.
    std::vector<FaceKey> used;
    used.reserve(faces);
    for (const EntityContent& content : entities) {
        if (content.dim != 3) continue;
        for (std::size_t t = 0; t < content.elementTypes.size(); ++t) {
            const VolumeFaces* shape = FacesOf(content.elementTypes[t]);
            const std::size_t count = content.elementTags[t].size();
            if (!shape || count == 0) continue;
            const std::size_t n = content.elementNodes[t].size() / count;
            for (std::size_t e = 0; e < count; ++e) {
                for (int f = 0; f < shape->count; ++f) {
                    const int* corners = shape->corners[f];
                    used.push_back(
                        MakeFaceKey(content.elementNodes[t].data() + e * n, corners, corners[3] < 0 ? 3 : 4));
                }
            }
        }
    }
    const int cornerOrder[4] = {0, 1, 2, 3};
    std::vector<FaceKey> skin;
    ForEachBoundaryFacet(boundary, [&](std::size_t, std::size_t, const std::size_t* nodes, std::size_t, int corners) {
        skin.push_back(MakeFaceKey(nodes, cornerOrder, corners));
    });
    std::sort(used.begin(), used.end());
    std::sort(skin.begin(), skin.end());
    std::size_t inside = 0, bare = 0, free = 0, crowded = 0;
    std::size_t next = 0;  // the first boundary element not yet met
    for (std::size_t i = 0; i < used.size();) {
        std::size_t run = 1;
        while (i + run < used.size() && used[i + run] == used[i]) ++run;
        for (; next < skin.size() && skin[next] < used[i]; ++next) ++bare;
        const bool boundaryFace = next < skin.size() && skin[next] == used[i];
        if (boundaryFace) ++next;
        if (boundaryFace && run > 1) ++inside;
        if (!boundaryFace && run == 1) ++free;
        if (run > 2) ++crowded;
        i += run;
    }
    bare += skin.size() - next;
    const std::size_t elements = skin.size();
    if (inside == 0 && bare == 0 && free == 0 && crowded == 0 && unknown == 0) return std::string();
    std::vector<std::string> parts;
    if (inside > 0) {
        parts.push_back(std::to_string(inside) + " of the " + std::to_string(elements) +
                        (inside == 1 ? " boundary elements lies" : " boundary elements lie") +
                        " inside it (each a face of more than one of its elements)");
    }
    if (bare > 0) {
        parts.push_back(Counted(bare, "boundary element is", "boundary elements are") + " a face of none of them");
    }
    if (free > 0) {
        parts.push_back(Counted(free, "face of its elements is", "faces of its elements are") +
                        " neither a boundary element nor a face of another element");
    }
    if (crowded > 0) {
        parts.push_back(Counted(crowded, "face is", "faces are") + " shared by more than two of its elements");
    }
    if (unknown > 0) parts.push_back(Counted(unknown, "3D element is", "3D elements are") + " of no known shape");
    std::string reason = "3D mesh generation produced a fill its boundary does not bound: ";
    for (std::size_t p = 0; p < parts.size(); ++p) reason += (p ? "; " : "") + parts[p];
    return reason + ". A valid fill holds every boundary element as a face of exactly one of its elements and every "
                    "other face of them as a face of two. Possible causes: a cavity or a separate solid the fill "
                    "spans, boundary elements that touch or cross.";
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
        std::string current;
        Gmsh::model::getCurrent(current);
        session.ActivateMasterMesh();
        boundary = GatherBoundary(boundaryElementIds);
        std::size_t gathered = 0;
        for (const auto& tags : boundary.elementTags) gathered += tags.size();
        if (gathered != boundaryElementIds.size()) {
            throw std::runtime_error("the master mesh's model holds " + std::to_string(gathered) + " of the " +
                                     std::to_string(boundaryElementIds.size()) + " boundary elements");
        }
        // Nor does a boundary with an element of no area, or whose shells
        // cannot be told apart.
        std::string flat = FlatBoundaryRefusal(boundary);
        if (flat.empty()) flat = SplitIntoShells(boundary);
        if (!flat.empty()) {
            VORN_LOG_WARN("Generate3DMesh refused the boundary: " + flat, kFunction);
            mesh.SetErrorMessage(flat);
            Gmsh::model::setCurrent(current);
            return;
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
        BuildTarget(boundary);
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
                content.push_back(GetEntity(in));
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
        const IsolatedOutcome outcome = IsolatedCall::RunInParts(work, onPart, MeshingChildLimits());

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
                    BuildTarget(boundary);
                    SetBaseOptions(settings);
                }
                attempt.options();
                // The checks read what the child handed over; a mend of the
                // curved elements changes it before it is installed.
                std::size_t tetrahedra = 0;
                const std::size_t flat =
                    FlatTetrahedra(content, Bounds(boundary.coordinates).Diagonal(), tetrahedra);
                std::string mismatch = flat == 0 ? FillBoundaryMismatch(content, boundary) : "";
                Mesh::MovedSkinNodes moved;
                if (flat == 0 && mismatch.empty()) mismatch = MendCurvedTetrahedra(content, boundary, moved);
                InstallModel(content);
                VORN_LOG_INFO(attempt.successLine, kFunction);

                const std::size_t count = CountVolumeElements();
                if (count == 0) mismatch.clear();
                if (count > 0 && flat == 0 && mismatch.empty()) {
                    VORN_LOG_INFO("3D mesh generated: " + std::to_string(count) + " 3D elements.", kFunction);
                    mesh.SetMeshAdditionElementFilter(3);
                    mesh.SetFillSkinNodes(std::make_shared<const std::unordered_set<int>>(
                        boundary.nodeTags.begin(), boundary.nodeTags.end()));
                    if (!moved.empty()) {
                        mesh.SetFillMovedSkinNodes(std::make_shared<const Mesh::MovedSkinNodes>(std::move(moved)));
                    }
                    return;
                }
                if (!mismatch.empty()) {
                    mesh.SetErrorMessage(mismatch);
                    VORN_LOG_WARN("Generate3DMesh: " + mismatch, kFunction);
                } else if (count == 0) {
                    mesh.SetErrorMessage(
                        "3D mesh generation produced no 3D elements. Possible causes: non-manifold geometry, open "
                        "surfaces, or incompatible boundary mesh quality.");
                    VORN_LOG_WARN("Generate3DMesh: zero 3D elements.", kFunction);
                } else {
                    mesh.SetErrorMessage("3D mesh generation produced " + std::to_string(flat) + " of " +
                                         Counted(tetrahedra, "tetrahedron", "tetrahedra") +
                                         " with zero or negative volume; a valid fill holds none. Possible "
                                         "causes: boundary elements that are nearly flat, touch or cross.");
                    VORN_LOG_WARN("Generate3DMesh: " + std::to_string(flat) +
                                      " tetrahedra of zero or negative volume.",
                                  kFunction);
                }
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
