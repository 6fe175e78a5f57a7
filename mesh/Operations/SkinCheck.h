#pragma once
// Whether a 2D mesh of faces is a sound skin: every mesh edge is used by as
// many elements as the geometry puts faces on it, and no element of a face
// folds over another of that face.
//
// The edge rule: an edge inside a face, or on a curve that bounds two faces
// (or one face on both sides, a seam), is used by exactly two elements; an
// edge on a free curve (one that bounds one face only) by exactly one; an
// edge of a curve that bounds three faces by three. Within one face the two
// elements of an edge run along it in opposite directions.
//
// The fold rule: every element of a face winds the same way in the face's
// parameter plane, where gmsh makes the mesh. Together with the edge rule
// this also rules out two elements of a face lying over each other: a mesh
// whose elements all wind one way and meet edge to edge, two by two, covers
// its face's parameter plane once. An element whose corners cannot all be
// placed in that plane (a corner on a point where the face's parametrization
// degenerates, a cone's apex) is left out of the fold rule, as are elements
// of no area there.
//
// Both rules cost one pass over the elements and one hash table of their
// edges.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace Vorn {

// One 2D element: the face it belongs to, its corner nodes in order (3 or 4)
// and the corners' (u, v) in that face's parameter plane, NaN where unknown.
struct SkinElement {
    int face = 0;
    int cornerCount = 3;
    std::array<std::size_t, 4> corners{};
    std::array<double, 8> uv{};
};

// A curve of the geometry: the faces it bounds (a face it bounds on both
// sides counted twice) and the mesh edges along it as corner node pairs.
struct SkinCurve {
    int tag = 0;
    std::vector<int> faces;
    std::vector<std::pair<std::size_t, std::size_t>> edges;
};

// What is wrong with one face's mesh.
struct SkinFaceFault {
    int face = 0;
    // Mesh edges of the face used by more or fewer elements than the rule
    // asks, or by two of the face that run along them the same way.
    std::size_t badEdges = 0;
    // Elements winding against the face's other elements.
    std::size_t foldedElements = 0;
    // Elements with a corner node twice.
    std::size_t degenerateElements = 0;
};

// The faults of the skin, one entry per face that has any, by face.
std::vector<SkinFaceFault> FindSkinFaults(const std::vector<SkinElement>& elements,
                                          const std::vector<SkinCurve>& curves);

// "3 mesh edges used by other than the elements the geometry puts on them,
// 2 elements folded over the others" and the like.
std::string DescribeSkinFault(const SkinFaceFault& fault);

// Reads the 2D elements and the curves of the current gmsh model, places
// every element's corners in its face's parameter plane and runs
// FindSkinFaults. gmsh errors raise std::runtime_error.
std::vector<SkinFaceFault> CheckCurrentSkin();

}  // namespace Vorn
