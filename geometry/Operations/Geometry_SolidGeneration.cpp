#include "geometry/Operations/Geometry_SolidGeneration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <BRepAdaptor_CompCurve.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepLib.hxx>
#include <BRep_Tool.hxx>
#include <BRepOffsetAPI_MakePipe.hxx>
#include <BRepOffsetAPI_MakePipeShell.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Law_Linear.hxx>
#include <ShapeFix_Solid.hxx>
#include <Standard_Failure.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Circ.hxx>
#include <gp_Dir.hxx>
#include <gp_Pln.hxx>

#include "core/Log/Log.h"
#include "geometry/Operations/WireUtilities.h"

namespace Vorn {

namespace {

constexpr const char kCircleToCircle[] = "Vorn::GeometrySolidGeneration::MakeCircleToCircleSweep";
constexpr const char kWireToWire[] = "Vorn::GeometrySolidGeneration::MakeWireToWireSweep";

// A vector this short carries no direction.
constexpr double kNoDirection = 1e-7;

// Logs the text at ERROR and raises it (with a full stop) as a kernel failure.
#define VORN_SWEEP_FAIL(text, raised, fn)  \
    do {                                   \
        VORN_LOG_ERROR((text), (fn));      \
        throw Standard_Failure(raised);    \
    } while (false)

bool Finite(const gp_XYZ& v) {
    return std::isfinite(v.X()) && std::isfinite(v.Y()) && std::isfinite(v.Z());
}

gp_Dir DirectionWithFallback(const gp_Vec& v, const gp_Vec& fallback) {
    gp_Vec taken = v.Magnitude() > kNoDirection ? v : fallback;
    if (!(taken.Magnitude() > kNoDirection)) {
        taken = gp_Vec(0.0, 0.0, 1.0);
    }
    return gp_Dir(taken);
}

// The smooth curve from a to b leaving a along ta and arriving along tb, or a
// null handle when the interpolation fails.
Handle(Geom_BSplineCurve) InterpolateSpine(const gp_Pnt& a, const gp_Pnt& b, const gp_Vec& ta,
                                           const gp_Vec& tb) {
    Handle(TColgp_HArray1OfPnt) points = new TColgp_HArray1OfPnt(1, 2);
    points->SetValue(1, a);
    points->SetValue(2, b);
    GeomAPI_Interpolate interpolation(points, false, 1e-7);
    interpolation.Load(ta, tb, true);
    interpolation.Perform();
    return interpolation.IsDone() ? interpolation.Curve() : Handle(Geom_BSplineCurve)();
}

// True when the spine stops and turns back on itself: its end tangents oppose
// each other along the chord, so its speed drops to zero somewhere inside (a
// cusp). The kernel's pipe algorithms then never return and exhaust memory,
// so such a spine is refused before sweeping. Sampled: the speed near a cusp
// falls far below the curve's mean speed, which a regular spine never does.
bool SpineHasCusp(const Handle(Geom_Curve)& spine, double chordLength) {
    const double u0 = spine->FirstParameter(), u1 = spine->LastParameter();
    const double meanSpeed = chordLength / (u1 - u0);
    constexpr int kSamples = 1000;
    for (int i = 0; i <= kSamples; ++i) {
        gp_Pnt point;
        gp_Vec speed;
        spine->D1(u0 + (u1 - u0) * i / kSamples, point, speed);
        if (speed.Magnitude() < 0.01 * meanSpeed) {
            return true;
        }
    }
    return false;
}

// True when the tube around the spine would cross itself: somewhere the
// spine bends with a radius of curvature not larger than the tube's radius
// there (r * curvature >= 1), so the tube's inner wall folds over. The kernel
// sweeps such a tube into a solid the checker accepts although it overlaps
// itself (a spine whose end tangents nearly oppose makes such a hairpin).
// The radius runs linearly from r1 to r2 along the spine's length. Sampled.
bool TubeFoldsOver(const Handle(Geom_Curve)& spine, double r1, double r2) {
    const double u0 = spine->FirstParameter(), u1 = spine->LastParameter();
    constexpr int kSamples = 1000;
    std::vector<gp_Pnt> points(kSamples + 1);
    std::vector<double> bend(kSamples + 1);
    for (int i = 0; i <= kSamples; ++i) {
        gp_Vec d1, d2;
        spine->D2(u0 + (u1 - u0) * i / kSamples, points[i], d1, d2);
        const double speed = d1.Magnitude();
        bend[i] = speed > 0.0 ? d1.Crossed(d2).Magnitude() / (speed * speed * speed)
                              : std::numeric_limits<double>::infinity();
    }
    std::vector<double> along(kSamples + 1, 0.0);
    for (int i = 1; i <= kSamples; ++i) {
        along[i] = along[i - 1] + points[i].Distance(points[i - 1]);
    }
    const double length = along[kSamples];
    for (int i = 0; i <= kSamples; ++i) {
        const double r = length > 0.0 ? r1 + (r2 - r1) * along[i] / length : std::max(r1, r2);
        if (!(std::abs(r) * bend[i] < 1.0)) {
            return true;
        }
    }
    return false;
}

TopoDS_Wire WireOn(const Handle(Geom_Curve)& curve) {
    return BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(curve).Edge()).Wire();
}

// The straight segment from a to b, parametrised by its length.
Handle(Geom_Curve) Segment(const gp_Pnt& a, const gp_Pnt& b) {
    return new Geom_TrimmedCurve(new Geom_Line(a, gp_Dir(gp_Vec(a, b))), 0.0, a.Distance(b));
}

// Both end tangents along the chord from the first point to the second: the
// spine is that straight segment. The kernel's pipe builders sweep an
// interpolated spline that happens to be straight wrongly or not at all
// (along a line in a general direction the constant-radius pipe crashes in
// the kernel and the scaled pipe comes out 0.4 % too large), while they sweep
// a line exactly in every direction.
bool AlongChord(const gp_Dir& t1, const gp_Dir& t2, const gp_Vec& chord) {
    constexpr double kAngle = 1e-9;
    if (chord.Magnitude() <= kNoDirection) {
        return false;
    }
    const gp_Dir along(chord);
    return t1.Angle(along) <= kAngle && t2.Angle(along) <= kAngle;
}

double Volume(const TopoDS_Shape& shape) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    return props.Mass();
}

