// 3D primitive operations of the kit.
//
// Conventions of this family (decided once, relied on by the tests):
// - Every failure returns a null handle (false, an empty text) with the
//   reason in the error code; null handles, objects without a shape and
//   numbers that are NaN or infinite are refused the same way.
// - Lengths are model units, angles are radians. Sizes (box sides, radii,
//   heights of cylinders and cones, face sides) must be positive: zero or
//   negative sizes fail with an error code. Prism heights may be negative
//   (extrusion against the vector); a zero height fails.
// - MakeBoxDXDYDZ spans from the origin to (dx, dy, dz); MakeBoxTwoPnt spans
//   between two opposite corners (every extent non-zero).
// - Primitives without a position are placed at the origin with their axis
//   along +Z. Orientation codes of MakeFaceHW and MakeDiskR: 1 = in the XY
//   plane (normal +Z), 2 = YZ (normal +X), 3 = ZX (normal +Y); the face's
//   width runs along the plane's first axis (X, Y, Z) and its height along
//   the second (Y, Z, X).
// - MakeFaceObjHW: given a vector, the face is normal to it and centred on
//   its start point; given a planar face, it lies in that plane centred on
//   the face's centre of mass.
// - MakeCylinderRHA: theA is the sector angle in (0, 2 pi].
// - MakeConeR1R2H: R1 at the base, R2 at the top, both >= 0 and not both 0;
//   equal radii give a cylinder.
// - MakeTorusRR: major radius > minor radius > 0.
// - Prisms: a scale factor <= 0 or equal to 1 means no scaling; otherwise the
//   top section is the base scaled about its centre of mass by the factor
//   (faces without holes, wires and edges only). The 2Ways variants extrude
//   the same distance to both sides of the base.
// - MakeDraftPrism: the base face lies on a face of theInitShape; theAngle is
//   the draft angle (radians, a positive angle narrows the prism as it
//   rises); theFuse adds material (false removes);
//   theInvert extrudes against the face's normal.
// - Revolutions: the axis is an edge (vector); |angle| in (0, 2 pi]; the
//   2Ways variant turns the same angle to both sides (|angle| in (0, pi]).
// - MakeFilling: a surface through the given curves (edges, or compounds /
//   wires of edges, in list order), approximated up to degree theMaxDeg to
//   the 3D tolerance theTol3D (1e-6 when not positive). theMethod 0 takes
//   each curve in its own direction, 1 reverses the curves of reversed
//   edges, 2 lets the loft turn curves to match their neighbours; isApprox
//   asks the loft for its smoothed approximation. theMinDeg (checked
//   against theMaxDeg), theTol2D and theNbIter have no effect: the loft's
//   approximation takes only a highest degree and a 3D tolerance, with no
//   lowest degree, no iteration count and no tolerance in the parameters.
// - MakeThruSections: sections are vertices (first/last only), edges, wires
//   or faces (their outer wires).
// - Pipes return a sequence whose first item is the pipe, followed by its
//   generated groups when asked (below). MakePipeWithDifferentSections
//   takes one location per base (or none); locations must be vertices of
//   the path. By steps, each pair of consecutive sections is swept along
//   the part of the path between their locations and the steps form one
//   compound. MakePipeShellsWithoutPath is a smooth solid loft through face
//   sections placed where they are, one loft per chain of corresponding
//   faces when the sections hold several (locations, if given, one per
//   section, are not used: the sections already lie where the pipe passes).
//   MakePipeWithShellSections sweeps sections made of several
//   faces (shells, compounds of faces) that hold the same number of faces:
//   the k-th faces of all the sections give one solid swept along the whole
//   path (faces in the order of the topological explorer); the sub-bases,
//   if given, one face of each section, make it sweep that face chain only;
//   locations, if given, are vertices of the path, one per section.
// - Generated groups: with IsGenerateGroups the pipe is followed in the
//   sequence by its groups (of the group family, named "Down", "Up" and
//   "Side"): the faces at the first and at the last section (edges, for
//   sections that are not faces) and the other faces; an empty group is
//   left out.
// - RestorePath: the path of a swept pipe from the pipe and its two end
//   sections: from the centre of the first section through the centres of
//   cross-sections normal to a generatrix of the pipe (a chain of its edges
//   from a vertex of one section to one of the other) to the centre of the
//   second; a straight wire when those centres lie on a line, otherwise a
//   spline through them. A pipe without such a generatrix fails with a
//   message naming the operation.
// - MakeThickening: faces and shells become solids of thickness |theOffset|;
//   for a solid, theFacesIDs (sub-shape IDs: 1-based indices in
//   TopExp::MapShapes of the solid) are the faces removed to hollow it.
//   theInside reverses the direction. isCopy true returns a new object;
//   false changes the given object and returns it.
#include "geomkit/GEOMImpl_I3DPrimOperations.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_CompCurve.hxx>
#include <BRepAlgoAPI_Section.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Precision.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <TColStd_HSequenceOfInteger.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TopTools_HSequenceOfShape.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <gp_Lin.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepFeat_MakeDPrism.hxx>
#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRepOffsetAPI_MakePipe.hxx>
#include <BRepOffsetAPI_MakePipeShell.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepOffset_MakeOffset.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeCircle.hxx>
#include <Geom_Plane.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include "geomkit/GEOMImpl_CopyDriver.h"
#include "geomkit/GEOMImpl_IGroupOperations.h"
#include "geomkit/GEOMImpl_PrimTools.h"
#include "geomkit/GEOMUtils.h"

using namespace GEOMImpl_PrimTools;

namespace {

const double kTwoPi = 2.0 * M_PI;

// Placement of the orientation codes 1 (XY), 2 (YZ), 3 (ZX); false for any
// other code.
bool OrientationAxes(int orientation, gp_Ax3& axes) {
    switch (orientation) {
        case 1:
            axes = gp_Ax3(gp::Origin(), gp::DZ(), gp::DX());
            return true;
        case 2:
            axes = gp_Ax3(gp::Origin(), gp::DX(), gp::DY());
            return true;
        case 3:
            axes = gp_Ax3(gp::Origin(), gp::DY(), gp::DZ());
            return true;
        default:
            return false;
    }
}

// Axis of a vector argument: its start point and direction.
std::string ReadAxis(const Handle(GEOM_Object)& object, gp_Ax1& axis, const char* what) {
    TopoDS_Edge edge;
    std::string why = ReadEdge(object, edge, what);
    if (!why.empty()) {
        return why;
    }
    gp_Vec vec;
    why = ReadVector(object, vec, what);
    if (!why.empty()) {
        return why;
    }
    TopoDS_Vertex v1, v2;
    TopExp::Vertices(edge, v1, v2, Standard_True);
    axis = gp_Ax1(BRep_Tool::Pnt(v1), gp_Dir(vec));
    return std::string();
}

// A base for lofting: a wire (edges become wires, faces give their outer
// wire); `isFace` tells whether the section closed a face.
std::string SectionOf(const TopoDS_Shape& shape, TopoDS_Shape& section, bool& isFace,
                      const std::string& what) {
    isFace = false;
    if (shape.ShapeType() == TopAbs_VERTEX) {
        section = shape;
        return std::string();
    }
    if (shape.ShapeType() == TopAbs_FACE) {
        isFace = true;
    }
    TopoDS_Wire wire;
    std::string why;
    if (!WireOf(shape, wire, why)) {
        return what + ": " + why;
    }
    section = wire;
    return std::string();
}

TopoDS_Shape Moved(const TopoDS_Shape& shape, const gp_Vec& vec) {
    gp_Trsf trsf;
    trsf.SetTranslation(vec);
    return BRepBuilderAPI_Transform(shape, trsf, Standard_True).Shape();
}

// Sections and sequences
Handle(TColStd_HSequenceOfTransient) Single(const Handle(GEOM_Object)& object) {
    Handle(TColStd_HSequenceOfTransient) seq = new TColStd_HSequenceOfTransient;
    seq->Append(object);
    return seq;
}

// The edges of the path in order and its vertices in the same order (one
// more than the edges).
void PathOf(const TopoDS_Wire& path, std::vector<TopoDS_Edge>& edges,
            std::vector<TopoDS_Vertex>& vertices) {
    for (BRepTools_WireExplorer exp(path); exp.More(); exp.Next()) {
        TopoDS_Vertex first, last;
        TopExp::Vertices(exp.Current(), first, last, Standard_True);
        if (vertices.empty()) {
            vertices.push_back(first);
        }
        edges.push_back(exp.Current());
        vertices.push_back(last);
    }
}

// The index among the path's vertices of the vertex at the location object:
// the sweep places sections at vertices of the path itself.
std::string LocationOnPath(const Handle(Standard_Transient)& location,
                           const std::vector<TopoDS_Vertex>& pathVertices, int& index,
                           const std::string& what) {
    TopoDS_Shape shape;
    std::string why = ReadShape(Handle(GEOM_Object)::DownCast(location), shape, what.c_str());
    if (!why.empty()) {
        return why;
    }
    gp_Pnt where;
    if (!PointOf(shape, where, why)) {
        return what + ": " + why;
    }
    for (size_t k = 0; k < pathVertices.size(); ++k) {
        const TopoDS_Vertex& v = pathVertices[k];
        if (BRep_Tool::Pnt(v).Distance(where) <= 1e-6 + BRep_Tool::Tolerance(v)) {
            index = static_cast<int>(k);
            return std::string();
        }
    }
    return "Pipe section locations must be vertices of the path";
}

}  // namespace

