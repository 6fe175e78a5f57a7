#include "mesh/Operations/CurvedElements.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "core/Log/Log.h"
#include "mesh/GmshApi.h"

namespace Vorn {

namespace {

// The corners of the edge each midside node (4 to 9) lies on.
constexpr int kEdge[6][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 0}, {3, 2}, {3, 1}};

// The midside node on the edge between corners i and j (i != j).
int Midside(int i, int j)
{
    for (int k = 0; k < 6; ++k) {
        if ((kEdge[k][0] == i && kEdge[k][1] == j) || (kEdge[k][0] == j && kEdge[k][1] == i)) return 4 + k;
    }
    return -1;
}

// The 14 points the check looks at, as barycentric coordinates (L0 to L3):
// the corners, the midpoints of the edges, and the 4-point Gauss rule.
struct Points {
    double at[14][4];
    int midside[4][4];
    Points()
    {
        int n = 0;
        for (int c = 0; c < 4; ++c, ++n) {
            for (int k = 0; k < 4; ++k) at[n][k] = k == c ? 1.0 : 0.0;
        }
        for (int e = 0; e < 6; ++e, ++n) {
            for (int k = 0; k < 4; ++k) at[n][k] = k == kEdge[e][0] || k == kEdge[e][1] ? 0.5 : 0.0;
        }
        const double a = (5.0 + 3.0 * std::sqrt(5.0)) / 20.0, b = (5.0 - std::sqrt(5.0)) / 20.0;
        for (int g = 0; g < 4; ++g, ++n) {
            for (int k = 0; k < 4; ++k) at[n][k] = k == g ? a : b;
        }
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) midside[i][j] = i == j ? -1 : Midside(i, j);
        }
    }
};

const Points& CheckPoints()
{
    static const Points points;
    return points;
}

double Determinant(const double u[3], const double v[3], const double w[3])
{
    return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
           u[2] * (v[0] * w[1] - v[1] * w[0]);
}

template <std::size_t N>
std::array<const double*, N> NodesOf(const std::vector<double>& xyz, const std::array<std::size_t, N>& element)
{
    std::array<const double*, N> nodes;
    for (std::size_t k = 0; k < N; ++k) nodes[k] = &xyz[3 * element[k]];
    return nodes;
}

void Cross(const double u[3], const double v[3], double out[3])
{
    out[0] = u[1] * v[2] - u[2] * v[1];
    out[1] = u[2] * v[0] - u[0] * v[2];
    out[2] = u[0] * v[1] - u[1] * v[0];
}

double Dot(const double u[3], const double v[3]) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

// The corners of the edge each midside node of a 6-node triangle (3 to 5)
// lies on, and the midside node between corners i and j (i != j).
constexpr int kTriangleEdge[3][2] = {{0, 1}, {1, 2}, {2, 0}};

int TriangleMidside(int i, int j) { return i + j == 1 ? 3 : i + j == 3 ? 4 : 5; }

template <class Element>
std::vector<std::size_t> Unsound(const std::vector<double>& xyz, const std::vector<Element>& elements)
{
    std::vector<std::size_t> unsound;
    for (std::size_t e = 0; e < elements.size(); ++e) {
        if (!(SmallestJacobianShare(xyz, elements[e]) > kSoundJacobianShare)) unsound.push_back(e);
    }
    return unsound;
}

}  // namespace

double SmallestJacobianShare(const std::array<const double*, 10>& nodes)
{
    // Positions relative to corner 0, which keeps the rounding to the
    // element's own size.
    double x[10][3];
    for (int k = 0; k < 10; ++k) {
        for (int c = 0; c < 3; ++c) x[k][c] = nodes[k][c] - nodes[0][c];
    }
    const double straight = Determinant(x[1], x[2], x[3]);
    if (!(straight > 0.0) || !std::isfinite(straight)) return -1.0;
    const Points& points = CheckPoints();
    double smallest = std::numeric_limits<double>::infinity();
    for (const auto& L : points.at) {
        // G[m] = d x / d L_m = (4 L_m - 1) x_m + 4 sum over j != m of L_j x_mj;
        // the Jacobian's columns are G[1..3] - G[0].
        double G[4][3];
        for (int m = 0; m < 4; ++m) {
            for (int c = 0; c < 3; ++c) G[m][c] = (4.0 * L[m] - 1.0) * x[m][c];
            for (int j = 0; j < 4; ++j) {
                if (j == m || L[j] == 0.0) continue;
                const double* mid = x[points.midside[m][j]];
                for (int c = 0; c < 3; ++c) G[m][c] += 4.0 * L[j] * mid[c];
            }
        }
        double J[3][3];
        for (int k = 0; k < 3; ++k) {
            for (int c = 0; c < 3; ++c) J[k][c] = G[k + 1][c] - G[0][c];
        }
        smallest = std::min(smallest, Determinant(J[0], J[1], J[2]) / straight);
    }
    return std::isfinite(smallest) ? smallest : -1.0;
}

