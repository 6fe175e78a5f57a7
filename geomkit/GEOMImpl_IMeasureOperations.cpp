/*
 * Measures and classifies the shapes held by GEOM objects: kind of shape with its parameters,
 * position, centre of mass, lengths, areas and volumes, inertia, bounding boxes, tolerances,
 * validity and self-intersection checks, distances, angles, curve and surface curvatures. Each
 * public method first resets its outputs and sets the error code to KO, reads the shape through
 * GetShapeOf, then does the work in a lambda passed to Run and sets OK only once a result exists.
 * KindOfShape routes to EdgeKind, FaceKind and SolidKind, which append to an integer and a real
 * sequence in fixed record orders. Results that name sub-shapes use IndexMap IDs, the 1-based
 * index over sub-shapes of every type.
 */
#include "geomkit/GEOMImpl_IMeasureOperations.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include <BOPAlgo_CheckerSI.hxx>
#include <BOPDS_DS.hxx>
#include <BOPDS_MapOfPair.hxx>
#include <BRepAdaptor_CompCurve.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepCheck.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_ListOfStatus.hxx>
#include <BRepCheck_Result.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepExtrema_ShapeProximity.hxx>
#include <BRepExtrema_SelfIntersection.hxx>
#include <BRepGProp.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepLProp_SLProps.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Bnd_OBB.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GProp_GProps.hxx>
#include <GProp_PrincipalProps.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomLProp_CLProps.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Precision.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <TopExp.hxx>
#include <TColStd_MapIteratorOfPackedMapOfInteger.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Pln.hxx>

#include "geomkit/GEOMImpl_PrimTools.h"
#include "geomkit/GEOMUtils.h"
#include "geomkit/IsolatedTessellation.h"

namespace {

// Absolute slack added to the edge tolerance when EdgeKind tests whether a curve closes, and the
// shortest chord LineDirection accepts as giving a direction.
constexpr double kTol = 1e-7;

// Counts distinct sub-shapes: MapShapes stores each shared sub-shape once, so a box gives 12 edges
// although exploring its faces meets 24 edge occurrences.
int Count(const TopoDS_Shape& shape, TopAbs_ShapeEnum type) {
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(shape, type, map);
    return map.Extent();
}

// True as soon as the explorer finds one sub-shape of the type; the map is never built, so it
// costs less than Count.
bool Has(const TopoDS_Shape& shape, TopAbs_ShapeEnum type) {
    return TopExp_Explorer(shape, type).More();
}

// The single face or edge of a shape that is one, or a compound holding one.
bool SingleOf(const TopoDS_Shape& shape, TopAbs_ShapeEnum type, TopoDS_Shape& out) {
    // The shape is returned as is when it already has the type; otherwise any container with
    // exactly one distinct sub-shape of the type qualifies, not only a compound, so a one-face
    // shell or the one-face solid of a sphere yields its face.
    if (shape.ShapeType() == type) {
        out = shape;
        return true;
    }
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(shape, type, map);
    // Zero or several distinct sub-shapes fail, so a compound of two faces is rejected rather than
    // its first face taken.
    if (map.Extent() == 1) {
        out = map(1);
        return true;
    }
    return false;
}

// A parameter normalised over [first, last].
double Denormalise(double t, double first, double last) { return first + t * (last - first); }

// Appends X, Y then Z; every record built below is a flat run of such triples and scalars, so
// readers of the sequence rely on this order.
void PushXYZ(Handle(TColStd_HSequenceOfReal)& seq, const gp_XYZ& p) {
    seq->Append(p.X());
    seq->Append(p.Y());
    seq->Append(p.Z());
}

// Indices of the shape's sub-shapes (all types, the shape itself first).
struct IndexMap {
    // MapShapes without a type maps every sub-shape of every type, so IDs here count solids,
    // faces, edges and vertices in one numbering.
    explicit IndexMap(const TopoDS_Shape& shape) { TopExp::MapShapes(shape, map); }
    // FindIndex gives 0 for a shape absent from the map; CheckSelfIntersections drops pairs
    // holding a 0, the other callers append it as is.
    int Of(const TopoDS_Shape& s) const { return map.FindIndex(s); }
    TopTools_IndexedMapOfShape map;
};

}  // namespace

// ---------------------------------------------------------------------------
// Kind of shape

namespace {

using ShapeKind = GEOMImpl_IMeasureOperations::ShapeKind;
using Doubles = Handle(TColStd_HSequenceOfReal);
using Integers = Handle(TColStd_HSequenceOfInteger);

// The sub-shape counts (solids, shells, faces, wires, edges, vertices),
// after the closed flag when `withClosed`.
void PushCounts(const TopoDS_Shape& shape, Integers& integers, bool withClosed = false,
                bool closed = false) {
    // The closed flag leads the record, so a shell or wire record has 7 integers and every other
    // count record has 6.
    if (withClosed) {
        integers->Append(closed ? 1 : 0);
    }
    // Counts come in this fixed order (solids, shells, faces, wires, edges, vertices), each a
    // count of distinct sub-shapes from Count.
    for (TopAbs_ShapeEnum t :
         {TopAbs_SOLID, TopAbs_SHELL, TopAbs_FACE, TopAbs_WIRE, TopAbs_EDGE, TopAbs_VERTEX}) {
        integers->Append(Count(shape, t));
    }
}

// A cylindrical face as base centre, axis, radius and height.
void PushCylinder(const BRepAdaptor_Surface& surface, Doubles& doubles) {
    // On a cylinder the V parameter is the height along the axis, so the base centre is the axis
    // origin moved by v0; a face with V from 2 to 7 gives a centre 2 along the axis and a height
    // of 5. Record: 8 values.
    const gp_Cylinder c = surface.Cylinder();
    const double v0 = surface.FirstVParameter(), v1 = surface.LastVParameter();
    const gp_Ax1 axis = c.Axis();
    PushXYZ(doubles, axis.Location().XYZ() + axis.Direction().XYZ() * v0);
    PushXYZ(doubles, axis.Direction().XYZ());
    doubles->Append(c.Radius());
    doubles->Append(v1 - v0);
}

// A conical face as base centre, axis, the radii at both ends (magnitudes:
// a face past the apex has them on the other side of the axis) and height.
void PushCone(const BRepAdaptor_Surface& surface, Doubles& doubles) {
    // On a cone a V step moves cos(semi-angle) along the axis and sin(semi-angle) outwards; with
    // reference radius 2, a 30 degree semi-angle and V from 0 to 4 the radii are 2 and 4 and the
    // height 4 x 0.866 = 3.46. With radius 1, sin 0.5 and v0 = -4 the raw radius is -1, reported
    // as 1.
    const gp_Cone c = surface.Cone();
    const double v0 = surface.FirstVParameter(), v1 = surface.LastVParameter();
    const double cosA = std::cos(c.SemiAngle()), sinA = std::sin(c.SemiAngle());
    const gp_Ax1 axis = c.Axis();
    PushXYZ(doubles, axis.Location().XYZ() + axis.Direction().XYZ() * (v0 * cosA));
    PushXYZ(doubles, axis.Direction().XYZ());
    doubles->Append(std::abs(c.RefRadius() + v0 * sinA));
    doubles->Append(std::abs(c.RefRadius() + v1 * sinA));
    doubles->Append((v1 - v0) * cosA);
}

// The centre and the axis direction of a circle, an ellipse or a torus.
template <class Placed>
void PushCentreAndAxis(const Placed& placed, Doubles& doubles) {
    // The location is the centre; for a circle or an ellipse the axis direction is the normal of
    // its plane, for a torus its axis of revolution.
    PushXYZ(doubles, placed.Location().XYZ());
    PushXYZ(doubles, placed.Axis().Direction().XYZ());
}

// Four values: centre and radius of the full sphere, whatever part of it the face covers.
void PushSphere(const gp_Sphere& s, Doubles& doubles) {
    PushXYZ(doubles, s.Location().XYZ());
    doubles->Append(s.Radius());
}

// Eight values: centre, axis direction, major radius, minor radius.
void PushTorus(const gp_Torus& t, Doubles& doubles) {
    PushCentreAndAxis(t, doubles);
    doubles->Append(t.MajorRadius());
    doubles->Append(t.MinorRadius());
}

// Degenerate edges and curves other than lines, circles and ellipses give SK_EDGE with nothing
// pushed. A line gives its two end points (6 values); a closed circle 7 values and an arc 13; a
// closed ellipse 8 values and an arc 14.
ShapeKind EdgeKind(const TopoDS_Edge& edge, Doubles& doubles) {
    if (BRep_Tool::Degenerated(edge)) {
        return GEOMImpl_IMeasureOperations::SK_EDGE;
    }
    BRepAdaptor_Curve curve(edge);
    const gp_Pnt p1 = curve.Value(curve.FirstParameter());
    const gp_Pnt p2 = curve.Value(curve.LastParameter());
    // Closure compares the curve points at its first and last parameters, not the vertices; a full
    // circle over 0 to 2*pi meets itself and becomes SK_CIRCLE, while a half circle is an arc.
    const bool closed = p1.Distance(p2) < BRep_Tool::Tolerance(edge) + kTol;
    ShapeKind kind = GEOMImpl_IMeasureOperations::SK_EDGE;
    switch (curve.GetType()) {
        case GeomAbs_Line:
            // A line returns at once with its end points, so the closure result is not used for
            // it.
            PushXYZ(doubles, p1.XYZ());
            PushXYZ(doubles, p2.XYZ());
            return GEOMImpl_IMeasureOperations::SK_SEGMENT;
        case GeomAbs_Circle: {
            const gp_Circ c = curve.Circle();
            kind = closed ? GEOMImpl_IMeasureOperations::SK_CIRCLE
                          : GEOMImpl_IMeasureOperations::SK_ARC_CIRCLE;
            PushCentreAndAxis(c, doubles);
            doubles->Append(c.Radius());
            break;
        }
        case GeomAbs_Ellipse: {
            const gp_Elips e = curve.Ellipse();
            kind = closed ? GEOMImpl_IMeasureOperations::SK_ELLIPSE
                          : GEOMImpl_IMeasureOperations::SK_ARC_ELLIPSE;
            PushCentreAndAxis(e, doubles);
            doubles->Append(e.MajorRadius());
            doubles->Append(e.MinorRadius());
            break;
        }
        // Free-form curves such as B-splines leave through this early return, skipping the
        // end-point block below.
        default:
            return kind;
    }
    // Only arcs carry their end points, appended after the centre, axis and radii.
    if (!closed) {
        PushXYZ(doubles, p1.XYZ());
        PushXYZ(doubles, p2.XYZ());
    }
    return kind;
}

// A planar face: a disk (one circle or ellipse as boundary), a polygon
// (straight edges only), an unbounded plane or any other planar face.
ShapeKind PlanarFaceKind(const TopoDS_Face& face, const gp_Pln& pln, Doubles& doubles) {
    // The normal follows the face orientation, so a reversed face reports the opposite normal, as
    // GetNormal does.
    gp_Dir normal = pln.Axis().Direction();
    if (face.Orientation() == TopAbs_REVERSED) {
        normal.Reverse();
    }
    // nbEdges counts distinct edges; the explorer below may meet one edge more than once, and each
    // visit of a single edge sets the same values.
    const int nbEdges = Count(face, TopAbs_EDGE);
    // Starting from false for an edgeless face keeps an unbounded plane from counting as a
    // polygon.
    bool allLines = nbEdges > 0;
    bool oneCircle = false;
    bool oneEllipse = false;
    TopoDS_Edge first;
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
        BRepAdaptor_Curve c(TopoDS::Edge(e.Current()));
        allLines = allLines && c.GetType() == GeomAbs_Line;
        // A disk is recognised only when the face has exactly one distinct edge; an annulus with
        // two circles falls through to SK_PLANAR.
        if (nbEdges == 1) {
            oneCircle = c.GetType() == GeomAbs_Circle;
            oneEllipse = c.GetType() == GeomAbs_Ellipse;
            first = TopoDS::Edge(e.Current());
        }
    }
    // Disk record: circle centre, oriented face normal and radius, 7 values.
    if (oneCircle) {
        const gp_Circ c = BRepAdaptor_Curve(first).Circle();
        PushXYZ(doubles, c.Location().XYZ());
        PushXYZ(doubles, normal.XYZ());
        doubles->Append(c.Radius());
        return GEOMImpl_IMeasureOperations::SK_DISK_CIRCLE;
    }
    // Elliptic disk record: centre, normal, major and minor radius, 8 values.
    if (oneEllipse) {
        const gp_Elips c = BRepAdaptor_Curve(first).Ellipse();
        PushXYZ(doubles, c.Location().XYZ());
        PushXYZ(doubles, normal.XYZ());
        doubles->Append(c.MajorRadius());
        doubles->Append(c.MinorRadius());
        return GEOMImpl_IMeasureOperations::SK_DISK_ELLIPSE;
    }
    // A planar face without edges is the unbounded plane; its record is the plane origin and the
    // oriented normal.
    if (nbEdges == 0) {
        PushXYZ(doubles, pln.Location().XYZ());
        PushXYZ(doubles, normal.XYZ());
        return GEOMImpl_IMeasureOperations::SK_PLANE;
    }
    // Other planar faces report their exact centre of mass and normal; the kind is a polygon only
    // if every edge is a straight line.
    PushXYZ(doubles, GEOMUtils::CentreOfMass(face, GEOMUtils::MassSource::Exact).XYZ());
    PushXYZ(doubles, normal.XYZ());
    return allLines ? GEOMImpl_IMeasureOperations::SK_POLYGON
                    : GEOMImpl_IMeasureOperations::SK_PLANAR;
}