// A solid as the checker and the mesher need it: one solid, valid for the
// shape checker, every shell closed, enclosing a positive volume (an inside
// out solid is turned right first). An empty shape when the candidate is
// none of that.
TopoDS_Shape ValidClosedSolid(const TopoDS_Shape& candidate) {
    if (candidate.IsNull() || candidate.ShapeType() != TopAbs_SOLID ||
        !BRepCheck_Analyzer(candidate).IsValid()) {
        return TopoDS_Shape();
    }
    int shells = 0;
    for (TopExp_Explorer ex(candidate, TopAbs_SHELL); ex.More(); ex.Next(), ++shells) {
        if (!BRep_Tool::IsClosed(ex.Current())) {
            return TopoDS_Shape();
        }
    }
    if (shells == 0) {
        return TopoDS_Shape();
    }
    TopoDS_Solid solid = TopoDS::Solid(candidate);
    if (Volume(solid) < 0.0) {
        BRepLib::OrientClosedSolid(solid);
    }
    return Volume(solid) > 0.0 && std::isfinite(Volume(solid)) ? TopoDS_Shape(solid)
                                                                : TopoDS_Shape();
}

double Length(const TopoDS_Shape& shape) {
    GProp_GProps props;
    BRepGProp::LinearProperties(shape, props);
    return props.Mass();
}

std::string Triple(const gp_XYZ& v) {
    char text[128];
    std::snprintf(text, sizeof(text), "(%.6f, %.6f, %.6f)", v.X(), v.Y(), v.Z());
    return text;
}

struct ClosestWirePoints {
    gp_Pnt p1;
    gp_Pnt p2;
    gp_Vec between;
};