// ---------------------------------------------------------------------------
// Boxes, faces and disks

namespace {

// A round primitive: the points `radius` away from the axis through
// `centre`, each moved by up to `spread` in any direction (0 for a cylinder,
// a cone or a disk; the minor radius of a torus; for a sphere its radius,
// about a circle of radius 0) and up to `length` along the axis (a
// cylinder's or a cone's height).
struct Round {
    gp_Pnt centre;
    gp_Dir axis;
    double radius;
    double spread;
    double length;
};

// Why a double cannot hold the round primitive within the tolerance the
// kernel gives it ("" when it can). The kernel places a round point by an
// angle, which a double holds near 2 pi only to half its spacing there
// (4.4e-16 rad), and then at coordinates a double holds only in steps; its
// curves, surfaces and vertices reach the same coordinate by different sums,
// which may land a step or two apart. On a circle of radius 4.1e8 the angle
// alone puts the seam vertex, at angle 0, a tolerance away from the curve's
// end at 2 pi (the shape checker rejects the cylinder, cone, torus or disk
// from there on); a sphere's meridian, parametrised beyond 2 pi, leaves the
// surface from a radius of 2.9e8 on. Both errors together, two steps of the
// largest coordinate the primitive reaches, stay within the tolerance up to
// a radius of 1.3e8 at the origin, less far from it. A coordinate along
// which the primitive does not extend (a disk's normal along a main
// direction) is held exactly.
std::string TooLargeToHold(const Round& round) {
    const double tolerance = Precision::Confusion();
    const double angle = 0.5 * (std::nextafter(kTwoPi, 8.0) - kTwoPi);
    const double reach = round.radius + round.spread;
    double farthest = 0.0;
    for (int k = 1; k <= 3; ++k) {
        const double n = round.axis.Coord(k);
        const double extent = round.radius * std::sqrt(std::max(0.0, 1.0 - n * n)) + round.spread +
                              round.length * std::abs(n);
        if (extent > 0.0) {
            farthest = std::max(farthest, std::abs(round.centre.Coord(k)) + extent);
        }
    }
    const double off = reach * angle + 2.0 * (std::nextafter(farthest, HUGE_VAL) - farthest);
    if (off <= tolerance) {
        return std::string();
    }
    char why[256];
    std::snprintf(why, sizeof why,
                  "a double cannot hold it within its tolerance: its round faces, %g across, reach "
                  "coordinates of %g, where their points are placed only to %g, beyond the tolerance %g",
                  2.0 * reach, farthest, off, tolerance);
    return why;
}

// Why the closed-form measures are not finite numbers ("" when they are);
// `volume` is 0 for a face.
std::string NonFiniteMeasures(double area, double volume) {
    if (!std::isfinite(area)) {
        return "its area is not a finite number";
    }
    if (!std::isfinite(volume)) {
        return "its volume is not a finite number";
    }
    return std::string();
}

// What decides a round primitive: a double holds it (TooLargeToHold) and it
// measures finite.
std::string RoundFault(const Round& round, double area, double volume) {
    const std::string held = TooLargeToHold(round);
    return held.empty() ? NonFiniteMeasures(area, volume) : held;
}

// The measures of a cylinder's sector of angle a, and of a full cone.
double CylinderArea(double r, double h, double a) {
    return a * r * h + a * r * r + (a < kTwoPi ? 2.0 * r * h : 0.0);
}
double ConeArea(double r1, double r2, double h) {
    return M_PI * (r1 + r2) * std::hypot(r1 - r2, h) + M_PI * (r1 * r1 + r2 * r2);
}
double ConeVolume(double r1, double r2, double h) {
    return M_PI * h * (r1 * r1 + r1 * r2 + r2 * r2) / 3.0;
}

// Boxes and rectangles are decided by their measures alone: their corners
// are the numbers given (or points of their plane), which a double holds as
// they are, and their edges and faces are lines and planes through them.

std::string BoxFault(double dx, double dy, double dz) {
    return NonFiniteMeasures(2.0 * (dx * dy + dy * dz + dz * dx), dx * dy * dz);
}

std::string DiskFault(const gp_Circ& circle) {
    return RoundFault(Round{circle.Location(), circle.Axis().Direction(), circle.Radius(), 0.0, 0.0},
                      M_PI * circle.Radius() * circle.Radius(), 0.0);
}

std::string SphereFault(const gp_Pnt& centre, double r) {
    return RoundFault(Round{centre, gp::DZ(), 0.0, r, 0.0}, 4.0 * M_PI * r * r, 4.0 / 3.0 * M_PI * r * r * r);
}

std::string TorusFault(const gp_Ax2& axes, double major, double minor) {
    return RoundFault(Round{axes.Location(), axes.Direction(), major, minor, 0.0},
                      4.0 * M_PI * M_PI * major * minor, 2.0 * M_PI * M_PI * major * minor * minor);
}

// The same for a cylinder or cone standing on `axes`.
std::string StandingFault(const gp_Ax2& axes, double r1, double r2, double h, double area,
                          double volume) {
    return RoundFault(Round{axes.Location(), axes.Direction(), std::max(r1, r2), 0.0, h}, area, volume);
}

}  // namespace

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakePrimitive(
    const char* theOperation, const std::string& theFault,
    const std::function<TopoDS_Shape()>& theBuild) {
    if (!theFault.empty()) {
        RefuseResult(theOperation, theFault);
        return Handle(GEOM_Object)();
    }
    Handle(GEOM_Object) object = MakeObject(theBuild());
    if (!object.IsNull()) {
        object->SetValueChecked();
    }
    return object;
}

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakeBoxDXDYDZ(double theDX, double theDY,
                                                              double theDZ) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theDX, theDY, theDZ);
        PRIM_FAIL_IF(theDX <= kLinearTol || theDY <= kLinearTol || theDZ <= kLinearTol,
                     "Box sizes must be positive");
        return MakePrimitive("MakeBoxDXDYDZ", BoxFault(theDX, theDY, theDZ),
                             [&] { return BRepPrimAPI_MakeBox(theDX, theDY, theDZ).Shape(); });
    });
}

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakeBoxTwoPnt(Handle(GEOM_Object) thePnt1,
                                                              Handle(GEOM_Object) thePnt2) {
    return Run([&]() -> Handle(GEOM_Object) {
        gp_Pnt p1, p2;
        PRIM_REFUSE_IF(ReadPoint(thePnt1, p1, "first point"));
        PRIM_REFUSE_IF(ReadPoint(thePnt2, p2, "second point"));
        PRIM_FAIL_IF(std::abs(p1.X() - p2.X()) <= kLinearTol ||
                         std::abs(p1.Y() - p2.Y()) <= kLinearTol ||
                         std::abs(p1.Z() - p2.Z()) <= kLinearTol,
                     "The box corners must differ in every coordinate");
        gp_Pnt lo(std::min(p1.X(), p2.X()), std::min(p1.Y(), p2.Y()), std::min(p1.Z(), p2.Z()));
        gp_Pnt hi(std::max(p1.X(), p2.X()), std::max(p1.Y(), p2.Y()), std::max(p1.Z(), p2.Z()));
        return MakePrimitive("MakeBoxTwoPnt", BoxFault(hi.X() - lo.X(), hi.Y() - lo.Y(), hi.Z() - lo.Z()),
                             [&] { return BRepPrimAPI_MakeBox(lo, hi).Shape(); });
    });
}

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakeFaceHW(double theH, double theW,
                                                           int theOrientation) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theH, theW);
        PRIM_FAIL_IF(theH <= kLinearTol || theW <= kLinearTol, "Face sizes must be positive");
        gp_Ax3 axes;
        PRIM_FAIL_IF(!OrientationAxes(theOrientation, axes),
                     "The orientation must be 1 (XY), 2 (YZ) or 3 (ZX)");
        return MakePrimitive("MakeFaceHW", NonFiniteMeasures(theW * theH, 0.0),
                             [&] { return RectangleFace(axes, theW, theH); });
    });
}

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakeFaceObjHW(Handle(GEOM_Object) theObj,
                                                              double theH, double theW) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theH, theW);
        TopoDS_Shape shape;
        PRIM_REFUSE_IF(ReadShape(theObj, shape, "plane or vector"));
        PRIM_FAIL_IF(theH <= kLinearTol || theW <= kLinearTol, "Face sizes must be positive");
        gp_Ax3 axes;
        if (shape.ShapeType() == TopAbs_FACE) {
            Handle(Geom_Plane) plane =
                Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(TopoDS::Face(shape)));
            PRIM_FAIL_IF(plane.IsNull(), "The face is not planar");
            std::string why;
            PRIM_FAIL_IF(!AxesOf(shape, axes, why), why.c_str());
        } else {
            gp_Ax1 axis;
            PRIM_REFUSE_IF(ReadAxis(theObj, axis, "vector"));
            axes = gp_Ax3(axis.Location(), axis.Direction());
        }
        return MakePrimitive("MakeFaceObjHW", NonFiniteMeasures(theW * theH, 0.0),
                             [&] { return RectangleFace(axes, theW, theH); });
    });
}

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakeDiskOn(const char* theOperation, const gp_Circ& theCircle) {
    PRIM_FAIL_IF(theCircle.Radius() <= kLinearTol, "The radius must be positive");
    return MakePrimitive(theOperation, DiskFault(theCircle), [&] {
        TopoDS_Wire wire = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(theCircle)).Wire();
        const gp_Pln plane(theCircle.Location(), theCircle.Axis().Direction());
        return BRepBuilderAPI_MakeFace(plane, wire, Standard_True).Shape();
    });
}

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakeDiskThreePnt(Handle(GEOM_Object) thePnt1,
                                                                 Handle(GEOM_Object) thePnt2,
                                                                 Handle(GEOM_Object) thePnt3) {
    return Run([&]() -> Handle(GEOM_Object) {
        Handle(Geom_Circle) circle;
        PRIM_REFUSE_IF(ReadCircleThrough(thePnt1, thePnt2, thePnt3, circle));
        // Not on a plane fitted to the circle's edge: far from the origin
        // that plane strays from the circle by more than the tolerance.
        return MakeDiskOn("MakeDiskThreePnt", circle->Circ());
    });
}

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakeDiskPntVecR(Handle(GEOM_Object) thePnt,
                                                                Handle(GEOM_Object) theVec,
                                                                double theR) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theR);
        gp_Circ circ;
        PRIM_REFUSE_IF(ReadCircle(thePnt, theVec, theR, circ));
        return MakeDiskOn("MakeDiskPntVecR", circ);
    });
}

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakeDiskR(double theR, int theOrientation) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theR);
        PRIM_FAIL_IF(theR <= kLinearTol, "The radius must be positive");
        gp_Ax3 axes;
        PRIM_FAIL_IF(!OrientationAxes(theOrientation, axes),
                     "The orientation must be 1 (XY), 2 (YZ) or 3 (ZX)");
        gp_Circ circ(axes.Ax2(), theR);
        return MakePrimitive("MakeDiskR", DiskFault(circ), [&] {
            TopoDS_Wire wire = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circ)).Wire();
            return BRepBuilderAPI_MakeFace(gp_Pln(axes), wire, Standard_True).Shape();
        });
    });
}

