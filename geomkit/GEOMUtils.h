#pragma once
// Small geometric helpers of the kit shared by several families and by the
// geometry library.
#include <gp_Ax3.hxx>
#include <TopoDS_Shape.hxx>

#include "geomkit/GEOMKit_Export.h"

namespace GEOMUtils {

// How a measured value is compared with a reference value.
enum ComparisonCondition {
    CC_GT = 0,  // greater than
    CC_GE = 1,  // greater than or equal
    CC_LT = 2,  // less than
    CC_LE = 3   // less than or equal
};

// True when value compares with reference as the condition says.
GEOMKIT_API bool Compare(double value, ComparisonCondition condition, double reference);

// The position of a shape as a coordinate system:
// - location: the centre of mass of the shape (of its edges for an edge or
//   wire, of its faces for a face or shell, of its volume for a solid or a
//   compound holding solids; a vertex gives its point);
// - Z axis: the plane normal of a planar face (oriented like the face), the
//   line direction of a straight edge, the axis of a circular edge or of a
//   cylindrical, conical, spherical or toroidal face; otherwise the global Z;
// - X axis: the global X projected on the plane normal to Z (gp_Ax3's own
//   choice when X is parallel to Z).
// A null shape gives the global coordinate system. Never throws.
GEOMKIT_API gp_Ax3 GetPosition(const TopoDS_Shape& shape);

}  // namespace GEOMUtils