// Only planes look at the face's edges; the sphere and torus records describe the whole underlying
// surface, while cylinder and cone use the face's V range for the height.
ShapeKind FaceKind(const TopoDS_Face& face, Doubles& doubles) {
    BRepAdaptor_Surface surface(face);
    switch (surface.GetType()) {
        case GeomAbs_Plane:
            return PlanarFaceKind(face, surface.Plane(), doubles);
        case GeomAbs_Sphere:
            PushSphere(surface.Sphere(), doubles);
            return GEOMImpl_IMeasureOperations::SK_SPHERE2D;
        case GeomAbs_Cylinder:
            PushCylinder(surface, doubles);
            return GEOMImpl_IMeasureOperations::SK_CYLINDER2D;
        case GeomAbs_Cone:
            PushCone(surface, doubles);
            return GEOMImpl_IMeasureOperations::SK_CONE2D;
        case GeomAbs_Torus:
            PushTorus(surface.Torus(), doubles);
            return GEOMImpl_IMeasureOperations::SK_TORUS2D;
        default:
            return GEOMImpl_IMeasureOperations::SK_FACE;
    }
}

// A solid bounded by six planar faces whose normals form three
// perpendicular pairs: a box (axis-aligned) or a rotated box; SK_POLYHEDRON
// (nothing pushed) for any other polyhedron.
ShapeKind PolyhedronKind(const TopoDS_Shape& solid, const TopTools_IndexedMapOfShape& faces,
                         Doubles& doubles) {
    // A box must have 6 faces, 12 edges and 8 vertices, all distinct; a triangular prism with 5
    // faces stops here as SK_POLYHEDRON.
    const int nbFaces = faces.Extent();
    if (nbFaces != 6 || Count(solid, TopAbs_EDGE) != 12 || Count(solid, TopAbs_VERTEX) != 8) {
        return GEOMImpl_IMeasureOperations::SK_POLYHEDRON;
    }
    std::vector<gp_Dir> dirs;
    // Collects distinct normal lines: IsParallel accepts both senses, so opposite faces share one
    // entry and a box gives exactly three.
    for (int i = 1; i <= nbFaces; ++i) {
        const gp_Dir n = BRepAdaptor_Surface(TopoDS::Face(faces(i))).Plane().Axis().Direction();
        bool known = false;
        for (const gp_Dir& d : dirs) {
            known = known || d.IsParallel(n, 1e-9);
        }
        if (!known) {
            dirs.push_back(n);
        }
    }
    // The three lines must be pairwise perpendicular within 1e-9 rad; a sheared parallelepiped
    // also gives three lines but fails here.
    if (dirs.size() != 3 || !dirs[0].IsNormal(dirs[1], 1e-9) || !dirs[0].IsNormal(dirs[2], 1e-9) ||
        !dirs[1].IsNormal(dirs[2], 1e-9)) {
        return GEOMImpl_IMeasureOperations::SK_POLYHEDRON;
    }
    const gp_Pnt c = GEOMUtils::CentreOfMass(solid, GEOMUtils::MassSource::Exact);
    // A direction is axis-aligned when one component has magnitude 1 within 1e-9, i.e. it lies
    // along X, Y or Z.
    auto axisAligned = [](const gp_Dir& d) {
        return std::abs(std::abs(d.X()) - 1) < 1e-9 || std::abs(std::abs(d.Y()) - 1) < 1e-9 ||
               std::abs(std::abs(d.Z()) - 1) < 1e-9;
    };
    if (axisAligned(dirs[0]) && axisAligned(dirs[1]) && axisAligned(dirs[2])) {
        Bnd_Box box;
        // Optimal box using neither triangulation nor shape tolerances. Record: centre of mass
        // then the X, Y and Z sizes, 6 values.
        BRepBndLib::AddOptimal(solid, box, false, false);
        double x0, y0, z0, x1, y1, z1;
        box.Get(x0, y0, z0, x1, y1, z1);
        PushXYZ(doubles, c.XYZ());
        doubles->Append(x1 - x0);
        doubles->Append(y1 - y0);
        doubles->Append(z1 - z0);
        return GEOMImpl_IMeasureOperations::SK_BOX;
    }
    // Sizes along each direction from the vertices.
    double size[3];
    // For a rotated box the size along each normal is the spread of the 8 vertices projected on
    // it; a 2 x 3 x 4 box turned 45 degrees about Z still gives 2, 3 and 4, in the order the
    // normals were found.
    for (int k = 0; k < 3; ++k) {
        double lo = 1e300, hi = -1e300;
        for (TopExp_Explorer v(solid, TopAbs_VERTEX); v.More(); v.Next()) {
            const double t =
                gp_Vec(BRep_Tool::Pnt(TopoDS::Vertex(v.Current())).XYZ()).Dot(gp_Vec(dirs[k]));
            lo = std::min(lo, t);
            hi = std::max(hi, t);
        }
        size[k] = hi - lo;
    }
    // Record of 12 values: centre, dirs[2] as the Z axis, dirs[0] as the X axis, then the sizes
    // along dirs[0], dirs[1] and dirs[2].
    PushXYZ(doubles, c.XYZ());
    PushXYZ(doubles, dirs[2].XYZ());
    PushXYZ(doubles, dirs[0].XYZ());
    doubles->Append(size[0]);
    doubles->Append(size[1]);
    doubles->Append(size[2]);
    return GEOMImpl_IMeasureOperations::SK_ROTATED_BOX;
}

