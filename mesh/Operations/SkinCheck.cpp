#include "mesh/Operations/SkinCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "mesh/GmshApi.h"

namespace Vorn {

namespace {

using DimTags = std::vector<std::pair<int, int>>;
using EdgeKey = std::pair<std::size_t, std::size_t>;

constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

struct EdgeKeyHash {
    std::size_t operator()(const EdgeKey& key) const
    {
        return std::hash<std::size_t>()(key.first * 0x9E3779B97F4A7C15ull ^ key.second);
    }
};

EdgeKey Key(std::size_t a, std::size_t b) { return a < b ? EdgeKey(a, b) : EdgeKey(b, a); }

// What the elements and the curves say of one mesh edge.
struct EdgeUse {
    int expected = 2;        // elements the geometry puts on it
    std::uint32_t count = 0; // elements using it
    int firstFace = 0;
    bool firstForward = false;  // the first element runs along it from the smaller node
    bool clash = false;         // two elements of one face run along it the same way
};

// The signed area of the element in its face's parameter plane, taken from
// its first corner (a small element far from the plane's origin keeps its
// digits); NaN when a corner is not placed there.
double ParameterArea(const SkinElement& element)
{
    const double u0 = element.uv[0], v0 = element.uv[1];
    double twice = 0;
    for (int i = 1; i + 1 < element.cornerCount; ++i) {
        const double du1 = element.uv[2 * i] - u0, dv1 = element.uv[2 * i + 1] - v0;
        const double du2 = element.uv[2 * i + 2] - u0, dv2 = element.uv[2 * i + 3] - v0;
        twice += du1 * dv2 - du2 * dv1;
    }
    return 0.5 * twice;
}

bool HasRepeatedCorner(const SkinElement& element)
{
    for (int i = 0; i < element.cornerCount; ++i) {
        for (int j = i + 1; j < element.cornerCount; ++j) {
            if (element.corners[i] == element.corners[j]) return true;
        }
    }
    return false;
}

}  // namespace

std::vector<SkinFaceFault> FindSkinFaults(const std::vector<SkinElement>& elements,
                                          const std::vector<SkinCurve>& curves)
{
    std::map<int, SkinFaceFault> faults;
    auto faultOf = [&](int face) -> SkinFaceFault& {
        SkinFaceFault& fault = faults[face];
        fault.face = face;
        return fault;
    };

    std::unordered_map<EdgeKey, EdgeUse, EdgeKeyHash> edges;
    edges.reserve(2 * elements.size() + 16);
    for (const SkinCurve& curve : curves) {
        for (const auto& edge : curve.edges) {
            if (edge.first == edge.second) continue;
            edges[Key(edge.first, edge.second)].expected = static_cast<int>(curve.faces.size());
        }
    }

    // Edges, and the winding of each face in its parameter plane.
    struct Winding {
        double sum = 0, absolute = 0;
        std::size_t count = 0;
    };
    std::unordered_map<int, Winding> windings;
    for (const SkinElement& element : elements) {
        if (HasRepeatedCorner(element)) {
            ++faultOf(element.face).degenerateElements;
            continue;
        }
        for (int i = 0; i < element.cornerCount; ++i) {
            const std::size_t a = element.corners[i];
            const std::size_t b = element.corners[(i + 1) % element.cornerCount];
            EdgeUse& use = edges[Key(a, b)];
            if (use.count == 0) {
                use.firstFace = element.face;
                use.firstForward = a < b;
            } else if (use.firstFace == element.face && use.firstForward == (a < b)) {
                use.clash = true;
            }
            ++use.count;
        }
        const double area = ParameterArea(element);
        if (std::isfinite(area)) {
            Winding& winding = windings[element.face];
            winding.sum += area;
            winding.absolute += std::abs(area);
            ++winding.count;
        }
    }

    // A bad edge counts once for every face whose elements use it, and for
    // the faces of its curve when no element does.
    std::vector<std::pair<int, EdgeKey>> badEdges;
    for (const SkinElement& element : elements) {
        if (HasRepeatedCorner(element)) continue;
        for (int i = 0; i < element.cornerCount; ++i) {
            const EdgeKey key = Key(element.corners[i], element.corners[(i + 1) % element.cornerCount]);
            const EdgeUse& use = edges.at(key);
            if (use.clash || static_cast<int>(use.count) != use.expected) badEdges.emplace_back(element.face, key);
        }
    }
    for (const SkinCurve& curve : curves) {
        for (const auto& edge : curve.edges) {
            if (edge.first == edge.second) continue;
            const EdgeKey key = Key(edge.first, edge.second);
            if (edges.at(key).count != 0 || curve.faces.empty()) continue;
            for (int face : curve.faces) badEdges.emplace_back(face, key);
        }
    }
    std::sort(badEdges.begin(), badEdges.end());
    badEdges.erase(std::unique(badEdges.begin(), badEdges.end()), badEdges.end());
    for (const auto& bad : badEdges) ++faultOf(bad.first).badEdges;

    // An element winding against its face's winding; elements of next to
    // no area there tell nothing.
    for (const SkinElement& element : elements) {
        const auto it = windings.find(element.face);
        if (it == windings.end() || it->second.sum == 0) continue;
        const double area = ParameterArea(element);
        if (!std::isfinite(area)) continue;
        const double tiny = 1e-9 * it->second.absolute / static_cast<double>(it->second.count);
        if ((it->second.sum > 0 ? area : -area) < -tiny) ++faultOf(element.face).foldedElements;
    }

    std::vector<SkinFaceFault> result;
    result.reserve(faults.size());
    for (const auto& entry : faults) result.push_back(entry.second);
    return result;
}

std::string DescribeSkinFault(const SkinFaceFault& fault)
{
    std::string text;
    auto add = [&text](std::size_t count, const char* one, const char* many) {
        if (count == 0) return;
        text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + (count == 1 ? one : many);
    };
    add(fault.badEdges, "mesh edge not used by the elements the geometry puts on it",
        "mesh edges not used by the elements the geometry puts on them");
    add(fault.foldedElements, "element folded over the others", "elements folded over the others");
    add(fault.degenerateElements, "element with a corner node twice", "elements with a corner node twice");
    return text;
}

namespace {

// The (u, v) of the nodes of one face, and the face's periods. A node on a
// seam has one (u, v) for each side of it, a period apart; it keeps one and
// is marked, and an element's corners on seams are moved by whole periods
// next to its other corners. A node where the parametrization degenerates
// (a sphere's pole, a cone's apex: a curve gmsh puts no line element on)
// has none.
class FaceParameters {
public:
    FaceParameters(int face, const std::vector<std::pair<int, int>>& boundary,
                   const std::vector<bool>& degenerateCurve, const std::unordered_map<int, int>& curveIndex)
    {
        std::vector<std::size_t> tags;
        std::vector<double> coord, parametric;
        Gmsh::model::mesh::getNodes(tags, coord, parametric, 2, face, false, true);
        if (parametric.size() == 2 * tags.size()) {
            for (std::size_t i = 0; i < tags.size(); ++i) Set(tags[i], parametric[2 * i], parametric[2 * i + 1], false);
        }
        // How often each curve bounds the face: twice for a seam.
        std::map<int, int> sides;
        for (const auto& entity : boundary) ++sides[std::abs(entity.second)];
        std::vector<std::size_t> unknown;
        for (const auto& side : sides) {
            const int curve = side.first;
            const bool seam = side.second > 1;
            const bool degenerate = degenerateCurve[curveIndex.at(curve)];
            DimTags ends;
            Gmsh::model::getBoundary({{1, curve}}, ends, false, false, false);
            for (const auto& end : ends) {
                std::vector<std::size_t> vertexNodes;
                Gmsh::model::mesh::getNodes(vertexNodes, coord, parametric, 0, std::abs(end.second), false, false);
                for (std::size_t node : vertexNodes) {
                    if (degenerate) {
                        unknown.push_back(node);
                        continue;
                    }
                    std::vector<double> uv, other;
                    try {
                        Gmsh::model::reparametrizeOnSurface(0, std::abs(end.second), {}, face, uv, 0);
                        if (seam) Gmsh::model::reparametrizeOnSurface(0, std::abs(end.second), {}, face, other, 1);
                    } catch (const std::runtime_error&) {
                        unknown.push_back(node);
                        continue;
                    }
                    if (uv.size() == 2) Set(node, uv[0], uv[1], seam);
                    if (seam) AddPeriod(uv, other);
                }
            }
            if (degenerate) continue;
            Gmsh::model::mesh::getNodes(tags, coord, parametric, 1, curve, false, true);
            if (tags.empty() || parametric.size() != tags.size()) continue;
            std::vector<double> uv, other;
            try {
                Gmsh::model::reparametrizeOnSurface(1, curve, parametric, face, uv, 0);
                if (seam) Gmsh::model::reparametrizeOnSurface(1, curve, parametric, face, other, 1);
            } catch (const std::runtime_error&) {
                unknown.insert(unknown.end(), tags.begin(), tags.end());
                continue;
            }
            if (uv.size() != 2 * tags.size()) continue;
            for (std::size_t i = 0; i < tags.size(); ++i) Set(tags[i], uv[2 * i], uv[2 * i + 1], seam);
            if (seam) AddPeriod(uv, other);
        }
        for (std::size_t node : unknown) m_uv.erase(node);
    }