// ---------------------------------------------------------------------------
// Cylinders, cones, spheres, tori

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakeCylinderRH(double theR, double theH) {
    return MakeCylinderRHA(theR, theH, kTwoPi);
}

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakeCylinderPntVecRH(Handle(GEOM_Object) thePnt,
                                                                     Handle(GEOM_Object) theVec,
                                                                     double theR, double theH) {
    return MakeCylinderPntVecRHA(thePnt, theVec, theR, theH, kTwoPi);
}

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakeCylinderRHA(double theR, double theH,
                                                                double theA) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theR, theH, theA);
        PRIM_FAIL_IF(theR <= kLinearTol || theH <= kLinearTol,
                     "The radius and the height must be positive");
        PRIM_FAIL_IF(theA <= Precision::Angular() || theA > kTwoPi + Precision::Angular(),
                     "The angle must lie in (0, 2*pi]");
        const double angle = std::min(theA, kTwoPi);
        return MakePrimitive("MakeCylinderRHA",
                             StandingFault(gp::XOY(), theR, theR, theH, CylinderArea(theR, theH, angle),
                                           0.5 * angle * theR * theR * theH),
                             [&] { return BRepPrimAPI_MakeCylinder(theR, theH, angle).Shape(); });
    });
}

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakeCylinderPntVecRHA(Handle(GEOM_Object) thePnt,
                                                                      Handle(GEOM_Object) theVec,
                                                                      double theR, double theH,
                                                                      double theA) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theR, theH, theA);
        gp_Pnt c;
        gp_Vec n;
        PRIM_REFUSE_IF(ReadPoint(thePnt, c, "base centre"));
        PRIM_REFUSE_IF(ReadVector(theVec, n, "axis vector"));
        PRIM_FAIL_IF(theR <= kLinearTol || theH <= kLinearTol,
                     "The radius and the height must be positive");
        PRIM_FAIL_IF(theA <= Precision::Angular() || theA > kTwoPi + Precision::Angular(),
                     "The angle must lie in (0, 2*pi]");
        const gp_Ax2 axes(c, gp_Dir(n));
        const double angle = std::min(theA, kTwoPi);
        return MakePrimitive("MakeCylinderPntVecRHA",
                             StandingFault(axes, theR, theR, theH, CylinderArea(theR, theH, angle),
                                           0.5 * angle * theR * theR * theH),
                             [&] { return BRepPrimAPI_MakeCylinder(axes, theR, theH, angle).Shape(); });
    });
}

namespace {
TopoDS_Shape Cone(const gp_Ax2& axes, double r1, double r2, double h) {
    if (std::abs(r1 - r2) <= kLinearTol) {
        return BRepPrimAPI_MakeCylinder(axes, r1, h).Shape();
    }
    return BRepPrimAPI_MakeCone(axes, r1, r2, h).Shape();
}

std::string ConeFault(const gp_Ax2& axes, double r1, double r2, double h) {
    return StandingFault(axes, r1, r2, h, ConeArea(r1, r2, h), ConeVolume(r1, r2, h));
}
}  // namespace

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakeConeR1R2H(double theR1, double theR2,
                                                              double theH) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theR1, theR2, theH);
        PRIM_FAIL_IF(theR1 < 0 || theR2 < 0 || (theR1 <= kLinearTol && theR2 <= kLinearTol),
                     "The cone radii must not be negative nor both zero");
        PRIM_FAIL_IF(theH <= kLinearTol, "The height must be positive");
        return MakePrimitive("MakeConeR1R2H", ConeFault(gp::XOY(), theR1, theR2, theH),
                             [&] { return Cone(gp::XOY(), theR1, theR2, theH); });
    });
}

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakeConePntVecR1R2H(Handle(GEOM_Object) thePnt,
                                                                    Handle(GEOM_Object) theVec,
                                                                    double theR1, double theR2,
                                                                    double theH) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theR1, theR2, theH);
        gp_Pnt c;
        gp_Vec n;
        PRIM_REFUSE_IF(ReadPoint(thePnt, c, "base centre"));
        PRIM_REFUSE_IF(ReadVector(theVec, n, "axis vector"));
        PRIM_FAIL_IF(theR1 < 0 || theR2 < 0 || (theR1 <= kLinearTol && theR2 <= kLinearTol),
                     "The cone radii must not be negative nor both zero");
        PRIM_FAIL_IF(theH <= kLinearTol, "The height must be positive");
        const gp_Ax2 axes(c, gp_Dir(n));
        return MakePrimitive("MakeConePntVecR1R2H", ConeFault(axes, theR1, theR2, theH),
                             [&] { return Cone(axes, theR1, theR2, theH); });
    });
}

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakeSphereR(double theR) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theR);
        PRIM_FAIL_IF(theR <= kLinearTol, "The radius must be positive");
        return MakePrimitive("MakeSphereR", SphereFault(gp::Origin(), theR),
                             [&] { return BRepPrimAPI_MakeSphere(theR).Shape(); });
    });
}

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakeSpherePntR(Handle(GEOM_Object) thePnt,
                                                               double theR) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theR);
        gp_Pnt c;
        PRIM_REFUSE_IF(ReadPoint(thePnt, c, "centre"));
        PRIM_FAIL_IF(theR <= kLinearTol, "The radius must be positive");
        return MakePrimitive("MakeSpherePntR", SphereFault(c, theR),
                             [&] { return BRepPrimAPI_MakeSphere(c, theR).Shape(); });
    });
}

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakeTorusRR(double theRMajor, double theRMinor) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theRMajor, theRMinor);
        PRIM_FAIL_IF(theRMinor <= kLinearTol || theRMajor <= theRMinor,
                     "The torus needs major radius > minor radius > 0");
        return MakePrimitive("MakeTorusRR", TorusFault(gp::XOY(), theRMajor, theRMinor),
                             [&] { return BRepPrimAPI_MakeTorus(theRMajor, theRMinor).Shape(); });
    });
}

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakeTorusPntVecRR(Handle(GEOM_Object) thePnt,
                                                                  Handle(GEOM_Object) theVec,
                                                                  double theRMajor,
                                                                  double theRMinor) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theRMajor, theRMinor);
        gp_Pnt c;
        gp_Vec n;
        PRIM_REFUSE_IF(ReadPoint(thePnt, c, "centre"));
        PRIM_REFUSE_IF(ReadVector(theVec, n, "axis vector"));
        PRIM_FAIL_IF(theRMinor <= kLinearTol || theRMajor <= theRMinor,
                     "The torus needs major radius > minor radius > 0");
        const gp_Ax2 axes(c, gp_Dir(n));
        return MakePrimitive("MakeTorusPntVecRR", TorusFault(axes, theRMajor, theRMinor),
                             [&] { return BRepPrimAPI_MakeTorus(axes, theRMajor, theRMinor).Shape(); });
    });
}