double SmallestJacobianShare(const std::vector<double>& xyz, const QuadraticTetrahedron& element)
{
    return SmallestJacobianShare(NodesOf(xyz, element));
}

double SmallestJacobianShare(const std::array<const double*, 6>& nodes)
{
    double x[6][3];
    for (int k = 0; k < 6; ++k) {
        for (int c = 0; c < 3; ++c) x[k][c] = nodes[k][c] - nodes[0][c];
    }
    double normal[3];
    Cross(x[1], x[2], normal);
    const double straight = Dot(normal, normal);
    if (!(straight > 0.0) || !std::isfinite(straight)) return -1.0;
    // The barycentric coordinates of the nodes and of the 3-point Gauss rule.
    static const double points[9][3] = {{1, 0, 0},         {0, 1, 0},         {0, 0, 1},
                                        {0.5, 0.5, 0},     {0, 0.5, 0.5},     {0.5, 0, 0.5},
                                        {2. / 3, 1. / 6, 1. / 6}, {1. / 6, 2. / 3, 1. / 6}, {1. / 6, 1. / 6, 2. / 3}};
    double smallest = std::numeric_limits<double>::infinity();
    for (const auto& L : points) {
        double G[3][3];
        for (int m = 0; m < 3; ++m) {
            for (int c = 0; c < 3; ++c) G[m][c] = (4.0 * L[m] - 1.0) * x[m][c];
            for (int j = 0; j < 3; ++j) {
                if (j == m || L[j] == 0.0) continue;
                const double* mid = x[TriangleMidside(m, j)];
                for (int c = 0; c < 3; ++c) G[m][c] += 4.0 * L[j] * mid[c];
            }
        }
        double u[3], v[3], cross[3];
        for (int c = 0; c < 3; ++c) {
            u[c] = G[1][c] - G[0][c];
            v[c] = G[2][c] - G[0][c];
        }
        Cross(u, v, cross);
        smallest = std::min(smallest, Dot(cross, normal) / straight);
    }
    return std::isfinite(smallest) ? smallest : -1.0;
}

double SmallestJacobianShare(const std::vector<double>& xyz, const QuadraticTriangle& element)
{
    return SmallestJacobianShare(NodesOf(xyz, element));
}

namespace {

// Whether the corners bound a volume (a triangle's: span an area), so that
// the straight element over them is sound.
bool CornersBound(const std::vector<double>& xyz, const QuadraticTetrahedron& element)
{
    const auto p = NodesOf(xyz, element);
    double u[3], v[3], w[3];
    for (int c = 0; c < 3; ++c) {
        u[c] = p[1][c] - p[0][c];
        v[c] = p[2][c] - p[0][c];
        w[c] = p[3][c] - p[0][c];
    }
    return Determinant(u, v, w) > 0.0;
}

bool CornersBound(const std::vector<double>& xyz, const QuadraticTriangle& element)
{
    const auto p = NodesOf(xyz, element);
    double u[3], v[3], normal[3];
    for (int c = 0; c < 3; ++c) {
        u[c] = p[1][c] - p[0][c];
        v[c] = p[2][c] - p[0][c];
    }
    Cross(u, v, normal);
    return Dot(normal, normal) > 0.0;
}

}  // namespace

std::vector<std::size_t> UnsoundTetrahedra(const std::vector<double>& xyz,
                                           const std::vector<QuadraticTetrahedron>& elements)
{
    return Unsound(xyz, elements);
}

std::vector<std::size_t> UnsoundTriangles(const std::vector<double>& xyz,
                                          const std::vector<QuadraticTriangle>& elements)
{
    return Unsound(xyz, elements);
}