    // Gives the element's corners their (u, v), corners on seams moved by
    // whole periods next to the first corner on none; NaN for all when a
    // corner has none.
    void Place(SkinElement& element) const
    {
        std::array<const Entry*, 4> found{};
        int reference = 0;
        for (int i = element.cornerCount - 1; i >= 0; --i) {
            const auto it = m_uv.find(element.corners[i]);
            if (it == m_uv.end()) {
                element.uv.fill(kUnknown);
                return;
            }
            found[i] = &it->second;
            if (!it->second.onSeam) reference = i;
        }
        const double u0 = found[reference]->u, v0 = found[reference]->v;
        for (int i = 0; i < element.cornerCount; ++i) {
            double u = found[i]->u, v = found[i]->v;
            if (found[i]->onSeam) {
                if (m_period[0] > 0) u += m_period[0] * std::round((u0 - u) / m_period[0]);
                if (m_period[1] > 0) v += m_period[1] * std::round((v0 - v) / m_period[1]);
            }
            element.uv[2 * i] = u;
            element.uv[2 * i + 1] = v;
        }
    }

private:
    struct Entry {
        double u = 0, v = 0;
        bool onSeam = false;
    };

    // The two sides of a seam lie one period apart (the first point's).
    void AddPeriod(const std::vector<double>& uv, const std::vector<double>& other)
    {
        if (uv.size() < 2 || other.size() < 2) return;
        const double du = std::abs(other[0] - uv[0]), dv = std::abs(other[1] - uv[1]);
        if (!std::isfinite(du) || !std::isfinite(dv)) return;
        if (du > dv) m_period[0] = std::max(m_period[0], du);
        else m_period[1] = std::max(m_period[1], dv);
    }