// ---------------------------------------------------------------------------
// Prisms

namespace {

// Extrusion of `base` by `vec`, optionally with the top scaled by `scale`
// about the base's centre of mass; "" or the reason.
std::string Extrude(const TopoDS_Shape& base, const gp_Vec& vec, double scale,
                    TopoDS_Shape& result) {
    if (vec.Magnitude() <= kLinearTol) {
        return "The extrusion height must not be zero";
    }
    if (scale <= 0.0 || std::abs(scale - 1.0) <= 1e-12) {
        BRepPrimAPI_MakePrism prism(base, vec, Standard_True);
        if (!prism.IsDone()) {
            return "Cannot extrude the base";
        }
        result = prism.Shape();
        return std::string();
    }
    bool isFace = base.ShapeType() == TopAbs_FACE;
    if (isFace) {
        int nbWires = 0;
        for (TopExp_Explorer exp(base, TopAbs_WIRE); exp.More(); exp.Next()) {
            ++nbWires;
        }
        if (nbWires != 1) {
            return "A scaled prism needs a base face without holes";
        }
    } else if (base.ShapeType() != TopAbs_WIRE && base.ShapeType() != TopAbs_EDGE) {
        return "A scaled prism needs a face, a wire or an edge as its base";
    }
    TopoDS_Wire bottom;
    std::string why;
    if (!WireOf(base, bottom, why)) {
        return why;
    }
    gp_Trsf scaling, moving;
    scaling.SetScale(GEOMUtils::CentreOfMass(base, GEOMUtils::MassSource::Exact), scale);
    moving.SetTranslation(vec);
    TopoDS_Shape top = BRepBuilderAPI_Transform(bottom, moving * scaling, Standard_True).Shape();
    BRepOffsetAPI_ThruSections loft(isFace ? Standard_True : Standard_False, Standard_True);
    loft.AddWire(bottom);
    loft.AddWire(TopoDS::Wire(top));
    loft.Build();
    if (!loft.IsDone()) {
        return "Cannot build the scaled prism";
    }
    result = loft.Shape();
    return std::string();
}

}  // namespace

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakePrismVecH(Handle(GEOM_Object) theBase,
                                                              Handle(GEOM_Object) theVec,
                                                              double theH, double theScaleFactor) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theH, theScaleFactor);
        TopoDS_Shape base;
        gp_Vec vec;
        PRIM_REFUSE_IF(ReadShape(theBase, base, "base"));
        PRIM_REFUSE_IF(ReadVector(theVec, vec, "vector"));
        TopoDS_Shape result;
        PRIM_REFUSE_IF(Extrude(base, vec.Normalized() * theH, theScaleFactor, result));
        return MakeObject(result);
    });
}

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakePrismVecH2Ways(Handle(GEOM_Object) theBase,
                                                                   Handle(GEOM_Object) theVec,
                                                                   double theH) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theH);
        TopoDS_Shape base;
        gp_Vec vec;
        PRIM_REFUSE_IF(ReadShape(theBase, base, "base"));
        PRIM_REFUSE_IF(ReadVector(theVec, vec, "vector"));
        gp_Vec step = vec.Normalized() * theH;
        TopoDS_Shape result;
        PRIM_REFUSE_IF(Extrude(Moved(base, -step), step * 2.0, -1.0, result));
        return MakeObject(result);
    });
}

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakePrismTwoPnt(Handle(GEOM_Object) theBase,
                                                                Handle(GEOM_Object) thePoint1,
                                                                Handle(GEOM_Object) thePoint2,
                                                                double theScaleFactor) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theScaleFactor);
        TopoDS_Shape base;
        gp_Pnt p1, p2;
        PRIM_REFUSE_IF(ReadShape(theBase, base, "base"));
        PRIM_REFUSE_IF(ReadPoint(thePoint1, p1, "first point"));
        PRIM_REFUSE_IF(ReadPoint(thePoint2, p2, "second point"));
        TopoDS_Shape result;
        PRIM_REFUSE_IF(Extrude(base, gp_Vec(p1, p2), theScaleFactor, result));
        return MakeObject(result);
    });
}

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakePrismTwoPnt2Ways(Handle(GEOM_Object) theBase,
                                                                     Handle(GEOM_Object) thePoint1,
                                                                     Handle(GEOM_Object) thePoint2) {
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape base;
        gp_Pnt p1, p2;
        PRIM_REFUSE_IF(ReadShape(theBase, base, "base"));
        PRIM_REFUSE_IF(ReadPoint(thePoint1, p1, "first point"));
        PRIM_REFUSE_IF(ReadPoint(thePoint2, p2, "second point"));
        gp_Vec step(p1, p2);
        TopoDS_Shape result;
        PRIM_REFUSE_IF(Extrude(Moved(base, -step), step * 2.0, -1.0, result));
        return MakeObject(result);
    });
}

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakePrismDXDYDZ(Handle(GEOM_Object) theBase,
                                                                double theDX, double theDY,
                                                                double theDZ,
                                                                double theScaleFactor) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theDX, theDY, theDZ, theScaleFactor);
        TopoDS_Shape base;
        PRIM_REFUSE_IF(ReadShape(theBase, base, "base"));
        TopoDS_Shape result;
        PRIM_REFUSE_IF(Extrude(base, gp_Vec(theDX, theDY, theDZ), theScaleFactor, result));
        return MakeObject(result);
    });
}

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakePrismDXDYDZ2Ways(Handle(GEOM_Object) theBase,
                                                                     double theDX, double theDY,
                                                                     double theDZ) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theDX, theDY, theDZ);
        TopoDS_Shape base;
        PRIM_REFUSE_IF(ReadShape(theBase, base, "base"));
        gp_Vec step(theDX, theDY, theDZ);
        TopoDS_Shape result;
        PRIM_REFUSE_IF(Extrude(Moved(base, -step), step * 2.0, -1.0, result));
        return MakeObject(result);
    });
}

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakeDraftPrism(Handle(GEOM_Object) theInitShape,
                                                               Handle(GEOM_Object) theBase,
                                                               double theHeight, double theAngle,
                                                               bool theFuse, bool theInvert) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theHeight, theAngle);
        TopoDS_Shape init;
        TopoDS_Face base;
        PRIM_REFUSE_IF(ReadShape(theInitShape, init, "initial shape"));
        PRIM_REFUSE_IF(ReadFace(theBase, base, "base"));
        PRIM_FAIL_IF(std::abs(theHeight) <= kLinearTol, "The height must not be zero");
        // The face of the initial shape on which the base lies.
        TopoDS_Face support;
        double best = 1e100;
        for (const TopoDS_Shape& f : SubShapes(init, TopAbs_FACE)) {
            double d = DistanceBetween(f, base);
            if (d < best) {
                best = d;
                support = TopoDS::Face(f);
            }
        }
        PRIM_FAIL_IF(support.IsNull() || best > 1e-6,
                     "The base does not lie on a face of the initial shape");
        BRepFeat_MakeDPrism prism(init, base, support, theAngle, theFuse ? 1 : 0, Standard_True);
        prism.Perform(theInvert ? -theHeight : theHeight);
        PRIM_FAIL_IF(!prism.IsDone(), "Cannot build the draft prism");
        TopoDS_Shape result = prism.Shape();
        PRIM_FAIL_IF(result.IsNull() || !BRepCheck_Analyzer(result).IsValid(),
                     "The draft prism is not a valid shape");
        return MakeObject(result);
    });
}

