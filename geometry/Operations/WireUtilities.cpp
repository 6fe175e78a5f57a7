#include "geometry/Operations/WireUtilities.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <BRepAdaptor_Curve.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <Geom_Curve.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Pnt.hxx>

namespace {

// The point of the wire's edges found farthest along the direction.
struct FarthestPoint {
    bool found = false;
    TopoDS_Edge edge;
    double parameter = 0.0;
    gp_Pnt point;
};

// Sampling tolerance from the wire's size: a thousandth of its bounding-box
// diagonal, never below 1e-6.
double SamplingTolerance(const TopoDS_Wire& wire) {
    Bnd_Box box;
    BRepBndLib::Add(wire, box, true);
    double xmin, ymin, zmin, xmax, ymax, zmax;
    box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
    const double diagonal = gp_Vec(xmax - xmin, ymax - ymin, zmax - zmin).Magnitude();
    return std::max(0.001 * diagonal, 1e-6);
}

FarthestPoint FindFarthestPoint(const TopoDS_Wire& wire, const gp_Vec& unit) {
    const double tolerance = SamplingTolerance(wire);
    FarthestPoint best;
    double height = std::numeric_limits<double>::lowest();
    auto visit = [&](const TopoDS_Edge& edge, double t, const gp_Pnt& p) {
        const double h = gp_Vec(p.XYZ()).Dot(unit);
        // Strictly greater: of points at the same height the first one met wins.
        if (h > height) {
            height = h;
            best.found = true;
            best.edge = edge;
            best.parameter = t;
            best.point = p;
        }
    };
    for (BRepTools_WireExplorer walk(wire); walk.More(); walk.Next()) {
        const TopoDS_Edge& edge = walk.Current();
        BRepAdaptor_Curve curve(edge);
        // The size-derived tolerance goes in as the angular deflection and the
        // fixed 0.25 as the curvature deflection, at least 25 points.
        GCPnts_TangentialDeflection sampling(curve, tolerance, 0.25, 25, 1e-9, 1e-7);
        if (sampling.NbPoints() >= 2) {
            for (int i = 1; i <= sampling.NbPoints(); ++i) {
                visit(edge, sampling.Parameter(i), sampling.Value(i));
            }
        } else {
            visit(edge, curve.FirstParameter(), curve.Value(curve.FirstParameter()));
            visit(edge, curve.LastParameter(), curve.Value(curve.LastParameter()));
        }
    }
    return best;
}

// An edge on the curve between two vertices, or a null edge when the builder
// cannot make one.
TopoDS_Edge EdgeOn(const Handle(Geom_Curve)& curve, const TopoDS_Vertex& from,
                   const TopoDS_Vertex& to, double tFrom, double tTo, bool reversed) {
    BRepBuilderAPI_MakeEdge maker(curve, from, to, tFrom, tTo);
    if (!maker.IsDone()) {
        return TopoDS_Edge();
    }
    TopoDS_Edge edge = maker.Edge();
    return reversed ? TopoDS::Edge(edge.Reversed()) : edge;
}

TopoDS_Wire Split(const TopoDS_Wire& wire, const gp_Vec& unit) {
    const FarthestPoint best = FindFarthestPoint(wire, unit);
    if (!best.found) {
        return wire;
    }
    const TopoDS_Edge& edge = best.edge;
    const TopoDS_Vertex v1 = TopExp::FirstVertex(edge, true);
    const TopoDS_Vertex v2 = TopExp::LastVertex(edge, true);
    if (v1.IsNull() || v2.IsNull()) {
        return wire;
    }
    const double t1 = BRep_Tool::Parameter(v1, edge);
    const double t2 = BRep_Tool::Parameter(v2, edge);
    const double t = best.parameter;
    // Curve parameters, not distances: the farthest point is already a vertex.
    if (std::abs(t - t1) <= 1e-9 || std::abs(t - t2) <= 1e-9) {
        return wire;
    }
    BRepBuilderAPI_MakeVertex vertexMaker(best.point);
    if (!vertexMaker.IsDone()) {
        return wire;
    }
    const TopoDS_Vertex v = vertexMaker.Vertex();
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    if (curve.IsNull()) {
        return wire;
    }
    // Walking piece 1 then piece 2 runs from v1 through v to v2, the way the
    // edge ran in the wire; an edge running against its curve gets two
    // reversed pieces.
    TopoDS_Edge piece1, piece2;
    if (t2 > t1) {
        piece1 = EdgeOn(curve, v1, v, t1, t, false);
        piece2 = EdgeOn(curve, v, v2, t, t2, false);
    } else {
        piece1 = EdgeOn(curve, v, v1, t, t1, true);
        piece2 = EdgeOn(curve, v2, v, t2, t, true);
    }
    if (piece1.IsNull() || piece2.IsNull()) {
        return wire;
    }
    BRepBuilderAPI_MakeWire rebuilt;
    bool replaced = false;
    for (BRepTools_WireExplorer walk(wire); walk.More(); walk.Next()) {
        const TopoDS_Edge& current = walk.Current();
        if (!replaced && current.IsSame(edge)) {
            rebuilt.Add(piece1);
            rebuilt.Add(piece2);
            replaced = true;
        } else {
            rebuilt.Add(current);
        }
    }
    return rebuilt.IsDone() ? rebuilt.Wire() : wire;
}

}  // namespace

TopoDS_Wire WireUtilities::SplitWireByVector(const TopoDS_Wire& wire, const gp_Vec& direction) {
    if (wire.IsNull()) {
        return wire;
    }
    // A non-finite direction has no farthest point; it never reaches the kernel.
    if (!std::isfinite(direction.X()) || !std::isfinite(direction.Y()) ||
        !std::isfinite(direction.Z()) ||
        !(direction.Magnitude() > std::numeric_limits<double>::min())) {
        return wire;
    }
    // Every case in which the split cannot be made, a kernel refusal while
    // sampling or building included, leaves the wire as it was.
    // Scaled by its largest component first so that a huge direction does not
    // overflow to an infinite length.
    const double largest = std::max({std::abs(direction.X()), std::abs(direction.Y()),
                                     std::abs(direction.Z())});
    try {
        return Split(wire, (direction / largest).Normalized());
    } catch (const Standard_Failure&) {
        return wire;
    }
}
