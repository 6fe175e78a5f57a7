#pragma once
// The closed shells of a 3D fill's boundary and how they nest.
//
// A shell is a connected set of boundary facets, facets linked by the edges
// (between corner nodes) they share. A shell that lies inside another bounds
// a cavity of it; a shell inside such a cavity bounds a solid again, and so
// on: a shell's depth is the number of shells it lies inside (0 for an outer
// shell, 1 for a cavity, 2 for a solid inside a cavity ...), and its parent
// the shell directly around it. Every shell of even depth bounds a volume of
// its own, whose holes are its children (the shells of odd depth whose parent
// it is); shells side by side are separate volumes.
//
// Whether one shell lies inside another is told by the parity of the
// crossings of a ray from a point of it (inside a facet, off its medians)
// with the other shell's facets (quadrangles split in two triangles). Only
// shells whose bounding box holds the shell's box are tested, each through
// a grid over its facets' projections across the ray, so that the cost
// follows the facets crossed near the ray rather than every facet. A ray
// that passes within a billionth of the boundary's extent of a facet's edge
// or corner, or starts on a facet, decides nothing: a ray along y, then z,
// is tried, then the next facet of the shell. A point within a graze (see
// below) of the other shell may lie on either side of it where two meshes
// of one curved face meet: such points are tried only when no other
// decides. Two shells each within a graze of the other everywhere are two
// meshes of one closed face (a ball filling the hollow of a hollow sphere
// of its radius): where they face against one another, the one facing
// against the outermost shell around them is the cavity and the other lies
// inside it, unless every point of the cavity's shell lies inside the
// other's (the ball larger than the hollow by more than its chords stand
// off the sphere); where they face alike, they are the same solid twice
// and named as lying on one another (BoundaryShells::overlapping).
//
// Shells may touch (lie on one another over a region, side by side, one
// standing on another) but not cross. Two facets of different shells cross
// when each passes through the other's plane and the two cuts overlap; a
// shell also passes through another at a node (or near one) that lies
// inside a facet of the other, when the node's own facets reach past that
// facet's plane on both sides; and meshes whose nodes line up on one
// another's faces, crossing only along facet edges, or that overlap by
// less than their facets reach past one another's planes, are told by a
// shell with a point (a node, or a point inside one of its facets) that
// lies inside the other shell, farther than a graze of the two meshes from
// it, and one that lies outside it. Two meshes of one curved face (a shaft
// in its hole, each meshed on its own) cross by about the sagitta where
// their chords differ, along the curved face and in slivers along the rim
// where it meets the next face: a crossing is a graze, not counted, where
// either facet reaches past the other's plane, or the crossing lies from
// either facet's rim, within the larger of the two facets' grazes. A
// facet's graze follows how much its shell bends there (the largest turn
// between it or a facet next to it and their neighbours, short of an edge
// between faces), up to a fifth of its longest edge; on flat faces it is
// none. A node lies on the face its mesh approximates: where two solids
// only touch, it lies inside the other's skin by no more than that skin's
// chords stand off their face, within the graze of a facet of the other
// shell near it, however much coarser that facet is than its own (a ball
// in a socket meshed three times as coarse); a point inside a facet may
// lie off its face by its own facet's graze as well. So solids overlapping
// into a flat face by any depth are refused where a node or a facet's
// point of one lies inside the other (a ball pressed into a plate, its
// lowest node inside it), whatever the other facet's bend. The first
// crossing found is named (BoundaryShells::crossing), and the nesting is
// then left undecided. A grid over the facets' boxes keeps the pairs tested
// to facets of different shells near one another.
//
// Where the facets of a shell and of the shell directly around it are each
// oriented consistently (every edge used once in each direction), their
// orientations must also disagree: a cavity's skin faces into the void,
// against the skin around it, and a solid inside a cavity faces out again.
// A shell inside another that faces as it does is a solid lying inside a
// solid, an overlap: the pair is named (BoundaryShells::facingAlike). Where
// either shell's facets disagree among themselves, the parity alone decides.
//
// The facets are expected to form closed, manifold shells (the 3D mesher
// checks the edges before). Two shells of which one lies on the other at
// every facet (each ray from it decides nothing) cannot be told apart,
// unless they face against one another (above): the result names them
// (BoundaryShells::overlapping) and leaves their nesting undecided.
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace Vorn {

// A boundary facet: its corners (3 for a triangle, 4 for a quadrangle) as
// indices of positions.
struct ShellFacet {
    std::array<int, 4> corners{{0, 0, 0, 0}};
    int count = 3;
};

struct BoundaryShells {
    std::vector<int> shellOf;  // per facet, its shell
    std::vector<int> depth;    // per shell, the number of shells around it
    std::vector<int> parent;   // per shell, the shell directly around it, -1 for none
    // A shell every facet of which lies on the other shell of the pair, or
    // {-1, -1}.
    std::pair<int, int> overlapping{-1, -1};
    // Two facets of different shells that cross, or {-1, -1}.
    std::pair<int, int> crossing{-1, -1};
    // Per shell: +1 when its facets are oriented consistently and enclose a
    // positive volume by the right-hand rule (they face outward), -1 when
    // consistently facing inward, 0 when they disagree among themselves.
    std::vector<int> facing;
    // A shell and the shell directly around it that face alike (both
    // consistently oriented): a solid inside a solid, or {-1, -1}.
    std::pair<int, int> facingAlike{-1, -1};
    std::size_t Count() const { return depth.size(); }
};

// The shells of the facets, numbered in the order of their first facet.
// xyz holds the positions, x, y, z one after the other.
BoundaryShells FindBoundaryShells(const std::vector<double>& xyz, const std::vector<ShellFacet>& facets);

}  // namespace Vorn
