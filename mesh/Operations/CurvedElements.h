#pragma once
// Whether second-order elements are sound, and the mend of those that are
// not: 10-node tetrahedra (a 3D fill's) and 6-node triangles (a 2D mesh's).
//
// A 10-node tetrahedron (gmsh type 11: the corners 0 to 3, then the midside
// nodes of the edges 0-1, 1-2, 2-0, 3-0, 3-2 and 3-1) maps the reference
// tetrahedron quadratically; the determinant of that map's Jacobian is a
// cubic polynomial over it. Its Jacobian share at a point is that
// determinant over its value for the straight tetrahedron of the corners
// (six times their volume, signed as gmsh orients its tetrahedra): 1
// everywhere for straight edges, at most 0 where curved midside nodes turn
// the element inside out. An element is sound when its share exceeds
// kSoundJacobianShare at its 10 nodes and at the 4 points of the usual Gauss
// rule (barycentric (a, b, b, b) and its permutations, a = (5 + 3 sqrt 5) /
// 20, b = (5 - sqrt 5) / 20), where solvers evaluate it; an element whose
// corners span no positive volume is not sound. The check is 14 evaluations
// of a 3 x 3 determinant per element: one pass over the elements, no table.
//
// A 6-node triangle (gmsh type 9: the corners 0 to 2, then the midside nodes
// of the edges 0-1, 1-2 and 2-0) is measured the same way against the plane
// of its corners: the share at a point is the cross product of the
// Jacobian's two columns, along the corners' normal, over that of the
// straight triangle (twice its area), at its 6 nodes and the 3-point Gauss
// rule (barycentric (2/3, 1/6, 1/6) and its permutations). On a plane face
// that is the sign of the element's own Jacobian; on a curved face a
// triangle whose share is not positive has turned over against its corners.
//
// The mend moves nodes of each unsound element and keeps a move only where it
// makes every element around the moved nodes sound, or else raises the
// element's own share while it spoils no sound element and lowers no unsound
// one; the corners of the skin never move. For a tetrahedron, in turn: its
// inner midside nodes (not on the skin) halfway to their edges' midpoints,
// then all the way; each of its inner corners away from the face opposite
// it, by a quarter and then half of its height over that face, the midside
// nodes of its edges moving half as far; last, each of its skin midside
// nodes alone and then all its midside nodes, halfway and all the way to
// their edges' midpoints, where that turns over no sound skin triangle;
// for an element (tetrahedron or triangle) still unsound after all that,
// every midside node of it
// on its edge's midpoint, then of each element and skin triangle that move
// turned over, and so on (a straight element over corners that bound a
// volume is sound, so this ends at the latest with that region straight). A
// skin midside node is shared with the skin's 6-node triangles, which keep
// using it, so that the skin stays the elements' faces but leaves the curved
// surface along that edge (placing the fill moves the master's node with
// it: Mesh::GetFillMovedSkinNodes).
#include <array>
#include <cstddef>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace Vorn {

// Above this share at every point the check looks at, an element is sound: a
// positive margin, so that rounding the coordinates (the master keeps six
// decimals) cannot turn a sound element over.
constexpr double kSoundJacobianShare = 1e-3;

// The nodes of a 10-node tetrahedron in gmsh's order, as indices into a list
// of coordinates (x, y, z per node).
using QuadraticTetrahedron = std::array<std::size_t, 10>;

// The smallest Jacobian share of the element with these node positions over
// its nodes and Gauss points; -1 when its corners span no positive volume
// (or a position is not finite).
double SmallestJacobianShare(const std::array<const double*, 10>& nodes);
double SmallestJacobianShare(const std::vector<double>& xyz, const QuadraticTetrahedron& element);

// The indices of the elements that are not sound, ascending.
std::vector<std::size_t> UnsoundTetrahedra(const std::vector<double>& xyz,
                                           const std::vector<QuadraticTetrahedron>& elements);

// The nodes of a 6-node triangle in gmsh's order, as indices likewise.
using QuadraticTriangle = std::array<std::size_t, 6>;

double SmallestJacobianShare(const std::array<const double*, 6>& nodes);
double SmallestJacobianShare(const std::vector<double>& xyz, const QuadraticTriangle& element);
std::vector<std::size_t> UnsoundTriangles(const std::vector<double>& xyz,
                                          const std::vector<QuadraticTriangle>& elements);