// A solid by the surfaces of its faces: sphere, torus, cylinder, cone, box;
// other polyhedra and solids give their sub-shape counts.
ShapeKind SolidKind(const TopoDS_Shape& solid, Integers& integers, Doubles& doubles) {
    // Histogram of surface types over the distinct faces; the tests below read the solid by these
    // counts alone.
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(solid, TopAbs_FACE, faces);
    std::map<GeomAbs_SurfaceType, int> types;
    for (int i = 1; i <= faces.Extent(); ++i) {
        types[BRepAdaptor_Surface(TopoDS::Face(faces(i))).GetType()]++;
    }
    const int nbFaces = faces.Extent();
    auto count = [&](GeomAbs_SurfaceType t) {
        auto it = types.find(t);
        return it == types.end() ? 0 : it->second;
    };
    // True when the solid has a single surface type and exactly n faces of it.
    auto only = [&](GeomAbs_SurfaceType t, int n) { return types.size() == 1 && count(t) == n; };
    // The single face of the given surface type.
    auto faceOf = [&](GeomAbs_SurfaceType t) {
        for (int i = 1; i <= nbFaces; ++i) {
            if (BRepAdaptor_Surface(TopoDS::Face(faces(i))).GetType() == t) {
                return BRepAdaptor_Surface(TopoDS::Face(faces(i)));
            }
        }
        return BRepAdaptor_Surface();
    };
    // A solid with one spherical face and nothing else is a sphere; two hemispherical faces do not
    // match and end as SK_SOLID.
    if (only(GeomAbs_Sphere, 1)) {
        PushSphere(faceOf(GeomAbs_Sphere).Sphere(), doubles);
        return GEOMImpl_IMeasureOperations::SK_SPHERE;
    }
    if (only(GeomAbs_Torus, 1)) {
        PushTorus(faceOf(GeomAbs_Torus).Torus(), doubles);
        return GEOMImpl_IMeasureOperations::SK_TORUS;
    }
    // Exactly three faces, one cylindrical and two planar caps; a hollow tube with four faces ends
    // as SK_SOLID.
    if (nbFaces == 3 && count(GeomAbs_Cylinder) == 1 && count(GeomAbs_Plane) == 2) {
        PushCylinder(faceOf(GeomAbs_Cylinder), doubles);
        return GEOMImpl_IMeasureOperations::SK_CYLINDER;
    }
    // One conical face and otherwise only planes, at most three faces: a cone alone, a pointed
    // cone with its base, or a frustum with two caps.
    if (count(GeomAbs_Cone) == 1 && nbFaces == 1 + count(GeomAbs_Plane) && nbFaces <= 3) {
        PushCone(faceOf(GeomAbs_Cone), doubles);
        return GEOMImpl_IMeasureOperations::SK_CONE;
    }
    // All faces planar: box tests first; the counts are pushed only for a plain polyhedron, so box
    // results carry reals only.
    if (only(GeomAbs_Plane, nbFaces)) {
        const ShapeKind kind = PolyhedronKind(solid, faces, doubles);
        if (kind == GEOMImpl_IMeasureOperations::SK_POLYHEDRON) {
            PushCounts(solid, integers);
        }
        return kind;
    }
    // Any other solid gives just its six counts.
    PushCounts(solid, integers);
    return GEOMImpl_IMeasureOperations::SK_SOLID;
}

}  // namespace

GEOMImpl_IMeasureOperations::ShapeKind GEOMImpl_IMeasureOperations::KindOfShape(
    Handle(GEOM_Object) theShape, Handle(TColStd_HSequenceOfInteger)& theIntegers,
    Handle(TColStd_HSequenceOfReal)& theDoubles) {
    // Fresh sequences are set before any check, so callers receive non-null, empty sequences even
    // when the call fails.
    theIntegers = new TColStd_HSequenceOfInteger();
    theDoubles = new TColStd_HSequenceOfReal();
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theShape, shape, "shape")) {
        return SK_NO_SHAPE;
    }
    // A shape type outside the cases below (TopAbs_SHAPE) still ends with OK and SK_NO_SHAPE.
    return Run(SK_NO_SHAPE, [&]() -> ShapeKind {
        ShapeKind kind = SK_NO_SHAPE;
        switch (shape.ShapeType()) {
            case TopAbs_COMPOUND:
                kind = SK_COMPOUND;
                PushCounts(shape, theIntegers);
                break;
            case TopAbs_COMPSOLID:
                kind = SK_COMPSOLID;
                PushCounts(shape, theIntegers);
                break;
            case TopAbs_SHELL:
                kind = SK_SHELL;
                // Shells and wires add the closure flag as BRep_Tool::IsClosed reports it, ahead
                // of the counts.
                PushCounts(shape, theIntegers, true, BRep_Tool::IsClosed(shape));
                break;
            case TopAbs_WIRE:
                kind = SK_WIRE;
                PushCounts(shape, theIntegers, true, BRep_Tool::IsClosed(shape));
                break;
            case TopAbs_VERTEX:
                kind = SK_VERTEX;
                PushXYZ(theDoubles, BRep_Tool::Pnt(TopoDS::Vertex(shape)).XYZ());
                break;
            case TopAbs_EDGE:
                kind = EdgeKind(TopoDS::Edge(shape), theDoubles);
                break;
            case TopAbs_FACE:
                kind = FaceKind(TopoDS::Face(shape), theDoubles);
                break;
            case TopAbs_SOLID:
                kind = SolidKind(shape, theIntegers, theDoubles);
                break;
            default:
                break;
        }
        SetErrorCode(OK);
        return kind;
    });
}

// ---------------------------------------------------------------------------
// Position, centre of mass, vertices, normals

void GEOMImpl_IMeasureOperations::GetPosition(Handle(GEOM_Object) theShape, double& Ox, double& Oy,
                                              double& Oz, double& Zx, double& Zy, double& Zz,
                                              double& Xx, double& Xy, double& Xz) {
    // The defaults are the global frame (origin, Z as main axis, X as X direction) and remain when
    // the call fails.
    Ox = Oy = Oz = 0.0;
    Zx = Zy = 0.0;
    Zz = 1.0;
    Xx = 1.0;
    Xy = Xz = 0.0;
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theShape, shape, "shape")) {
        return;
    }
    Run([&] {
        // Unpacks the frame: location, main (Z) direction and X direction.
        const gp_Ax3 ax = GEOMUtils::GetPosition(shape);
        Ox = ax.Location().X();
        Oy = ax.Location().Y();
        Oz = ax.Location().Z();
        Zx = ax.Direction().X();
        Zy = ax.Direction().Y();
        Zz = ax.Direction().Z();
        Xx = ax.XDirection().X();
        Xy = ax.XDirection().Y();
        Xz = ax.XDirection().Z();
        SetErrorCode(OK);
    });
}

Handle(GEOM_Object) GEOMImpl_IMeasureOperations::GetCentreOfMass(Handle(GEOM_Object) theShape) {
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theShape, shape, "shape")) {
        return nullptr;
    }
    return Run([&]() -> Handle(GEOM_Object) {
        const gp_Pnt centre =
            GEOMUtils::CentreOfMass(shape, GEOMUtils::MassSource::Exact, /*distinct=*/true);
        // The centre becomes a new vertex object.
        return MakeObject(BRepBuilderAPI_MakeVertex(centre).Shape());
    });
}

Handle(GEOM_Object) GEOMImpl_IMeasureOperations::GetVertexByIndex(Handle(GEOM_Object) theShape,
                                                                  int theIndex, bool theUseOri) {
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theShape, shape, "shape")) {
        return nullptr;
    }
    return Run([&]() -> Handle(GEOM_Object) {
        // With theUseOri on an edge or a wire the index follows the vertices as met along the
        // edges, each edge's vertices taken in its orientation; otherwise it follows MapShapes
        // order. The index here is 0-based.
        if (theUseOri && (shape.ShapeType() == TopAbs_EDGE || shape.ShapeType() == TopAbs_WIRE)) {
            // Along the edges in their order and orientation.
            std::vector<TopoDS_Vertex> ordered;
            TopTools_IndexedMapOfShape seen;
            auto add = [&](const TopoDS_Vertex& v) {
                // Add returns the vertex's index: a new vertex gets size + 1, above
                // ordered.size(), while a repeat gets its old index, so only first occurrences are
                // kept; a closed wire A to B, B to C, C to A gives A, B, C.
                if (!v.IsNull() && seen.Add(v) > static_cast<int>(ordered.size())) {
                    ordered.push_back(v);
                }
            };
            for (TopExp_Explorer e(shape, TopAbs_EDGE); e.More(); e.Next()) {
                TopoDS_Vertex v1, v2;
                TopExp::Vertices(TopoDS::Edge(e.Current()), v1, v2, true);
                add(v1);
                add(v2);
            }
            // Valid indices run from 0 to the number of vertices minus 1.
            if (theIndex < 0 || theIndex >= static_cast<int>(ordered.size())) {
                SetErrorCode("Vertex index is out of range");
                return nullptr;
            }
            return MakeObject(ordered[theIndex]);
        }
        TopTools_IndexedMapOfShape vertices;
        TopExp::MapShapes(shape, TopAbs_VERTEX, vertices);
        if (theIndex < 0 || theIndex >= vertices.Extent()) {
            SetErrorCode("Vertex index is out of range");
            return nullptr;
        }
        // The map is 1-based, hence the shift from the 0-based index.
        return MakeObject(vertices(theIndex + 1));
    });
}

