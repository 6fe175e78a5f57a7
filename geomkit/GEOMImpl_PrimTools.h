#pragma once
// Shape helpers shared by the basic, curve, 3D primitive and block families:
// reading points, vectors and axes from argument shapes, building square
// planar faces, and finding sub-shapes near a point. Every reader returns
// false (leaving a reason in `why`) instead of raising. The finiteness
// checks and the refusal macros below serve every family of the kit.
#include <cmath>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <Bnd_Box.hxx>
#include <Geom_Circle.hxx>
#include <gp_Circ.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax3.hxx>
#include <gp_Dir.hxx>
#include <gp_GTrsf.hxx>
#include <gp_Circ.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#include <gp_XYZ.hxx>

#include "core/Common/Export.h"
#include "geomkit/GEOM_Object.h"

namespace GEOMImpl_PrimTools {

// Lengths at or below this count as zero.
constexpr double kLinearTol = 1e-7;

// The point of a vertex (or of a compound holding exactly one vertex).
VORN_API bool PointOf(const TopoDS_Shape& shape, gp_Pnt& point, std::string& why);

// A vector is an edge: from its first vertex to its last one, following the
// edge's orientation. A zero-length vector is refused.
VORN_API bool VectorOf(const TopoDS_Shape& shape, gp_Vec& vec, std::string& why);

// The single edge of an edge, a one-edge wire or a compound of one edge.
VORN_API bool EdgeOf(const TopoDS_Shape& shape, TopoDS_Edge& edge, std::string& why);

// The first face of a shape (the shape itself when it is a face).
VORN_API bool FaceOf(const TopoDS_Shape& shape, TopoDS_Face& face, std::string& why);

// A wire from an edge, a wire, or the outer wire of a face.
VORN_API bool WireOf(const TopoDS_Shape& shape, TopoDS_Wire& wire, std::string& why);

// A local coordinate system read from a shape: a planar face gives its
// plane's own axes (this is how markers are stored), anything else gives its
// centre of mass with the global axes, or, for a straight edge, Z along the
// edge.
VORN_API bool AxesOf(const TopoDS_Shape& shape, gp_Ax3& axes, std::string& why);

// A square planar face of side `size` centred on the origin of `axes`, in
// the plane spanned by the X and Y directions of `axes`; the face's surface
// carries `axes` itself as its position.
VORN_API TopoDS_Face SquareFace(const gp_Ax3& axes, double size);

// A rectangle face of the given width (along X of `axes`) and height (along
// Y), centred on the origin of `axes`.
VORN_API TopoDS_Face RectangleFace(const gp_Ax3& axes, double width, double height);

// A compound of the shapes, in the given order.
VORN_API TopoDS_Compound CompoundOf(const std::vector<TopoDS_Shape>& shapes);

// The most sub-shapes (of all types, the copies summed) that a result of
// repeated copies may hold: beyond it the copies would fill the memory long
// before the compound is done.
inline constexpr double kMaxCopiedSubShapes = 2.0e6;

// Why `count` copies of the shape cannot be built (empty when they can).
VORN_API std::string CopiesFit(const TopoDS_Shape& shape, double count);

// The single member of a compound holding exactly one shape; any other
// shape as it is.
VORN_API TopoDS_Shape Unwrap(const TopoDS_Shape& shape);

// Minimum distance between two shapes (a large number when it cannot be
// computed).
VORN_API double DistanceBetween(const TopoDS_Shape& a, const TopoDS_Shape& b);

// Distinct sub-shapes of a given type, in TopExp::MapShapes order.
VORN_API std::vector<TopoDS_Shape> SubShapes(const TopoDS_Shape& shape, TopAbs_ShapeEnum type);

// Sub-shape of the given type nearest to a point; null when the shape has
// none of that type.
VORN_API TopoDS_Shape NearestSubShape(const TopoDS_Shape& shape, TopAbs_ShapeEnum type,
                                         const gp_Pnt& point, double* distance = nullptr);

// Finiteness of the numbers a kit operation is given. NaN or infinity
// handed to the kernel does not fail there: it builds corrupt shapes whose
// measurement never returns, or loops for minutes. So every operation checks
// its numbers through AllFinite (PRIM_REQUIRE_FINITE below) before it builds
// anything.
//
// IsFinite takes a number, the coordinates of a point, vector or direction,
// any container of these (lists, vectors, lists of lists) and an array of
// reals (a null array holds no number).
inline bool IsFinite(double value) { return std::isfinite(value); }
inline bool IsFinite(const gp_XYZ& xyz) {
    return IsFinite(xyz.X()) && IsFinite(xyz.Y()) && IsFinite(xyz.Z());
}
inline bool IsFinite(const gp_Pnt& point) { return IsFinite(point.XYZ()); }
inline bool IsFinite(const gp_Vec& vec) { return IsFinite(vec.XYZ()); }
inline bool IsFinite(const gp_Dir& dir) { return IsFinite(dir.XYZ()); }
VORN_API bool IsFinite(const Handle(TColStd_HArray1OfReal)& values);
template <class Range, class = decltype(std::begin(std::declval<const Range&>()))>
bool IsFinite(const Range& values) {
    for (const auto& value : values) {
        if (!IsFinite(value)) {
            return false;
        }
    }
    return true;
}

// True when every argument is finite in the sense of IsFinite.
template <class... Values>
bool AllFinite(const Values&... values) {
    return (IsFinite(values) && ...);
}

// True when the shape, moved by the transformation, still lies where the
// kernel's coordinates are finite: below Precision::Infinite() (2e100) in
// every direction, judged by the corners of its bounding box. Finite factors
// and offsets can carry a shape beyond it, and the kernel would still build
// the result (whose volume is then NaN) or fail half way.
VORN_API bool StaysFinite(const TopoDS_Shape& shape, const gp_GTrsf& trsf);
// The same from the shape's bounding box, for several moves of one shape.
VORN_API bool StaysFinite(const Bnd_Box& box, const gp_GTrsf& trsf);

// Why moving the shape by the transformation loses it ("" when it does
// not): a double no longer holds a vertex where it lands, so the moved vertex
// lies farther from where the transformation puts it than its tolerance.
// Far from the origin a double holds coordinates only in steps (2 at 1e16,
// 16 at 1e17): a 10 mm box moved by 1e16 keeps its corners exactly, moved by
// 1e17 it comes back 16 wide, and by 1e20 it collapses, all without a fault.
// Each vertex is moved and moved back, and must come back within its
// tolerance.
VORN_API std::string MoveLosesShape(const TopoDS_Shape& shape, const gp_GTrsf& trsf);
// The same for several moves of one shape (the copies of a repeated move):
// the first loss found.
VORN_API std::string MovesLoseShape(const TopoDS_Shape& shape, const std::vector<gp_GTrsf>& moves);

// The error code of an operation refused for a NaN or infinite number.
inline constexpr const char kNotFiniteMsg[] = "The numbers given must be finite";

// Argument readers for kit operations: each returns "" when the argument
// is usable and otherwise the reason, naming the argument with `what`
// ("Null object given as <what>", "<what>: a point (vertex) is expected").
VORN_API std::string ReadShape(const Handle(GEOM_Object)& object, TopoDS_Shape& shape,
                                  const char* what);
VORN_API std::string ReadPoint(const Handle(GEOM_Object)& object, gp_Pnt& point,
                                  const char* what);
VORN_API std::string ReadVector(const Handle(GEOM_Object)& object, gp_Vec& vec,
                                   const char* what);
VORN_API std::string ReadEdge(const Handle(GEOM_Object)& object, TopoDS_Edge& edge,
                                 const char* what);
VORN_API std::string ReadFace(const Handle(GEOM_Object)& object, TopoDS_Face& face,
                                 const char* what);
// The circle through three point arguments ("first point", "second point",
// "third point").
VORN_API std::string ReadCircleThrough(const Handle(GEOM_Object)& point1,
                                          const Handle(GEOM_Object)& point2,
                                          const Handle(GEOM_Object)& point3,
                                          Handle(Geom_Circle)& circle);
VORN_API std::string ReadWire(const Handle(GEOM_Object)& object, TopoDS_Wire& wire,
                                 const char* what);
// The circle of a "centre" point argument, a "normal vector" argument and a
// positive radius.
VORN_API std::string ReadCircle(const Handle(GEOM_Object)& centre, const Handle(GEOM_Object)& normal,
                                double radius, gp_Circ& circle);

// Whether an offset (or a thick solid) of solids lost them or moved their
// volume the wrong way. The offset of solids holds as many solids at least:
// one that came back as shells or loose faces is no offset of a solid.
// An inward offset (direction < 0) of a solid lies inside it, so its volume
// cannot be larger; an outward one (direction > 0) holds it, so its volume
// cannot be smaller; a solid's volume is positive either way (direction 0
// judges the solids only). Nothing is judged when `before` holds no solid;
// the volume only when it is positive; a margin of 1e-4 of the volume
// allows for the integration. "" when nothing is wrong, else the reason.
VORN_API std::string OffsetVolumeFault(const TopoDS_Shape& before, const TopoDS_Shape& after,
                                       int direction);

}  // namespace GEOMImpl_PrimTools

