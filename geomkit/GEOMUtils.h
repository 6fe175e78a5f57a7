#pragma once
// Small geometric helpers of the kit shared by several families and by the
// geometry library.
#include <string>

#include <GProp_GProps.hxx>
#include <gp_Ax3.hxx>
#include <gp_Pnt.hxx>
#include <TopoDS_Shape.hxx>

#include "core/Common/Export.h"

namespace GEOMUtils {

// How a measured value is compared with a reference value.
enum ComparisonCondition {
    CC_GT = 0,  // greater than
    CC_GE = 1,  // greater than or equal
    CC_LT = 2,  // less than
    CC_LE = 3   // less than or equal
};

// True when value compares with reference as the condition says.
VORN_API bool Compare(double value, ComparisonCondition condition, double reference);

// Where mass properties are computed from: the exact geometry, or the
// shape's triangulation where it has one (far cheaper on a meshed shape, and
// exact for straight-edged planar faces; unmeshed parts are integrated
// exactly all the same).
enum class MassSource { Exact, Triangulation };

// The mass properties of the highest dimension the shape holds: the volume
// of its solids, else the area of its faces, else the length of its edges.
// With `distinct` a face or an edge held more than once counts once, and a
// solid counts by its closed shells only. Returns the dimension measured
// (3, 2 or 1), or 0 for a shape without edges (props left empty).
VORN_API int MassProperties(const TopoDS_Shape& shape, MassSource source, GProp_GProps& props,
                               bool distinct = false);

// The centre of mass of a shape (MassProperties, `distinct` as there); a
// shape of no mass (only vertices, or degenerate) gives the mean of its
// distinct vertices, a shape without vertices the origin. `measure`, when
// given, receives the mass (0 for a shape without edges).
VORN_API gp_Pnt CentreOfMass(const TopoDS_Shape& shape, MassSource source, bool distinct = false,
                                double* measure = nullptr);

// The position of a shape as a coordinate system:
// - location: the centre of mass of the shape (of its edges for an edge or
//   wire, of its faces for a face or shell, of its volume for a solid or a
//   compound holding solids; a vertex gives its point), from the
//   triangulation where the shape is meshed (positions are display anchors);
// - Z axis: the plane normal of a planar face (oriented like the face), the
//   line direction of a straight edge, the axis of a circular edge or of a
//   cylindrical, conical, spherical or toroidal face; otherwise the global Z;
// - X axis: the global X projected on the plane normal to Z (gp_Ax3's own
//   choice when X is parallel to Z).
// A null shape gives the global coordinate system. Never throws.
VORN_API gp_Ax3 GetPosition(const TopoDS_Shape& shape);

// The limit of a coordinate or magnitude in a shape: beyond it the squares
// and cubes that measures take overflow.
constexpr double MaxMagnitude = 1e100;

// Looks at every number a shape holds and finds the first one that is not
// finite or lies beyond +-MaxMagnitude: vertex points and tolerances, edge
// and face tolerances, the locations of every sub-shape, the parameters of
// every 3D curve, curve on surface and surface (positions, directions, radii,
// poles, weights, knots, trims, offsets, the parameter ranges of the edges'
// curves and of vertices on them; the record of a degenerated edge that has
// no curve holds no number), polygons and triangulations, and last the bounding box
// of the vertices where the shape places them (which catches locations that
// overflow only in combination).
// The shape's own data is only read: nothing that computes on it runs before
// all of it has been found finite. True with `problem` naming the sub-shape
// (by its index among the shape's sub-shapes of that type, from 1) and the
// number ("edge 7: pole 3 of the 3D curve is not finite (nan)"); false with
// `problem` left as it was when every number is sound. A null shape has no
// bad number. Never throws: a shape that cannot be examined is reported as
// a problem.
VORN_API bool FindBadNumber(const TopoDS_Shape& shape, std::string& problem);

// How far a sound part's tolerances reach: a vertex or an edge whose
// tolerance exceeds this share of its part's size (the diagonal of its
// box) covers more than any modeller leaves between a vertex and its edges,
// or between an edge's curves. Readers widen tolerances instead of failing
// where a file's vertex lies off its edges (a mistyped coordinate), and the
// shape checker accepts what the tolerances cover; a part so widened is not
// the part the file describes. Parts written by modellers stay below a
// tenth of this (at most 0.13 % on the parts measured); damaged copies
// reach 2 % to 57 %.
constexpr double MaxToleranceToSize = 0.01;

// A tolerance at or below this (ten times the kernel's least, model units)
// is sound on a part of any size: the share above cannot judge a part whose
// diagonal is below 1e-4, or zero.
constexpr double SoundTolerance = 1e-6;

// How far a volume measured after an operation may stray from the volume it
// is compared with, as a share of that volume: the integration of curved
// faces differs by a few millionths between a solid and its pieces. A split
// keeps its shape's volume within it; an offset's volume moves the way the
// offset goes beyond it or not at all.
constexpr double VolumeTolerance = 1e-4;

// Looks at the tolerance of every edge and of every vertex that bounds an
// edge (a loose vertex bounds nothing) and compares it with the size of its
// part: each solid, and the shells, faces, wires and edges that one
// compound holds outside solids, together (a product's surface model). Each
// part is measured in its own coordinates and judged once however often it
// is placed, so a small part beside a large one is judged by its own size,
// and tiny and huge parts alike. The size is the diagonal of the box of the
// part's vertices and edge curves (the faces may bulge a little beyond it,
// which only makes the judgement stricter). True with `problem` naming how
// many vertices and edges exceed max(MaxToleranceToSize x size,
// SoundTolerance) and the worst of them: its part, its point (a vertex) or
// its ends (an edge), its tolerance and the part's size ("a tolerance beyond
// 1 % of its part's size: vertex 20 of solid 1 at (315, 0, 255) has 30
// against a box diagonal of 418.659 (7.17 %)"); false with `problem` left
// as it was when every tolerance is within. A null shape passes. Call it on
// a shape whose numbers FindBadNumber has found sound. Never throws: a shape
// that cannot be examined is reported as a problem.
VORN_API bool FindToleranceBeyondSize(const TopoDS_Shape& shape, std::string& problem);

}  // namespace GEOMUtils