Handle(GEOM_Object) GEOMImpl_IMeasureOperations::GetNormal(Handle(GEOM_Object) theFace,
                                                           Handle(GEOM_Object) theOptionalPoint) {
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theFace, shape, "face")) {
        return nullptr;
    }
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape faceShape;
        // Accepts a face or any shape with one distinct face, such as a one-face shell.
        if (!SingleOf(shape, TopAbs_FACE, faceShape)) {
            SetErrorCode("A face is expected");
            return nullptr;
        }
        const TopoDS_Face face = TopoDS::Face(faceShape);
        BRepAdaptor_Surface surface(face);
        // Without a point the normal is taken at the middle of the face's U and V parameter
        // bounds.
        double u = (surface.FirstUParameter() + surface.LastUParameter()) / 2;
        double v = (surface.FirstVParameter() + surface.LastVParameter()) / 2;
        if (!theOptionalPoint.IsNull()) {
            gp_Pnt p;
            std::string why = GEOMImpl_PrimTools::ReadPoint(theOptionalPoint, p, "point");
            if (!why.empty()) {
                SetErrorCode(why.c_str());
                return nullptr;
            }
            // The point is projected on the whole underlying surface, not only the trimmed face,
            // and the nearest solution gives (u, v).
            GeomAPI_ProjectPointOnSurf projector(p, BRep_Tool::Surface(face));
            if (projector.NbPoints() == 0) {
                SetErrorCode("The point cannot be projected on the face");
                return nullptr;
            }
            projector.LowerDistanceParameters(u, v);
        }
        // First derivatives suffice for the normal; Precision::Confusion is the resolution below
        // which it counts as undefined.
        BRepLProp_SLProps props(surface, u, v, 1, Precision::Confusion());
        if (!props.IsNormalDefined()) {
            SetErrorCode("The normal is not defined at this point of the face");
            return nullptr;
        }
        gp_Dir normal = props.Normal();
        if (face.Orientation() == TopAbs_REVERSED) {
            normal.Reverse();
        }
        const gp_Pnt origin = props.Value();
        // The result is a unit-length edge from the surface point along the oriented normal.
        return MakeObject(BRepBuilderAPI_MakeEdge(origin, origin.Translated(gp_Vec(normal))).Shape());
    });
}

// ---------------------------------------------------------------------------
// Properties, inertia, boxes, tolerances

namespace {
// Lengths are integrated to this relative precision when the caller gives no
// usable tolerance.
constexpr double kDefaultLengthTolerance = 1e-6;

// The summed length of the distinct edges of the shape, each integrated to the
// relative tolerance (the kernel's linear properties integrate with a fixed
// number of points and take no tolerance: 48.506 for a 10 x 5 ellipse whose
// length is 48.442).
double EdgeLength(const TopoDS_Shape& shape, double tolerance) {
    // Degenerate edges and edges without a 3D curve are skipped since they have no length to
    // integrate.
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(shape, TopAbs_EDGE, edges);
    double length = 0.0;
    for (int i = 1; i <= edges.Extent(); ++i) {
        const TopoDS_Edge& edge = TopoDS::Edge(edges(i));
        if (BRep_Tool::Degenerated(edge) || !BRep_Tool::IsGeometric(edge)) {
            continue;
        }
        BRepAdaptor_Curve curve(edge);
        const double estimate = GCPnts_AbscissaPoint::Length(curve);
        // The tolerance is relative: the absolute one is the estimate times the tolerance, floored
        // at the tolerance itself, so a 48.5 long edge at 1e-6 is integrated to 4.85e-5 and a 0.1
        // long edge to 1e-6.
        length += GCPnts_AbscissaPoint::Length(curve, std::max(estimate, 1.0) * tolerance);
    }
    return length;
}
}  // namespace

void GEOMImpl_IMeasureOperations::GetBasicProperties(Handle(GEOM_Object) theShape, double theTolerance,
                                                     double& theLength, double& theSurfArea,
                                                     double& theVolume) {
    theLength = theSurfArea = theVolume = 0.0;
    SetErrorCode(KO);
    PRIM_REQUIRE_FINITE_OR(void(), theTolerance);
    TopoDS_Shape shape;
    if (!GetShapeOf(theShape, shape, "shape")) {
        return;
    }
    Run([&] {
        // Only a tolerance strictly between 0 and 1 is used: 0.5 is adaptive, while 0, negative
        // values and 1 use the kernel's fixed integration for area and volume and 1e-6 for length.
        const bool adaptive = theTolerance > 0.0 && theTolerance < 1.0;
        theLength = EdgeLength(shape, adaptive ? theTolerance : kDefaultLengthTolerance);
        // Area is computed only with faces and volume only with solids, so a wire reports its
        // length and zeros.
        if (Has(shape, TopAbs_FACE)) {
            GProp_GProps surface;
            if (adaptive) {
                // The last argument skips shared faces, so a face met twice in the shape counts
                // once.
                BRepGProp::SurfaceProperties(shape, surface, theTolerance, true);
            } else {
                BRepGProp::SurfaceProperties(shape, surface, true);
            }
            theSurfArea = surface.Mass();
        }
        if (Has(shape, TopAbs_SOLID)) {
            GProp_GProps volume;
            if (adaptive) {
                // The two flags keep only closed shells and skip shared faces, so only closed
                // volumes contribute.
                BRepGProp::VolumeProperties(shape, volume, theTolerance, true, true);
            } else {
                BRepGProp::VolumeProperties(shape, volume, true, true);
            }
            theVolume = volume.Mass();
        }
        SetErrorCode(OK);
    });
}

void GEOMImpl_IMeasureOperations::GetInertia(Handle(GEOM_Object) theShape, double& I11, double& I12,
                                             double& I13, double& I21, double& I22, double& I23,
                                             double& I31, double& I32, double& I33, double& Ix,
                                             double& Iy, double& Iz) {
    // All twelve outputs stay zero when the call fails.
    I11 = I12 = I13 = I21 = I22 = I23 = I31 = I32 = I33 = Ix = Iy = Iz = 0.0;
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theShape, shape, "shape")) {
        return;
    }
    Run([&] {
        GProp_GProps props;
        GEOMUtils::MassProperties(shape, GEOMUtils::MassSource::Exact, props, /*distinct=*/true);
        // The inertia matrix of the mass properties, taken at the centre of mass.
        const gp_Mat m = props.MatrixOfInertia();
        I11 = m(1, 1);
        I12 = m(1, 2);
        I13 = m(1, 3);
        I21 = m(2, 1);
        I22 = m(2, 2);
        I23 = m(2, 3);
        I31 = m(3, 1);
        I32 = m(3, 2);
        I33 = m(3, 3);
        // The principal moments are those of the principal properties of the same mass.
        props.PrincipalProperties().Moments(Ix, Iy, Iz);
        SetErrorCode(OK);
    });
}

void GEOMImpl_IMeasureOperations::GetBoundingBox(Handle(GEOM_Object) theShape, bool precise,
                                                 double& Xmin, double& Xmax, double& Ymin,
                                                 double& Ymax, double& Zmin, double& Zmax) {
    Xmin = Xmax = Ymin = Ymax = Zmin = Zmax = 0.0;
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theShape, shape, "shape")) {
        return;
    }
    Run([&] {
        Bnd_Box box;
        // The precise box is optimal without triangulation or tolerances; the other is the faster
        // BRepBndLib::Add box, which can be larger.
        if (precise) {
            BRepBndLib::AddOptimal(shape, box, false, false);
        } else {
            BRepBndLib::Add(shape, box);
        }
        // A shape with nothing to bound, such as an empty compound, gives a void box and fails.
        if (box.IsVoid()) {
            SetErrorCode("The bounding box of the shape is empty");
            return;
        }
        // Get writes the minima then the maxima, matching the output parameters.
        box.Get(Xmin, Ymin, Zmin, Xmax, Ymax, Zmax);
        SetErrorCode(OK);
    });
}

