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
// crossings of a ray from a point of it (a facet's centroid, along +x) with
// the other shell's facets (quadrangles split in two triangles), so the
// orientation of the facets plays no part. Only shells whose bounding box
// holds the shell's box are tested, each through a grid over its facets'
// projections across the ray, so that the cost follows the facets crossed
// near the ray rather than every facet. A ray that passes within a billionth
// of the boundary's extent of a facet's edge or corner, or starts on a facet,
// decides nothing: the next facet of the shell is tried.
//
// The facets are expected to form closed, manifold shells that do not cross
// (the 3D mesher checks the edges before). Two shells of which one lies on
// the other at every facet (each ray from it decides nothing) cannot be told
// apart: the result names them (BoundaryShells::overlapping) and leaves
// their nesting undecided.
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
    std::size_t Count() const { return depth.size(); }
};

// The shells of the facets, numbered in the order of their first facet.
// xyz holds the positions, x, y, z one after the other.
BoundaryShells FindBoundaryShells(const std::vector<double>& xyz, const std::vector<ShellFacet>& facets);

}  // namespace Vorn