    void Set(std::size_t node, double u, double v, bool seam)
    {
        Entry& entry = m_uv[node];
        entry.u = u;
        entry.v = v;
        entry.onSeam = entry.onSeam || seam;
    }

    std::unordered_map<std::size_t, Entry> m_uv;
    double m_period[2] = {0, 0};
};

// Corner count of each element type, cached.
int CornersOf(int type)
{
    static std::unordered_map<int, int> corners;
    const auto it = corners.find(type);
    if (it != corners.end()) return it->second;
    std::string name;
    int dim = 0, order = 0, nodes = 0, primary = 0;
    std::vector<double> local;
    Gmsh::model::mesh::getElementProperties(type, name, dim, order, nodes, local, primary);
    corners.emplace(type, primary);
    return primary;
}

}  // namespace

std::vector<SkinFaceFault> CheckCurrentSkin()
{
    DimTags curveEntities;
    Gmsh::model::getEntities(curveEntities, 1);
    std::vector<SkinCurve> curves(curveEntities.size());
    std::vector<bool> degenerate(curveEntities.size(), false);
    std::unordered_map<int, int> curveIndex;
    std::vector<int> types;
    std::vector<std::vector<std::size_t>> tags, nodes;
    for (std::size_t c = 0; c < curveEntities.size(); ++c) {
        const int tag = curveEntities[c].second;
        curves[c].tag = tag;
        curveIndex[tag] = static_cast<int>(c);
        Gmsh::model::mesh::getElements(types, tags, nodes, 1, tag);
        for (std::size_t t = 0; t < types.size(); ++t) {
            if (tags[t].empty()) continue;
            const std::size_t per = nodes[t].size() / tags[t].size();
            for (std::size_t e = 0; e < tags[t].size(); ++e) {
                curves[c].edges.emplace_back(nodes[t][e * per], nodes[t][e * per + 1]);
            }
        }
        // gmsh puts no line element on a curve that degenerates to a point
        // (a sphere's pole, a cone's apex); every other curve gets one at least.
        degenerate[c] = curves[c].edges.empty();
    }

    DimTags surfaces;
    Gmsh::model::getEntities(surfaces, 2);
    std::vector<SkinElement> elements;
    for (const auto& surface : surfaces) {
        const int face = surface.second;
        DimTags boundary;
        Gmsh::model::getBoundary({surface}, boundary, false, false, false);
        for (const auto& entity : boundary) {
            const auto it = curveIndex.find(std::abs(entity.second));
            if (entity.first == 1 && it != curveIndex.end()) curves[it->second].faces.push_back(face);
        }
        const FaceParameters parameters(face, boundary, degenerate, curveIndex);
        Gmsh::model::mesh::getElements(types, tags, nodes, 2, face);
        for (std::size_t t = 0; t < types.size(); ++t) {
            if (tags[t].empty()) continue;
            const std::size_t per = nodes[t].size() / tags[t].size();
            const int corners = std::min(CornersOf(types[t]), 4);
            for (std::size_t e = 0; e < tags[t].size(); ++e) {
                SkinElement element;
                element.face = face;
                element.cornerCount = corners;
                for (int k = 0; k < corners; ++k) element.corners[k] = nodes[t][e * per + k];
                parameters.Place(element);
                elements.push_back(element);
            }
        }
    }
    return FindSkinFaults(elements, curves);
}

}  // namespace Vorn