Handle(GEOM_Object) GEOMImpl_IMeasureOperations::GetBoundingBox(Handle(GEOM_Object) theShape, bool precise) {
    double x0, x1, y0, y1, z0, z1;
    // Passed as x0, x1, y0, y1, z0, z1 to fit the Xmin, Xmax, Ymin, ... parameter order; the
    // result shape depends on how many extents exceed Precision::Confusion.
    GetBoundingBox(theShape, precise, x0, x1, y0, y1, z0, z1);
    // IsDone reads the error code the call above just set, so a failed box returns a null object.
    if (!IsDone()) {
        return nullptr;
    }
    return Run([&]() -> Handle(GEOM_Object) {
        const double tol = Precision::Confusion();
        const bool fx = x1 - x0 > tol, fy = y1 - y0 > tol, fz = z1 - z0 > tol;
        TopoDS_Shape result;
        const int dims = (fx ? 1 : 0) + (fy ? 1 : 0) + (fz ? 1 : 0);
        if (dims == 3) {
            result = BRepPrimAPI_MakeBox(gp_Pnt(x0, y0, z0), gp_Pnt(x1, y1, z1)).Shape();
        } else if (dims == 2) {
            gp_Pnt p[4];
            // With two extents, the flat axis chooses the rectangle's plane; a face lying in z = 0
            // gives a rectangle at z0, and the last branch is the flat-X case.
            if (!fz) {
                p[0] = gp_Pnt(x0, y0, z0);
                p[1] = gp_Pnt(x1, y0, z0);
                p[2] = gp_Pnt(x1, y1, z0);
                p[3] = gp_Pnt(x0, y1, z0);
            } else if (!fy) {
                p[0] = gp_Pnt(x0, y0, z0);
                p[1] = gp_Pnt(x1, y0, z0);
                p[2] = gp_Pnt(x1, y0, z1);
                p[3] = gp_Pnt(x0, y0, z1);
            } else {
                p[0] = gp_Pnt(x0, y0, z0);
                p[1] = gp_Pnt(x0, y1, z0);
                p[2] = gp_Pnt(x0, y1, z1);
                p[3] = gp_Pnt(x0, y0, z1);
            }
            // The four points form a closed polygon, made into a planar face.
            BRepBuilderAPI_MakePolygon polygon(p[0], p[1], p[2], p[3], true);
            result = BRepBuilderAPI_MakeFace(polygon.Wire(), true).Shape();
        } else if (dims == 1) {
            // One extent: a segment from the minimum to the maximum corner, the other coordinates
            // coinciding within tolerance; none: a vertex at the minimum corner.
            result = BRepBuilderAPI_MakeEdge(gp_Pnt(x0, y0, z0), gp_Pnt(x1, y1, z1)).Shape();
        } else {
            result = BRepBuilderAPI_MakeVertex(gp_Pnt(x0, y0, z0)).Shape();
        }
        return MakeObject(result);
    });
}

Handle(GEOM_Object) GEOMImpl_IMeasureOperations::GetOrientedBoundingBox(Handle(GEOM_Object) theShape,
                                                                        double& theSize1,
                                                                        double& theSize2,
                                                                        double& theSize3) {
    theSize1 = theSize2 = theSize3 = 0.0;
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theShape, shape, "shape")) {
        return nullptr;
    }
    return Run([&]() -> Handle(GEOM_Object) {
        Bnd_OBB obb;
        // An optimal oriented box built without triangulation and without shape tolerances.
        BRepBndLib::AddOBB(shape, obb, false, true, false);
        if (obb.IsVoid()) {
            SetErrorCode("The bounding box of the shape is empty");
            return nullptr;
        }
        double half[3] = {obb.XHSize(), obb.YHSize(), obb.ZHSize()};
        gp_Dir dir[3] = {gp_Dir(obb.XDirection()), gp_Dir(obb.YDirection()), gp_Dir(obb.ZDirection())};
        // Only the reported sizes are sorted, largest first; the box itself keeps the unsorted
        // half sizes along the OBB axes, so half sizes 1, 3, 2 report 6, 4, 2.
        double sizes[3] = {2 * half[0], 2 * half[1], 2 * half[2]};
        std::sort(sizes, sizes + 3, std::greater<double>());
        theSize1 = sizes[0];
        theSize2 = sizes[1];
        theSize3 = sizes[2];
        // A flat box, such as that of a planar face, still reports its sizes but fails, since no
        // solid box can be made.
        if (sizes[2] <= Precision::Confusion()) {
            SetErrorCode("The oriented box of the shape is flat");
            return nullptr;
        }
        // The corner sits at the minimum of all three OBB axes.
        gp_XYZ corner = obb.Center() - dir[0].XYZ() * half[0] - dir[1].XYZ() * half[1] - dir[2].XYZ() * half[2];
        gp_Dir z = dir[2];
        gp_Dir x = dir[0];
        // A right-handed frame: flip Z when the OBB axes are left-handed.
        if (gp_Vec(dir[0]).Crossed(gp_Vec(dir[1])).Dot(gp_Vec(dir[2])) < 0) {
            corner = corner + dir[2].XYZ() * (2 * half[2]);
            z.Reverse();
        }
        // gp_Ax2 takes z as main and x as X direction; its Y is z cross x, which equals dir[1] in
        // both cases, so the three sizes match their axes.
        TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Ax2(gp_Pnt(corner), z, x), 2 * half[0], 2 * half[1], 2 * half[2]).Shape();
        return MakeObject(box);
    });
}

void GEOMImpl_IMeasureOperations::GetTolerance(Handle(GEOM_Object) theShape, double& FaceMin,
                                               double& FaceMax, double& EdgeMin, double& EdgeMax,
                                               double& VertMin, double& VertMax) {
    // A type with no sub-shapes keeps 0 for both bounds; repeated visits of shared sub-shapes do
    // not change a minimum or maximum.
    FaceMin = FaceMax = EdgeMin = EdgeMax = VertMin = VertMax = 0.0;
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theShape, shape, "shape")) {
        return;
    }
    Run([&] {
        auto range = [&](TopAbs_ShapeEnum type, double& lo, double& hi) {
            bool first = true;
            for (TopExp_Explorer e(shape, type); e.More(); e.Next()) {
                double t = 0.0;
                if (type == TopAbs_FACE) t = BRep_Tool::Tolerance(TopoDS::Face(e.Current()));
                else if (type == TopAbs_EDGE) t = BRep_Tool::Tolerance(TopoDS::Edge(e.Current()));
                else t = BRep_Tool::Tolerance(TopoDS::Vertex(e.Current()));
                lo = first ? t : std::min(lo, t);
                hi = first ? t : std::max(hi, t);
                first = false;
            }
        };
        range(TopAbs_FACE, FaceMin, FaceMax);
        range(TopAbs_EDGE, EdgeMin, EdgeMax);
        range(TopAbs_VERTEX, VertMin, VertMax);
        SetErrorCode(OK);
    });
}

// ---------------------------------------------------------------------------
// Checks

bool GEOMImpl_IMeasureOperations::CheckShape(Handle(GEOM_Object) theShape, bool theIsCheckGeom,
                                             std::list<ShapeError>& theErrors) {
    // True for a valid shape; false with faults listed. The error code is OK in both cases and KO
    // only when the check itself did not run.
    theErrors.clear();
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theShape, shape, "shape")) {
        return false;
    }
    return Run([&]() -> bool {
        BRepCheck_Analyzer analyzer(shape, theIsCheckGeom);
        if (analyzer.IsValid()) {
            SetErrorCode(OK);
            return true;
        }
        // Each fault once per status, with every sub-shape that shows it
        // (on its own or in the context of one of its ancestors).
        IndexMap index(shape);
        // std::map and std::set keep statuses in enum order and each sub-shape ID once, in
        // ascending order.
        std::map<int, std::set<int>> byStatus;
        auto note = [&](const BRepCheck_ListOfStatus& statuses, int id) {
            for (BRepCheck_ListIteratorOfListOfStatus it(statuses); it.More(); it.Next()) {
                if (it.Value() != BRepCheck_NoError) {
                    byStatus[static_cast<int>(it.Value())].insert(id);
                }
            }
        };
        // Each sub-shape's own statuses and its statuses in the context of each ancestor are all
        // filed under its own ID.
        for (int i = 1; i <= index.map.Extent(); ++i) {
            Handle(BRepCheck_Result) result = analyzer.Result(index.map(i));
            if (result.IsNull()) {
                continue;
            }
            note(result->Status(), i);
            for (result->InitContextIterator(); result->MoreShapeInContext(); result->NextShapeInContext()) {
                note(result->StatusOnShape(), i);
            }
        }
        for (const auto& entry : byStatus) {
            ShapeError error;
            error.error = static_cast<BRepCheck_Status>(entry.first);
            error.incriminated.assign(entry.second.begin(), entry.second.end());
            theErrors.push_back(error);
        }
        // An invalid result without any recorded status is reported as BRepCheck_CheckFail on ID
        // 1, the shape itself.
        if (theErrors.empty()) {
            ShapeError error;
            error.error = BRepCheck_CheckFail;
            error.incriminated.push_back(1);
            theErrors.push_back(error);
        }
        SetErrorCode(OK);
        return false;
    });
}

// The shape is only read to confirm the object; the text comes from theErrors alone.
TCollection_AsciiString GEOMImpl_IMeasureOperations::PrintShapeErrors(
    Handle(GEOM_Object) theShape, const std::list<ShapeError>& theErrors) {
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theShape, shape, "shape")) {
        return TCollection_AsciiString();
    }
    return Run([&]() -> TCollection_AsciiString {
        if (theErrors.empty()) {
            SetErrorCode(OK);
            return TCollection_AsciiString("This shape seems to be valid");
        }
        std::ostringstream text;
        // Text layout: a header with the count, then one line per fault, its status name, a colon
        // and the IDs separated by spaces.
        text << "This shape has " << theErrors.size() << " error(s):";
        for (const ShapeError& error : theErrors) {
            std::ostringstream status;
            BRepCheck::Print(error.error, status);
            std::string name = status.str();
            // Trailing newlines and spaces from BRepCheck::Print are stripped so the IDs follow on
            // the same line.
            while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) {
                name.pop_back();
            }
            text << "\n" << name << ":";
            for (int id : error.incriminated) {
                text << " " << id;
            }
        }
        SetErrorCode(OK);
        return TCollection_AsciiString(text.str().c_str());
    });
}