// The closest pair on a 51 x 51 grid of parameters over the two wires read as
// composite curves; of equal distances the pair met first stays.
ClosestWirePoints FindClosestWirePoints(const TopoDS_Wire& w1, const TopoDS_Wire& w2) {
    BRepAdaptor_CompCurve c1(w1, false);
    BRepAdaptor_CompCurve c2(w2, false);
    const double first1 = c1.FirstParameter(), last1 = c1.LastParameter();
    const double first2 = c2.FirstParameter(), last2 = c2.LastParameter();
    constexpr int kSteps = 50;
    ClosestWirePoints best;
    double bestDistance = std::numeric_limits<double>::max();
    for (int i = 0; i <= kSteps; ++i) {
        const gp_Pnt p1 = c1.Value(first1 + i * (last1 - first1) / kSteps);
        for (int j = 0; j <= kSteps; ++j) {
            const gp_Pnt p2 = c2.Value(first2 + j * (last2 - first2) / kSteps);
            const double distance = p1.Distance(p2);
            if (distance < bestDistance) {
                bestDistance = distance;
                best.p1 = p1;
                best.p2 = p2;
            }
        }
    }
    best.between = gp_Vec(best.p1, best.p2);
    return best;
}

// Within 5 degrees of +Z or -Z.
bool AlignedWithZ(const gp_Vec& direction) {
    return std::abs(direction.Normalized().Dot(gp_Vec(0.0, 0.0, 1.0))) >=
           std::cos(0.08726646259971647);
}

// Gives a wire whose direction is off the Z axis a vertex at its highest point
// (number: 1 or 2, for the messages).
TopoDS_Wire SplitAtTop(const TopoDS_Wire& wire, int number) {
    const std::string lower = "wire" + std::to_string(number);
    const std::string upper = "Wire" + std::to_string(number);
    VORN_LOG_DEBUG("Splitting " + lower + " using direction vector", kWireToWire);
    const TopoDS_Wire split = WireUtilities::SplitWireByVector(wire, gp_Vec(0.0, 0.0, 1.0));
    if (split.IsNull()) {
        VORN_LOG_WARN(upper + " splitting failed, using original wire", kWireToWire);
        return wire;
    }
    VORN_LOG_DEBUG(upper + " split successfully", kWireToWire);
    return split;
}

}  // namespace