namespace {

// The mend of elements with C corners whose midside nodes C, C + 1, ... lie
// on the edges of the table (the header says how).
// A move of a skin node is kept only where it turns over none of the
// skinTriangles that was sound; a node marked in fixed (if given) never moves.
template <std::size_t C, std::size_t M, class Element>
CurvedMend Mend(std::vector<double>& xyz, const std::vector<Element>& elements, const std::vector<char>& onSkin,
                const std::vector<std::size_t>& unsound, const int (&edges)[M][2],
                const std::vector<QuadraticTriangle>& skinTriangles, const std::vector<char>& fixed)
{
    constexpr std::size_t N = std::tuple_size<Element>::value;
    CurvedMend mend;
    if (unsound.empty()) return mend;
    // The skin triangles at each node.
    std::unordered_map<std::size_t, std::vector<std::size_t>> trianglesAt;
    for (std::size_t t = 0; t < skinTriangles.size(); ++t) {
        for (std::size_t node : skinTriangles[t]) trianglesAt[node].push_back(t);
    }

    // The elements that use each node (first[n] to first[n + 1] in users).
    const std::size_t nodeCount = xyz.size() / 3;
    std::vector<std::size_t> first(nodeCount + 1, 0), users(N * elements.size());
    for (const Element& element : elements) {
        for (std::size_t node : element) ++first[node + 1];
    }
    for (std::size_t n = 0; n < nodeCount; ++n) first[n + 1] += first[n];
    {
        std::vector<std::size_t> next(first.begin(), first.end() - 1);
        for (std::size_t e = 0; e < elements.size(); ++e) {
            for (std::size_t node : elements[e]) users[next[node]++] = e;
        }
    }
    // The corners of the edge of each midside node, and the midside nodes
    // on the edges of each corner.
    std::unordered_map<std::size_t, std::pair<std::size_t, std::size_t>> edgeOf;
    auto edgesAt = [&](std::size_t corner) {
        std::vector<std::size_t> midsides;
        for (std::size_t u = first[corner]; u < first[corner + 1]; ++u) {
            const Element& element = elements[users[u]];
            for (std::size_t k = 0; k < M; ++k) {
                const bool at = element[edges[k][0]] == corner || element[edges[k][1]] == corner;
                if (at) midsides.push_back(element[C + k]);
            }
        }
        std::sort(midsides.begin(), midsides.end());
        midsides.erase(std::unique(midsides.begin(), midsides.end()), midsides.end());
        return midsides;
    };
    for (const Element& element : elements) {
        for (std::size_t k = 0; k < M; ++k) edgeOf[element[C + k]] = {element[edges[k][0]], element[edges[k][1]]};
    }

    std::vector<char> bad(elements.size(), 0);
    for (std::size_t e : unsound) bad[e] = 1;
    std::unordered_set<std::size_t> innerMoved, skinMoved;
    auto movable = [&](std::size_t node) { return fixed.empty() || !fixed[node]; };
    auto sound = [&](std::size_t e) { return SmallestJacobianShare(xyz, elements[e]) > kSoundJacobianShare; };
    auto soundTriangle = [&](std::size_t t) {
        return SmallestJacobianShare(xyz, skinTriangles[t]) > kSoundJacobianShare;
    };

    // Tries the candidates for the nodes, one after the other: a candidate
    // gives each node its new position. Keeps the first that makes every
    // element around the nodes sound, or else the last candidate if it
    // raises e's share, spoils no sound element and lowers no unsound one.
    // Tells whether it kept one.
    auto tryMoves = [&](std::size_t e, const std::vector<std::size_t>& nodes,
                        const std::vector<std::vector<double>>& candidates) {
        std::vector<double> was;
        std::vector<std::size_t> around;
        if (nodes.empty() || !std::all_of(nodes.begin(), nodes.end(), movable)) return false;
        for (std::size_t node : nodes) {
            was.insert(was.end(), &xyz[3 * node], &xyz[3 * node] + 3);
            around.insert(around.end(), users.begin() + first[node], users.begin() + first[node + 1]);
        }
        std::sort(around.begin(), around.end());
        around.erase(std::unique(around.begin(), around.end()), around.end());
        std::vector<double> before;
        for (std::size_t u : around) before.push_back(SmallestJacobianShare(xyz, elements[u]));
        std::vector<std::size_t> skinAround;  // the skin triangles at the nodes that are sound
        for (std::size_t node : nodes) {
            const auto at = trianglesAt.find(node);
            if (at == trianglesAt.end()) continue;
            for (std::size_t t : at->second) {
                if (soundTriangle(t)) skinAround.push_back(t);
            }
        }
        auto better = [&](bool all) {
            for (std::size_t t : skinAround) {
                if (!soundTriangle(t)) return false;
            }
            bool raised = false;
            for (std::size_t i = 0; i < around.size(); ++i) {
                const double share = SmallestJacobianShare(xyz, elements[around[i]]);
                if (share > kSoundJacobianShare) {
                    raised = raised || around[i] == e;
                    continue;
                }
                if (all || before[i] > kSoundJacobianShare || share < before[i]) return false;
                raised = raised || (around[i] == e && share > before[i]);
            }
            return all || raised;
        };
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            for (std::size_t i = 0; i < nodes.size(); ++i) std::copy_n(&candidates[c][3 * i], 3, &xyz[3 * nodes[i]]);
            if (!better(true) && !(c + 1 == candidates.size() && better(false))) continue;
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                if (std::equal(was.begin() + 3 * i, was.begin() + 3 * i + 3, &xyz[3 * nodes[i]])) continue;
                (onSkin[nodes[i]] ? skinMoved : innerMoved).insert(nodes[i]);
            }
            for (std::size_t u : around) bad[u] = sound(u) ? 0 : 1;
            return true;
        }
        for (std::size_t i = 0; i < nodes.size(); ++i) std::copy_n(&was[3 * i], 3, &xyz[3 * nodes[i]]);
        return false;
    };
    // The midpoint of a midside node's edge, coordinate c.
    auto midpoint = [&](std::size_t node, int c) {
        const auto& edge = edgeOf.at(node);
        return 0.5 * (xyz[3 * edge.first + c] + xyz[3 * edge.second + c]);
    };
    // Midside nodes halfway to their edges' midpoints, then all the way.
    auto straighten = [&](std::size_t e, const std::vector<std::size_t>& nodes) {
        std::vector<std::vector<double>> candidates;
        for (const double blend : {0.5, 0.0}) {
            std::vector<double> at;
            for (std::size_t node : nodes) {
                for (int c = 0; c < 3; ++c) {
                    const double mid = midpoint(node, c);
                    at.push_back(mid + blend * (xyz[3 * node + c] - mid));
                }
            }
            candidates.push_back(std::move(at));
        }
        return tryMoves(e, nodes, candidates);
    };
    // An inner corner moved away from the face of e opposite it, by a
    // quarter and by half of its height over that face, its edges' midside
    // nodes keeping their offsets from the edges' midpoints.
    auto lift = [&](std::size_t e, int k) {
        const Element& element = elements[e];
        const std::size_t corner = element[k];
        const double* p[3];
        for (int j = 0, n = 0; j < 4; ++j) {
            if (j != k) p[n++] = &xyz[3 * element[j]];
        }
        double u[3], v[3], w[3], normal[3];
        for (int c = 0; c < 3; ++c) {
            u[c] = p[1][c] - p[0][c];
            v[c] = p[2][c] - p[0][c];
            w[c] = xyz[3 * corner + c] - p[0][c];
        }
        Cross(u, v, normal);
        const double length = std::sqrt(Dot(normal, normal));
        if (!(length > 0.0)) return false;
        const double height = Dot(w, normal) / length;
        std::vector<std::size_t> nodes{corner};
        const std::vector<std::size_t> midsides = edgesAt(corner);
        nodes.insert(nodes.end(), midsides.begin(), midsides.end());
        std::vector<std::vector<double>> candidates;
        for (const double share : {0.25, 0.5}) {
            double shift[3];
            for (int c = 0; c < 3; ++c) shift[c] = share * height * normal[c] / length;
            std::vector<double> at;
            for (int c = 0; c < 3; ++c) at.push_back(xyz[3 * corner + c] + shift[c]);
            // A midside node's edge moves by half the corner's shift.
            for (std::size_t node : midsides) {
                for (int c = 0; c < 3; ++c) at.push_back(xyz[3 * node + c] + 0.5 * shift[c]);
            }
            candidates.push_back(std::move(at));
        }
        return tryMoves(e, nodes, candidates);
    };

    // The inner midside nodes of each unsound element; its inner corners;
    // then, as a last resort, each of its skin midside nodes alone, then all
    // its midside nodes.
    for (int stage = 0; stage < 3; ++stage) {
        for (std::size_t e : unsound) {
            if (!bad[e]) continue;
            std::vector<std::size_t> inner, skin, midsides;
            for (std::size_t k = C; k < N; ++k) {
                const std::size_t node = elements[e][k];
                if (!movable(node)) continue;
                midsides.push_back(node);
                (onSkin[node] ? skin : inner).push_back(node);
            }
            if (stage == 0 && !inner.empty()) straighten(e, inner);
            for (int k = 0; C == 4 && k < 4 && stage == 1 && bad[e]; ++k) {
                if (!onSkin[elements[e][k]] && movable(elements[e][k])) lift(e, k);
            }
            if (stage < 2) continue;
            for (std::size_t node : skin) {
                if (bad[e]) straighten(e, {node});
            }
            if (bad[e] && !skin.empty()) straighten(e, midsides);
        }
    }
    // Last, for elements still unsound: every midside node of the element
    // on its edge's midpoint, whatever that does to the elements around it,
    // whose turn then comes, as does each skin triangle it turns over (its
    // midside nodes go to their midpoints too). A straight element over
    // corners that bound a volume is sound, so this ends, at the latest with
    // the region around the unsound elements straight. The elements it
    // straightened are judged again below.
    std::vector<std::size_t> straightened;
    {
        std::vector<char> straight(elements.size(), 0), straightTriangle(skinTriangles.size(), 0);
        std::vector<std::size_t> queue;
        for (std::size_t e : unsound) {
            if (bad[e]) queue.push_back(e);
        }
        auto toMidpoint = [&](std::size_t node) {
            if (!movable(node)) return false;
            bool moved = false;
            for (int c = 0; c < 3; ++c) {
                const double mid = midpoint(node, c);
                moved = moved || xyz[3 * node + c] != mid;
                xyz[3 * node + c] = mid;
            }
            if (moved) (onSkin[node] ? skinMoved : innerMoved).insert(node);
            for (std::size_t u = first[node]; u < first[node + 1]; ++u) {
                if (!straight[users[u]] && !sound(users[u])) queue.push_back(users[u]);
            }
            return moved;
        };
        while (!queue.empty()) {
            const std::size_t e = queue.back();
            queue.pop_back();
            // Over corners that bound no volume nothing a midside node does
            // helps: such an element is left as it is.
            if (straight[e] || !CornersBound(xyz, elements[e])) continue;
            straight[e] = 1;
            straightened.push_back(e);
            std::vector<std::size_t> skinNodes;
            for (std::size_t k = C; k < N; ++k) {
                if (toMidpoint(elements[e][k]) && onSkin[elements[e][k]]) skinNodes.push_back(elements[e][k]);
            }
            // The skin triangles the moves turned over are straightened too,
            // their other midside nodes moving the elements around them.
            for (std::size_t i = 0; i < skinNodes.size(); ++i) {
                const auto at = trianglesAt.find(skinNodes[i]);
                if (at == trianglesAt.end()) continue;
                for (std::size_t t : at->second) {
                    if (straightTriangle[t] || soundTriangle(t)) {
                        continue;
                    }
                    straightTriangle[t] = 1;
                    for (int k = 3; k < 6; ++k) {
                        const std::size_t node = skinTriangles[t][k];
                        if (edgeOf.count(node) != 0 && toMidpoint(node)) skinNodes.push_back(node);
                    }
                }
            }
        }
        for (std::size_t e : straightened) bad[e] = sound(e) ? 0 : 1;
    }
    mend.innerNodesMoved = innerMoved.size();
    mend.skinNodesMoved.assign(skinMoved.begin(), skinMoved.end());
    std::sort(mend.skinNodesMoved.begin(), mend.skinNodesMoved.end());
    // What stays unsound: the elements that were, and any the last stage
    // straightened that still is not (over corners that bound no volume).
    for (std::size_t e : unsound) {
        if (bad[e]) mend.unsound.push_back(e);
    }
    for (std::size_t e : straightened) {
        if (bad[e]) mend.unsound.push_back(e);
    }
    std::sort(mend.unsound.begin(), mend.unsound.end());
    mend.unsound.erase(std::unique(mend.unsound.begin(), mend.unsound.end()), mend.unsound.end());
    return mend;
}

}  // namespace