bool GEOMImpl_IMeasureOperations::CheckSelfIntersections(Handle(GEOM_Object) theShape,
                                                         SICheckLevel theCheckLevel,
                                                         Handle(TColStd_HSequenceOfInteger)& theIntersections) {
    theIntersections = new TColStd_HSequenceOfInteger();
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theShape, shape, "shape")) {
        return false;
    }
    return Run([&]() -> bool {
        BOPAlgo_CheckerSI checker;
        TopTools_ListOfShape arguments;
        arguments.Append(shape);
        checker.SetArguments(arguments);
        // The level is clamped to 0..5 and the check runs serially.
        checker.SetLevelOfCheck(std::max(0, std::min(5, static_cast<int>(theCheckLevel))));
        checker.SetRunParallel(false);
        checker.Perform();
        if (checker.HasErrors()) {
            SetErrorCode("The self-intersection check failed");
            return false;
        }
        // Interferences hold indices into the checker's data structure; they are mapped back to
        // IDs, and a pair is appended as two consecutive entries only when both shapes are in the
        // map.
        IndexMap index(shape);
        const BOPDS_DS& ds = checker.DS();
        const BOPDS_MapOfPair& pairs = ds.Interferences();
        for (BOPDS_MapIteratorOfMapOfPair it(pairs); it.More(); it.Next()) {
            int i1, i2;
            it.Value().Indices(i1, i2);
            const int id1 = index.Of(ds.Shape(i1));
            const int id2 = index.Of(ds.Shape(i2));
            if (id1 > 0 && id2 > 0) {
                theIntersections->Append(id1);
                theIntersections->Append(id2);
            }
        }
        SetErrorCode(OK);
        // True means no interfering pair was found.
        return theIntersections->IsEmpty();
    });
}

// Failure adds the meshing message to the error text; success leaves the error code unchanged.
bool GEOMImpl_IMeasureOperations::MeshForCheck(const std::vector<TopoDS_Shape>& theShapes, double theDeflection) {
    const Vorn::IsolatedTessellation::Outcome meshed = Vorn::IsolatedTessellation::Mesh(theShapes, theDeflection);
    if (!meshed.Meshed()) {
        SetErrorCode(("The shape cannot be meshed for the check: " + meshed.message).c_str());
        return false;
    }
    return true;
}

bool GEOMImpl_IMeasureOperations::CheckSelfIntersectionsFast(Handle(GEOM_Object) theShape, float deflection,
                                                             double tolerance,
                                                             Handle(TColStd_HSequenceOfInteger)& theIntersections) {
    theIntersections = new TColStd_HSequenceOfInteger();
    SetErrorCode(KO);
    PRIM_REQUIRE_FINITE_OR(false, deflection, tolerance);
    Vorn::IsolatedTessellation::MemoryBoundMiB();  // a bad bound setting fails the call
    TopoDS_Shape shape;
    if (!GetShapeOf(theShape, shape, "shape")) {
        return false;
    }
    return Run([&]() -> bool {
        // A non-positive deflection is replaced by 0.001 before meshing.
        const double defl = deflection > 0 ? deflection : 0.001;
        if (!MeshForCheck({shape}, defl)) {
            return false;
        }
        // A negative tolerance is clamped to 0.
        BRepExtrema_SelfIntersection checker(shape, std::max(0.0, tolerance));
        checker.Perform();
        if (!checker.IsDone()) {
            SetErrorCode("The self-intersection check failed");
            return false;
        }
        IndexMap index(shape);
        for (BRepExtrema_MapOfIntegerPackedMapOfInteger::Iterator it(checker.OverlapElements()); it.More(); it.Next()) {
            const int f1 = it.Key();
            for (TColStd_MapIteratorOfPackedMapOfInteger jt(it.Value()); jt.More(); jt.Next()) {
                const int f2 = jt.Key();
                // Keeping only f1 < f2 lists a pair once even when it is recorded under both
                // elements.
                if (f1 < f2) {
                    theIntersections->Append(index.Of(checker.GetSubShape(f1)));
                    theIntersections->Append(index.Of(checker.GetSubShape(f2)));
                }
            }
        }
        SetErrorCode(OK);
        return theIntersections->IsEmpty();
    });
}

bool GEOMImpl_IMeasureOperations::CheckBOPArguments(const Handle(GEOM_Object)& theShape) {
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theShape, shape, "shape")) {
        return false;
    }
    return Run([&]() -> bool {
        // An invalid shape gives false with OK: a valid answer, not a failure. A valid one goes on
        // to the full self-intersection check, whose error code then stands.
        BRepCheck_Analyzer analyzer(shape, true);
        if (!analyzer.IsValid()) {
            SetErrorCode(OK);
            return false;
        }
        Handle(TColStd_HSequenceOfInteger) pairs;
        // The nested call sets its own error code, which IsDone reads to tell a failed check from
        // a positive result.
        const bool clean = CheckSelfIntersections(theShape, SI_ALL, pairs);
        if (!IsDone()) {
            return false;
        }
        return clean;
    });
}

bool GEOMImpl_IMeasureOperations::FastIntersect(Handle(GEOM_Object) theShape1, Handle(GEOM_Object) theShape2,
                                                double tolerance, float deflection,
                                                Handle(TColStd_HSequenceOfInteger)& theIntersections1,
                                                Handle(TColStd_HSequenceOfInteger)& theIntersections2) {
    theIntersections1 = new TColStd_HSequenceOfInteger();
    theIntersections2 = new TColStd_HSequenceOfInteger();
    SetErrorCode(KO);
    PRIM_REQUIRE_FINITE_OR(false, tolerance, deflection);
    Vorn::IsolatedTessellation::MemoryBoundMiB();  // a bad bound setting fails the call
    TopoDS_Shape shape1, shape2;
    if (!GetShapeOf(theShape1, shape1, "first shape") || !GetShapeOf(theShape2, shape2, "second shape")) {
        return false;
    }
    return Run([&]() -> bool {
        // Same defaulting of deflection and tolerance as the single-shape check.
        const double defl = deflection > 0 ? deflection : 0.001;
        if (!MeshForCheck({shape1, shape2}, defl)) {
            return false;
        }
        BRepExtrema_ShapeProximity proximity(shape1, shape2, std::max(0.0, tolerance));
        proximity.Perform();
        if (!proximity.IsDone()) {
            SetErrorCode("The intersection check failed");
            return false;
        }
        // Each list holds IDs in its own shape's numbering; true when the first shape has any
        // overlapping sub-shape.
        IndexMap index1(shape1), index2(shape2);
        for (BRepExtrema_MapOfIntegerPackedMapOfInteger::Iterator it(proximity.OverlapSubShapes1()); it.More(); it.Next()) {
            theIntersections1->Append(index1.Of(proximity.GetSubShape1(it.Key())));
        }
        for (BRepExtrema_MapOfIntegerPackedMapOfInteger::Iterator it(proximity.OverlapSubShapes2()); it.More(); it.Next()) {
            theIntersections2->Append(index2.Of(proximity.GetSubShape2(it.Key())));
        }
        SetErrorCode(OK);
        return !theIntersections1->IsEmpty();
    });
}

TCollection_AsciiString GEOMImpl_IMeasureOperations::IsGoodForSolid(Handle(GEOM_Object) theShape) {
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theShape, shape, "shape")) {
        return TCollection_AsciiString("Null shape");
    }
    return Run(TCollection_AsciiString("Check failed"), [&]() -> TCollection_AsciiString {
        // OK is set first, so the messages below are answers and the empty string means the shape
        // can make a solid.
        SetErrorCode(OK);
        if (shape.ShapeType() == TopAbs_SOLID || shape.ShapeType() == TopAbs_COMPSOLID) {
            return TCollection_AsciiString();
        }
        int nbShells = 0;
        for (TopExp_Explorer e(shape, TopAbs_SHELL); e.More(); e.Next()) {
            ++nbShells;
            // Any open shell rejects the shape; a shape without shells, such as a lone face, gets
            // the second message.
            if (!BRep_Tool::IsClosed(e.Current())) {
                return TCollection_AsciiString("Shell is not closed");
            }
        }
        if (nbShells == 0) {
            return TCollection_AsciiString("The shape contains no shells");
        }
        return TCollection_AsciiString();
    });
}

TCollection_AsciiString GEOMImpl_IMeasureOperations::WhatIs(Handle(GEOM_Object) theShape) {
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theShape, shape, "shape")) {
        return TCollection_AsciiString();
    }
    return Run([&]() -> TCollection_AsciiString {
        // Names are indexed by the TopAbs_ShapeEnum value, COMPOUND being 0 and VERTEX 7, matching
        // the loop.
        static const char* names[] = {"COMPOUND", "COMPSOLID", "SOLID", "SHELL", "FACE", "WIRE", "EDGE", "VERTEX"};
        std::ostringstream text;
        text << "Number of sub-shapes : ";
        for (int t = TopAbs_COMPOUND; t <= TopAbs_VERTEX; ++t) {
            text << "\n " << names[t] << " : " << Count(shape, static_cast<TopAbs_ShapeEnum>(t));
        }
        text << "\n SHAPE : " << Count(shape, TopAbs_SHAPE);
        SetErrorCode(OK);
        return TCollection_AsciiString(text.str().c_str());
    });
}