TopoDS_Shape GeometrySolidGeneration::MakeCircleToCircleSweep(const gp_Pnt& centre1,
                                                              double radius1,
                                                              const gp_Vec& normal1,
                                                              const gp_Pnt& centre2,
                                                              double radius2,
                                                              const gp_Vec& normal2) {
    VORN_LOG_INFO("MakeCircleToCircleSweep: Starting swept solid generation", kCircleToCircle);
    // NaN and infinity never reach the kernel.
    if (!Finite(centre1.XYZ()) || !Finite(centre2.XYZ()) || !Finite(normal1.XYZ()) ||
        !Finite(normal2.XYZ()) || !std::isfinite(radius1) || !std::isfinite(radius2)) {
        VORN_SWEEP_FAIL("MakeCircleToCircleSweep: Centres, radii and normals must be finite numbers",
                        "Centres, radii and normals must be finite numbers.", kCircleToCircle);
    }
    const gp_Vec chord(centre1, centre2);
    const gp_Dir t1 = DirectionWithFallback(normal1, chord);
    const gp_Dir t2 = DirectionWithFallback(normal2, chord);

    Handle(Geom_Curve) spineCurve;
    if (AlongChord(t1, t2, chord)) {
        spineCurve = Segment(centre1, centre2);
    } else {
        spineCurve = InterpolateSpine(centre1, centre2, gp_Vec(t1), gp_Vec(t2));
        if (spineCurve.IsNull()) {
            VORN_SWEEP_FAIL("MakeCircleToCircleSweep: Spline interpolation failed",
                            "Spline interpolation failed.", kCircleToCircle);
        }
    }
    if (SpineHasCusp(spineCurve, chord.Magnitude())) {
        VORN_SWEEP_FAIL("MakeCircleToCircleSweep: Spine turns back on itself (normals oppose along "
                        "the centres' line)",
                        "Spine turns back on itself.", kCircleToCircle);
    }
    if (TubeFoldsOver(spineCurve, radius1, radius2)) {
        VORN_SWEEP_FAIL("MakeCircleToCircleSweep: Spine bends tighter than the tube's radius (the "
                        "tube would cross itself)",
                        "Spine bends tighter than the tube's radius.", kCircleToCircle);
    }
    const TopoDS_Wire spine = WireOn(spineCurve);

    // A negative first radius is refused here by the kernel's circle constructor.
    const gp_Circ circle(gp_Ax2(centre1, t1), radius1);
    const TopoDS_Wire profile = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire();

    if (std::abs(radius1 - radius2) <= 1e-9) {
        VORN_LOG_INFO("MakeCircleToCircleSweep: Creating constant-radius pipe", kCircleToCircle);
        const TopoDS_Face disk =
            BRepBuilderAPI_MakeFace(gp_Pln(gp_Ax3(centre1, t1)), profile, true).Face();
        BRepOffsetAPI_MakePipe pipe(spine, disk);
        pipe.Build();
        if (!pipe.IsDone()) {
            VORN_SWEEP_FAIL("MakeCircleToCircleSweep: MakePipe failed for constant-radius pipe",
                            "MakePipe failed.", kCircleToCircle);
        }
        TopoDS_Shape solid = ValidClosedSolid(pipe.Shape());
        // The corrected Frenet trihedron can sweep the disk's faces and drop
        // the tube's wall; the plain Frenet trihedron then sweeps the spine
        // correctly. A result that is still no valid closed solid is refused.
        if (solid.IsNull()) {
            VORN_LOG_WARN(
                "MakeCircleToCircleSweep: Constant-radius pipe is not a valid solid, sweeping "
                "again with the Frenet trihedron",
                kCircleToCircle);
            BRepOffsetAPI_MakePipe frenet(spine, disk, GeomFill_IsFrenet, false);
            frenet.Build();
            if (frenet.IsDone()) {
                solid = ValidClosedSolid(frenet.Shape());
            }
            if (solid.IsNull()) {
                VORN_SWEEP_FAIL(
                    "MakeCircleToCircleSweep: MakePipe gave no valid closed solid for the "
                    "constant-radius pipe",
                    "MakePipe failed.", kCircleToCircle);
            }
        }
        VORN_LOG_INFO("MakeCircleToCircleSweep: Constant-radius sweep completed successfully",
                      kCircleToCircle);
        return solid;
    }

    VORN_LOG_INFO("MakeCircleToCircleSweep: Computing spine properties for variable-radius sweep",
                  kCircleToCircle);
    const double length = Length(spine);
    if (length <= kNoDirection) {
        VORN_SWEEP_FAIL("MakeCircleToCircleSweep: Spine length is too small",
                        "Spine length too small.", kCircleToCircle);
    }
    // A zero first radius makes the ratio infinite; it never reaches the law.
    const double ratio = radius2 / radius1;
    if (!std::isfinite(ratio)) {
        VORN_SWEEP_FAIL("MakeCircleToCircleSweep: Radius ratio is not a finite number",
                        "Radius ratio is not a finite number.", kCircleToCircle);
    }
    Handle(Law_Linear) law = new Law_Linear();
    law->Set(0.0, 1.0, length, ratio);

    BRepOffsetAPI_MakePipeShell pipe(spine);
    pipe.SetMode(false);  // corrected Frenet trihedron
    pipe.SetForceApproxC1(true);
    pipe.SetLaw(profile, law, false, true);
    pipe.Build();
    if (!pipe.IsDone() || !pipe.MakeSolid()) {
        VORN_SWEEP_FAIL("MakeCircleToCircleSweep: MakePipeShell failed for variable-radius sweep",
                        "MakePipeShell (variable radius) failed.", kCircleToCircle);
    }
    const TopoDS_Shape solid = ValidClosedSolid(pipe.Shape());
    if (solid.IsNull()) {
        VORN_SWEEP_FAIL(
            "MakeCircleToCircleSweep: MakePipeShell gave no valid closed solid for the "
            "variable-radius sweep",
            "MakePipeShell (variable radius) failed.", kCircleToCircle);
    }
    VORN_LOG_INFO("MakeCircleToCircleSweep: Variable-radius sweep completed successfully",
                  kCircleToCircle);
    return solid;
}