// Second-order elements as a mesher holds them, by node tags: the nodes'
// positions in the order they were added (their tags in nodeTags) and the
// elements as indices into them, with their own tags.
template <class Element>
struct TaggedElements {
    std::vector<double> xyz;
    std::vector<std::size_t> nodeTags;
    std::unordered_map<std::size_t, std::size_t> index;  // node tag -> node
    std::vector<Element> elements;
    std::vector<std::size_t> tags;

    // Nodes by tag, with x, y, z each; a tag added before keeps its place.
    void AddNodes(const std::vector<std::size_t>& tagsOfNodes, const std::vector<double>& coordinates)
    {
        for (std::size_t i = 0; i < tagsOfNodes.size() && 3 * i + 2 < coordinates.size(); ++i) {
            if (!index.emplace(tagsOfNodes[i], nodeTags.size()).second) continue;
            nodeTags.push_back(tagsOfNodes[i]);
            xyz.insert(xyz.end(), &coordinates[3 * i], &coordinates[3 * i] + 3);
        }
    }
    // Elements by tag, with their node tags in gmsh's order, every node
    // added before (std::out_of_range otherwise).
    void AddElements(const std::vector<std::size_t>& elementTags, const std::vector<std::size_t>& elementNodes)
    {
        const std::size_t n = std::tuple_size<Element>::value;
        for (std::size_t e = 0; e < elementTags.size() && n * e + n - 1 < elementNodes.size(); ++e) {
            Element element;
            for (std::size_t k = 0; k < n; ++k) element[k] = index.at(elementNodes[n * e + k]);
            elements.push_back(element);
            tags.push_back(elementTags[e]);
        }
    }
};
using TaggedTetrahedra = TaggedElements<QuadraticTetrahedron>;
using TaggedTriangles = TaggedElements<QuadraticTriangle>;

// What a mend did.
struct CurvedMend {
    std::size_t innerNodesMoved = 0;          // nodes inside the volume moved
    std::vector<std::size_t> skinNodesMoved;  // midside nodes of the skin moved (indices into xyz)
    std::vector<std::size_t> unsound;         // the elements still not sound, ascending
};

// Mends the unsound elements (as UnsoundTetrahedra gives them) in place, as
// the header says; onSkin tells, per node index, whether the node is on the
// skin. A move of skin nodes is kept only where it also turns over none of
// the skin's 6-node triangles (skinTriangles, indices into xyz) that was
// sound. A node marked in fixed (per node index, when given) never moves,
// not even in the last resort, which then may leave elements unsound (a mend
// of part of a mesh fixes the nodes that elements outside the part use).
// Moves nothing when nothing is unsound.
CurvedMend MendTetrahedra(std::vector<double>& xyz, const std::vector<QuadraticTetrahedron>& elements,
                          const std::vector<char>& onSkin, const std::vector<std::size_t>& unsound,
                          const std::vector<QuadraticTriangle>& skinTriangles = {},
                          const std::vector<char>& fixed = {});

// Mends unsound 6-node triangles the same way: each midside node of such a
// triangle alone, then all three, halfway and all the way to their edges'
// midpoints (every node counts as the skin's; a triangle has no inner one),
// and last the straightening of unsound triangles and those it turns over.
CurvedMend MendTriangles(std::vector<double>& xyz, const std::vector<QuadraticTriangle>& elements,
                         const std::vector<std::size_t>& unsound);

// Checks the 6-node triangles of the current gmsh model and mends the
// unsound ones there (gmsh's nodes moved); gives why the mesh is not sound,
// naming a triangle still unsound on a plane face (all its face's nodes on
// one plane, within a billionth of the model's extent), or "". On a plane
// face the share is the sign of the element's own Jacobian; on a curved face
// it measures the triangle against the plane of its corners only, and a
// triangle the mend leaves unsound there does not make the mesh unsound (a
// fill of the skin checks its tetrahedra itself). A midside node the mend
// moves leaves its face (or curve) for the straight edge between its
// corners. gmsh errors raise std::runtime_error.
std::string MendCurrentCurvedTriangles();

}  // namespace Vorn