std::vector<bool> GEOMImpl_IMeasureOperations::AreCoordsInside(Handle(GEOM_Object) theShape,
                                                               const std::vector<double>& coords,
                                                               double tolerance) {
    std::vector<bool> result;
    SetErrorCode(KO);
    PRIM_REQUIRE_FINITE_OR(result, coords, tolerance);
    TopoDS_Shape shape;
    if (!GetShapeOf(theShape, shape, "shape")) {
        return result;
    }
    // Coordinates are flat x, y, z triples; 7 values are rejected.
    if (coords.size() % 3 != 0) {
        SetErrorCode("The number of coordinates is not a multiple of 3");
        return result;
    }
    return Run(std::vector<bool>(), [&]() -> std::vector<bool> {
        const size_t n = coords.size() / 3;
        // result is captured by reference and filled here.
        result.assign(n, false);
        // No solid gives an empty vector with an error, not all false.
        if (!Has(shape, TopAbs_SOLID)) {
            SetErrorCode("The shape holds no solid");
            return std::vector<bool>();
        }
        BRepClass3d_SolidClassifier classifier(shape);
        for (size_t i = 0; i < n; ++i) {
            classifier.Perform(gp_Pnt(coords[3 * i], coords[3 * i + 1], coords[3 * i + 2]), tolerance);
            const TopAbs_State state = classifier.State();
            // A point on the boundary within the tolerance counts as inside.
            result[i] = state == TopAbs_IN || state == TopAbs_ON;
        }
        SetErrorCode(OK);
        return result;
    });
}

// ---------------------------------------------------------------------------
// Distances and points

double GEOMImpl_IMeasureOperations::GetMinDistance(Handle(GEOM_Object) theShape1, Handle(GEOM_Object) theShape2,
                                                   double& X1, double& Y1, double& Z1, double& X2,
                                                   double& Y2, double& Z2) {
    // The return is -1 on failure and the distance otherwise, with the points of the first
    // solution.
    X1 = Y1 = Z1 = X2 = Y2 = Z2 = 0.0;
    SetErrorCode(KO);
    TopoDS_Shape shape1, shape2;
    if (!GetShapeOf(theShape1, shape1, "first shape") || !GetShapeOf(theShape2, shape2, "second shape")) {
        return -1.0;
    }
    return Run(-1.0, [&]() -> double {
        BRepExtrema_DistShapeShape dist(shape1, shape2);
        if (!dist.IsDone() || dist.NbSolution() < 1) {
            SetErrorCode("The distance cannot be computed");
            return -1.0;
        }
        const gp_Pnt p1 = dist.PointOnShape1(1), p2 = dist.PointOnShape2(1);
        X1 = p1.X();
        Y1 = p1.Y();
        Z1 = p1.Z();
        X2 = p2.X();
        Y2 = p2.Y();
        Z2 = p2.Z();
        SetErrorCode(OK);
        return dist.Value();
    });
}

int GEOMImpl_IMeasureOperations::ClosestPoints(Handle(GEOM_Object) theShape1, Handle(GEOM_Object) theShape2,
                                               Handle(TColStd_HSequenceOfReal)& theDoubles) {
    theDoubles = new TColStd_HSequenceOfReal();
    SetErrorCode(KO);
    TopoDS_Shape shape1, shape2;
    if (!GetShapeOf(theShape1, shape1, "first shape") || !GetShapeOf(theShape2, shape2, "second shape")) {
        return 0;
    }
    return Run([&]() -> int {
        BRepExtrema_DistShapeShape dist(shape1, shape2);
        if (!dist.IsDone()) {
            SetErrorCode("The distance cannot be computed");
            return 0;
        }
        // Each solution adds 6 values: the point on the first shape then the point on the second;
        // failure returns 0.
        const int n = dist.NbSolution();
        for (int i = 1; i <= n; ++i) {
            PushXYZ(theDoubles, dist.PointOnShape1(i).XYZ());
            PushXYZ(theDoubles, dist.PointOnShape2(i).XYZ());
        }
        SetErrorCode(OK);
        return n;
    });
}

void GEOMImpl_IMeasureOperations::PointCoordinates(Handle(GEOM_Object) thePoint, double& theX, double& theY,
                                                   double& theZ) {
    theX = theY = theZ = 0.0;
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(thePoint, shape, "point")) {
        return;
    }
    Run([&] {
        TopoDS_Shape vertex;
        // A point is a vertex, or a compound with one distinct vertex and no edges; a compound
        // holding a segment is rejected.
        const bool isPoint = shape.ShapeType() == TopAbs_VERTEX ||
                             (shape.ShapeType() == TopAbs_COMPOUND && SingleOf(shape, TopAbs_VERTEX, vertex) &&
                              Count(shape, TopAbs_EDGE) == 0);
        if (!isPoint) {
            SetErrorCode("A point (vertex) is expected");
            return;
        }
        // SingleOf sets vertex only in the compound branch; for a bare vertex the short circuit
        // leaves it null and the shape itself is used.
        if (vertex.IsNull()) {
            vertex = shape;
        }
        const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(vertex));
        theX = p.X();
        theY = p.Y();
        theZ = p.Z();
        SetErrorCode(OK);
    });
}

// ---------------------------------------------------------------------------
// Angles

namespace {
// The direction runs from the first to the last vertex in edge orientation; for a curved edge in
// vector mode this is the chord, so a quarter arc from (1,0,0) to (0,1,0) gives (-1,1,0)/sqrt 2,
// and a full circle, whose chord is zero, fails.
bool LineDirection(const TopoDS_Shape& shape, gp_Dir& dir, bool requireLine) {
    TopoDS_Shape edgeShape;
    if (!SingleOf(shape, TopAbs_EDGE, edgeShape)) {
        return false;
    }
    const TopoDS_Edge& edge = TopoDS::Edge(edgeShape);
    if (BRep_Tool::Degenerated(edge)) {
        return false;
    }
    if (requireLine && BRepAdaptor_Curve(edge).GetType() != GeomAbs_Line) {
        return false;
    }
    TopoDS_Vertex v1, v2;
    TopExp::Vertices(edge, v1, v2, true);
    if (v1.IsNull() || v2.IsNull()) {
        return false;
    }
    const gp_Vec v(BRep_Tool::Pnt(v1), BRep_Tool::Pnt(v2));
    if (v.Magnitude() < kTol) {
        return false;
    }
    dir = gp_Dir(v);
    return true;
}
}  // namespace

double GEOMImpl_IMeasureOperations::AngleBetween(Handle(GEOM_Object) theFirst,
                                                 Handle(GEOM_Object) theSecond, bool theAsLines) {
    SetErrorCode(KO);
    TopoDS_Shape s1, s2;
    if (!GetShapeOf(theFirst, s1, theAsLines ? "first line" : "first vector") ||
        !GetShapeOf(theSecond, s2, theAsLines ? "second line" : "second vector")) {
        return -1.0;
    }
    return Run(-1.0, [&]() -> double {
        gp_Dir d1, d2;
        if (!LineDirection(s1, d1, theAsLines) || !LineDirection(s2, d2, theAsLines)) {
            SetErrorCode(theAsLines ? "Two linear edges are expected"
                                    : "Two vectors (edges) are expected");
            return -1.0;
        }
        // The angle lies in 0..180 degrees; lines fold it into 0..90, so 120 becomes 60.
        double angle = d1.Angle(d2) * 180.0 / M_PI;
        if (theAsLines && angle > 90.0) {
            // Lines have no direction: the acute angle between them.
            angle = 180.0 - angle;
        }
        SetErrorCode(OK);
        return angle;
    });
}

double GEOMImpl_IMeasureOperations::GetAngle(Handle(GEOM_Object) theLine1,
                                             Handle(GEOM_Object) theLine2) {
    // Lines: linear edges only, angle folded to the acute one; vectors accept any edge and keep
    // 0..180.
    return AngleBetween(theLine1, theLine2, true);
}

double GEOMImpl_IMeasureOperations::GetAngleBtwVectors(Handle(GEOM_Object) theVec1, Handle(GEOM_Object) theVec2) {
    return AngleBetween(theVec1, theVec2, false);
}

// ---------------------------------------------------------------------------
// Curves and surfaces

namespace {
// Accepts a single non-degenerate edge, directly or as the one edge of a container.
bool EdgeCurve(const TopoDS_Shape& shape, TopoDS_Edge& edge) {
    TopoDS_Shape s;
    if (!SingleOf(shape, TopAbs_EDGE, s)) {
        return false;
    }
    edge = TopoDS::Edge(s);
    return !BRep_Tool::Degenerated(edge);
}
}  // namespace

double GEOMImpl_IMeasureOperations::CurveCurvatureByParam(Handle(GEOM_Object) theCurve, double theParam) {
    SetErrorCode(KO);
    PRIM_REQUIRE_FINITE_OR(kCurvatureFailed, theParam);
    TopoDS_Shape shape;
    if (!GetShapeOf(theCurve, shape, "curve")) {
        return kCurvatureFailed;
    }
    return Run(kCurvatureFailed, [&]() -> double {
        TopoDS_Edge edge;
        if (!EdgeCurve(shape, edge)) {
            SetErrorCode("An edge is expected");
            return kCurvatureFailed;
        }
        // The parameter is normalised: 0.5 on an edge with range [2, 6] gives 4. It follows the
        // curve's own parametrisation, not arc length, and the edge orientation is not applied
        // here.
        if (theParam < 0.0 || theParam > 1.0) {
            SetErrorCode("The parameter must lie between 0 and 1");
            return kCurvatureFailed;
        }
        double first, last;
        Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
        GeomLProp_CLProps props(curve, Denormalise(theParam, first, last), 2, Precision::Confusion());
        SetErrorCode(OK);
        return props.Curvature();
    });
}

