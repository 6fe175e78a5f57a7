#pragma once
// Smooth patches of the faces a thickness analysis looks at, and the test of
// whether the largest thickness measured on a patch is plausible for its size.
//
// Faces are neighbours when an edge of one and an edge of the other have the
// same mid-point key, shared topology or not; neighbours join one patch when
// their normals agree within 1 degree at that mid-point. All tables live for
// one analysis. Nothing here logs or raises of its own; kernel failures (an
// edge without a 3D curve, a failed arc-length search) pass to the caller.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

#include "geomkit/GEOM_Object.h"

namespace Vorn {

using ThicknessShapeMap = std::unordered_map<int, Handle(GEOM_Object)>;

// Which shapes own which edges, by the text key of the edges' mid-points.
struct EdgeKeyTables {
    // key -> the mid-point (a later edge with the same key overwrites it)
    std::unordered_map<std::string, gp_Pnt> keyPoints;
    // key -> the shape IDs whose edges gave it, one entry per edge met
    std::unordered_map<std::string, std::vector<int>> keyOwners;
    // shape ID -> the keys of its edges in the order met
    std::unordered_map<int, std::vector<std::string>> shapeKeys;
};

// The point at half the edge's arc length.
gp_Pnt EdgeMidPoint(const TopoDS_Edge& edge);

// x, y and z in fixed notation with six decimals joined by ",". A coordinate
// that rounds to zero is always written "0.000000", never "-0.000000", so
// geometrically identical edges get the same key whatever the sign of their
// rounding noise.
std::string PointKey(const gp_Pnt& point);

// Keys of every edge (1e-6 long or longer) of every shape, shapes in ids order.
EdgeKeyTables BuildEdgeKeys(const std::vector<int>& ids, const ThicknessShapeMap& shapes);

// Patch number (1, 2, ... in order of creation) -> the patch's shape IDs in
// the order they joined it. Patches grow breadth first from the earliest ID
// not yet placed; every ID with an object ends in exactly one patch.
std::unordered_map<int, std::vector<int>> GroupSmoothPatches(const std::vector<int>& ids,
                                                             const ThicknessShapeMap& shapes,
                                                             const EdgeKeyTables& tables);

// True when both objects hold faces whose normals where the point projects
// onto their surfaces make at most largestAngleDegrees. An object that is not
// a face, a failed projection or an undefined normal gives false.
bool NormalsAgree(const Handle(GEOM_Object)& a, const Handle(GEOM_Object)& b, const gp_Pnt& point,
                  double largestAngleDegrees);

// The patch's area, and its longest closed free-boundary wire with its length
// (0 and a null wire when it has none).
void PatchAreaAndBoundary(const std::vector<Handle(GEOM_Object)>& objects, double& area,
                          double& boundaryLength, TopoDS_Shape& boundaryWire);

// The edges of the shape with their lengths, shortest first.
std::vector<std::pair<double, TopoDS_Edge>> SortedEdgeLengths(const TopoDS_Shape& shape);

// The plausibility test on a patch's measures: area, length of its longest
// closed boundary (0 when it has none), the number of that boundary's edges and
// the shortest of them, and the largest thickness measured on it.
bool IsThicknessPlausible(double area, double boundaryLength, int boundaryEdges,
                          double shortestEdge, double maxThickness);

// The plausibility test on the patch's faces.
bool IsPatchPlausible(const std::vector<Handle(GEOM_Object)>& objects, double maxThickness);

}  // namespace Vorn