// ---------------------------------------------------------------------------
// Revolutions

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakeRevolutionAxisAngle(Handle(GEOM_Object) theBase,
                                                                        Handle(GEOM_Object) theAxis,
                                                                        double theAngle) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theAngle);
        TopoDS_Shape base;
        gp_Ax1 axis;
        PRIM_REFUSE_IF(ReadShape(theBase, base, "base"));
        PRIM_REFUSE_IF(ReadAxis(theAxis, axis, "axis"));
        PRIM_FAIL_IF(std::abs(theAngle) <= Precision::Angular() ||
                         std::abs(theAngle) > kTwoPi + Precision::Angular(),
                     "The angle must lie in (0, 2*pi] in absolute value");
        double angle = std::abs(theAngle) > kTwoPi ? std::copysign(kTwoPi, theAngle) : theAngle;
        BRepPrimAPI_MakeRevol revol(base, axis, angle, Standard_True);
        PRIM_FAIL_IF(!revol.IsDone(), "Cannot revolve the base");
        return MakeObject(revol.Shape());
    });
}

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakeRevolutionAxisAngle2Ways(
    Handle(GEOM_Object) theBase, Handle(GEOM_Object) theAxis, double theAngle) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theAngle);
        TopoDS_Shape base;
        gp_Ax1 axis;
        PRIM_REFUSE_IF(ReadShape(theBase, base, "base"));
        PRIM_REFUSE_IF(ReadAxis(theAxis, axis, "axis"));
        PRIM_FAIL_IF(std::abs(theAngle) <= Precision::Angular() ||
                         std::abs(theAngle) > M_PI + Precision::Angular(),
                     "The angle of a two-way revolution must lie in (0, pi] in absolute value");
        double angle = std::min(std::abs(theAngle), M_PI);
        gp_Trsf rotation;
        rotation.SetRotation(axis, -angle);
        TopoDS_Shape start = BRepBuilderAPI_Transform(base, rotation, Standard_True).Shape();
        BRepPrimAPI_MakeRevol revol(start, axis, 2.0 * angle, Standard_True);
        PRIM_FAIL_IF(!revol.IsDone(), "Cannot revolve the base");
        return MakeObject(revol.Shape());
    });
}

// ---------------------------------------------------------------------------
// Filling and lofts

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakeFilling(
    std::list<Handle(GEOM_Object)>& theContours, int theMinDeg, int theMaxDeg, double theTol2D,
    double theTol3D, int theNbIter, int theMethod, bool isApprox) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theTol2D, theTol3D);
        std::vector<TopoDS_Edge> curves;
        int index = 0;
        for (const Handle(GEOM_Object)& contour : theContours) {
            ++index;
            TopoDS_Shape shape;
            std::string what = "contour " + std::to_string(index);
            PRIM_REFUSE_IF(ReadShape(contour, shape, what.c_str()));
            for (TopExp_Explorer exp(shape, TopAbs_EDGE); exp.More(); exp.Next()) {
                curves.push_back(TopoDS::Edge(exp.Current()));
            }
        }
        PRIM_FAIL_IF(curves.size() < 2, "Filling needs at least two curves");
        PRIM_FAIL_IF(theMaxDeg < 1 || theMinDeg > theMaxDeg,
                     "Invalid degree bounds for the filling");
        PRIM_FAIL_IF(theMethod < 0 || theMethod > 2,
                     "The filling method must be 0 (curves as they run), 1 (edge orientation) or 2 "
                     "(auto-correct)");
        BRepOffsetAPI_ThruSections loft(Standard_False, Standard_False,
                                        theTol3D > 0.0 ? theTol3D : 1e-6);
        loft.CheckCompatibility(theMethod == 2 ? Standard_True : Standard_False);
        loft.SetMaxDegree(theMaxDeg);
        loft.SetSmoothing(isApprox ? Standard_True : Standard_False);
        for (const TopoDS_Edge& e : curves) {
            const TopoDS_Edge edge = theMethod == 1 ? e : TopoDS::Edge(e.Oriented(TopAbs_FORWARD));
            loft.AddWire(BRepBuilderAPI_MakeWire(edge).Wire());
        }
        loft.Build();
        PRIM_FAIL_IF(!loft.IsDone(), "Cannot build a surface through the curves");
        std::vector<TopoDS_Shape> faces = SubShapes(loft.Shape(), TopAbs_FACE);
        PRIM_FAIL_IF(faces.empty(), "Cannot build a surface through the curves");
        return MakeObject(faces.size() == 1 ? faces.front() : loft.Shape());
    });
}

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakeThruSections(
    const Handle(TColStd_HSequenceOfTransient)& theSeqSections, bool theModeSolid, double thePreci,
    bool theRuled) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(thePreci);
        PRIM_FAIL_IF(theSeqSections.IsNull(), "Null sequence of sections");
        PRIM_FAIL_IF(theSeqSections->Length() < 2, "A loft needs at least two sections");
        double precision = thePreci > 0 ? thePreci : 1e-6;
        BRepOffsetAPI_ThruSections loft(theModeSolid ? Standard_True : Standard_False,
                                        theRuled ? Standard_True : Standard_False, precision);
        for (int i = 1; i <= theSeqSections->Length(); ++i) {
            Handle(GEOM_Object) object = Handle(GEOM_Object)::DownCast(theSeqSections->Value(i));
            std::string what = "section " + std::to_string(i);
            TopoDS_Shape shape, section;
            PRIM_REFUSE_IF(ReadShape(object, shape, what.c_str()));
            bool isFace = false;
            PRIM_REFUSE_IF(SectionOf(shape, section, isFace, what));
            if (section.ShapeType() == TopAbs_VERTEX) {
                PRIM_FAIL_IF(i != 1 && i != theSeqSections->Length(),
                             "Only the first and the last section may be points");
                loft.AddVertex(TopoDS::Vertex(section));
            } else {
                loft.AddWire(TopoDS::Wire(section));
            }
        }
        loft.Build();
        PRIM_FAIL_IF(!loft.IsDone(), "Cannot build the loft through the sections");
        return MakeObject(loft.Shape());
    });
}

// ---------------------------------------------------------------------------
// Pipes