// Inside a kit operation (or the body it gives GEOM_IOperations::Run): stop
// with the reason as error code and an empty result when a reader reports a
// problem. The frame logs the reason of an operation that ends so with a null
// handle.
#define PRIM_REFUSE_IF(expr)                      \
    do {                                          \
        std::string prim_why_ = (expr);           \
        if (!prim_why_.empty()) {                 \
            SetErrorCode(prim_why_.c_str());      \
            return {};                            \
        }                                         \
    } while (false)

// Inside a kit operation, before anything reaches the kernel: stops with the
// error code kNotFiniteMsg and an empty result when one of the arguments
// (numbers, points, lists or arrays of numbers) is NaN or infinite.
#define PRIM_REQUIRE_FINITE(...) PRIM_REQUIRE_FINITE_OR({}, __VA_ARGS__)

// The same for an operation whose failure result is `failure` (-1.0, false,
// void() in an operation without a result).
#define PRIM_REQUIRE_FINITE_OR(failure, ...)                          \
    do {                                                              \
        if (!GEOMImpl_PrimTools::AllFinite(__VA_ARGS__)) {            \
            SetErrorCode(GEOMImpl_PrimTools::kNotFiniteMsg);          \
            return failure;                                           \
        }                                                             \
    } while (false)

// Stops with a fixed message when a condition holds.
#define PRIM_FAIL_IF(cond, message)  \
    do {                             \
        if (cond) {                  \
            SetErrorCode(message);   \
            return {};               \
        }                            \
    } while (false)
