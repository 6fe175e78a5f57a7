#pragma once
// Shared state of one tessellation run: the deflection, the file-global node
// numbering and caches of what is the same for every occurrence of an edge.
#include <cstddef>
#include <functional>
#include <unordered_map>
#include <vector>

#include <gp_Pnt.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_TShape.hxx>

namespace Vorn {

// Identity of a sub-shape: its underlying topology and location; the
// orientation is ignored (two occurrences of one edge are one sub-shape).
struct ShapeIdentityHash {
    std::size_t operator()(const TopoDS_Shape& shape) const {
        const std::size_t t = std::hash<const void*>()(shape.TShape().get());
        const std::size_t l = static_cast<std::size_t>(shape.Location().HashCode(0x7fffffff));
        return t ^ (l + 0x9e3779b97f4a7c15ULL + (t << 6) + (t >> 2));
    }
};

struct ShapeIdentityEqual {
    bool operator()(const TopoDS_Shape& a, const TopoDS_Shape& b) const { return a.IsSame(b); }
};

template <typename T>
using ShapeIdentityMap = std::unordered_map<TopoDS_Shape, T, ShapeIdentityHash, ShapeIdentityEqual>;

struct TesselationState {
    double deflection = 0.0;
    int nextNodeNumber = 0;

    // Per edge (identity): its polyline in the main shape's coordinates and
    // the location point of its position.
    ShapeIdentityMap<std::vector<gp_Pnt>> edgePolylines;
    ShapeIdentityMap<gp_Pnt> edgePositions;
};

}  // namespace Vorn