CurvedMend MendTetrahedra(std::vector<double>& xyz, const std::vector<QuadraticTetrahedron>& elements,
                          const std::vector<char>& onSkin, const std::vector<std::size_t>& unsound,
                          const std::vector<QuadraticTriangle>& skinTriangles, const std::vector<char>& fixed)
{
    return Mend<4>(xyz, elements, onSkin, unsound, kEdge, skinTriangles, fixed);
}

CurvedMend MendTriangles(std::vector<double>& xyz, const std::vector<QuadraticTriangle>& elements,
                         const std::vector<std::size_t>& unsound)
{
    return Mend<3>(xyz, elements, std::vector<char>(xyz.size() / 3, 1), unsound, kTriangleEdge, {}, {});
}

std::string MendCurrentCurvedTriangles()
{
    TaggedTriangles skin;
    {
        std::vector<std::size_t> nodeTags;
        std::vector<double> coordinates, parametric;
        Gmsh::model::mesh::getNodes(nodeTags, coordinates, parametric, -1, -1, true, false);
        skin.AddNodes(nodeTags, coordinates);
    }
    // The triangles face by face, and whether each lies on a plane face: all
    // the face's nodes within a billionth of the model's extent of the plane
    // of its first triangle's corners.
    double low[3], high[3];
    for (int c = 0; c < 3; ++c) {
        low[c] = std::numeric_limits<double>::infinity();
        high[c] = -low[c];
        for (std::size_t i = c; i < skin.xyz.size(); i += 3) {
            low[c] = std::min(low[c], skin.xyz[i]);
            high[c] = std::max(high[c], skin.xyz[i]);
        }
    }
    const double tolerance = 1e-9 * std::sqrt((high[0] - low[0]) * (high[0] - low[0]) +
                                              (high[1] - low[1]) * (high[1] - low[1]) +
                                              (high[2] - low[2]) * (high[2] - low[2]));
    std::vector<char> planar;
    Gmsh::DimTags surfaces;
    Gmsh::model::getEntities(surfaces, 2);
    for (const auto& surface : surfaces) {
        std::vector<std::size_t> elementTags, elementNodes;
        Gmsh::model::mesh::getElementsByType(9, elementTags, elementNodes, surface.second);
        const std::size_t from = skin.elements.size();
        skin.AddElements(elementTags, elementNodes);
        if (skin.elements.size() == from) continue;
        const double* p = &skin.xyz[3 * skin.elements[from][0]];
        double u[3], v[3], normal[3];
        for (int c = 0; c < 3; ++c) {
            u[c] = skin.xyz[3 * skin.elements[from][1] + c] - p[c];
            v[c] = skin.xyz[3 * skin.elements[from][2] + c] - p[c];
        }
        Cross(u, v, normal);
        const double length = std::sqrt(Dot(normal, normal));
        bool flat = length > 0.0;
        for (std::size_t e = from; e < skin.elements.size() && flat; ++e) {
            for (std::size_t node : skin.elements[e]) {
                double w[3];
                for (int c = 0; c < 3; ++c) w[c] = skin.xyz[3 * node + c] - p[c];
                flat = flat && std::abs(Dot(w, normal)) <= tolerance * length;
            }
        }
        planar.resize(skin.elements.size(), flat ? 1 : 0);
    }
    if (skin.elements.empty()) return std::string();
    const std::vector<std::size_t> unsound = UnsoundTriangles(skin.xyz, skin.elements);
    if (unsound.empty()) return std::string();
    const CurvedMend mend = MendTriangles(skin.xyz, skin.elements, unsound);
    for (std::size_t node : mend.skinNodesMoved) {
        Gmsh::model::mesh::setNode(skin.nodeTags[node],
                                   {skin.xyz[3 * node], skin.xyz[3 * node + 1], skin.xyz[3 * node + 2]});
    }
    std::vector<std::size_t> onPlanes;
    for (std::size_t e : mend.unsound) {
        if (planar[e]) onPlanes.push_back(e);
    }
    VORN_LOG_INFO("Curved triangles: " + std::to_string(unsound.size()) + " of " +
                      std::to_string(skin.elements.size()) + " unsound; the mend moved " +
                      std::to_string(mend.skinNodesMoved.size()) + " midside nodes, " +
                      std::to_string(mend.unsound.size()) + " stay unsound (" + std::to_string(onPlanes.size()) +
                      " on plane faces).",
                  "Vorn::MendCurrentCurvedTriangles");
    if (onPlanes.empty()) return std::string();
    char share[32];
    std::snprintf(share, sizeof(share), "%.3g", SmallestJacobianShare(skin.xyz, skin.elements[onPlanes.front()]));
    return "The 2D mesh holds " + std::to_string(onPlanes.size()) + " of " + std::to_string(skin.elements.size()) +
           " 6-node triangles on plane faces that their curved midside nodes turn over, even with their midside "
           "nodes moved towards their edges' midpoints: element " + std::to_string(skin.tags[onPlanes.front()]) +
           " has a Jacobian of " + share + " times its straight corners' at one of its nodes or Gauss points.";
}

}  // namespace Vorn
