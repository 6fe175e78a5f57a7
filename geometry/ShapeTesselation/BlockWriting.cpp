/*
 * Computes edge polylines and edge positions on demand and caches them in the TesselationState,
 * keyed by edge, so each edge is meshed or positioned only once per state. Later calls return
 * references to the cached entries.
 */
#include "geometry/ShapeTesselation/BlockWriting.h"

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Polygon3D.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS_Vertex.hxx>

#include "geomkit/GEOMUtils.h"

namespace Vorn {
namespace BlockWriting {

namespace {

// Applies the edge's location so that the points come out in the main shape's coordinates; on
// false the output vector is left unchanged.
bool ReadPolygon(const TopoDS_Edge& edge, std::vector<gp_Pnt>& points) {
    TopLoc_Location location;
    const Handle(Poly_Polygon3D) polygon = BRep_Tool::Polygon3D(edge, location);
    if (polygon.IsNull() || polygon->NbNodes() < 1) {
        return false;
    }
    const gp_Trsf transformation = location.Transformation();
    const TColgp_Array1OfPnt& nodes = polygon->Nodes();
    points.clear();
    points.reserve(static_cast<std::size_t>(nodes.Length()));
    for (int i = nodes.Lower(); i <= nodes.Upper(); ++i) {
        points.push_back(nodes(i).Transformed(transformation));
    }
    return true;
}

}  // namespace

void EdgeVertices(const TopoDS_Edge& edge, TopoDS_Vertex& first, TopoDS_Vertex& last) {
    TopExp::Vertices(edge, first, last, Standard_False);
}

const std::vector<gp_Pnt>& EdgePolyline(const TopoDS_Edge& edge, TesselationState& state) {
    auto found = state.edgePolylines.find(edge);
    if (found != state.edgePolylines.end()) {
        return found->second;
    }
    std::vector<gp_Pnt> points;
    // Meshing runs only when the edge has no polygon yet and the deflection is above confusion;
    // with a zero deflection the code goes straight to the vertex fallback.
    if (!ReadPolygon(edge, points) && state.deflection > Precision::Confusion()) {
        // The mesher stores a 3D polygon on the edge, and the next line reads it back; the
        // deflection is absolute, the angle is 0.5 and meshing is not parallel.
        BRepMesh_IncrementalMesh mesher(edge, state.deflection, Standard_False, 0.5, Standard_False);
        ReadPolygon(edge, points);
    }
    // This branch is also taken when meshing produced no polygon; if both vertices are null, the
    // polyline stays empty.
    if (points.empty()) {
        // No 3D polygon (degenerated edge): the row runs between the end
        // vertices, so it still names two nodes.
        TopoDS_Vertex first;
        TopoDS_Vertex last;
        EdgeVertices(edge, first, last);
        if (!first.IsNull()) {
            points.push_back(BRep_Tool::Pnt(first));
        }
        if (!last.IsNull()) {
            points.push_back(BRep_Tool::Pnt(last));
        }
    }
    // Even an empty result is cached, so an edge that failed is not meshed again.
    return state.edgePolylines.emplace(edge, std::move(points)).first->second;
}

gp_Pnt PositionPoint(const TopoDS_Shape& shape) {
    return GEOMUtils::GetPosition(shape).Location();
}

const gp_Pnt& EdgePosition(const TopoDS_Edge& edge, TesselationState& state) {
    auto found = state.edgePositions.find(edge);
    if (found != state.edgePositions.end()) {
        return found->second;
    }
    // The position is computed once per edge and cached.
    return state.edgePositions.emplace(edge, PositionPoint(edge)).first->second;
}

}  // namespace BlockWriting
}  // namespace Vorn