Handle(TColStd_HSequenceOfTransient) GEOMImpl_I3DPrimOperations::PipeResult(const TopoDS_Shape& thePipe,
                                                                            const TopoDS_Shape& theFirst,
                                                                            const TopoDS_Shape& theLast,
                                                                            bool IsGenerateGroups) {
    Handle(GEOM_Object) pipe = MakeObject(thePipe);
    if (pipe.IsNull()) {
        return nullptr;
    }
    Handle(TColStd_HSequenceOfTransient) result = Single(pipe);
    if (!IsGenerateGroups) {
        return result;
    }
    // "Down" and "Up": the pipe's faces (edges, for sections without faces)
    // at the first and the last section; "Side": its other faces.
    TopTools_IndexedMapOfShape all, down, up;
    TopExp::MapShapes(thePipe, all);
    const TopAbs_ShapeEnum ends = TopExp_Explorer(theFirst, TopAbs_FACE).More() ? TopAbs_FACE : TopAbs_EDGE;
    if (!theFirst.IsNull()) TopExp::MapShapes(theFirst, ends, down);
    if (!theLast.IsNull()) TopExp::MapShapes(theLast, ends, up);
    GEOMImpl_IGroupOperations groups(GetEngine());
    auto addGroup = [&](const char* name, TopAbs_ShapeEnum type, const std::function<bool(const TopoDS_Shape&)>& in) {
        Handle(TColStd_HSequenceOfInteger) ids = new TColStd_HSequenceOfInteger;
        TopTools_IndexedMapOfShape typed;
        TopExp::MapShapes(thePipe, type, typed);
        for (int i = 1; i <= typed.Extent(); ++i) {
            if (in(typed(i))) ids->Append(all.FindIndex(typed(i)));
        }
        if (ids->IsEmpty()) return;
        Handle(GEOM_Object) group = groups.CreateGroup(pipe, type);
        groups.UnionIDs(group, ids);
        if (!group.IsNull() && groups.IsDone()) {
            group->SetName(name);
            result->Append(group);
        }
    };
    addGroup("Down", ends, [&](const TopoDS_Shape& s) { return down.Contains(s); });
    addGroup("Up", ends, [&](const TopoDS_Shape& s) { return up.Contains(s); });
    addGroup("Side", TopAbs_FACE, [&](const TopoDS_Shape& s) { return !down.Contains(s) && !up.Contains(s); });
    SetErrorCode(OK);
    return result;
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_I3DPrimOperations::MakePipe(
    const Handle(GEOM_Object)& theBase, const Handle(GEOM_Object)& thePath,
    bool IsGenerateGroups) {
    return Run([&]() -> Handle(TColStd_HSequenceOfTransient) {
        TopoDS_Shape base;
        TopoDS_Wire path;
        PRIM_REFUSE_IF(ReadShape(theBase, base, "base"));
        PRIM_REFUSE_IF(ReadWire(thePath, path, "path"));
        BRepOffsetAPI_MakePipe pipe(path, base);
        pipe.Build();
        PRIM_FAIL_IF(!pipe.IsDone(), "Cannot sweep the base along the path");
        return PipeResult(pipe.Shape(), pipe.FirstShape(), pipe.LastShape(), IsGenerateGroups);
    });
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_I3DPrimOperations::MakePipeWithDifferentSections(
    const Handle(TColStd_HSequenceOfTransient)& theBases,
    const Handle(TColStd_HSequenceOfTransient)& theLocations, const Handle(GEOM_Object)& thePath,
    bool theWithContact, bool theWithCorrections, bool IsBySteps, bool IsGenerateGroups) {
    return Run([&]() -> Handle(TColStd_HSequenceOfTransient) {
        PRIM_FAIL_IF(theBases.IsNull() || theBases->Length() == 0, "No base sections given");
        int nbLocations = theLocations.IsNull() ? 0 : theLocations->Length();
        PRIM_FAIL_IF(nbLocations != 0 && nbLocations != theBases->Length(),
                     "Give one location per base section, or none");
        PRIM_FAIL_IF(IsBySteps && (nbLocations < 2),
                     "A pipe by steps needs at least two sections with their locations");
        TopoDS_Wire path;
        PRIM_REFUSE_IF(ReadWire(thePath, path, "path"));

        std::vector<TopoDS_Edge> pathEdges;
        std::vector<TopoDS_Vertex> pathVertices;
        PathOf(path, pathEdges, pathVertices);

        std::vector<TopoDS_Shape> sections;
        std::vector<int> locationIndex;  // index in pathVertices, per section
        bool allFaces = true;
        for (int i = 1; i <= theBases->Length(); ++i) {
            std::string what = "base " + std::to_string(i);
            TopoDS_Shape shape, section;
            PRIM_REFUSE_IF(
                ReadShape(Handle(GEOM_Object)::DownCast(theBases->Value(i)), shape, what.c_str()));
            bool isFace = false;
            PRIM_REFUSE_IF(SectionOf(shape, section, isFace, what));
            allFaces = allFaces && isFace;
            sections.push_back(section);
            if (nbLocations > 0) {
                int found = -1;
                PRIM_REFUSE_IF(LocationOnPath(theLocations->Value(i), pathVertices, found,
                                              "location " + std::to_string(i)));
                locationIndex.push_back(found);
            }
        }

        TopoDS_Shape result, firstEnd, lastEnd;
        if (!IsBySteps) {
            BRepOffsetAPI_MakePipeShell pipe(path);
            for (size_t i = 0; i < sections.size(); ++i) {
                if (nbLocations > 0) {
                    pipe.Add(sections[i], pathVertices[locationIndex[i]], theWithContact,
                             theWithCorrections);
                } else {
                    pipe.Add(sections[i], theWithContact, theWithCorrections);
                }
            }
            pipe.Build();
            PRIM_FAIL_IF(!pipe.IsDone(), "Cannot sweep the sections along the path");
            if (allFaces) {
                pipe.MakeSolid();
            }
            result = pipe.Shape();
            firstEnd = pipe.FirstShape();
            lastEnd = pipe.LastShape();
        } else {
            // One pipe per pair of consecutive sections, along the part of the
            // path between their locations; the steps gathered in a compound.
            BRep_Builder builder;
            TopoDS_Compound steps;
            builder.MakeCompound(steps);
            for (size_t i = 0; i + 1 < sections.size(); ++i) {
                int from = locationIndex[i], to = locationIndex[i + 1];
                PRIM_FAIL_IF(to <= from, "The locations must follow the path in order");
                BRepBuilderAPI_MakeWire part;
                for (int k = from; k < to; ++k) {
                    part.Add(pathEdges[k]);
                }
                PRIM_FAIL_IF(!part.IsDone(), "Cannot split the path at the locations");
                TopoDS_Wire stepPath = part.Wire();
                // The step path's own end vertices carry the sections.
                TopoDS_Vertex first, last;
                TopExp::Vertices(stepPath, first, last);
                BRepOffsetAPI_MakePipeShell pipe(stepPath);
                pipe.Add(sections[i], first, theWithContact, theWithCorrections);
                pipe.Add(sections[i + 1], last, theWithContact, theWithCorrections);
                pipe.Build();
                PRIM_FAIL_IF(!pipe.IsDone(), "Cannot sweep a step of the pipe");
                if (allFaces) {
                    pipe.MakeSolid();
                }
                builder.Add(steps, pipe.Shape());
                if (i == 0) {
                    firstEnd = pipe.FirstShape();
                }
                lastEnd = pipe.LastShape();
            }
            result = steps;
        }
        return PipeResult(result, firstEnd, lastEnd, IsGenerateGroups);
    });
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_I3DPrimOperations::MakePipeWithShellSections(
    const Handle(TColStd_HSequenceOfTransient)& theBases,
    const Handle(TColStd_HSequenceOfTransient)& theSubBases,
    const Handle(TColStd_HSequenceOfTransient)& theLocations, const Handle(GEOM_Object)& thePath,
    bool theWithContact, bool theWithCorrections, bool IsGenerateGroups) {
    return Run([&]() -> Handle(TColStd_HSequenceOfTransient) {
        PRIM_FAIL_IF(theBases.IsNull() || theBases->Length() < 2,
                     "A pipe with shell sections needs at least two sections");
        const int nbBases = theBases->Length();
        const int nbSubBases = theSubBases.IsNull() ? 0 : theSubBases->Length();
        const int nbLocations = theLocations.IsNull() ? 0 : theLocations->Length();
        PRIM_FAIL_IF(nbSubBases != 0 && nbSubBases != nbBases,
                     "Give one sub-base face per section, or none");
        PRIM_FAIL_IF(nbLocations != 0 && nbLocations != nbBases,
                     "Give one location per section, or none");
        TopoDS_Wire path;
        PRIM_REFUSE_IF(ReadWire(thePath, path, "path"));
        std::vector<TopoDS_Edge> pathEdges;
        std::vector<TopoDS_Vertex> pathVertices;
        PathOf(path, pathEdges, pathVertices);

        // The faces of each section (its sub-base alone when given), and where
        // on the path each section lies.
        std::vector<std::vector<TopoDS_Shape>> faces;
        std::vector<int> locationIndex;
        for (int i = 1; i <= nbBases; ++i) {
            const std::string what = "section " + std::to_string(i);
            TopoDS_Shape base;
            PRIM_REFUSE_IF(
                ReadShape(Handle(GEOM_Object)::DownCast(theBases->Value(i)), base, what.c_str()));
            std::vector<TopoDS_Shape> own = SubShapes(base, TopAbs_FACE);
            PRIM_REFUSE_IF(own.empty() ? what + ": a shell section must hold faces"
                                       : std::string());
            if (nbSubBases > 0) {
                const std::string sub = "sub-base " + std::to_string(i);
                TopoDS_Shape face;
                PRIM_REFUSE_IF(ReadShape(Handle(GEOM_Object)::DownCast(theSubBases->Value(i)), face,
                                         sub.c_str()));
                const auto inBase = std::find_if(
                    own.begin(), own.end(), [&](const TopoDS_Shape& f) { return f.IsSame(face); });
                PRIM_REFUSE_IF(inBase == own.end() ? sub + ": not a face of its section"
                                                   : std::string());
                own = {*inBase};
            }
            PRIM_FAIL_IF(!faces.empty() && own.size() != faces.front().size(),
                         "The shell sections must hold the same number of faces");
            faces.push_back(own);
            if (nbLocations > 0) {
                int found = -1;
                PRIM_REFUSE_IF(LocationOnPath(theLocations->Value(i), pathVertices, found,
                                              "location " + std::to_string(i)));
                locationIndex.push_back(found);
            }
        }

        // One solid per chain of corresponding faces (the k-th face of every
        // section), swept along the whole path.
        std::vector<TopoDS_Shape> solids, firstEnds, lastEnds;
        for (size_t k = 0; k < faces.front().size(); ++k) {
            BRepOffsetAPI_MakePipeShell pipe(path);
            for (size_t i = 0; i < faces.size(); ++i) {
                TopoDS_Shape section;
                bool isFace = false;
                PRIM_REFUSE_IF(
                    SectionOf(faces[i][k], section, isFace, "section " + std::to_string(i + 1)));
                if (nbLocations > 0) {
                    pipe.Add(section, pathVertices[locationIndex[i]], theWithContact,
                             theWithCorrections);
                } else {
                    pipe.Add(section, theWithContact, theWithCorrections);
                }
            }
            pipe.Build();
            PRIM_FAIL_IF(!pipe.IsDone(), "Cannot sweep the shell sections along the path");
            pipe.MakeSolid();
            solids.push_back(pipe.Shape());
            firstEnds.push_back(pipe.FirstShape());
            lastEnds.push_back(pipe.LastShape());
        }
        return PipeResult(solids.size() == 1 ? solids.front() : TopoDS_Shape(CompoundOf(solids)),
                          CompoundOf(firstEnds), CompoundOf(lastEnds), IsGenerateGroups);
    });
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_I3DPrimOperations::MakePipeShellsWithoutPath(
    const Handle(TColStd_HSequenceOfTransient)& theBases,
    const Handle(TColStd_HSequenceOfTransient)& theLocations, bool IsGenerateGroups) {
    return Run([&]() -> Handle(TColStd_HSequenceOfTransient) {
        PRIM_FAIL_IF(theBases.IsNull() || theBases->Length() < 2,
                     "Give at least two base sections");
        int nbLocations = theLocations.IsNull() ? 0 : theLocations->Length();
        PRIM_FAIL_IF(nbLocations != 0 && nbLocations != theBases->Length(),
                     "Give one location per base section, or none");
        // The faces of each section; the k-th faces of all sections make one
        // smooth solid loft, placed where the sections are.
        std::vector<std::vector<TopoDS_Shape>> faces;
        for (int i = 1; i <= theBases->Length(); ++i) {
            std::string what = "base " + std::to_string(i);
            TopoDS_Shape shape;
            PRIM_REFUSE_IF(
                ReadShape(Handle(GEOM_Object)::DownCast(theBases->Value(i)), shape, what.c_str()));
            std::vector<TopoDS_Shape> own = SubShapes(shape, TopAbs_FACE);
            PRIM_FAIL_IF(own.empty(), "Pipes without a path need faces or shells as sections");
            PRIM_FAIL_IF(!faces.empty() && own.size() != faces.front().size(),
                         "The sections must hold the same number of faces");
            faces.push_back(own);
        }
        std::vector<TopoDS_Shape> solids, firstEnds, lastEnds;
        for (size_t k = 0; k < faces.front().size(); ++k) {
            BRepOffsetAPI_ThruSections loft(Standard_True, Standard_False, 1e-6);
            for (size_t i = 0; i < faces.size(); ++i) {
                TopoDS_Shape section;
                bool isFace = false;
                PRIM_REFUSE_IF(
                    SectionOf(faces[i][k], section, isFace, "base " + std::to_string(i + 1)));
                loft.AddWire(TopoDS::Wire(section));
            }
            loft.Build();
            PRIM_FAIL_IF(!loft.IsDone(), "Cannot build the pipe through the sections");
            solids.push_back(loft.Shape());
            firstEnds.push_back(loft.FirstShape());
            lastEnds.push_back(loft.LastShape());
        }
        if (solids.size() == 1) {
            return PipeResult(solids.front(), firstEnds.front(), lastEnds.front(),
                              IsGenerateGroups);
        }
        return PipeResult(CompoundOf(solids), CompoundOf(firstEnds), CompoundOf(lastEnds),
                          IsGenerateGroups);
    });
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_I3DPrimOperations::MakePipeBiNormalAlongVector(
    const Handle(GEOM_Object)& theBase, const Handle(GEOM_Object)& thePath,
    const Handle(GEOM_Object)& theVec, bool IsGenerateGroups) {
    return Run([&]() -> Handle(TColStd_HSequenceOfTransient) {
        TopoDS_Shape base, section;
        TopoDS_Wire path;
        gp_Vec vec;
        PRIM_REFUSE_IF(ReadShape(theBase, base, "base"));
        PRIM_REFUSE_IF(ReadWire(thePath, path, "path"));
        PRIM_REFUSE_IF(ReadVector(theVec, vec, "bi-normal vector"));
        bool isFace = false;
        PRIM_REFUSE_IF(SectionOf(base, section, isFace, "base"));
        BRepOffsetAPI_MakePipeShell pipe(path);
        pipe.SetMode(gp_Dir(vec));
        pipe.Add(section);
        pipe.Build();
        PRIM_FAIL_IF(!pipe.IsDone(), "Cannot sweep the base along the path");
        if (isFace) {
            pipe.MakeSolid();
        }
        return PipeResult(pipe.Shape(), pipe.FirstShape(), pipe.LastShape(), IsGenerateGroups);
    });
}

// ---------------------------------------------------------------------------
// Thickening

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::MakeThickening(
    Handle(GEOM_Object) theObject, const Handle(TColStd_HArray1OfInteger)& theFacesIDs,
    double theOffset, bool isCopy, bool theInside) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theOffset);
        TopoDS_Shape shape;
        PRIM_REFUSE_IF(ReadShape(theObject, shape, "object"));
        PRIM_FAIL_IF(std::abs(theOffset) <= kLinearTol, "The thickness must not be zero");
        double offset = theInside ? -theOffset : theOffset;
        TopoDS_Shape result;
        bool hasSolid = TopExp_Explorer(shape, TopAbs_SOLID).More();
        if (!hasSolid) {
            PRIM_FAIL_IF(!TopExp_Explorer(shape, TopAbs_FACE).More(),
                         "Only faces, shells and solids can be thickened");
            BRepOffset_MakeOffset maker;
            maker.Initialize(shape, offset, Precision::Confusion(), BRepOffset_Skin, Standard_False,
                             Standard_False, GeomAbs_Intersection, Standard_True);
            maker.MakeOffsetShape();
            PRIM_FAIL_IF(!maker.IsDone(), "Cannot thicken the shape");
            result = maker.Shape();
        } else {
            PRIM_FAIL_IF(theFacesIDs.IsNull() || theFacesIDs->Length() == 0,
                         "Thickening a solid needs the IDs of the faces to remove");
            TopTools_IndexedMapOfShape map;
            TopExp::MapShapes(shape, map);
            TopTools_ListOfShape removed;
            for (int i = theFacesIDs->Lower(); i <= theFacesIDs->Upper(); ++i) {
                int id = theFacesIDs->Value(i);
                PRIM_FAIL_IF(id < 1 || id > map.Extent() || map(id).ShapeType() != TopAbs_FACE,
                             "A face ID does not name a face of the solid");
                removed.Append(map(id));
            }
            BRepOffsetAPI_MakeThickSolid maker;
            maker.MakeThickSolidByJoin(shape, removed, offset, Precision::Confusion(),
                                       BRepOffset_Skin, Standard_False, Standard_False,
                                       GeomAbs_Intersection);
            maker.Build();
            PRIM_FAIL_IF(!maker.IsDone(), "Cannot thicken the solid");
            result = maker.Shape();
        }
        PRIM_FAIL_IF(result.IsNull(), "Cannot thicken the shape");
        if (!AcceptResult(result, "MakeThickening")) {
            return {};
        }
        // A thick solid of solids holds solids. Hollowing a solid inwards
        // keeps within it; outwards the walls may hold more or less than the
        // solid did, so only the inward case is judged by its volume.
        if (hasSolid) {
            const std::string wrong = OffsetVolumeFault(shape, result, offset < 0 ? -1 : 0);
            if (!wrong.empty()) {
                RefuseResult("MakeThickening", wrong);
                return {};
            }
        }
        if (isCopy) {
            return MakeObject(result);
        }
        theObject->AddFunction(GEOMImpl_CopyDriver::GetID(), 2, false)->SetValue(result);
        SetErrorCode(OK);
        return theObject;
    });
}

namespace {

constexpr int kPathStations = 24;

// The centre of a section: of its area when it bounds a planar region, of its
// length otherwise.
gp_Pnt SectionCentre(const TopoDS_Shape& section) {
    GProp_GProps props;
    if (TopExp_Explorer(section, TopAbs_FACE).More()) {
        BRepGProp::SurfaceProperties(section, props);
        return props.CentreOfMass();
    }
    if (section.ShapeType() == TopAbs_WIRE) {
        BRepBuilderAPI_MakeFace face(TopoDS::Wire(section), Standard_True);
        if (face.IsDone()) {
            BRepGProp::SurfaceProperties(face.Face(), props);
            return props.CentreOfMass();
        }
    }
    BRepGProp::LinearProperties(section, props);
    return props.CentreOfMass();
}

// Whether the shape lies on the section (within a small distance): the
// sections may be the pipe's own end faces or the shapes it was swept from.
bool OnSection(const TopoDS_Shape& shape, const TopoDS_Shape& section) {
    BRepExtrema_DistShapeShape dist(shape, section);
    return dist.IsDone() && dist.Value() <= 1e-6;
}

// A chain of edges of the pipe that do not lie on either section, from a
// vertex on the first section to one on the second: a generatrix of the
// sweep. Empty when there is none.
std::vector<TopoDS_Edge> Generatrix(const TopoDS_Shape& pipe, const TopoDS_Shape& base1,
                                    const TopoDS_Shape& base2) {
    TopTools_IndexedMapOfShape vertices, edges, start, end, onSections;
    TopExp::MapShapes(pipe, TopAbs_VERTEX, vertices);
    for (int i = 1; i <= vertices.Extent(); ++i) {
        if (OnSection(vertices(i), base1)) start.Add(vertices(i));
        if (OnSection(vertices(i), base2)) end.Add(vertices(i));
    }
    TopExp::MapShapes(pipe, TopAbs_EDGE, edges);
    for (int i = 1; i <= edges.Extent(); ++i) {
        if (OnSection(edges(i), base1) || OnSection(edges(i), base2)) {
            // Lying on a section means every point of it does: check its middle.
            BRepAdaptor_Curve curve(TopoDS::Edge(edges(i)));
            const TopoDS_Vertex middle =
                BRepBuilderAPI_MakeVertex(curve.Value(0.5 * (curve.FirstParameter() + curve.LastParameter())));
            if (OnSection(middle, base1) || OnSection(middle, base2)) onSections.Add(edges(i));
        }
    }
    TopTools_IndexedDataMapOfShapeListOfShape edgesAt;
    TopExp::MapShapesAndUniqueAncestors(pipe, TopAbs_VERTEX, TopAbs_EDGE, edgesAt);
    for (int s = 1; s <= start.Extent(); ++s) {
        std::vector<TopoDS_Edge> chain;
        TopTools_IndexedMapOfShape used;
        TopoDS_Vertex at = TopoDS::Vertex(start(s));
        while (edgesAt.Contains(at) && chain.size() < 10000) {
            TopoDS_Edge next;
            for (const TopoDS_Shape& e : edgesAt.FindFromKey(at)) {
                if (!onSections.Contains(e) && !used.Contains(e) && !BRep_Tool::Degenerated(TopoDS::Edge(e))) {
                    next = TopoDS::Edge(e);
                    break;
                }
            }
            if (next.IsNull()) {
                break;
            }
            used.Add(next);
            TopoDS_Vertex v1, v2;
            TopExp::Vertices(next, v1, v2);
            const bool forward = v1.IsSame(at);
            chain.push_back(forward ? next : TopoDS::Edge(next.Reversed()));
            at = forward ? v2 : v1;
            if (end.Contains(at)) {
                return chain;
            }
            if (start.Contains(at)) {
                break;
            }
        }
    }
    return {};
}

// The centre of the cross-section of the pipe by the plane through the point
// normal to the direction, taken from the section's loop nearest the point.
bool CrossSectionCentre(const TopoDS_Shape& pipe, const gp_Pnt& point, const gp_Dir& normal, gp_Pnt& centre) {
    BRepAlgoAPI_Section section(pipe, gp_Pln(point, normal), Standard_False);
    section.Approximation(Standard_True);
    section.Build();
    if (!section.IsDone()) {
        return false;
    }
    Handle(TopTools_HSequenceOfShape) edges = new TopTools_HSequenceOfShape, wires;
    for (TopExp_Explorer it(section.Shape(), TopAbs_EDGE); it.More(); it.Next()) {
        edges->Append(it.Current());
    }
    if (edges->IsEmpty()) {
        return false;
    }
    ShapeAnalysis_FreeBounds::ConnectEdgesToWires(edges, 1e-6, Standard_False, wires);
    double best = Precision::Infinite();
    for (int i = 1; i <= wires->Length(); ++i) {
        BRepExtrema_DistShapeShape dist(wires->Value(i), BRepBuilderAPI_MakeVertex(point).Vertex());
        if (dist.IsDone() && dist.Value() < best) {
            best = dist.Value();
            centre = SectionCentre(wires->Value(i));
        }
    }
    return best < Precision::Infinite();
}

// The smooth curve through the points (consecutive duplicates dropped), or a
// null handle.
Handle(Geom_BSplineCurve) CurveThrough(const std::vector<gp_Pnt>& points) {
    std::vector<gp_Pnt> distinct;
    for (const gp_Pnt& p : points) {
        if (distinct.empty() || p.Distance(distinct.back()) > 1e-9) {
            distinct.push_back(p);
        }
    }
    if (distinct.size() < 2) {
        return nullptr;
    }
    Handle(TColgp_HArray1OfPnt) array = new TColgp_HArray1OfPnt(1, static_cast<int>(distinct.size()));
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        array->SetValue(static_cast<int>(i) + 1, distinct[i]);
    }
    GeomAPI_Interpolate interpolate(array, Standard_False, 1e-9);
    interpolate.Perform();
    return interpolate.IsDone() ? interpolate.Curve() : nullptr;
}

// Moves every inner centre to the centre of the cut of the pipe by the plane
// through it normal to the curve through all centres, round after round; the
// end centres (of the sections) stay. The centres have settled when no centre
// moves by more than a millionth of the curve's length, or, once the cuts'
// own approximation noise is reached (moves that no longer shrink), by no
// more than a hundred-thousandth. False when they do not settle or a cut
// fails.
bool SettleCentres(const TopoDS_Shape& pipe, std::vector<gp_Pnt>& centres) {
    constexpr int kRounds = 60;
    double previous = Precision::Infinite();
    for (int round = 0; round < kRounds; ++round) {
        const Handle(Geom_BSplineCurve) curve = CurveThrough(centres);
        if (curve.IsNull()) {
            return false;
        }
        const double scale = std::max(1.0, GCPnts_AbscissaPoint::Length(GeomAdaptor_Curve(curve)));
        double moved = 0.0;
        std::vector<gp_Pnt> next = centres;
        for (std::size_t i = 1; i + 1 < centres.size(); ++i) {
            GeomAPI_ProjectPointOnCurve onCurve(centres[i], curve);
            if (onCurve.NbPoints() == 0) {
                return false;
            }
            gp_Pnt p;
            gp_Vec d;
            curve->D1(onCurve.LowerDistanceParameter(), p, d);
            if (d.Magnitude() <= Precision::Confusion() ||
                !CrossSectionCentre(pipe, centres[i], gp_Dir(d), next[i])) {
                return false;
            }
            moved = std::max(moved, next[i].Distance(centres[i]));
        }
        centres.swap(next);
        if (moved <= 1e-6 * scale || (moved <= 1e-5 * scale && moved >= 0.8 * previous)) {
            return true;
        }
        previous = moved;
    }
    return false;
}

}  // namespace