double GEOMImpl_IMeasureOperations::CurveCurvatureByPoint(Handle(GEOM_Object) theCurve,
                                                          Handle(GEOM_Object) thePoint) {
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theCurve, shape, "curve")) {
        return kCurvatureFailed;
    }
    return Run(kCurvatureFailed, [&]() -> double {
        TopoDS_Edge edge;
        if (!EdgeCurve(shape, edge)) {
            SetErrorCode("An edge is expected");
            return kCurvatureFailed;
        }
        gp_Pnt p;
        std::string why = GEOMImpl_PrimTools::ReadPoint(thePoint, p, "point");
        if (!why.empty()) {
            SetErrorCode(why.c_str());
            return kCurvatureFailed;
        }
        double first, last;
        Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
        // The projection is limited to the edge's parameter range, and the nearest solution gives
        // the curvature point.
        GeomAPI_ProjectPointOnCurve projector(p, curve, first, last);
        if (projector.NbPoints() == 0) {
            SetErrorCode("The point cannot be projected on the curve");
            return kCurvatureFailed;
        }
        GeomLProp_CLProps props(curve, projector.LowerDistanceParameter(), 2, Precision::Confusion());
        SetErrorCode(OK);
        return props.Curvature();
    });
}

bool GEOMImpl_IMeasureOperations::GetCurveLocationByParam(Handle(GEOM_Object) theCurve, double theParam,
                                                          double& theX, double& theY, double& theZ) {
    theX = theY = theZ = 0.0;
    SetErrorCode(KO);
    PRIM_REQUIRE_FINITE_OR(false, theParam);
    TopoDS_Shape shape;
    if (!GetShapeOf(theCurve, shape, "curve")) {
        return false;
    }
    return Run([&]() -> bool {
        // The negated test also rejects NaN.
        if (!(theParam >= 0.0 && theParam <= 1.0)) {
            SetErrorCode("The parameter must lie between 0 and 1");
            return false;
        }
        gp_Pnt p;
        TopoDS_Edge edge;
        // A wire is read as a composite curve; 0.5 is halfway through its concatenated parameter
        // range, not necessarily half its length.
        if (shape.ShapeType() == TopAbs_WIRE) {
            BRepAdaptor_CompCurve curve(TopoDS::Wire(shape));
            p = curve.Value(Denormalise(theParam, curve.FirstParameter(), curve.LastParameter()));
        } else if (EdgeCurve(shape, edge)) {
            BRepAdaptor_Curve curve(edge);
            double t = theParam;
            // On a reversed edge the parameter is flipped so that 0 is the start as oriented: 0.25
            // on a range [0, 4] becomes 0.75, i.e. parameter 3.
            if (edge.Orientation() == TopAbs_REVERSED) {
                t = 1.0 - t;
            }
            p = curve.Value(Denormalise(t, curve.FirstParameter(), curve.LastParameter()));
        } else {
            SetErrorCode("An edge or a wire is expected");
            return false;
        }
        theX = p.X();
        theY = p.Y();
        theZ = p.Z();
        SetErrorCode(OK);
        return true;
    });
}

namespace {
enum class Curvature { Max, Min };

// The principal curvatures of the surface at (u, v) as magnitudes, smallest
// and largest; false where they are not defined.
bool PrincipalCurvaturesAt(const BRepAdaptor_Surface& surface, double u, double v, double& kMin,
                           double& kMax) {
    // Curvature evaluation can raise Standard_Failure; it counts as undefined here.
    try {
        BRepLProp_SLProps props(surface, u, v, 2, Precision::Confusion());
        if (!props.IsCurvatureDefined()) {
            return false;
        }
        // Magnitudes make the result independent of orientation; a saddle point with -0.3 and 0.1
        // gives 0.1 as minimum and 0.3 as maximum.
        const double a = std::abs(props.MinCurvature()), b = std::abs(props.MaxCurvature());
        if (!std::isfinite(a) || !std::isfinite(b)) {
            return false;
        }
        kMin = std::min(a, b);
        kMax = std::max(a, b);
        return true;
    } catch (const Standard_Failure&) {
        return false;
    }
}

// The curvature of the face at (u, v): the largest or the smallest principal
// curvature, as a magnitude (a cylinder of radius 5 has 0.2 and 0 whichever
// way its face is oriented). Where it is not defined (the pole of a sphere,
// a degenerate bound) it is taken as the limit from inside the face: the
// value at the nearest of the points moved from (u, v) towards the middle of
// the face by 1e-6, 1e-5, ... of the way.
bool SurfaceCurvature(const TopoDS_Face& face, double u, double v, Curvature which, double& value) {
    BRepAdaptor_Surface surface(face);
    double kMin = 0.0, kMax = 0.0;
    bool found = PrincipalCurvaturesAt(surface, u, v, kMin, kMax);
    if (!found) {
        const double uMid = 0.5 * (surface.FirstUParameter() + surface.LastUParameter());
        const double vMid = 0.5 * (surface.FirstVParameter() + surface.LastVParameter());
        const bool finite = std::isfinite(uMid) && std::isfinite(vMid) &&
                            !Precision::IsInfinite(uMid) && !Precision::IsInfinite(vMid);
        // Moves 1e-6, 1e-5, ..., 0.1 of the way to the middle, six tries, stopping at the first
        // defined value; at a sphere pole v = pi/2 with the middle at 0 the first try is at pi/2 *
        // (1 - 1e-6). Infinite bounds skip the search.
        for (double f = 1e-6; finite && !found && f < 0.5; f *= 10.0) {
            found = PrincipalCurvaturesAt(surface, u + f * (uMid - u), v + f * (vMid - v), kMin, kMax);
        }
    }
    if (found) {
        value = which == Curvature::Max ? kMax : kMin;
    }
    return found;
}
}  // namespace

double GEOMImpl_IMeasureOperations::FaceCurvature(Handle(GEOM_Object) theSurf,
                                                  const Handle(GEOM_Object)* thePoint,
                                                  double theUParam, double theVParam, bool theMax) {
    SetErrorCode(KO);
    PRIM_REQUIRE_FINITE_OR(kCurvatureFailed, theUParam, theVParam);
    TopoDS_Shape shape;
    if (!GetShapeOf(theSurf, shape, "face")) {
        return kCurvatureFailed;
    }
    return Run(kCurvatureFailed, [&]() -> double {
        TopoDS_Shape faceShape;
        if (!SingleOf(shape, TopAbs_FACE, faceShape)) {
            SetErrorCode("A face is expected");
            return kCurvatureFailed;
        }
        const TopoDS_Face face = TopoDS::Face(faceShape);
        double u, v;
        if (thePoint == nullptr) {
            // The U and V values are checked only in parameter mode; in point mode they are
            // ignored.
            if (theUParam < 0.0 || theUParam > 1.0 || theVParam < 0.0 || theVParam > 1.0) {
                SetErrorCode("The parameters must lie between 0 and 1");
                return kCurvatureFailed;
            }
            BRepAdaptor_Surface surface(face);
            u = Denormalise(theUParam, surface.FirstUParameter(), surface.LastUParameter());
            v = Denormalise(theVParam, surface.FirstVParameter(), surface.LastVParameter());
        } else {
            gp_Pnt p;
            std::string why = GEOMImpl_PrimTools::ReadPoint(*thePoint, p, "point");
            if (!why.empty()) {
                SetErrorCode(why.c_str());
                return kCurvatureFailed;
            }
            GeomAPI_ProjectPointOnSurf projector(p, BRep_Tool::Surface(face));
            if (projector.NbPoints() == 0) {
                SetErrorCode("The point cannot be projected on the face");
                return kCurvatureFailed;
            }
            projector.LowerDistanceParameters(u, v);
        }
        double value = 0.0;
        if (!SurfaceCurvature(face, u, v, theMax ? Curvature::Max : Curvature::Min, value)) {
            SetErrorCode("The curvature is not defined at this point");
            return kCurvatureFailed;
        }
        SetErrorCode(OK);
        return value;
    });
}

double GEOMImpl_IMeasureOperations::MaxSurfaceCurvatureByParam(Handle(GEOM_Object) theSurf,
                                                               double theUParam, double theVParam) {
    // The four public curvature calls differ only in the point and in choosing the largest or the
    // smallest principal curvature.
    return FaceCurvature(theSurf, nullptr, theUParam, theVParam, true);
}

double GEOMImpl_IMeasureOperations::MinSurfaceCurvatureByParam(Handle(GEOM_Object) theSurf,
                                                               double theUParam, double theVParam) {
    return FaceCurvature(theSurf, nullptr, theUParam, theVParam, false);
}

double GEOMImpl_IMeasureOperations::MaxSurfaceCurvatureByPoint(Handle(GEOM_Object) theSurf,
                                                               Handle(GEOM_Object) thePoint) {
    return FaceCurvature(theSurf, &thePoint, 0.0, 0.0, true);
}

double GEOMImpl_IMeasureOperations::MinSurfaceCurvatureByPoint(Handle(GEOM_Object) theSurf,
                                                               Handle(GEOM_Object) thePoint) {
    return FaceCurvature(theSurf, &thePoint, 0.0, 0.0, false);
}
