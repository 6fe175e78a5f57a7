#pragma once
// Splitting a wire at its point farthest along a direction.
#include <TopoDS_Wire.hxx>
#include <gp_Vec.hxx>

class WireUtilities {
public:
    // Gives the wire a vertex at the point of its edges that lies farthest
    // along the direction, splitting the edge that holds it there. Whenever
    // there is nothing to split (null wire, zero or non-finite direction, the
    // farthest point already a vertex) or a split cannot be built, the input
    // wire comes back unchanged; the operation never raises and never logs.
    static TopoDS_Wire SplitWireByVector(const TopoDS_Wire& wire, const gp_Vec& direction);
};