TopoDS_Shape GeometrySolidGeneration::MakeWireToWireSweep(const TopoDS_Shape& wire1,
                                                          const TopoDS_Shape& wire2,
                                                          const gp_Vec& direction1,
                                                          const gp_Vec& direction2) {
    VORN_LOG_INFO("Starting wire-to-wire sweep operation", kWireToWire);
    if (wire1.IsNull() || wire2.IsNull()) {
        VORN_SWEEP_FAIL("Input shapes cannot be null", "Input shapes cannot be null.", kWireToWire);
    }
    if (wire1.ShapeType() != TopAbs_WIRE) {
        VORN_SWEEP_FAIL("First shape must be a wire (TopoDS_Wire)",
                        "First shape must be a wire (TopoDS_Wire).", kWireToWire);
    }
    if (wire2.ShapeType() != TopAbs_WIRE) {
        VORN_SWEEP_FAIL("Second shape must be a wire (TopoDS_Wire)",
                        "Second shape must be a wire (TopoDS_Wire).", kWireToWire);
    }
    // NaN and infinity never reach the kernel (a NaN length would pass the
    // length test below).
    if (!Finite(direction1.XYZ()) || !Finite(direction2.XYZ())) {
        VORN_SWEEP_FAIL("Direction vectors must be finite numbers",
                        "Direction vectors must be finite numbers.", kWireToWire);
    }
    if (direction1.Magnitude() <= kNoDirection || direction2.Magnitude() <= kNoDirection) {
        VORN_SWEEP_FAIL("Direction vectors cannot be null or zero magnitude",
                        "Direction vectors cannot be null or zero magnitude.", kWireToWire);
    }
    TopoDS_Wire w1 = TopoDS::Wire(wire1);
    TopoDS_Wire w2 = TopoDS::Wire(wire2);
    // An open profile sweeps a surface that bounds nothing; such a sweep was
    // reported as a solid of no volume.
    if (!BRep_Tool::IsClosed(w1) || !BRep_Tool::IsClosed(w2)) {
        VORN_SWEEP_FAIL("Profile wires must be closed to sweep a solid",
                        "Profile wires must be closed to sweep a solid.", kWireToWire);
    }

    VORN_LOG_INFO("Step 0 - Checking if wire splitting is needed", kWireToWire);
    const bool aligned1 = AlignedWithZ(direction1);
    const bool aligned2 = AlignedWithZ(direction2);
    if (aligned1 && aligned2) {
        VORN_LOG_DEBUG("Wire normals aligned with Z-axis, no splitting needed", kWireToWire);
    } else {
        VORN_LOG_INFO("Wire normals not aligned with Z-axis, performing wire splitting",
                      kWireToWire);
        if (!aligned1) {
            w1 = SplitAtTop(w1, 1);
        }
        if (!aligned2) {
            w2 = SplitAtTop(w2, 2);
        }
    }

    VORN_LOG_INFO("Step 1 - Finding closest points between wires", kWireToWire);
    const ClosestWirePoints ends = FindClosestWirePoints(w1, w2);
    VORN_LOG_DEBUG("Spine endpoint 1 (wire1): " + Triple(ends.p1.XYZ()), kWireToWire);
    VORN_LOG_DEBUG("Spine endpoint 2 (wire2): " + Triple(ends.p2.XYZ()), kWireToWire);
    VORN_LOG_DEBUG("Spine direction vector: " + Triple(ends.between.XYZ()), kWireToWire);
    if (ends.between.Magnitude() <= kNoDirection) {
        VORN_SWEEP_FAIL("Wire separation is too small - cannot create spine",
                        "Wire separation is too small.", kWireToWire);
    }
    VORN_LOG_INFO("Closest points found successfully", kWireToWire);

    VORN_LOG_INFO("Step 2 - Using provided direction vectors as spline tangents", kWireToWire);
    const gp_Vec t1 = direction1 / direction1.Magnitude();
    const gp_Vec t2 = direction2 / direction2.Magnitude();

    VORN_LOG_INFO("Step 3 - Building spline spine with tangent continuity", kWireToWire);
    Handle(Geom_Curve) spineCurve =
        AlongChord(gp_Dir(t1), gp_Dir(t2), ends.between)
            ? Segment(ends.p1, ends.p2)
            : Handle(Geom_Curve)(InterpolateSpine(ends.p1, ends.p2, t1, t2));
    if (!spineCurve.IsNull()) {
        VORN_LOG_INFO("Spline spine created successfully", kWireToWire);
    } else {
        VORN_LOG_WARN("Spline interpolation failed, falling back to linear spine", kWireToWire);
        const double separation = ends.between.Magnitude();
        spineCurve = new Geom_TrimmedCurve(new Geom_Line(ends.p1, gp_Dir(ends.between)), 0.0,
                                           separation);
    }
    if (spineCurve.IsNull()) {
        VORN_SWEEP_FAIL("Failed to create spine curve", "Failed to create spine curve.",
                        kWireToWire);
    }
    if (SpineHasCusp(spineCurve, ends.between.Magnitude())) {
        VORN_SWEEP_FAIL("Spine turns back on itself (directions oppose along the spine)",
                        "Spine turns back on itself.", kWireToWire);
    }
    const TopoDS_Wire spine = WireOn(spineCurve);

    VORN_LOG_INFO("Step 4 - Performing pipe shell sweep operation", kWireToWire);
    BRepOffsetAPI_MakePipeShell pipe(spine);
    pipe.SetMode(false);  // corrected Frenet trihedron
    pipe.SetForceApproxC1(true);
    pipe.Add(w1, false, false);
    pipe.Add(w2, false, false);
    pipe.Build();
    if (!pipe.IsDone()) {
        VORN_SWEEP_FAIL("MakePipeShell failed to create sweep",
                        "MakePipeShell failed to create sweep.", kWireToWire);
    }
    VORN_LOG_INFO("Pipe shell sweep completed", kWireToWire);

    VORN_LOG_INFO("Step 5 - Attempting to create solid from shell", kWireToWire);
    // Any other shape type makes the kernel raise its type-mismatch error.
    TopoDS_Shell shell = TopoDS::Shell(pipe.Shape());
    // Only a valid closed solid is returned as a solid: the pipe shell can
    // close a twisted or self-crossing sweep (a profile swept along a spine
    // that leaves it in its own plane) into a solid the checker rejects.
    if (pipe.MakeSolid()) {
        const TopoDS_Shape solid = ValidClosedSolid(pipe.Shape());
        if (!solid.IsNull()) {
            VORN_LOG_INFO("Solid created successfully", kWireToWire);
            return solid;
        }
    }
    VORN_LOG_WARN("Direct solid creation failed, attempting sewing and healing", kWireToWire);
    BRepBuilderAPI_Sewing sewing(1e-6, true, true, true, false);
    sewing.Add(shell);
    sewing.Perform();
    const TopoDS_Shape sewn = sewing.SewedShape();
    if (!sewn.IsNull() && sewn.ShapeType() == TopAbs_SHELL) {
        shell = TopoDS::Shell(sewn);
        const TopoDS_Shape solid = ValidClosedSolid(ShapeFix_Solid().SolidFromShell(shell));
        if (!solid.IsNull()) {
            VORN_LOG_INFO("Solid recovery successful after sewing and healing", kWireToWire);
            return solid;
        }
    }
    // The swept surface itself is handed back only when the checker accepts
    // it; a broken sweep is a failure, never a result.
    if (!BRepCheck_Analyzer(shell).IsValid()) {
        VORN_SWEEP_FAIL("The sweep gives no valid solid or shell",
                        "The sweep gives no valid solid or shell.", kWireToWire);
    }
    VORN_LOG_WARN("Returning shell instead of solid (solid creation failed)", kWireToWire);
    return shell;
}

#undef VORN_SWEEP_FAIL

}  // namespace Vorn