Handle(GEOM_Object) GEOMImpl_I3DPrimOperations::RestorePath(Handle(GEOM_Object) theShape,
                                                            Handle(GEOM_Object) theBase1,
                                                            Handle(GEOM_Object) theBase2) {
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape pipe, base1, base2;
        PRIM_REFUSE_IF(ReadShape(theShape, pipe, "pipe"));
        PRIM_REFUSE_IF(ReadShape(theBase1, base1, "first section"));
        PRIM_REFUSE_IF(ReadShape(theBase2, base2, "second section"));
        const std::vector<TopoDS_Edge> generatrix = Generatrix(pipe, base1, base2);
        PRIM_FAIL_IF(
            generatrix.empty(),
            "RestorePath: the path cannot be derived: no edge of the pipe leads from the first "
            "section to the second");
        BRepBuilderAPI_MakeWire chain;
        for (const TopoDS_Edge& e : generatrix) {
            chain.Add(e);
        }
        PRIM_FAIL_IF(!chain.IsDone(),
                     "RestorePath: the path cannot be derived: the pipe's edges form no chain");
        BRepAdaptor_CompCurve along(chain.Wire());

        // The centres of the end sections and of cross-sections normal to the
        // generatrix between them: on a swept pipe these lie on the path.
        std::vector<gp_Pnt> centres = {SectionCentre(base1)};
        const double first = along.FirstParameter(), last = along.LastParameter();
        for (int i = 1; i < kPathStations; ++i) {
            gp_Pnt p;
            gp_Vec d;
            along.D1(first + (last - first) * i / kPathStations, p, d);
            gp_Pnt centre;
            if (d.Magnitude() > Precision::Confusion() &&
                CrossSectionCentre(pipe, p, gp_Dir(d), centre)) {
                centres.push_back(centre);
            }
        }
        centres.push_back(SectionCentre(base2));
        // A plane normal to the generatrix cuts the pipe square to its path
        // only where the generatrix runs parallel to the path; where the
        // sections change size it is slanted, and the centres of those
        // oblique cuts stray from the path. So each inner centre is cut again
        // by the plane normal to the curve through the centres, until the
        // centres no longer move; centres that do not settle give no path.
        PRIM_FAIL_IF(!SettleCentres(pipe, centres),
                     "RestorePath: the path cannot be derived: the centres of the pipe's cross-"
                     "sections do not settle on one path");
        const gp_Pnt start = centres.front(), finish = centres.back();
        PRIM_FAIL_IF(start.Distance(finish) <= Precision::Confusion() && centres.size() < 3,
                     "RestorePath: the path cannot be derived: the sections lie at one place");

        // A straight path when every centre lies on the line of the ends.
        bool straight = start.Distance(finish) > Precision::Confusion();
        if (straight) {
            const gp_Lin line(start, gp_Dir(gp_Vec(start, finish)));
            for (const gp_Pnt& c : centres) {
                straight =
                    straight && line.Distance(c) <= 1e-5 * std::max(1.0, start.Distance(finish));
            }
        }
        if (straight) {
            return MakeObject(
                BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(start, finish).Edge()).Wire());
        }
        Handle(TColgp_HArray1OfPnt) points =
            new TColgp_HArray1OfPnt(1, static_cast<int>(centres.size()));
        int n = 0;
        for (const gp_Pnt& c : centres) {
            if (n == 0 || c.Distance(points->Value(n)) > 1e-6) {
                points->SetValue(++n, c);
            }
        }
        PRIM_FAIL_IF(n < 2, "RestorePath: the path cannot be derived from the sections");
        Handle(TColgp_HArray1OfPnt) distinct = new TColgp_HArray1OfPnt(1, n);
        for (int i = 1; i <= n; ++i) {
            distinct->SetValue(i, points->Value(i));
        }
        GeomAPI_Interpolate interpolate(distinct, Standard_False, 1e-7);
        interpolate.Perform();
        PRIM_FAIL_IF(!interpolate.IsDone(),
                     "RestorePath: the path cannot be derived from the sections");
        return MakeObject(
            BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(interpolate.Curve()).Edge()).Wire());
    });
}
