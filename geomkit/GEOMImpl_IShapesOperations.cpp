/*
 * Builds edges, wires, faces, shells, solids and compounds, glues coincident faces or edges of
 * several shapes, and finds sub-shapes by type, position, sameness or tolerance. Public operations
 * set the error code to KO, read their arguments with GetShapeOf, check them, and return new
 * objects from MakeObject or sub-shape IDs. IDs index TopExp::MapShapes of the main shape over all
 * types, so each ...IDs query and GetSubShapesByIDs must use the same main shape. The "on" queries
 * sample points of each candidate, rate them with a per-query PointClassifier and turn the ratings
 * into a state; gluing runs BOPAlgo_Builder, then Unglue splits any sharing not asked for.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

#include <BOPAlgo_Builder.hxx>
#include <BOPAlgo_MakerVolume.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgo.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRepLib.hxx>
#include <BRepOffsetAPI_MakeFilling.hxx>
#include <BRepTools.hxx>
#include <BRepTools_ReShape.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_BoundedCurve.hxx>
#include <Geom_BoundedSurface.hxx>
#include <Geom_Curve.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_Surface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <IntCurvesFace_ShapeIntersector.hxx>
#include <Precision.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <ShapeFix_Face.hxx>
#include <ShapeFix_Wire.hxx>
#include <TColStd_HSequenceOfInteger.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_HSequenceOfShape.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>

// After the Open CASCADE headers: the kit's OK macro would clash with
// members named OK in some of them (Plate_Plate).
#include "geomkit/GEOMImpl_IGroupOperations.h"
#include "geomkit/GEOMImpl_IShapesOperations.h"
#include "geomkit/GEOM_Field.h"
#include "geomkit/GEOMImpl_PrimTools.h"

// Sub-shape IDs throughout this file are 1-based indices in
// TopExp::MapShapes(main shape) over all shape types; see the header.

namespace {

// Half-width of the ON band of every point classifier here: a point whose signed distance to the
// reference lies within ±1e-6 is ON. For a +Z plane through the origin, z = 5e-7 is ON and z =
// 2e-6 is OUT. GetSameIDs also uses it as the floor of its matching tolerance.
const double kClassifyTolerance = 1.0e-6;

// TopAbs types run from TopAbs_COMPOUND (0) to TopAbs_SHAPE (8), so this accepts 0 to 8. Callers
// that cannot use TopAbs_SHAPE refuse it separately.
bool IsValidShapeType(int type) { return type >= TopAbs_COMPOUND && type <= TopAbs_SHAPE; }

// Distinct sub-shapes of the given type in map order. TopAbs_SHAPE gives
// the direct children. The shape itself is part of the result when it has
// the type and includeMain is set.
void CollectSubShapes(const TopoDS_Shape& shape, int type, bool includeMain,
                      TopTools_ListOfShape& result) {
    // TopAbs_SHAPE asks for the direct children rather than a type. Passing them through an
    // indexed map drops a child that the iterator yields twice, because the map compares with
    // IsSame and ignores orientation. The main shape itself is never among its own children.
    if (type == TopAbs_SHAPE) {
        TopTools_IndexedMapOfShape children;
        for (TopoDS_Iterator it(shape); it.More(); it.Next()) {
            children.Add(it.Value());
        }
        for (int i = 1; i <= children.Extent(); ++i) {
            result.Append(children(i));
        }
        return;
    }
    // MapShapes of a type includes the shape itself when it has that type. It lists each distinct
    // sub-shape once, in depth-first order, and that is the order callers get back when they do
    // not sort.
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(shape, static_cast<TopAbs_ShapeEnum>(type), map);
    for (int i = 1; i <= map.Extent(); ++i) {
        // Exploding a face into faces with includeMain unset gives an empty list; with it set, the
        // face itself is the one result.
        if (!includeMain && map(i).IsSame(shape)) {
            continue;
        }
        result.Append(map(i));
    }
}

// Orders shapes by the centre of mass (x, then y, then z, each compared with
// a tolerance of 1e-7), then by length, area or volume.
void SortShapes(TopTools_ListOfShape& shapes) {
    // Each item caches the centre of mass and the measure (length, area or volume), so the mass
    // properties are computed once per shape rather than in every comparison of the sort.
    struct Item {
        TopoDS_Shape shape;
        gp_Pnt centre;
        double measure;
    };
    std::vector<Item> items;
    for (TopTools_ListIteratorOfListOfShape it(shapes); it.More(); it.Next()) {
        Item item;
        item.shape = it.Value();
        item.centre = GEOMUtils::CentreOfMass(item.shape, GEOMUtils::MassSource::Exact,
                                              /*distinct=*/false, &item.measure);
        items.push_back(item);
    }
    const double tol = 1.0e-7;
    // stable_sort keeps the map order of shapes that compare equal, that is, shapes whose centres
    // differ by at most 1e-7 on every axis and whose measures differ by no more. Example: centres
    // (0, 1, 0) and (0, 0.5, 0) tie on x, so y decides and the second comes first.
    std::stable_sort(items.begin(), items.end(), [tol](const Item& a, const Item& b) {
        for (int k = 1; k <= 3; ++k) {
            const double da = a.centre.Coord(k);
            const double db = b.centre.Coord(k);
            if (std::abs(da - db) > tol) {
                return da < db;
            }
        }
        // A shape comes first only when its measure is smaller by more than the tolerance.
        // Measures 2.0 and 2.00000005 compare equal and keep their map order.
        return a.measure < b.measure - tol;
    });
    shapes.Clear();
    for (const Item& item : items) {
        shapes.Append(item.shape);
    }
}

// The edges of edges and wires in the given order; false when another type
// turns up.
bool CollectEdges(const TopoDS_Shape& shape, Handle(TopTools_HSequenceOfShape)& edges) {
    // Wires go through BRepTools_WireExplorer, which yields their edges in connection order, so
    // MakeWire receives edges in traversal order. A compound is searched one child at a time. On
    // the first child that is neither an edge, a wire nor a compound, the function returns false
    // and leaves the edges appended so far in the sequence.
    switch (shape.ShapeType()) {
        case TopAbs_EDGE:
            edges->Append(shape);
            return true;
        case TopAbs_WIRE:
            for (BRepTools_WireExplorer it(TopoDS::Wire(shape)); it.More(); it.Next()) {
                edges->Append(it.Current());
            }
            return true;
        case TopAbs_COMPOUND:
            for (TopoDS_Iterator it(shape); it.More(); it.Next()) {
                if (!CollectEdges(it.Value(), edges)) {
                    return false;
                }
            }
            return true;
        default:
            return false;
    }
}

// Sample points of a shape used to classify it: its vertices, points inside
// its edges and points inside its faces.
void SamplePoints(const TopoDS_Shape& shape, std::vector<gp_Pnt>& points) {
    // Vertices come first, one point each. A shape with no vertices, edges or faces gives no
    // points, which MatchesState and LiesOn treat as no match.
    TopTools_IndexedMapOfShape vertices;
    TopExp::MapShapes(shape, TopAbs_VERTEX, vertices);
    for (int i = 1; i <= vertices.Extent(); ++i) {
        points.push_back(BRep_Tool::Pnt(TopoDS::Vertex(vertices(i))));
    }
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(shape, TopAbs_EDGE, edges);
    for (int i = 1; i <= edges.Extent(); ++i) {
        const TopoDS_Edge& edge = TopoDS::Edge(edges(i));
        // Degenerated edges and edges without a 3D curve have nothing BRepAdaptor_Curve could
        // evaluate, so they add no points.
        if (BRep_Tool::Degenerated(edge) || !BRep_Tool::IsGeometric(edge)) {
            continue;
        }
        BRepAdaptor_Curve curve(edge);
        const double f = curve.FirstParameter();
        const double l = curve.LastParameter();
        // Nine interior points at f + (l − f)·k/10 for k = 1 to 9. The ends are left out because
        // the vertices are already sampled. For a range of 0 to 2 the parameters are 0.2, 0.4, …
        // 1.8.
        for (int k = 1; k <= 9; ++k) {
            points.push_back(curve.Value(f + (l - f) * k / 10.0));
        }
    }
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    for (int i = 1; i <= faces.Extent(); ++i) {
        const TopoDS_Face& face = TopoDS::Face(faces(i));
        double u1, u2, v1, v2;
        BRepTools::UVBounds(face, u1, u2, v1, v2);
        // The surface is built without restricting it to the face, so points anywhere in the UV
        // rectangle can be evaluated. The classifier below keeps only those inside the face's
        // boundary.
        BRepAdaptor_Surface surface(face, false);
        // A 6 by 6 grid of cell centres over the UV bounds. The fractions (a + 0.5)/6 are 1/12,
        // 3/12, … 11/12 in each direction, so no grid point falls on the UV border.
        const int n = 6;
        for (int a = 0; a < n; ++a) {
            for (int b = 0; b < n; ++b) {
                const gp_Pnt2d uv(u1 + (u2 - u1) * (a + 0.5) / n, v1 + (v2 - v1) * (b + 0.5) / n);
                // Grid points in holes, outside a non-rectangular outline, or rated ON the
                // boundary are dropped. A narrow or heavily holed face can therefore add few
                // points or none.
                BRepClass_FaceClassifier classifier(face, uv, Precision::Confusion());
                if (classifier.State() == TopAbs_IN) {
                    points.push_back(surface.Value(uv.X(), uv.Y()));
                }
            }
        }
    }
}

// Point classifier: -1 inside, 0 on, +1 outside, 2 to reject the shape.
using PointClassifier = std::function<int(const gp_Pnt&)>;

// Rates one sub-shape against a query by classifying every sample point and counting the inside,
// on and outside points. A shape without sample points matches no state. A single point rated 2
// (its projection falls outside a quadrangle) rejects the shape at once.
bool MatchesState(const TopoDS_Shape& shape, const PointClassifier& classify,
                  GEOMAlgo_State state) {
    std::vector<gp_Pnt> points;
    SamplePoints(shape, points);
    if (points.empty()) {
        return false;
    }
    int nIn = 0, nOn = 0, nOut = 0;
    for (const gp_Pnt& p : points) {
        const int c = classify(p);
        if (c == 2) {
            return false;
        }
        if (c < 0) {
            ++nIn;
        } else if (c == 0) {
            ++nOn;
        } else {
            ++nOut;
        }
    }
    // ON needs every point to be on. IN allows on points beside at least one inside point, and OUT
    // likewise for outside points. Example: an edge whose two vertices lie on a plane and whose
    // nine interior points lie below it has nIn = 9 and nOn = 2, so it matches IN and ONIN but not
    // ON, OUT or INOUT.
    const bool on = nIn == 0 && nOut == 0;
    const bool in = nOut == 0 && nIn > 0;
    const bool out = nIn == 0 && nOut > 0;
    switch (state) {
        case GEOMAlgo_ST_ON:
            return on;
        case GEOMAlgo_ST_IN:
            return in;
        case GEOMAlgo_ST_OUT:
            return out;
        case GEOMAlgo_ST_ONIN:
            return on || in;
        case GEOMAlgo_ST_ONOUT:
            return on || out;
        case GEOMAlgo_ST_INOUT:
            // INOUT asks for points strictly on both sides; on points do not matter here.
            return nIn > 0 && nOut > 0;
        // Any other state matches nothing.
        default:
            return false;
    }
}

// Three-way sign with a dead band: values within ±tol count as 0. SignOf(−2e-6, 1e-6) is −1 and
// SignOf(5e-7, 1e-6) is 0.
int SignOf(double value, double tol) { return value < -tol ? -1 : (value > tol ? 1 : 0); }

// An axis from a vector-like object: an edge (from its first to its last
// vertex, respecting orientation) or a planar face (its normal).
bool AxisOf(const TopoDS_Shape& shape, gp_Ax1& axis) {
    // For an edge the vertices are taken with the edge's orientation, so a reversed edge gives the
    // opposite direction. The axis starts at the first vertex. Vertices closer than
    // Precision::Confusion give no axis, because no direction can be built from a zero vector.
    if (shape.ShapeType() == TopAbs_EDGE) {
        const TopoDS_Edge& edge = TopoDS::Edge(shape);
        TopoDS_Vertex v1 = TopExp::FirstVertex(edge, true);
        TopoDS_Vertex v2 = TopExp::LastVertex(edge, true);
        if (v1.IsNull() || v2.IsNull()) {
            return false;
        }
        gp_Pnt p1 = BRep_Tool::Pnt(v1), p2 = BRep_Tool::Pnt(v2);
        if (p1.Distance(p2) < Precision::Confusion()) {
            return false;
        }
        axis = gp_Ax1(p1, gp_Vec(p1, p2));
        return true;
    }
    // Only planar faces give an axis: the plane's own axis, reversed for a reversed face so that
    // it follows the face's orientation. Its location is the plane's origin, which lies on the
    // plane but not necessarily on the face.
    if (shape.ShapeType() == TopAbs_FACE) {
        BRepAdaptor_Surface surface(TopoDS::Face(shape));
        if (surface.GetType() != GeomAbs_Plane) {
            return false;
        }
        gp_Ax1 normal = surface.Plane().Axis();
        if (shape.Orientation() == TopAbs_REVERSED) {
            normal.Reverse();
        }
        axis = normal;
        return true;
    }
    return false;
}

// Only vertices give a point. Each caller turns false into its own error message.
bool PointOf(const TopoDS_Shape& shape, gp_Pnt& point) {
    if (shape.ShapeType() != TopAbs_VERTEX) {
        return false;
    }
    point = BRep_Tool::Pnt(TopoDS::Vertex(shape));
    return true;
}

// Distinct shapes of a list, as a compound.
TopoDS_Compound MakeCompoundOf(const TopTools_ListOfShape& shapes) {
    // Children are added in list order; an empty list gives an empty compound.
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    for (TopTools_ListIteratorOfListOfShape it(shapes); it.More(); it.Next()) {
        builder.Add(compound, it.Value());
    }
    return compound;
}

using GEOMImpl_PrimTools::Unwrap;

// Decides whether two shapes of the same type sit in the same place. A quick test compares the
// centres of mass (within tol) and the measures (within tol·max(1, |ma|)); then every sample point
// of a must lie within tol of b. With tol = 1e-6, measures of 100 may differ by 1e-4, and measures
// of 0.5 by 1e-6. A shape without sample points passes once the quick test does.
bool ShapesCoincide(const TopoDS_Shape& a, const TopoDS_Shape& b, double tol) {
    if (a.ShapeType() != b.ShapeType()) {
        return false;
    }
    double ma = 0, mb = 0;
    const gp_Pnt ca = GEOMUtils::CentreOfMass(a, GEOMUtils::MassSource::Exact, false, &ma);
    const gp_Pnt cb = GEOMUtils::CentreOfMass(b, GEOMUtils::MassSource::Exact, false, &mb);
    if (ca.Distance(cb) > tol || std::abs(ma - mb) > tol * std::max(1.0, std::abs(ma))) {
        return false;
    }
    std::vector<gp_Pnt> points;
    SamplePoints(a, points);
    // One distance solver serves every point: b is loaded once as the second shape, and only the
    // probe vertex is replaced before each Perform.
    BRepExtrema_DistShapeShape dist;
    dist.LoadS2(b);
    for (const gp_Pnt& p : points) {
        dist.LoadS1(BRepBuilderAPI_MakeVertex(p).Vertex());
        dist.Perform();
        // A failed distance computation counts as a mismatch, as does any point farther than tol.
        if (!dist.IsDone() || dist.Value() > tol) {
            return false;
        }
    }
    return true;
}

// True when every sample point of part lies on whole (within tol).
bool LiesOn(const TopoDS_Shape& part, const TopoDS_Shape& whole, double tol) {
    // Unlike ShapesCoincide, there is no quick test, and an empty sample set gives false, so a
    // shape that yields no points is never found in place.
    std::vector<gp_Pnt> points;
    SamplePoints(part, points);
    if (points.empty()) {
        return false;
    }
    BRepExtrema_DistShapeShape dist;
    dist.LoadS2(whole);
    for (const gp_Pnt& p : points) {
        dist.LoadS1(BRepBuilderAPI_MakeVertex(p).Vertex());
        dist.Perform();
        if (!dist.IsDone() || dist.Value() > tol) {
            return false;
        }
    }
    return true;
}

// Only the four listed conditions are handled; any other condition value compares false, so
// nothing is selected.
bool CompareTolerance(double value, GEOMUtils::ComparisonCondition condition, double reference) {
    switch (condition) {
        case GEOMUtils::CC_GT:
            return value > reference;
        case GEOMUtils::CC_GE:
            return value >= reference;
        case GEOMUtils::CC_LT:
            return value < reference;
        case GEOMUtils::CC_LE:
            return value <= reference;
    }
    return false;
}

// In BRep only vertices, edges and faces carry a tolerance. Every other type reads 0, so callers
// that take the maximum with a floor use the floor for wires, shells, solids and compounds.
double ToleranceOf(const TopoDS_Shape& shape) {
    switch (shape.ShapeType()) {
        case TopAbs_VERTEX:
            return BRep_Tool::Tolerance(TopoDS::Vertex(shape));
        case TopAbs_EDGE:
            return BRep_Tool::Tolerance(TopoDS::Edge(shape));
        case TopAbs_FACE:
            return BRep_Tool::Tolerance(TopoDS::Face(shape));
        default:
            return 0.0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

Handle(GEOM_Object) GEOMImpl_IShapesOperations::MakeEdge(Handle(GEOM_Object) thePoint1,
                                                         Handle(GEOM_Object) thePoint2) {
    // The error code starts at KO so that any early return without its own message still reports
    // failure.
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape s1, s2;
        if (!GetShapeOf(thePoint1, s1, "first point") ||
            !GetShapeOf(thePoint2, s2, "second point")) {
            return {};
        }
        gp_Pnt p1, p2;
        if (!PointOf(s1, p1) || !PointOf(s2, p2)) {
            SetErrorCode("MakeEdge: the arguments must be vertices");
            return {};
        }
        // Coincident points are refused here with a clear message, before the edge maker is
        // reached.
        if (p1.Distance(p2) < Precision::Confusion()) {
            SetErrorCode("MakeEdge: the points are too close");
            return {};
        }
        // The edge is built on the given vertices themselves, so it shares them with the shapes of
        // the two point objects.
        BRepBuilderAPI_MakeEdge maker(TopoDS::Vertex(s1), TopoDS::Vertex(s2));
        if (!maker.IsDone()) {
            SetErrorCode("MakeEdge: the edge could not be built");
            return {};
        }
        return MakeObject(maker.Edge());
    });
}

Handle(GEOM_Object) GEOMImpl_IShapesOperations::MakeEdgeOnCurveByLength(
    Handle(GEOM_Object) theCurve, double theLength, Handle(GEOM_Object) theStartPoint) {
    SetErrorCode(KO);
    PRIM_REQUIRE_FINITE(theLength);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape curveShape;
        if (!GetShapeOf(theCurve, curveShape, "curve")) {
            return {};
        }
        if (curveShape.ShapeType() != TopAbs_EDGE) {
            SetErrorCode("MakeEdgeOnCurveByLength: the curve must be an edge");
            return {};
        }
        if (std::abs(theLength) < Precision::Confusion()) {
            SetErrorCode("MakeEdgeOnCurveByLength: the length is too small");
            return {};
        }
        const TopoDS_Edge edge = TopoDS::Edge(curveShape);
        double f, l;
        // The edge's 3D curve, with the edge's parameter range f to l. The new edge is cut from
        // this curve rather than from the edge, so it may reach past the old edge's ends wherever
        // the curve continues.
        Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, f, l);
        if (curve.IsNull()) {
            SetErrorCode("MakeEdgeOnCurveByLength: the edge has no 3D curve");
            return {};
        }
        // Start at the end of the edge nearest to the start point (the first
        // vertex without one) and walk into the edge; a negative length walks
        // the other way, beyond the start.
        double u0 = f;
        double direction = 1.0;
        if (!theStartPoint.IsNull()) {
            TopoDS_Shape startShape;
            gp_Pnt start;
            if (!GetShapeOf(theStartPoint, startShape, "start point")) {
                return {};
            }
            if (!PointOf(startShape, start)) {
                SetErrorCode("MakeEdgeOnCurveByLength: the start point must be a vertex");
                return {};
            }
            // Starting from the last parameter also flips the walk, so a positive length still
            // goes into the edge. Example: on a unit-speed line edge from 0 to 10 with the start
            // point near its end, u0 = 10 and a length of 3 give u1 = 7, so the new edge spans 7
            // to 10. A length of −3 would give 13.
            if (curve->Value(l).Distance(start) < curve->Value(f).Distance(start)) {
                u0 = l;
                direction = -1.0;
            }
        }
        GeomAdaptor_Curve adaptor(curve);
        // GCPnts_AbscissaPoint finds the parameter at the signed arc length from u0. The length is
        // measured on the curve, not the edge, so the target can lie outside f to l.
        GCPnts_AbscissaPoint abscissa(adaptor, direction * theLength, u0);
        if (!abscissa.IsDone()) {
            SetErrorCode("MakeEdgeOnCurveByLength: the length cannot be measured on the curve");
            return {};
        }
        double u1 = abscissa.Parameter();
        // The edge maker needs increasing parameters, so the pair is ordered here. A range beyond
        // the curve's own domain makes the maker fail, which is reported as a length exceeding the
        // curve.
        const double a = std::min(u0, u1), b = std::max(u0, u1);
        BRepBuilderAPI_MakeEdge maker(curve, a, b);
        if (!maker.IsDone()) {
            SetErrorCode("MakeEdgeOnCurveByLength: the length exceeds the curve");
            return {};
        }
        return MakeObject(maker.Edge());
    });
}

Handle(GEOM_Object) GEOMImpl_IShapesOperations::MakeEdgeWire(Handle(GEOM_Object) theWire,
                                                             double theLinearTolerance,
                                                             double theAngularTolerance) {
    SetErrorCode(KO);
    PRIM_REQUIRE_FINITE(theLinearTolerance, theAngularTolerance);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theWire, shape, "wire")) {
            return {};
        }
        // An edge is already the result and is handed back as a new object without any merging.
        if (shape.ShapeType() == TopAbs_EDGE) {
            return MakeObject(shape);
        }
        if (shape.ShapeType() != TopAbs_WIRE) {
            SetErrorCode("MakeEdgeWire: the argument must be a wire");
            return {};
        }
        TopoDS_Wire wire = TopoDS::Wire(shape);
        // With a linear tolerance above Precision::Confusion, ShapeFix_Wire first joins edge ends
        // that lie within it. ClosedWireMode off keeps it from joining the wire's last end to its
        // first.
        if (theLinearTolerance > Precision::Confusion()) {
            ShapeFix_Wire fix;
            fix.Load(wire);
            fix.ClosedWireMode() = false;
            fix.FixConnected(theLinearTolerance);
            wire = fix.Wire();
        }
        TopoDS_Edge edge;
        int nbEdges = 0;
        // The loop counts the edges and keeps the last one, which is the result when the wire has
        // a single edge.
        for (TopExp_Explorer it(wire, TopAbs_EDGE); it.More(); it.Next()) {
            edge = TopoDS::Edge(it.Current());
            ++nbEdges;
        }
        if (nbEdges == 0) {
            SetErrorCode("MakeEdgeWire: the wire has no edges");
            return {};
        }
        if (nbEdges > 1 && theAngularTolerance > 0.0) {
            // Joins whose tangents differ by at most the angle become smooth
            // (C1); the rest stay corners of the merged edge.
            try {
                wire = BRepAlgo::ConcatenateWire(wire, GeomAbs_C1, theAngularTolerance);
            } catch (const Standard_Failure&) {
                // The smoothing is an improvement only: merge the wire as given.
            }
            // The concatenation may have merged edges, so they are counted again. If only one is
            // left, it is taken as it is and ConcatenateWireC0 is skipped.
            nbEdges = 0;
            for (TopExp_Explorer it(wire, TopAbs_EDGE); it.More(); it.Next()) {
                edge = TopoDS::Edge(it.Current());
                ++nbEdges;
            }
        }
        if (nbEdges > 1) {
            // ConcatenateWireC0 merges the remaining edges into one edge, with only C0 continuity
            // at the corners that were not smoothed.
            edge = BRepAlgo::ConcatenateWireC0(wire);
        }
        if (edge.IsNull()) {
            SetErrorCode("MakeEdgeWire: the wire cannot be merged into one edge");
            return {};
        }
        return MakeObject(edge);
    });
}

Handle(GEOM_Object) GEOMImpl_IShapesOperations::MakeWire(
    std::list<Handle(GEOM_Object)> theEdgesAndWires, double theTolerance) {
    SetErrorCode(KO);
    PRIM_REQUIRE_FINITE(theTolerance);
    return Run([&]() -> Handle(GEOM_Object) {
        // Edges from all arguments go into one sequence in argument order; wires contribute their
        // edges in traversal order.
        Handle(TopTools_HSequenceOfShape) edges = new TopTools_HSequenceOfShape;
        for (const Handle(GEOM_Object)& object : theEdgesAndWires) {
            TopoDS_Shape shape;
            if (!GetShapeOf(object, shape, "edge or wire")) {
                return {};
            }
            if (!CollectEdges(shape, edges)) {
                SetErrorCode("MakeWire: the shapes must be edges or wires");
                return {};
            }
        }
        if (edges->IsEmpty()) {
            SetErrorCode("MakeWire: no edges given");
            return {};
        }
        // The tolerance has a floor of Precision::Confusion, so zero or negative input still joins
        // ends that meet within that precision.
        const double tol = std::max(theTolerance, Precision::Confusion());
        Handle(TopTools_HSequenceOfShape) wires = new TopTools_HSequenceOfShape;
        // The false flag lets edges join wherever their ends lie within tol, not only where they
        // share a vertex. Two segments 0.01 apart with tol = 0.001 stay as two wires and are
        // refused below.
        ShapeAnalysis_FreeBounds::ConnectEdgesToWires(edges, tol, false, wires);
        if (wires->Length() != 1) {
            SetErrorCode("MakeWire: the edges do not form one connected wire");
            return {};
        }
        TopoDS_Wire wire = TopoDS::Wire(wires->Value(1));
        // Close a wire whose ends meet within the tolerance.
        TopoDS_Vertex first, last;
        TopExp::Vertices(wire, first, last);
        // A chain whose two end vertices are distinct but lie within tol is closed by joining
        // them, this time with ClosedWireMode on.
        if (!first.IsNull() && !last.IsNull() && !first.IsSame(last) &&
            BRep_Tool::Pnt(first).Distance(BRep_Tool::Pnt(last)) <= tol) {
            ShapeFix_Wire fix;
            fix.Load(wire);
            fix.ClosedWireMode() = true;
            fix.FixConnected(tol);
            wire = fix.Wire();
        }
        // The Closed flag is set from BRep_Tool::IsClosed, which is true when the wire has no free
        // ends.
        wire.Closed(BRep_Tool::IsClosed(wire));
        return MakeObject(wire);
    });
}

Handle(GEOM_Object) GEOMImpl_IShapesOperations::MakeFace(Handle(GEOM_Object) theWire,
                                                         bool isPlanarWanted) {
    // A single wire goes the same way as a list of one, so the same checks and fallbacks apply.
    std::list<Handle(GEOM_Object)> wires;
    wires.push_back(theWire);
    return MakeFaceWires(wires, isPlanarWanted);
}

Handle(GEOM_Object) GEOMImpl_IShapesOperations::MakeFaceWires(
    std::list<Handle(GEOM_Object)> theWires, bool isPlanarWanted) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        std::vector<TopoDS_Wire> wires;
        for (const Handle(GEOM_Object)& object : theWires) {
            TopoDS_Shape shape;
            if (!GetShapeOf(object, shape, "wire")) {
                return {};
            }
            // A face stands for its outer wire, and an edge for a one-edge wire, so a closed edge
            // such as a full circle can bound a face.
            if (shape.ShapeType() == TopAbs_FACE) {
                shape = BRepTools::OuterWire(TopoDS::Face(shape));
            }
            if (shape.ShapeType() == TopAbs_EDGE) {
                BRepBuilderAPI_MakeWire mw(TopoDS::Edge(shape));
                if (!mw.IsDone()) {
                    SetErrorCode("MakeFace: the edge cannot form a wire");
                    return {};
                }
                shape = mw.Wire();
            }
            if (shape.ShapeType() != TopAbs_WIRE) {
                SetErrorCode("MakeFace: the shapes must be wires or closed edges");
                return {};
            }
            // Every wire, outer or inner, must be closed. The first wire in the list is the outer
            // boundary.
            if (!BRep_Tool::IsClosed(shape)) {
                SetErrorCode("MakeFace: the wire is not closed");
                return {};
            }
            wires.push_back(TopoDS::Wire(shape));
        }
        if (wires.empty()) {
            SetErrorCode("MakeFace: no wires given");
            return {};
        }
        TopoDS_Face face;
        // The true flag asks for a plane only, so this succeeds just for a planar wire. Otherwise
        // the request either fails, when a planar face is wanted, or a filling surface is fitted.
        BRepBuilderAPI_MakeFace planar(wires.front(), true);
        if (planar.IsDone()) {
            face = planar.Face();
        } else if (isPlanarWanted) {
            SetErrorCode("MakeFace: the wire is not planar");
            return {};
        } else {
            // The filling surface passes through the outer wire's edges with C0 continuity only;
            // inner wires play no part in fitting it.
            BRepOffsetAPI_MakeFilling filling;
            for (BRepTools_WireExplorer it(wires.front()); it.More(); it.Next()) {
                filling.Add(it.Current(), GeomAbs_C0);
            }
            filling.Build();
            if (!filling.IsDone()) {
                SetErrorCode("MakeFace: no surface could be fitted to the wire");
                return {};
            }
            face = TopoDS::Face(filling.Shape());
        }
        if (wires.size() > 1) {
            // Every further wire must lie inside the first one.
            for (size_t i = 1; i < wires.size(); ++i) {
                // The probe is the middle parameter of the inner wire's first edge. It is
                // classified against the face, which still has only its outer boundary; a probe
                // outside or on that boundary refuses the whole face.
                BRepAdaptor_Curve curve(
                    TopoDS::Edge(TopExp_Explorer(wires[i], TopAbs_EDGE).Current()));
                const gp_Pnt probe =
                    curve.Value(0.5 * (curve.FirstParameter() + curve.LastParameter()));
                BRepClass_FaceClassifier classifier(face, probe, Precision::Confusion());
                if (classifier.State() != TopAbs_IN) {
                    SetErrorCode("MakeFace: an inner wire lies outside the outer wire");
                    return {};
                }
            }
            // Holes are added to the face built above; their orientation is left to ShapeFix_Face
            // below.
            BRepBuilderAPI_MakeFace withHoles(face);
            for (size_t i = 1; i < wires.size(); ++i) {
                withHoles.Add(wires[i]);
            }
            if (!withHoles.IsDone()) {
                SetErrorCode("MakeFace: the inner wires cannot be added");
                return {};
            }
            face = withHoles.Face();
        }
        // FixOrientation turns the outer wire and the holes the ways a face needs, and Perform
        // applies the remaining face repairs. The result is kept only when BRepCheck_Analyzer
        // finds it valid.
        ShapeFix_Face fix(face);
        fix.FixOrientation();
        fix.Perform();
        if (!BRepCheck_Analyzer(fix.Face()).IsValid()) {
            SetErrorCode("MakeFace: the wires do not bound one valid face");
            return {};
        }
        return MakeObject(fix.Face());
    });
}

Handle(GEOM_Object) GEOMImpl_IShapesOperations::MakeFaceFromSurface(Handle(GEOM_Object) theFace,
                                                                    Handle(GEOM_Object) theWire) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape faceShape, wireShape;
        if (!GetShapeOf(theFace, faceShape, "face") || !GetShapeOf(theWire, wireShape, "wire")) {
            return {};
        }
        if (faceShape.ShapeType() != TopAbs_FACE || wireShape.ShapeType() != TopAbs_WIRE) {
            SetErrorCode("MakeFaceFromSurface: a face and a wire are expected");
            return {};
        }
        // The face's surface is taken without its trimming; the wire alone bounds the new face.
        Handle(Geom_Surface) surface = BRep_Tool::Surface(TopoDS::Face(faceShape));
        // The true flag is the Inside flag of BRepBuilderAPI_MakeFace: the face is the part of the
        // surface inside the wire.
        BRepBuilderAPI_MakeFace maker(surface, TopoDS::Wire(wireShape), true);
        if (!maker.IsDone()) {
            SetErrorCode("MakeFaceFromSurface: the face could not be built");
            return {};
        }
        // ShapeFix_Face repairs a face built on a wire that came from elsewhere; no validity check
        // follows here.
        ShapeFix_Face fix(maker.Face());
        fix.Perform();
        return MakeObject(fix.Face());
    });
}

Handle(GEOM_Object) GEOMImpl_IShapesOperations::MakeFaceWithConstraints(
    std::list<Handle(GEOM_Object)> theConstraints) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        // Pairs of (edge, face or null handle): the face gives G1 continuity
        // along the edge. A list that is not such pairs (plain edges, where
        // every second edge would be taken for a face) is refused whole.
        const char* const notPairs =
            "MakeFaceWithConstraints: constraints are pairs of an edge and a face (or a null "
            "object for no face)";
        // An odd count cannot form pairs. Refusing it here also keeps std::next inside the list in
        // the loop below, which steps two at a time. Example: three constraints are refused before
        // any shape is read.
        if (theConstraints.size() % 2 != 0) {
            SetErrorCode(notPairs);
            return {};
        }
        BRepOffsetAPI_MakeFilling filling;
        int nbEdges = 0;
        for (auto it = theConstraints.begin(); it != theConstraints.end(); std::advance(it, 2)) {
            TopoDS_Shape edge;
            if (!GetShapeOf(*it, edge, "constraint edge")) {
                return {};
            }
            if (edge.ShapeType() != TopAbs_EDGE) {
                SetErrorCode(notPairs);
                return {};
            }
            const Handle(GEOM_Object)& second = *std::next(it);
            TopoDS_Shape face;
            // A null second handle means a free (C0) edge; a non-null one must hold a face.
            if (!second.IsNull()) {
                face = second->GetValue();
                if (face.IsNull() || face.ShapeType() != TopAbs_FACE) {
                    SetErrorCode(notPairs);
                    return {};
                }
            }
            if (!face.IsNull()) {
                // With a face, the filling surface meets that face tangentially (G1) along the
                // edge; without one, it only passes through the edge.
                filling.Add(TopoDS::Edge(edge), TopoDS::Face(face), GeomAbs_G1);
            } else {
                filling.Add(TopoDS::Edge(edge), GeomAbs_C0);
            }
            ++nbEdges;
        }
        // An empty list reaches this point with no edges and is refused.
        if (nbEdges == 0) {
            SetErrorCode("MakeFaceWithConstraints: no constraints given");
            return {};
        }
        filling.Build();
        if (!filling.IsDone()) {
            SetErrorCode("MakeFaceWithConstraints: no face satisfies the constraints");
            return {};
        }
        // The filling result is handed back only when BRepCheck_Analyzer finds it valid.
        if (!BRepCheck_Analyzer(filling.Shape()).IsValid()) {
            SetErrorCode("MakeFaceWithConstraints: the face built on the constraints is not valid");
            return {};
        }
        return MakeObject(filling.Shape());
    });
}

Handle(GEOM_Object) GEOMImpl_IShapesOperations::MakeShell(
    std::list<Handle(GEOM_Object)> theShapes) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        // Faces that meet along coincident but separate edges are sewn
        // together first, so that the shell is connected.
        BRepBuilderAPI_Sewing sewing(Precision::Confusion());
        // nbFaces counts the faces of all arguments. Shells contribute all their faces, and an
        // argument with no face is refused.
        int nbFaces = 0;
        for (const Handle(GEOM_Object)& object : theShapes) {
            TopoDS_Shape shape;
            if (!GetShapeOf(object, shape, "face or shell")) {
                return {};
            }
            TopTools_IndexedMapOfShape faces;
            TopExp::MapShapes(shape, TopAbs_FACE, faces);
            if (faces.IsEmpty()) {
                SetErrorCode("MakeShell: the shapes must be faces or shells");
                return {};
            }
            for (int i = 1; i <= faces.Extent(); ++i, ++nbFaces) {
                sewing.Add(faces(i));
            }
        }
        if (nbFaces == 0) {
            SetErrorCode("MakeShell: no faces given");
            return {};
        }
        sewing.Perform();
        const TopoDS_Shape sewn = sewing.SewedShape();
        // When sewing yields a shell, that shell is the result as it stands.
        if (sewn.ShapeType() == TopAbs_SHELL) {
            return MakeObject(sewn);
        }
        // One face, or several pieces: one shell holding all their faces.
        TopoDS_Shell shell;
        BRep_Builder builder;
        builder.MakeShell(shell);
        for (TopExp_Explorer it(sewn, TopAbs_FACE); it.More(); it.Next()) {
            builder.Add(shell, it.Current());
        }
        // The shell is marked closed only when it has no free edges, and faces that did not sew
        // leave free edges. Example: two disjoint faces give an open shell of two unconnected
        // faces.
        shell.Closed(BRep_Tool::IsClosed(shell));
        return MakeObject(shell);
    });
}

Handle(GEOM_Object) GEOMImpl_IShapesOperations::MakeSolidShells(
    std::list<Handle(GEOM_Object)> theShells) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        BRepBuilderAPI_MakeSolid maker;
        int nbShells = 0;
        for (const Handle(GEOM_Object)& object : theShells) {
            TopoDS_Shape shape;
            if (!GetShapeOf(object, shape, "shell")) {
                return {};
            }
            // Any shape holding shells is accepted, a solid included, and every shell in it is
            // added; a shape without shells is refused.
            TopExp_Explorer it(shape, TopAbs_SHELL);
            if (!it.More()) {
                SetErrorCode("MakeSolidShells: the shapes must be shells");
                return {};
            }
            for (; it.More(); it.Next(), ++nbShells) {
                // Each shell must have no free edges (BRep_Tool::IsClosed) before it goes into the
                // solid.
                if (!BRep_Tool::IsClosed(it.Current())) {
                    SetErrorCode("MakeSolidShells: a shell is not closed");
                    return {};
                }
                maker.Add(TopoDS::Shell(it.Current()));
            }
        }
        if (nbShells == 0) {
            SetErrorCode("MakeSolidShells: no shells given");
            return {};
        }
        if (!maker.IsDone()) {
            SetErrorCode("MakeSolidShells: the solid could not be built");
            return {};
        }
        TopoDS_Solid solid = maker.Solid();
        // OrientClosedSolid sets the solid forward and orients the shells so that the matter lies
        // inside the solid.
        BRepLib::OrientClosedSolid(solid);
        return MakeObject(solid);
    });
}

Handle(GEOM_Object) GEOMImpl_IShapesOperations::MakeCompound(
    std::list<Handle(GEOM_Object)> theShapes) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        // Arguments are added in order as children; an empty list gives an empty compound.
        TopoDS_Compound compound;
        BRep_Builder builder;
        builder.MakeCompound(compound);
        for (const Handle(GEOM_Object)& object : theShapes) {
            TopoDS_Shape shape;
            if (!GetShapeOf(object, shape, "shape")) {
                return {};
            }
            builder.Add(compound, shape);
        }
        return MakeObject(compound);
    });
}

Handle(GEOM_Object) GEOMImpl_IShapesOperations::MakeSolidFromConnectedFaces(
    std::list<Handle(GEOM_Object)> theFacesOrShells, bool isIntersect) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        TopTools_ListOfShape faces;
        for (const Handle(GEOM_Object)& object : theFacesOrShells) {
            TopoDS_Shape shape;
            if (!GetShapeOf(object, shape, "face or shell")) {
                return {};
            }
            bool any = false;
            for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
                faces.Append(it.Current());
                any = true;
            }
            if (!any) {
                SetErrorCode("MakeSolidFromConnectedFaces: the shapes must be faces or shells");
                return {};
            }
        }
        if (faces.IsEmpty()) {
            SetErrorCode("MakeSolidFromConnectedFaces: no faces given");
            return {};
        }
        // BOPAlgo_MakerVolume builds solids from the faces. With isIntersect set, the faces are
        // first intersected with each other; without it, they must already meet along shared
        // edges.
        BOPAlgo_MakerVolume maker;
        maker.SetArguments(faces);
        maker.SetIntersect(isIntersect);
        maker.Perform();
        if (maker.HasErrors()) {
            SetErrorCode("MakeSolidFromConnectedFaces: the faces do not bound a volume");
            return {};
        }
        TopoDS_Shape result = Unwrap(maker.Shape());
        // A run without errors may still give no solid, and that case is refused too.
        if (result.IsNull() || !TopExp_Explorer(result, TopAbs_SOLID).More()) {
            SetErrorCode("MakeSolidFromConnectedFaces: the faces do not bound a volume");
            return {};
        }
        return MakeObject(result);
    });
}

// ---------------------------------------------------------------------------
// Gluing: coincident sub-shapes of the arguments become shared ones
// (general fuse in gluing mode, with the tolerance as fuzzy value).

namespace {

// Compounds are opened one level, so their children become separate arguments and can be glued to
// each other; other shapes go in whole. The builder runs in GlueShift mode, with the tolerance as
// fuzzy value (negative input is read as 0). It is non-destructive, so the input shapes are left
// unmodified, and single-threaded. Success is judged by HasErrors alone.
bool GlueShapes(const std::vector<TopoDS_Shape>& shapes, double tolerance,
                BOPAlgo_Builder& builder) {
    TopTools_ListOfShape arguments;
    for (const TopoDS_Shape& shape : shapes) {
        if (shape.ShapeType() == TopAbs_COMPOUND) {
            for (TopoDS_Iterator it(shape); it.More(); it.Next()) {
                arguments.Append(it.Value());
            }
        } else {
            arguments.Append(shape);
        }
    }
    builder.SetArguments(arguments);
    builder.SetGlue(BOPAlgo_GlueShift);
    builder.SetFuzzyValue(std::max(tolerance, 0.0));
    builder.SetNonDestructive(true);
    builder.SetRunParallel(false);
    builder.Perform();
    return !builder.HasErrors();
}

// A face (edge) of the glued result made from the listed sub-shape, or lying
// where a listed one lies: the listed shapes may be sub-shapes of the
// arguments or shapes found by GetGlueShapes, which belong to no argument.
class ListedShapes {
public:
    // The tolerance has a floor of 1e-6. The sizes and centres of the listed shapes are computed
    // once here rather than on every Contains call. The object keeps references to listed and
    // builder, so both must outlive it; in GlueListed all three live in the same scope.
    ListedShapes(const std::vector<TopoDS_Shape>& listed, const BOPAlgo_Builder& builder,
                 double tolerance)
        : myListed(listed), myBuilder(builder), myTolerance(std::max(tolerance, 1e-6)) {
        for (const TopoDS_Shape& shape : listed) {
            mySizes.push_back(Size(shape));
            myCentres.push_back(Centre(shape));
        }
    }

    bool Contains(const TopoDS_Shape& result) const {
        // Origins holds, for a result shape, the argument sub-shapes it was made from; Seek
        // returns null when none is recorded. Identity with a listed shape is therefore tested on
        // its own as well.
        const TopTools_ListOfShape* origins = myBuilder.Origins().Seek(result);
        for (const TopoDS_Shape& shape : myListed) {
            if (shape.IsSame(result)) {
                return true;
            }
            if (origins != nullptr) {
                for (const TopoDS_Shape& origin : *origins) {
                    if (origin.IsSame(shape)) {
                        return true;
                    }
                }
            }
        }
        const double size = Size(result);
        const gp_Pnt centre = Centre(result);
        // Shapes found by GetGlueShapes belong to no argument and appear in no history, so they
        // match by geometry: same type, centre within the tolerance, and size equal to a relative
        // 1e-6. Example: a listed face of area 4 at the origin matches a result face of area
        // 4.000002 centred 1e-7 away.
        for (size_t i = 0; i < myListed.size(); ++i) {
            if (myListed[i].ShapeType() == result.ShapeType() &&
                centre.Distance(myCentres[i]) <= myTolerance &&
                std::abs(size - mySizes[i]) <= 1e-6 * std::max(size, 1.0)) {
                return true;
            }
        }
        return false;
    }

private:
    // Size and Centre each read one GProp_GProps from GEOMUtils::MassProperties, so every call
    // computes the properties anew.
    static GProp_GProps Props(const TopoDS_Shape& shape) {
        GProp_GProps props;
        GEOMUtils::MassProperties(shape, GEOMUtils::MassSource::Exact, props);
        return props;
    }
    static double Size(const TopoDS_Shape& shape) { return Props(shape).Mass(); }
    static gp_Pnt Centre(const TopoDS_Shape& shape) { return Props(shape).CentreOfMass(); }

    const std::vector<TopoDS_Shape>& myListed;
    const BOPAlgo_Builder& myBuilder;
    double myTolerance;
    std::vector<double> mySizes;
    std::vector<gp_Pnt> myCentres;
};

// A new shape of the same geometry as the given one, with no sub-shapes,
// forward and unplaced: the builder composes what is added with the
// orientation and location of the shape it is added to.
TopoDS_Shape Bare(const TopoDS_Shape& shape) {
    // The source's orientation and location are restored by the caller once the children are in
    // place (see Separate).
    TopoDS_Shape copy = shape.EmptyCopied();
    copy.Orientation(TopAbs_FORWARD);
    copy.Location(TopLoc_Location());
    return copy;
}

// A new face (edge) of the same geometry and boundary as the given one: the
// same edges (vertices) in new wires, no longer the same shape as the given.
TopoDS_Shape Separate(const TopoDS_Shape& shape) {
    BRep_Builder builder;
    TopoDS_Shape copy = Bare(shape);
    // The iterator does not compose orientation and location, so each child comes with the values
    // it has relative to its parent, which is what a Bare parent expects to receive.
    for (TopoDS_Iterator it(shape, false, false); it.More(); it.Next()) {
        if (it.Value().ShapeType() == TopAbs_WIRE) {
            // Wires are rebuilt holding the same edges, and any other child (the vertices of an
            // edge) is reused as it is. The copy therefore still shares its edges or vertices with
            // its neighbours; only the face or edge itself becomes new.
            TopoDS_Shape wire = Bare(it.Value());
            for (TopoDS_Iterator edges(it.Value(), false, false); edges.More(); edges.Next()) {
                builder.Add(wire, edges.Value());
            }
            wire.Orientation(it.Value().Orientation());
            wire.Location(it.Value().Location());
            builder.Add(copy, wire);
        } else {
            builder.Add(copy, it.Value());
        }
    }
    // The copy takes the source's orientation and location last, after all children are in, so it
    // lies exactly where the source lies.
    copy.Orientation(shape.Orientation());
    copy.Location(shape.Location());
    return copy;
}

// The glued result with the sharing undone where it was not asked for: each
// face (edge) of the type that the general fuse made common to several
// arguments is kept common only when keep() says so; otherwise every argument
// after the first that holds it gets its own copy.
TopoDS_Shape Unglue(const TopoDS_Shape& glued, TopAbs_ShapeEnum type,
                    const std::function<bool(const TopoDS_Shape&)>& keep) {
    // Parts are the direct children of the glued compound; seen collects the sub-shapes of the
    // type from all earlier parts.
    std::vector<TopoDS_Shape> parts;
    for (TopoDS_Iterator it(glued); it.More(); it.Next()) {
        parts.push_back(it.Value());
    }
    TopTools_IndexedMapOfShape seen;
    BRep_Builder builder;
    TopoDS_Compound result;
    builder.MakeCompound(result);
    for (const TopoDS_Shape& part : parts) {
        TopTools_IndexedMapOfShape own;
        TopExp::MapShapes(part, type, own);
        Handle(BRepTools_ReShape) reshape = new BRepTools_ReShape;
        bool changed = false;
        for (int i = 1; i <= own.Extent(); ++i) {
            // A sub-shape already held by an earlier part, and not to be kept shared, is replaced
            // in this part only by a separate copy. The first part to hold it keeps the original.
            // Example: a face common to parts A, B and C that is not kept stays in A, while B and
            // C each get their own copy.
            if (seen.Contains(own(i)) && !keep(own(i))) {
                reshape->Replace(own(i), Separate(own(i)));
                changed = true;
            }
        }
        // The part's sub-shapes enter seen only after the replacement pass, so a sub-shape used
        // twice inside one part is not split from itself.
        for (int i = 1; i <= own.Extent(); ++i) {
            seen.Add(own(i));
        }
        // ReShape rebuilds the part around the copies, including the wires, shells and solids
        // above them; a part with nothing to replace is taken unchanged.
        builder.Add(result, changed ? reshape->Apply(part) : part);
    }
    return result;
}

// The solids of the glued result (all of it when it has none).
TopoDS_Shape SolidsOnly(const TopoDS_Shape& result) {
    // A child counts when it holds at least one solid anywhere inside it. When no child does, the
    // whole result is kept rather than an empty compound.
    TopTools_ListOfShape solids;
    for (TopoDS_Iterator it(result); it.More(); it.Next()) {
        if (TopExp_Explorer(it.Value(), TopAbs_SOLID).More()) {
            solids.Append(it.Value());
        }
    }
    return solids.IsEmpty() ? result : TopoDS_Shape(MakeCompoundOf(solids));
}

}  // namespace

Handle(GEOM_Object) GEOMImpl_IShapesOperations::MakeGlueFaces(
    std::list<Handle(GEOM_Object)>& theShapes, double theTolerance, bool doKeepNonSolids) {
    SetErrorCode(KO);
    PRIM_REQUIRE_FINITE(theTolerance);
    return Run([&]() -> Handle(GEOM_Object) {
        std::vector<TopoDS_Shape> shapes;
        for (const Handle(GEOM_Object)& object : theShapes) {
            TopoDS_Shape shape;
            if (!GetShapeOf(object, shape, "shape")) {
                return {};
            }
            shapes.push_back(shape);
        }
        if (shapes.empty()) {
            SetErrorCode("MakeGlueFaces: no shapes given");
            return {};
        }
        // Every coincident sub-shape of the arguments is glued, and nothing is unglued afterwards.
        BOPAlgo_Builder builder;
        if (!GlueShapes(shapes, theTolerance, builder)) {
            SetErrorCode("MakeGlueFaces: gluing failed");
            return {};
        }
        TopoDS_Shape result = builder.Shape();
        // Without doKeepNonSolids, parts that hold no solid are dropped.
        if (!doKeepNonSolids) {
            result = SolidsOnly(result);
        }
        return MakeObject(Unwrap(result));
    });
}

Handle(GEOM_Object) GEOMImpl_IShapesOperations::MakeGlueFacesByList(
    std::list<Handle(GEOM_Object)>& theShapes, double theTolerance,
    std::list<Handle(GEOM_Object)>& theFaces, bool doKeepNonSolids, bool doGlueAllEdges) {
    PRIM_REQUIRE_FINITE(theTolerance);
    // An empty face list means gluing every coincident face, which is what MakeGlueFaces does.
    if (theFaces.empty()) {
        return MakeGlueFaces(theShapes, theTolerance, doKeepNonSolids);
    }
    return GlueListed(theShapes, theTolerance, theFaces, TopAbs_FACE, doKeepNonSolids, doGlueAllEdges,
                      "MakeGlueFacesByList");
}

Handle(GEOM_Object) GEOMImpl_IShapesOperations::GlueListed(std::list<Handle(GEOM_Object)>& theShapes,
                                                           double theTolerance,
                                                           std::list<Handle(GEOM_Object)>& theListed,
                                                           TopAbs_ShapeEnum theType, bool doKeepNonSolids,
                                                           bool doGlueAllEdges, const char* theOperation) {
    SetErrorCode(KO);
    const TCollection_AsciiString operation(theOperation);
    return Run([&]() -> Handle(GEOM_Object) {
        std::vector<TopoDS_Shape> shapes, listed;
        for (const Handle(GEOM_Object)& object : theShapes) {
            TopoDS_Shape shape;
            if (!GetShapeOf(object, shape, "shape")) {
                return {};
            }
            shapes.push_back(shape);
        }
        if (shapes.empty()) {
            SetErrorCode(operation + ": no shapes given");
            return {};
        }
        for (const Handle(GEOM_Object)& object : theListed) {
            TopoDS_Shape shape;
            if (!GetShapeOf(object, shape, theType == TopAbs_FACE ? "face" : "edge")) {
                return {};
            }
            // A listed shape contributes every sub-shape of the type that it holds, so a shell
            // lists all its faces; a listed shape holding none refuses the operation.
            for (TopExp_Explorer it(shape, theType); it.More(); it.Next()) {
                listed.push_back(it.Current());
            }
            if (!TopExp_Explorer(shape, theType).More()) {
                SetErrorCode(operation + (theType == TopAbs_FACE ? ": a listed shape holds no face"
                                                                 : ": a listed shape holds no edge"));
                return {};
            }
        }
        BOPAlgo_Builder builder;
        if (!GlueShapes(shapes, theTolerance, builder)) {
            SetErrorCode(operation + ": gluing failed");
            return {};
        }
        // Built only after gluing, because it reads the builder's history of origins.
        const ListedShapes chosen(listed, builder, theTolerance);
        TopoDS_Shape result = builder.Shape();
        if (theType == TopAbs_FACE) {
            // The edges of the glued faces stay common; the other coincident
            // edges only when asked for.
            TopTools_IndexedMapOfShape keptEdges;
            // The edges of every chosen face of the glued result are collected, so gluing a face
            // also keeps its boundary edges shared with its neighbour.
            for (TopExp_Explorer it(result, TopAbs_FACE); it.More(); it.Next()) {
                if (chosen.Contains(it.Current())) {
                    TopExp::MapShapes(it.Current(), TopAbs_EDGE, keptEdges);
                }
            }
            // With doGlueAllEdges the edges stay as glued; otherwise only keptEdges stay shared.
            // The edge pass runs on the glued result, and the face pass on what the edge pass
            // leaves.
            if (!doGlueAllEdges) {
                result = Unglue(result, TopAbs_EDGE,
                                [&](const TopoDS_Shape& edge) { return keptEdges.Contains(edge); });
            }
            // Faces stay shared only when chosen. The geometric match in ListedShapes also covers
            // faces that the edge pass rebuilt.
            result = Unglue(result, TopAbs_FACE,
                            [&](const TopoDS_Shape& face) { return chosen.Contains(face); });
        } else {
            // Edges: the listed ones (all of them for an empty list); no face.
            if (!listed.empty()) {
                // With an empty list (MakeGlueEdges), every coincident edge stays glued.
                result = Unglue(result, TopAbs_EDGE,
                                [&](const TopoDS_Shape& edge) { return chosen.Contains(edge); });
            }
            // In edge mode no face stays shared: every face common to several parts is split
            // again.
            result = Unglue(result, TopAbs_FACE, [](const TopoDS_Shape&) { return false; });
        }
        if (!doKeepNonSolids) {
            result = SolidsOnly(result);
        }
        return MakeObject(Unwrap(result));
    });
}

Handle(GEOM_Object) GEOMImpl_IShapesOperations::MakeGlueEdges(
    std::list<Handle(GEOM_Object)>& theShapes, double theTolerance) {
    PRIM_REQUIRE_FINITE(theTolerance);
    // An empty list means every edge. doKeepNonSolids is passed as true, so non-solid parts always
    // stay, and doGlueAllEdges plays no part in edge mode.
    std::list<Handle(GEOM_Object)> all;
    return GlueListed(theShapes, theTolerance, all, TopAbs_EDGE, true, false, "MakeGlueEdges");
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_IShapesOperations::GetGlueShapes(
    std::list<Handle(GEOM_Object)>& theShapes, double theTolerance, TopAbs_ShapeEnum theType) {
    SetErrorCode(KO);
    PRIM_REQUIRE_FINITE(theTolerance);
    return Run([&]() -> Handle(TColStd_HSequenceOfTransient) {
        // Only faces, edges and vertices can be reported as glued.
        if (theType != TopAbs_FACE && theType != TopAbs_EDGE && theType != TopAbs_VERTEX) {
            SetErrorCode("GetGlueShapes: the type must be face, edge or vertex");
            return {};
        }
        std::vector<TopoDS_Shape> shapes;
        for (const Handle(GEOM_Object)& object : theShapes) {
            TopoDS_Shape shape;
            if (!GetShapeOf(object, shape, "shape")) {
                return {};
            }
            shapes.push_back(shape);
        }
        BOPAlgo_Builder builder;
        if (shapes.empty() || !GlueShapes(shapes, theTolerance, builder)) {
            SetErrorCode("GetGlueShapes: gluing failed");
            return {};
        }
        // A glued sub-shape is one the result's parts (the glued arguments)
        // have in common, or one made from several origins (coincident
        // sub-shapes of one argument). The general fuse keeps one of the
        // coincident sub-shapes unchanged, so the history alone misses it.
        Handle(TColStd_HSequenceOfTransient) result = new TColStd_HSequenceOfTransient;
        TopTools_IndexedMapOfShape subShapes;
        TopExp::MapShapes(builder.Shape(), theType, subShapes);
        // holders[i] counts the parts that hold sub-shape i of the glued result; the vector has
        // one extra slot because map indices start at 1.
        std::vector<int> holders(subShapes.Extent() + 1, 0);
        for (TopoDS_Iterator part(builder.Shape()); part.More(); part.Next()) {
            TopTools_IndexedMapOfShape own;
            TopExp::MapShapes(part.Value(), theType, own);
            for (int i = 1; i <= own.Extent(); ++i) {
                // FindIndex finds every sub-shape here, because each part's sub-shapes of the type
                // are also sub-shapes of the whole result.
                ++holders[subShapes.FindIndex(own(i))];
            }
        }
        const TopTools_DataMapOfShapeListOfShape& origins = builder.Origins();
        for (int i = 1; i <= subShapes.Extent(); ++i) {
            const TopTools_ListOfShape* from = origins.Seek(subShapes(i));
            // Example: two boxes glued along a face give that face holders = 2; a face made from
            // two coincident faces of one argument has two origins. Either qualifies.
            if (holders[i] > 1 || (from != nullptr && from->Extent() > 1)) {
                result->Append(MakeObject(subShapes(i)));
            }
        }
        SetErrorCode(OK);
        return result;
    });
}

Handle(GEOM_Object) GEOMImpl_IShapesOperations::MakeGlueEdgesByList(
    std::list<Handle(GEOM_Object)>& theShapes, double theTolerance,
    std::list<Handle(GEOM_Object)>& theEdges) {
    PRIM_REQUIRE_FINITE(theTolerance);
    // An empty edge list means gluing every coincident edge.
    if (theEdges.empty()) {
        return MakeGlueEdges(theShapes, theTolerance);
    }
    return GlueListed(theShapes, theTolerance, theEdges, TopAbs_EDGE, true, false, "MakeGlueEdgesByList");
}

// ---------------------------------------------------------------------------
// Sub-shapes

namespace {

// The groups (and, unless groupsOnly, the fields) of the shape whose type is
// `type` (TopAbs_SHAPE: all of them).
Handle(TColStd_HSequenceOfTransient) SubObjectsOf(const Handle(GEOM_Object)& shape, TopAbs_ShapeEnum type,
                                                  bool groupsOnly) {
    // Field dimensions by shape type: solids 3, faces 2, edges 1, vertices 0. Other types have no
    // dimension, so they match groups of that type but no field.
    static const std::map<TopAbs_ShapeEnum, int> kDimension = {
        {TopAbs_SOLID, 3}, {TopAbs_FACE, 2}, {TopAbs_EDGE, 1}, {TopAbs_VERTEX, 0}};
    Handle(TColStd_HSequenceOfTransient) result = new TColStd_HSequenceOfTransient;
    for (const Handle(GEOM_BaseObject)& sub : shape->GetSubObjects()) {
        Handle(GEOMImpl_GroupObject) group = Handle(GEOMImpl_GroupObject)::DownCast(sub);
        Handle(GEOM_Field) field = Handle(GEOM_Field)::DownCast(sub);
        // Groups match on their own shape type and fields on their dimension; TopAbs_SHAPE takes
        // every group and field. Sub-objects of any other kind are skipped.
        if (!group.IsNull() && (type == TopAbs_SHAPE || group->myType == type)) {
            result->Append(group);
        } else if (!field.IsNull() && !groupsOnly) {
            const auto dimension = kDimension.find(type);
            if (type == TopAbs_SHAPE ||
                (dimension != kDimension.end() && dimension->second == field->myDimension)) {
                result->Append(field);
            }
        }
    }
    return result;
}

}  // namespace

Handle(TColStd_HSequenceOfTransient) GEOMImpl_IShapesOperations::GetExistingSubObjects(
    Handle(GEOM_Object) theShape, bool theGroupsOnly) {
    SetErrorCode(KO);
    // The shape is checked before Run, so a missing shape returns a null sequence before any work
    // is done.
    TopoDS_Shape shape;
    if (!GetShapeOf(theShape, shape, "shape")) {
        return {};
    }
    return Run([&]() -> Handle(TColStd_HSequenceOfTransient) {
        Handle(TColStd_HSequenceOfTransient) result = SubObjectsOf(theShape, TopAbs_SHAPE, theGroupsOnly);
        SetErrorCode(OK);
        return result;
    });
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_IShapesOperations::GetExistingSubObjects(
    Handle(GEOM_Object) theShape, int theTypes) {
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theShape, shape, "shape")) {
        return {};
    }
    return Run([&]() -> Handle(TColStd_HSequenceOfTransient) {
        // The type is range-checked inside Run, after the shape.
        if (theTypes < TopAbs_COMPOUND || theTypes > TopAbs_SHAPE) {
            SetErrorCode("GetExistingSubObjects: the type must be a shape type (0 to 8)");
            return {};
        }
        Handle(TColStd_HSequenceOfTransient) result =
            SubObjectsOf(theShape, static_cast<TopAbs_ShapeEnum>(theTypes), false);
        SetErrorCode(OK);
        return result;
    });
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_IShapesOperations::MakeExplode(
    Handle(GEOM_Object) theShape, int theShapeType, bool isSorted, ExplodeType theExplodeType) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(TColStd_HSequenceOfTransient) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theShape, shape, "shape")) {
            return {};
        }
        if (!IsValidShapeType(theShapeType)) {
            SetErrorCode("MakeExplode: invalid shape type");
            return {};
        }
        TopTools_ListOfShape subShapes;
        // Only EXPLODE_NEW_EXCLUDE_MAIN leaves the main shape out. Any other explode type includes
        // the main shape when it has the requested type.
        CollectSubShapes(shape, theShapeType, theExplodeType != EXPLODE_NEW_EXCLUDE_MAIN,
                         subShapes);
        if (isSorted) {
            SortShapes(subShapes);
        }
        Handle(TColStd_HSequenceOfTransient) result = new TColStd_HSequenceOfTransient;
        for (TopTools_ListIteratorOfListOfShape it(subShapes); it.More(); it.Next()) {
            // Each sub-shape becomes a new object, in map order or, when sorted, in SortShapes
            // order.
            result->Append(MakeObject(it.Value()));
        }
        SetErrorCode(OK);
        return result;
    });
}

Handle(TColStd_HSequenceOfInteger) GEOMImpl_IShapesOperations::SubShapeAllIDs(
    Handle(GEOM_Object) theShape, int theShapeType, bool isSorted, ExplodeType theExplodeType) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(TColStd_HSequenceOfInteger) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theShape, shape, "shape")) {
            return {};
        }
        if (!IsValidShapeType(theShapeType)) {
            SetErrorCode("SubShapeAllIDs: invalid shape type");
            return {};
        }
        TopTools_ListOfShape subShapes;
        CollectSubShapes(shape, theShapeType, theExplodeType != EXPLODE_NEW_EXCLUDE_MAIN,
                         subShapes);
        if (isSorted) {
            SortShapes(subShapes);
        }
        TopTools_IndexedMapOfShape all;
        // IDs use the full map over all types, not the per-type map the list came from. For a
        // solid whose first child is a shell, the first face has ID 3, after the solid (1) and the
        // shell (2).
        TopExp::MapShapes(shape, all);
        Handle(TColStd_HSequenceOfInteger) result = new TColStd_HSequenceOfInteger;
        for (TopTools_ListIteratorOfListOfShape it(subShapes); it.More(); it.Next()) {
            result->Append(all.FindIndex(it.Value()));
        }
        SetErrorCode(OK);
        return result;
    });
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_IShapesOperations::SubShapeAll(
    Handle(GEOM_Object) theShape, int theShapeType) {
    return MakeExplode(theShape, theShapeType, false, EXPLODE_NEW_EXCLUDE_MAIN);
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_IShapesOperations::SubShapeAllSorted(
    Handle(GEOM_Object) theShape, int theShapeType) {
    return MakeExplode(theShape, theShapeType, true, EXPLODE_NEW_EXCLUDE_MAIN);
}

Handle(GEOM_Object) GEOMImpl_IShapesOperations::GetSubShape(Handle(GEOM_Object) theMainShape,
                                                            int theID) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theMainShape, shape, "main shape")) {
            return {};
        }
        TopTools_IndexedMapOfShape all;
        TopExp::MapShapes(shape, all);
        // IDs run from 1 to the number of distinct sub-shapes of all types, and the main shape is
        // 1.
        if (theID < 1 || theID > all.Extent()) {
            SetErrorCode("GetSubShape: the sub-shape ID is out of range");
            return {};
        }
        return MakeObject(all(theID));
    });
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_IShapesOperations::MakeSubShapes(
    Handle(GEOM_Object) theMainShape, Handle(TColStd_HArray1OfInteger) theIndices) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(TColStd_HSequenceOfTransient) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theMainShape, shape, "main shape")) {
            return {};
        }
        Handle(TColStd_HSequenceOfTransient) result = new TColStd_HSequenceOfTransient;
        // A null index array gives an empty result with the error code OK.
        if (theIndices.IsNull()) {
            SetErrorCode(OK);
            return result;
        }
        TopTools_IndexedMapOfShape all;
        TopExp::MapShapes(shape, all);
        for (int i = theIndices->Lower(); i <= theIndices->Upper(); ++i) {
            const int id = theIndices->Value(i);
            // One bad ID refuses the whole request; no partial result is handed back.
            if (id < 1 || id > all.Extent()) {
                SetErrorCode("MakeSubShapes: a sub-shape ID is out of range");
                return {};
            }
            result->Append(MakeObject(all(id)));
        }
        SetErrorCode(OK);
        return result;
    });
}

int GEOMImpl_IShapesOperations::GetSubShapeIndex(Handle(GEOM_Object) theMainShape,
                                                 Handle(GEOM_Object) theSubShape) {
    SetErrorCode(KO);
    return Run([&]() -> int {
        TopoDS_Shape shape, sub;
        if (!GetShapeOf(theMainShape, shape, "main shape") ||
            !GetShapeOf(theSubShape, sub, "sub-shape")) {
            return 0;
        }
        TopTools_IndexedMapOfShape all;
        TopExp::MapShapes(shape, all);
        // FindIndex compares with IsSame, so a sub-shape given with another orientation still gets
        // its ID; 0 means it is absent.
        const int index = all.FindIndex(sub);
        if (index == 0) {
            SetErrorCode("GetSubShapeIndex: the shape is not a sub-shape of the main shape");
            return 0;
        }
        SetErrorCode(OK);
        return index;
    });
}

Handle(TColStd_HSequenceOfInteger) GEOMImpl_IShapesOperations::GetSubShapesIndices(
    Handle(GEOM_Object) theMainShape, std::list<Handle(GEOM_Object)> theSubShapes) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(TColStd_HSequenceOfInteger) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theMainShape, shape, "main shape")) {
            return {};
        }
        TopTools_IndexedMapOfShape all;
        TopExp::MapShapes(shape, all);
        Handle(TColStd_HSequenceOfInteger) result = new TColStd_HSequenceOfInteger;
        for (const Handle(GEOM_Object)& object : theSubShapes) {
            TopoDS_Shape sub;
            if (!GetShapeOf(object, sub, "sub-shape")) {
                return {};
            }
            const int index = all.FindIndex(sub);
            if (index == 0) {
                SetErrorCode("GetSubShapesIndices: a shape is not a sub-shape of the main shape");
                return {};
            }
            result->Append(index);
        }
        SetErrorCode(OK);
        return result;
    });
}

int GEOMImpl_IShapesOperations::GetTopologyIndex(Handle(GEOM_Object) theMainShape,
                                                 Handle(GEOM_Object) theSubShape) {
    SetErrorCode(KO);
    return Run([&]() -> int {
        TopoDS_Shape shape, sub;
        if (!GetShapeOf(theMainShape, shape, "main shape") ||
            !GetShapeOf(theSubShape, sub, "sub-shape")) {
            return 0;
        }
        TopTools_IndexedMapOfShape ofType;
        // The index counts only sub-shapes of the sub-shape's own type, unlike GetSubShapeIndex.
        // In a solid whose first child is a shell, the first face has topology index 1 but ID 3.
        TopExp::MapShapes(shape, sub.ShapeType(), ofType);
        const int index = ofType.FindIndex(sub);
        if (index == 0) {
            SetErrorCode("GetTopologyIndex: the shape is not a sub-shape of the main shape");
            return 0;
        }
        SetErrorCode(OK);
        return index;
    });
}

TCollection_AsciiString GEOMImpl_IShapesOperations::GetShapeTypeString(
    Handle(GEOM_Object) theShape) {
    SetErrorCode(KO);
    return Run([&]() -> TCollection_AsciiString {
        TopoDS_Shape shape;
        if (!GetShapeOf(theShape, shape, "shape")) {
            return TCollection_AsciiString();
        }
        TCollection_AsciiString text;
        switch (shape.ShapeType()) {
            case TopAbs_COMPOUND:
                text = "Compound";
                break;
            case TopAbs_COMPSOLID:
                text = "Compound Solid";
                break;
            case TopAbs_SOLID:
                text = "Solid";
                break;
            case TopAbs_SHELL:
                text = "Shell";
                break;
            case TopAbs_FACE: {
                // Faces are named by their surface type; any other surface type is a free face.
                BRepAdaptor_Surface surface(TopoDS::Face(shape));
                switch (surface.GetType()) {
                    case GeomAbs_Plane:
                        text = "Plane";
                        break;
                    case GeomAbs_Cylinder:
                        text = "Cylinder";
                        break;
                    case GeomAbs_Sphere:
                        text = "Sphere";
                        break;
                    case GeomAbs_Torus:
                        text = "Torus";
                        break;
                    case GeomAbs_Cone:
                        text = "Cone";
                        break;
                    default:
                        text = "Free Face";
                        break;
                }
                break;
            }
            case TopAbs_WIRE:
                text = "Wire";
                break;
            case TopAbs_EDGE: {
                BRepAdaptor_Curve curve(TopoDS::Edge(shape));
                switch (curve.GetType()) {
                    case GeomAbs_Line:
                        text = "Line";
                        break;
                    case GeomAbs_Circle:
                        // Circles and ellipses are told from arcs by BRep_Tool::IsClosed, so a
                        // full circle edge reads "Circle" and a part of one reads "Arc".
                        text = BRep_Tool::IsClosed(shape) ? "Circle" : "Arc";
                        break;
                    case GeomAbs_Ellipse:
                        text = BRep_Tool::IsClosed(shape) ? "Ellipse" : "Arc of Ellipse";
                        break;
                    default:
                        text = "Curve";
                        break;
                }
                break;
            }
            case TopAbs_VERTEX:
                text = "Vertex";
                break;
            default:
                text = "Shape";
                break;
        }
        SetErrorCode(OK);
        return text;
    });
}

int GEOMImpl_IShapesOperations::GetShapeType(Handle(GEOM_Object) theShape) {
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theShape, shape, "shape")) {
        // -1 marks failure; otherwise the result is the TopAbs enum value, from 0 for a compound
        // to 7 for a vertex.
        return -1;
    }
    SetErrorCode(OK);
    return static_cast<int>(shape.ShapeType());
}

bool GEOMImpl_IShapesOperations::IsSubShapeBelongsTo(Handle(GEOM_Object) theSubObject,
                                                     int theSubObjectIndex,
                                                     Handle(GEOM_Object) theObject,
                                                     int theObjectIndex) {
    SetErrorCode(KO);
    return Run([&]() -> bool {
        TopoDS_Shape sub, whole;
        if (!GetShapeOf(theSubObject, sub, "sub-object") ||
            !GetShapeOf(theObject, whole, "object")) {
            return false;
        }
        // Index 0 stands for the object itself, otherwise a sub-shape ID.
        auto select = [this](const TopoDS_Shape& shape, int index, TopoDS_Shape& out) {
            // Zero and negative indices both mean the object itself; a positive index is an ID in
            // the object's full map.
            if (index <= 0) {
                out = shape;
                return true;
            }
            TopTools_IndexedMapOfShape all;
            TopExp::MapShapes(shape, all);
            if (index > all.Extent()) {
                SetErrorCode("IsSubShapeBelongsTo: a sub-shape ID is out of range");
                return false;
            }
            out = all(index);
            return true;
        };
        TopoDS_Shape part, container;
        if (!select(sub, theSubObjectIndex, part) || !select(whole, theObjectIndex, container)) {
            return false;
        }
        TopTools_IndexedMapOfShape all;
        TopExp::MapShapes(container, all);
        SetErrorCode(OK);
        // Containment is tested with IsSame over the whole map, which includes the container
        // itself, so a shape belongs to itself whatever its orientation.
        return all.Contains(part);
    });
}

int GEOMImpl_IShapesOperations::NumberOfSubShapes(Handle(GEOM_Object) theShape, int theShapeType) {
    SetErrorCode(KO);
    return Run([&]() -> int {
        TopoDS_Shape shape;
        if (!GetShapeOf(theShape, shape, "shape")) {
            return 0;
        }
        if (!IsValidShapeType(theShapeType)) {
            SetErrorCode("NumberOfSubShapes: invalid shape type");
            return 0;
        }
        TopTools_IndexedMapOfShape map;
        // TopAbs_SHAPE counts distinct sub-shapes of every type, the shape itself included.
        if (theShapeType == TopAbs_SHAPE) {
            TopExp::MapShapes(shape, map);
        } else {
            TopExp::MapShapes(shape, static_cast<TopAbs_ShapeEnum>(theShapeType), map);
        }
        SetErrorCode(OK);
        return map.Extent();
    });
}

int GEOMImpl_IShapesOperations::NumberOfFaces(Handle(GEOM_Object) theShape) {
    return NumberOfSubShapes(theShape, TopAbs_FACE);
}

int GEOMImpl_IShapesOperations::NumberOfEdges(Handle(GEOM_Object) theShape) {
    return NumberOfSubShapes(theShape, TopAbs_EDGE);
}

Handle(GEOM_Object) GEOMImpl_IShapesOperations::ReverseShape(Handle(GEOM_Object) theShapes) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theShapes, shape, "shape")) {
            return {};
        }
        // Only the orientation flag changes; the new object holds the same underlying geometry and
        // sub-shapes.
        return MakeObject(shape.Reversed());
    });
}

Handle(TColStd_HSequenceOfInteger) GEOMImpl_IShapesOperations::GetFreeFacesIDs(
    Handle(GEOM_Object) theShape) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(TColStd_HSequenceOfInteger) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theShape, shape, "shape")) {
            return {};
        }
        TopTools_IndexedDataMapOfShapeListOfShape faceSolids;
        // For each face, the solids that hold it.
        TopExp::MapShapesAndAncestors(shape, TopAbs_FACE, TopAbs_SOLID, faceSolids);
        TopTools_IndexedMapOfShape all;
        TopExp::MapShapes(shape, all);
        Handle(TColStd_HSequenceOfInteger) result = new TColStd_HSequenceOfInteger;
        for (int i = 1; i <= faceSolids.Extent(); ++i) {
            // Count distinct solids: a face may appear twice in one solid.
            TopTools_IndexedMapOfShape solids;
            for (TopTools_ListIteratorOfListOfShape it(faceSolids(i)); it.More(); it.Next()) {
                solids.Add(it.Value());
            }
            // A face is free when it belongs to at most one distinct solid; a face between two
            // glued solids is left out.
            if (solids.Extent() <= 1) {
                result->Append(all.FindIndex(faceSolids.FindKey(i)));
            }
        }
        SetErrorCode(OK);
        return result;
    });
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_IShapesOperations::GetSharedShapes(
    Handle(GEOM_Object) theShape1, Handle(GEOM_Object) theShape2, int theShapeType) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(TColStd_HSequenceOfTransient) {
        TopoDS_Shape s1, s2;
        if (!GetShapeOf(theShape1, s1, "first shape") ||
            !GetShapeOf(theShape2, s2, "second shape")) {
            return {};
        }
        if (!IsValidShapeType(theShapeType) || theShapeType == TopAbs_SHAPE) {
            SetErrorCode("GetSharedShapes: invalid shape type");
            return {};
        }
        const TopAbs_ShapeEnum type = static_cast<TopAbs_ShapeEnum>(theShapeType);
        TopTools_IndexedMapOfShape m1, m2;
        TopExp::MapShapes(s1, type, m1);
        TopExp::MapShapes(s2, type, m2);
        Handle(TColStd_HSequenceOfTransient) result = new TColStd_HSequenceOfTransient;
        // Each sub-shape of the type in the first shape that also occurs in the second, found by
        // IsSame, in the first shape's map order.
        for (int i = 1; i <= m1.Extent(); ++i) {
            if (m2.Contains(m1(i))) {
                result->Append(MakeObject(m1(i)));
            }
        }
        SetErrorCode(OK);
        return result;
    });
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_IShapesOperations::GetSharedShapes(
    std::list<Handle(GEOM_Object)>& theShapes, int theShapeType, bool theMultiShare) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(TColStd_HSequenceOfTransient) {
        if (!IsValidShapeType(theShapeType) || theShapeType == TopAbs_SHAPE) {
            SetErrorCode("GetSharedShapes: invalid shape type");
            return {};
        }
        std::vector<TopoDS_Shape> shapes;
        for (const Handle(GEOM_Object)& object : theShapes) {
            TopoDS_Shape shape;
            if (!GetShapeOf(object, shape, "shape")) {
                return {};
            }
            shapes.push_back(shape);
        }
        // One compound stands for its children.
        if (shapes.size() == 1 && shapes.front().ShapeType() == TopAbs_COMPOUND) {
            TopoDS_Shape compound = shapes.front();
            shapes.clear();
            for (TopoDS_Iterator it(compound); it.More(); it.Next()) {
                shapes.push_back(it.Value());
            }
        }
        // Two shapes are the minimum, counting the children of a single compound.
        if (shapes.size() < 2) {
            SetErrorCode("GetSharedShapes: at least two shapes are needed");
            return {};
        }
        const TopAbs_ShapeEnum type = static_cast<TopAbs_ShapeEnum>(theShapeType);
        TopTools_IndexedMapOfShape order;
        std::vector<int> counts;
        for (const TopoDS_Shape& shape : shapes) {
            TopTools_IndexedMapOfShape own;
            TopExp::MapShapes(shape, type, own);
            for (int i = 1; i <= own.Extent(); ++i) {
                // Add returns the existing index for a shape already seen, and otherwise a new
                // index one past the last. counts therefore grows by exactly one slot per new
                // shape and stays parallel to order. Each shape's own map is distinct, so a shape
                // adds at most one to any count.
                const int index = order.Add(own(i));
                if (index > static_cast<int>(counts.size())) {
                    counts.push_back(0);
                }
                ++counts[index - 1];
            }
        }
        // Multi-shared: in at least two shapes; otherwise: in all of them.
        const int needed = theMultiShare ? 2 : static_cast<int>(shapes.size());
        Handle(TColStd_HSequenceOfTransient) result = new TColStd_HSequenceOfTransient;
        for (int i = 1; i <= order.Extent(); ++i) {
            // Example: with three shapes and an edge in the first and third only, its count is 2.
            // It is kept with theMultiShare and dropped otherwise, since 3 are then needed.
            if (counts[i - 1] >= needed) {
                result->Append(MakeObject(order(i)));
            }
        }
        SetErrorCode(OK);
        return result;
    });
}

// ---------------------------------------------------------------------------
// Sub-shapes on surfaces. Sample points of each sub-shape (vertices, points
// inside edges and faces) are classified against the surface; the state of
// the sub-shape is ON when all are on it, IN (OUT) when none is outside
// (inside) and some inside (outside), INOUT when there are both. For a plane
// the side its normal points to is OUT.

namespace {

Handle(TColStd_HSequenceOfInteger) IdsOn(const TopoDS_Shape& mainShape, int type,
                                         const PointClassifier& classify, GEOMAlgo_State state) {
    // Every distinct sub-shape of the type is rated with MatchesState and reported by its ID in
    // the full map, in the order of the per-type map.
    TopTools_IndexedMapOfShape all;
    TopExp::MapShapes(mainShape, all);
    TopTools_IndexedMapOfShape ofType;
    TopExp::MapShapes(mainShape, static_cast<TopAbs_ShapeEnum>(type), ofType);
    Handle(TColStd_HSequenceOfInteger) ids = new TColStd_HSequenceOfInteger;
    for (int i = 1; i <= ofType.Extent(); ++i) {
        if (MatchesState(ofType(i), classify, state)) {
            ids->Append(all.FindIndex(ofType(i)));
        }
    }
    return ids;
}

}  // namespace

// Builds the classifier of each query; sets the error code and leaves the
// classifier empty when the reference objects are unusable.
namespace {

PointClassifier PlaneClassifier(const gp_Ax1& axis, const gp_Pnt& origin) {
    const gp_Dir normal = axis.Direction();
    return [normal, origin](const gp_Pnt& p) {
        // The signed distance along the normal decides, and the side the normal points to is OUT
        // (+1). With normal +Z through the origin, z = 2 is OUT and z = −3 is IN.
        return SignOf(gp_Vec(origin, p).Dot(gp_Vec(normal)), kClassifyTolerance);
    };
}

PointClassifier CylinderClassifier(const gp_Ax1& axis, const gp_Pnt& origin, double radius) {
    const gp_Lin line(origin, axis.Direction());
    return [line, radius](const gp_Pnt& p) {
        // Distance to the infinite axis line minus the radius, so inside the cylinder is negative.
        // The cylinder has no ends, so height does not count. With radius 2, a point at distance 1
        // is IN, one at 2.0000005 is ON and one at 3 is OUT.
        return SignOf(line.Distance(p) - radius, kClassifyTolerance);
    };
}

PointClassifier SphereClassifier(const gp_Pnt& centre, double radius) {
    return [centre, radius](const gp_Pnt& p) {
        // Distance to the centre minus the radius: for radius 5, a point 4 away is IN and one 6
        // away is OUT.
        return SignOf(centre.Distance(p) - radius, kClassifyTolerance);
    };
}

}  // namespace

// Shared frame of the "on" queries: checks the main shape and the type, lets
// the caller build the classifier from its reference objects, and returns the
// IDs of the matching sub-shapes.
Handle(TColStd_HSequenceOfInteger) GEOMImpl_IShapesOperations::OnIDs(
    const Handle(GEOM_Object)& theShape, int theShapeType, GEOMAlgo_State theState,
    const char* theName, const std::function<void(PointClassifier&)>& theBuild) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(TColStd_HSequenceOfInteger) {
        TopoDS_Shape mainShape;
        if (!GetShapeOf(theShape, mainShape, "shape")) {
            return {};
        }
        if (!IsValidShapeType(theShapeType) || theShapeType == TopAbs_SHAPE) {
            SetErrorCode(TCollection_AsciiString(theName) + ": invalid shape type");
            return {};
        }
        // States outside GEOMAlgo_ST_IN to GEOMAlgo_ST_INOUT are refused before the classifier is
        // built.
        if (theState < GEOMAlgo_ST_IN || theState > GEOMAlgo_ST_INOUT) {
            SetErrorCode(TCollection_AsciiString(theName) + ": invalid state");
            return {};
        }
        PointClassifier classify;
        // The caller's builder reads its reference objects and either fills the classifier or sets
        // its own error and leaves the classifier empty, in which case no IDs are returned.
        theBuild(classify);
        if (!classify) {
            return {};
        }
        Handle(TColStd_HSequenceOfInteger) ids = IdsOn(mainShape, theShapeType, classify, theState);
        SetErrorCode(OK);
        return ids;
    });
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_IShapesOperations::GetSubShapesByIDs(
    const Handle(GEOM_Object)& theShape, const Handle(TColStd_HSequenceOfInteger)& theIDs) {
    if (theIDs.IsNull()) {
        // The ID query failed and has set the error code already.
        return {};
    }
    return Run([&]() -> Handle(TColStd_HSequenceOfTransient) {
        TopTools_IndexedMapOfShape all;
        // The IDs come from the paired ...IDs query on the same shape, so they index this same
        // full map.
        TopExp::MapShapes(theShape->GetValue(), all);
        Handle(TColStd_HSequenceOfTransient) result = new TColStd_HSequenceOfTransient;
        for (int i = 1; i <= theIDs->Length(); ++i) {
            result->Append(MakeObject(all(theIDs->Value(i))));
        }
        SetErrorCode(OK);
        return result;
    });
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_IShapesOperations::GetShapesOnPlane(
    const Handle(GEOM_Object)& theShape, int theShapeType, const Handle(GEOM_Object)& theAx1,
    GEOMAlgo_State theState) {
    return GetSubShapesByIDs(theShape,
                             GetShapesOnPlaneIDs(theShape, theShapeType, theAx1, theState));
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_IShapesOperations::GetShapesOnPlaneWithLocation(
    const Handle(GEOM_Object)& theShape, int theShapeType, const Handle(GEOM_Object)& theAx1,
    const Handle(GEOM_Object)& thePnt, GEOMAlgo_State theState) {
    return GetSubShapesByIDs(theShape, GetShapesOnPlaneWithLocationIDs(theShape, theShapeType,
                                                                       theAx1, thePnt, theState));
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_IShapesOperations::GetShapesOnCylinder(
    const Handle(GEOM_Object)& theShape, int theShapeType, const Handle(GEOM_Object)& theAxis,
    double theRadius, GEOMAlgo_State theState) {
    PRIM_REQUIRE_FINITE(theRadius);
    return GetSubShapesByIDs(
        theShape, GetShapesOnCylinderIDs(theShape, theShapeType, theAxis, theRadius, theState));
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_IShapesOperations::GetShapesOnCylinderWithLocation(
    const Handle(GEOM_Object)& theShape, int theShapeType, const Handle(GEOM_Object)& theAxis,
    const Handle(GEOM_Object)& thePnt, double theRadius, GEOMAlgo_State theState) {
    PRIM_REQUIRE_FINITE(theRadius);
    return GetSubShapesByIDs(
        theShape, GetShapesOnCylinderWithLocationIDs(theShape, theShapeType, theAxis, thePnt,
                                                     theRadius, theState));
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_IShapesOperations::GetShapesOnSphere(
    const Handle(GEOM_Object)& theShape, int theShapeType, const Handle(GEOM_Object)& theCenter,
    double theRadius, GEOMAlgo_State theState) {
    PRIM_REQUIRE_FINITE(theRadius);
    return GetSubShapesByIDs(
        theShape, GetShapesOnSphereIDs(theShape, theShapeType, theCenter, theRadius, theState));
}

Handle(TColStd_HSequenceOfInteger) GEOMImpl_IShapesOperations::GetShapesOnPlaneIDs(
    const Handle(GEOM_Object)& theShape, int theShapeType, const Handle(GEOM_Object)& theAx1,
    GEOMAlgo_State theState) {
    return OnIDs(theShape, theShapeType, theState, "GetShapesOnPlane",
                 [&](PointClassifier& classify) {
                     TopoDS_Shape axisShape;
                     gp_Ax1 axis;
                     if (!GetShapeOf(theAx1, axisShape, "plane axis")) {
                         return;
                     }
                     if (!AxisOf(axisShape, axis)) {
                         SetErrorCode("GetShapesOnPlane: the axis must be a vector or a plane");
                         return;
                     }
                     // The plane passes through the axis location: the first vertex of an edge
                     // vector, or the plane origin of a planar face.
                     classify = PlaneClassifier(axis, axis.Location());
                 });
}

Handle(TColStd_HSequenceOfInteger) GEOMImpl_IShapesOperations::GetShapesOnPlaneWithLocationIDs(
    const Handle(GEOM_Object)& theShape, int theShapeType, const Handle(GEOM_Object)& theAx1,
    const Handle(GEOM_Object)& thePnt, GEOMAlgo_State theState) {
    return OnIDs(
        theShape, theShapeType, theState, "GetShapesOnPlaneWithLocation",
        [&](PointClassifier& classify) {
            TopoDS_Shape axisShape, pointShape;
            gp_Ax1 axis;
            gp_Pnt origin;
            if (!GetShapeOf(theAx1, axisShape, "plane axis") ||
                !GetShapeOf(thePnt, pointShape, "plane location")) {
                return;
            }
            if (!AxisOf(axisShape, axis) || !PointOf(pointShape, origin)) {
                SetErrorCode("GetShapesOnPlaneWithLocation: a vector and a point are expected");
                return;
            }
            classify = PlaneClassifier(axis, origin);
        });
}

Handle(TColStd_HSequenceOfInteger) GEOMImpl_IShapesOperations::GetShapesOnCylinderIDs(
    const Handle(GEOM_Object)& theShape, int theShapeType, const Handle(GEOM_Object)& theAxis,
    double theRadius, GEOMAlgo_State theState) {
    PRIM_REQUIRE_FINITE(theRadius);
    return OnIDs(theShape, theShapeType, theState, "GetShapesOnCylinder",
                 [&](PointClassifier& classify) {
                     TopoDS_Shape axisShape;
                     gp_Ax1 axis;
                     if (!GetShapeOf(theAxis, axisShape, "cylinder axis")) {
                         return;
                     }
                     // !(theRadius > 0) refuses zero and negative radii, and also NaN, for which
                     // every comparison is false.
                     if (!AxisOf(axisShape, axis) || !(theRadius > 0)) {
                         SetErrorCode(
                             "GetShapesOnCylinder: a vector and a positive radius are "
                             "expected");
                         return;
                     }
                     classify = CylinderClassifier(axis, axis.Location(), theRadius);
                 });
}

Handle(TColStd_HSequenceOfInteger) GEOMImpl_IShapesOperations::GetShapesOnCylinderWithLocationIDs(
    const Handle(GEOM_Object)& theShape, int theShapeType, const Handle(GEOM_Object)& theAxis,
    const Handle(GEOM_Object)& thePnt, double theRadius, GEOMAlgo_State theState) {
    PRIM_REQUIRE_FINITE(theRadius);
    return OnIDs(
        theShape, theShapeType, theState, "GetShapesOnCylinderWithLocation",
        [&](PointClassifier& classify) {
            TopoDS_Shape axisShape, pointShape;
            gp_Ax1 axis;
            gp_Pnt origin;
            if (!GetShapeOf(theAxis, axisShape, "cylinder axis") ||
                !GetShapeOf(thePnt, pointShape, "cylinder location")) {
                return;
            }
            if (!AxisOf(axisShape, axis) || !PointOf(pointShape, origin) || !(theRadius > 0)) {
                SetErrorCode(
                    "GetShapesOnCylinderWithLocation: a vector, a point and a "
                    "positive radius are expected");
                return;
            }
            classify = CylinderClassifier(axis, origin, theRadius);
        });
}

Handle(TColStd_HSequenceOfInteger) GEOMImpl_IShapesOperations::GetShapesOnSphereIDs(
    const Handle(GEOM_Object)& theShape, int theShapeType, const Handle(GEOM_Object)& theCenter,
    double theRadius, GEOMAlgo_State theState) {
    PRIM_REQUIRE_FINITE(theRadius);
    return OnIDs(theShape, theShapeType, theState, "GetShapesOnSphere",
                 [&](PointClassifier& classify) {
                     TopoDS_Shape centreShape;
                     gp_Pnt centre;
                     if (!GetShapeOf(theCenter, centreShape, "sphere centre")) {
                         return;
                     }
                     if (!PointOf(centreShape, centre) || !(theRadius > 0)) {
                         SetErrorCode(
                             "GetShapesOnSphere: a point and a positive radius are "
                             "expected");
                         return;
                     }
                     classify = SphereClassifier(centre, theRadius);
                 });
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_IShapesOperations::GetShapesOnQuadrangle(
    const Handle(GEOM_Object)& theShape, int theShapeType,
    const Handle(GEOM_Object)& theTopLeftPoint, const Handle(GEOM_Object)& theTopRightPoint,
    const Handle(GEOM_Object)& theBottomLeftPoint, const Handle(GEOM_Object)& theBottomRightPoint,
    GEOMAlgo_State theState) {
    return GetSubShapesByIDs(
        theShape,
        GetShapesOnQuadrangleIDs(theShape, theShapeType, theTopLeftPoint, theTopRightPoint,
                                 theBottomLeftPoint, theBottomRightPoint, theState));
}

Handle(TColStd_HSequenceOfInteger) GEOMImpl_IShapesOperations::GetShapesOnQuadrangleIDs(
    const Handle(GEOM_Object)& theShape, int theShapeType,
    const Handle(GEOM_Object)& theTopLeftPoint, const Handle(GEOM_Object)& theTopRightPoint,
    const Handle(GEOM_Object)& theBottomLeftPoint, const Handle(GEOM_Object)& theBottomRightPoint,
    GEOMAlgo_State theState) {
    return OnIDs(
        theShape, theShapeType, theState, "GetShapesOnQuadrangle", [&](PointClassifier& classify) {
            // The corners are taken in the order top left, top right, bottom right, bottom left,
            // so that they run round the quadrangle.
            const Handle(GEOM_Object)* objects[4] = {&theTopLeftPoint, &theTopRightPoint,
                                                     &theBottomRightPoint, &theBottomLeftPoint};
            gp_Pnt corners[4];
            for (int i = 0; i < 4; ++i) {
                TopoDS_Shape s;
                if (!GetShapeOf(*objects[i], s, "quadrangle corner")) {
                    return;
                }
                if (!PointOf(s, corners[i])) {
                    SetErrorCode("GetShapesOnQuadrangle: the corners must be points");
                    return;
                }
            }
            // The normal is (TR − TL) × (BL − TL). Example: TL (0,1,0), TR (1,1,0) and BL (0,0,0)
            // give (1,0,0) × (0,−1,0) = (0,0,−1), so points with negative z are OUT.
            gp_Vec n = gp_Vec(corners[0], corners[1]).Crossed(gp_Vec(corners[0], corners[3]));
            // Three corners on one line, or two equal corners, give a zero normal and are refused.
            if (n.Magnitude() < Precision::Confusion()) {
                SetErrorCode("GetShapesOnQuadrangle: the corners do not span a plane");
                return;
            }
            const gp_Dir normal(n);
            const gp_Pnt origin = corners[0];
            // The plane state of points whose projection lies within the
            // quadrangle; any point outside it rejects the shape.
            classify = [normal, origin, corners](const gp_Pnt& p) {
                // h is the signed height above the plane, and q is the point dropped onto the
                // plane.
                const double h = gp_Vec(origin, p).Dot(gp_Vec(normal));
                const gp_Pnt q = p.Translated(-h * gp_Vec(normal));
                for (int i = 0; i < 4; ++i) {
                    const gp_Vec edge(corners[i], corners[(i + 1) % 4]);
                    const gp_Vec toPoint(corners[i], q);
                    // q must lie on the inner side of all four sides, tested by the sign of the
                    // cross product along the normal. In the example above, q = (0.5, 0.5) passes
                    // every side, while q = (0.5, 2) fails the top side and rejects the whole
                    // shape.
                    if (edge.Crossed(toPoint).Dot(gp_Vec(normal)) < -kClassifyTolerance) {
                        return 2;
                    }
                }
                return SignOf(h, kClassifyTolerance);
            };
        });
}

// ---------------------------------------------------------------------------
// In place / same

namespace {

// Sub-shapes of where lying on what: of what's type (for a compound, of the
// type of its first child), every sample point within tolerance of what.
void FindInPlace(const TopoDS_Shape& where, const TopoDS_Shape& what, TopTools_ListOfShape& found) {
    TopAbs_ShapeEnum type = what.ShapeType();
    if (type == TopAbs_COMPOUND) {
        TopoDS_Iterator it(what);
        if (!it.More()) {
            return;
        }
        type = it.Value().ShapeType();
    }
    // A compound has no tolerance of its own, so it uses 1e-5; a vertex of tolerance 1e-4 widens
    // the band to 1e-4.
    const double tol = std::max(1.0e-5, ToleranceOf(what));
    TopTools_IndexedMapOfShape candidates;
    TopExp::MapShapes(where, type, candidates);
    for (int i = 1; i <= candidates.Extent(); ++i) {
        // Each candidate is tested with LiesOn, so a face of where that lies wholly on what
        // counts, while one only partly on it does not.
        if (LiesOn(candidates(i), what, tol)) {
            found.Append(candidates(i));
        }
    }
}

}  // namespace

Handle(GEOM_Object) GEOMImpl_IShapesOperations::GetInPlace(Handle(GEOM_Object) theShapeWhere,
                                                           Handle(GEOM_Object) theShapeWhat) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape where, what;
        if (!GetShapeOf(theShapeWhere, where, "shape where") ||
            !GetShapeOf(theShapeWhat, what, "shape what")) {
            return {};
        }
        TopTools_ListOfShape found;
        FindInPlace(where, what, found);
        if (found.IsEmpty()) {
            SetErrorCode("GetInPlace: no sub-shape found in place");
            return {};
        }
        // The found sub-shapes are gathered in a compound before Unwrap.
        return MakeObject(Unwrap(MakeCompoundOf(found)));
    });
}

Handle(GEOM_Object) GEOMImpl_IShapesOperations::GetInPlaceOld(Handle(GEOM_Object) theShapeWhere,
                                                              Handle(GEOM_Object) theShapeWhat) {
    // Runs the same search as GetInPlace.
    return GetInPlace(theShapeWhere, theShapeWhat);
}

Handle(GEOM_Object) GEOMImpl_IShapesOperations::GetInPlaceByHistory(
    Handle(GEOM_Object) theShapeWhere, Handle(GEOM_Object) theShapeWhat) {
    // Always fails with this message; no object is made.
    SetErrorCode("GetInPlaceByHistory: not supported: this geometry kit keeps no construction history");
    return {};
}

void GEOMImpl_IShapesOperations::GetInPlaceMap(Handle(GEOM_Object) theShapeWhere,
                                               Handle(GEOM_Object) theShapeWhat,
                                               std::vector<std::vector<int>>& theResVec) {
    SetErrorCode(KO);
    // The map is cleared first, so on failure the caller sees an empty map.
    theResVec.clear();
    Run([&] {
        TopoDS_Shape where, what;
        if (!GetShapeOf(theShapeWhere, where, "shape where") ||
            !GetShapeOf(theShapeWhat, what, "shape what")) {
            return;
        }
        TopTools_IndexedMapOfShape all;
        TopExp::MapShapes(where, all);
        // One entry per part of theShapeWhat: its children for a compound,
        // the shape itself otherwise.
        std::vector<TopoDS_Shape> parts;
        if (what.ShapeType() == TopAbs_COMPOUND) {
            for (TopoDS_Iterator it(what); it.More(); it.Next()) {
                parts.push_back(it.Value());
            }
        } else {
            parts.push_back(what);
        }
        // The map is given back only when every part was found.
        std::vector<std::vector<int>> map;
        // Each part gets its own search and one entry of IDs in where's full map, possibly empty;
        // the entries follow the order of the parts.
        for (const TopoDS_Shape& part : parts) {
            TopTools_ListOfShape found;
            FindInPlace(where, part, found);
            std::vector<int> ids;
            for (TopTools_ListIteratorOfListOfShape it(found); it.More(); it.Next()) {
                ids.push_back(all.FindIndex(it.Value()));
            }
            map.push_back(ids);
        }
        theResVec = std::move(map);
        SetErrorCode(OK);
    });
}

Handle(GEOM_Object) GEOMImpl_IShapesOperations::GetSame(const Handle(GEOM_Object)& theShapeWhere,
                                                        const Handle(GEOM_Object)& theShapeWhat) {
    // A null sequence means the ID query failed and has set the error code. Otherwise only the
    // first matching ID is used, in where's per-type map order.
    Handle(TColStd_HSequenceOfInteger) ids = GetSameIDs(theShapeWhere, theShapeWhat);
    if (ids.IsNull()) {
        return {};
    }
    if (ids->IsEmpty()) {
        SetErrorCode("GetSame: no sub-shape is the same as the given shape");
        return {};
    }
    return GetSubShape(theShapeWhere, ids->Value(1));
}

Handle(TColStd_HSequenceOfInteger) GEOMImpl_IShapesOperations::GetSameIDs(
    const Handle(GEOM_Object)& theShapeWhere, const Handle(GEOM_Object)& theShapeWhat) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(TColStd_HSequenceOfInteger) {
        TopoDS_Shape where, what;
        if (!GetShapeOf(theShapeWhere, where, "shape where") ||
            !GetShapeOf(theShapeWhat, what, "shape what")) {
            return {};
        }
        TopTools_IndexedMapOfShape all;
        TopExp::MapShapes(where, all);
        TopTools_IndexedMapOfShape candidates;
        // Only sub-shapes of what's type are candidates. The tolerance has a floor of
        // kClassifyTolerance and grows with what's own tolerance.
        TopExp::MapShapes(where, what.ShapeType(), candidates);
        const double tol = std::max(kClassifyTolerance, ToleranceOf(what));
        Handle(TColStd_HSequenceOfInteger) ids = new TColStd_HSequenceOfInteger;
        for (int i = 1; i <= candidates.Extent(); ++i) {
            // IsSame catches what when it is itself a sub-shape of where; ShapesCoincide catches
            // separate shapes in the same place.
            if (candidates(i).IsSame(what) || ShapesCoincide(candidates(i), what, tol)) {
                ids->Append(all.FindIndex(candidates(i)));
            }
        }
        SetErrorCode(OK);
        return ids;
    });
}

// ---------------------------------------------------------------------------
// On a box / on a shape

Handle(TColStd_HSequenceOfInteger) GEOMImpl_IShapesOperations::GetShapesOnBoxIDs(
    const Handle(GEOM_Object)& theBox, const Handle(GEOM_Object)& theShape, int theShapeType,
    GEOMAlgo_State theState) {
    return OnIDs(theShape, theShapeType, theState, "GetShapesOnBox",
                 [&](PointClassifier& classify) {
                     TopoDS_Shape box;
                     if (!GetShapeOf(theBox, box, "box")) {
                         return;
                     }
                     Bnd_Box bounds;
                     // Both false flags give a box from the exact geometry, without triangulation
                     // or shape tolerances, so the bounds are tight.
                     BRepBndLib::AddOptimal(box, bounds, false, false);
                     if (bounds.IsVoid()) {
                         SetErrorCode("GetShapesOnBox: the box is empty");
                         return;
                     }
                     double x0, y0, z0, x1, y1, z1;
                     bounds.Get(x0, y0, z0, x1, y1, z1);
                     // A coordinate beyond a bound by more than the tolerance makes the point OUT.
                     // Otherwise, a coordinate within the tolerance of a bound makes it ON, and
                     // anything else is IN. For the box 0 to 1 on each axis, (0.5, 0.5, 1) is ON,
                     // (0.5, 0.5, 1.1) is OUT and (0.5, 0.5, 0.5) is IN.
                     classify = [=](const gp_Pnt& p) {
                         const double lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
                         int result = -1;
                         for (int k = 0; k < 3; ++k) {
                             const double c = p.Coord(k + 1);
                             if (c < lo[k] - kClassifyTolerance || c > hi[k] + kClassifyTolerance) {
                                 return 1;
                             }
                             if (c < lo[k] + kClassifyTolerance || c > hi[k] - kClassifyTolerance) {
                                 result = 0;
                             }
                         }
                         return result;
                     };
                 });
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_IShapesOperations::GetShapesOnBox(
    const Handle(GEOM_Object)& theBox, const Handle(GEOM_Object)& theShape, int theShapeType,
    GEOMAlgo_State theState) {
    return GetSubShapesByIDs(theShape, GetShapesOnBoxIDs(theBox, theShape, theShapeType, theState));
}

Handle(TColStd_HSequenceOfInteger) GEOMImpl_IShapesOperations::GetShapesOnShapeIDs(
    const Handle(GEOM_Object)& theCheckShape, const Handle(GEOM_Object)& theShape, int theShapeType,
    GEOMAlgo_State theState) {
    return OnIDs(
        theShape, theShapeType, theState, "GetShapesOnShape", [&](PointClassifier& classify) {
            TopoDS_Shape check;
            if (!GetShapeOf(theCheckShape, check, "check shape")) {
                return;
            }
            if (TopExp_Explorer(check, TopAbs_SOLID).More()) {
                // Solids: the classifier of the solid (ON within tolerance).
                auto classifier = std::make_shared<BRepClass3d_SolidClassifier>(check);
                classify = [classifier](const gp_Pnt& p) {
                    classifier->Perform(p, kClassifyTolerance);
                    switch (classifier->State()) {
                        case TopAbs_IN:
                            return -1;
                        case TopAbs_ON:
                            return 0;
                        default:
                            return 1;
                    }
                };
            } else if (TopExp_Explorer(check, TopAbs_FACE).More()) {
                // Surfaces have no inside: points on them are ON, others OUT.
                auto dist = std::make_shared<BRepExtrema_DistShapeShape>();
                dist->LoadS2(check);
                classify = [dist](const gp_Pnt& p) {
                    dist->LoadS1(BRepBuilderAPI_MakeVertex(p).Vertex());
                    dist->Perform();
                    // A point within the tolerance of the surfaces is ON; every other point, and
                    // every failed distance, is OUT. No point is ever IN, so IN and INOUT never
                    // match against a surface.
                    return dist->IsDone() && dist->Value() <= kClassifyTolerance ? 0 : 1;
                };
            } else {
                // A check shape with neither solids nor faces leaves the classifier empty, so
                // OnIDs returns no IDs.
                SetErrorCode("GetShapesOnShape: the check shape must be a solid or a surface");
            }
        });
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_IShapesOperations::GetShapesOnShape(
    const Handle(GEOM_Object)& theCheckShape, const Handle(GEOM_Object)& theShape, int theShapeType,
    GEOMAlgo_State theState) {
    return GetSubShapesByIDs(theShape,
                             GetShapesOnShapeIDs(theCheckShape, theShape, theShapeType, theState));
}

Handle(GEOM_Object) GEOMImpl_IShapesOperations::GetShapesOnShapeAsCompound(
    const Handle(GEOM_Object)& theCheckShape, const Handle(GEOM_Object)& theShape, int theShapeType,
    GEOMAlgo_State theState) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        Handle(TColStd_HSequenceOfInteger) ids =
            GetShapesOnShapeIDs(theCheckShape, theShape, theShapeType, theState);
        // Null IDs mean the query failed and has set the error code; an empty sequence gives an
        // empty compound.
        if (ids.IsNull()) {
            return {};
        }
        TopTools_IndexedMapOfShape all;
        TopExp::MapShapes(theShape->GetValue(), all);
        TopTools_ListOfShape found;
        for (int i = 1; i <= ids->Length(); ++i) {
            found.Append(all(ids->Value(i)));
        }
        return MakeObject(MakeCompoundOf(found));
    });
}

// ---------------------------------------------------------------------------
// Extension, surfaces, edges

Handle(GEOM_Object) GEOMImpl_IShapesOperations::ExtendEdge(const Handle(GEOM_Object)& theEdge,
                                                           double theMin, double theMax) {
    SetErrorCode(KO);
    PRIM_REQUIRE_FINITE(theMin, theMax);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theEdge, shape, "edge")) {
            return {};
        }
        if (shape.ShapeType() != TopAbs_EDGE) {
            SetErrorCode("ExtendEdge: the argument must be an edge");
            return {};
        }
        // !(theMin < theMax) also refuses equal values, which would give a zero-length edge.
        if (!(theMin < theMax)) {
            SetErrorCode("ExtendEdge: the minimum parameter must be below the maximum");
            return {};
        }
        double f, l;
        Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(shape), f, l);
        if (curve.IsNull()) {
            SetErrorCode("ExtendEdge: the edge has no 3D curve");
            return {};
        }
        // A trimmed curve is replaced by its basis curve, so the new edge can run past the trim.
        Handle(Geom_TrimmedCurve) trimmed = Handle(Geom_TrimmedCurve)::DownCast(curve);
        if (!trimmed.IsNull()) {
            curve = trimmed->BasisCurve();
        }
        // The factors are normalised on the edge's range: 0 is its start and 1 its end. Example:
        // for f = 0 and l = 10, theMin = −0.5 and theMax = 1.5 give a = −5 and b = 15.
        const double a = f + theMin * (l - f);
        const double b = f + theMax * (l - f);
        PRIM_REQUIRE_FINITE(a, b);  // finite factors can still overflow
        // A non-periodic basis curve limits the extension to its own domain, give or take
        // Precision::PConfusion; a periodic one accepts any range.
        if (!curve->IsPeriodic() && (a < curve->FirstParameter() - Precision::PConfusion() ||
                                     b > curve->LastParameter() + Precision::PConfusion())) {
            SetErrorCode("ExtendEdge: the curve of the edge cannot be extended that far");
            return {};
        }
        BRepBuilderAPI_MakeEdge maker(curve, a, b);
        if (!maker.IsDone()) {
            SetErrorCode("ExtendEdge: the edge could not be built");
            return {};
        }
        return MakeObject(maker.Edge());
    });
}

Handle(GEOM_Object) GEOMImpl_IShapesOperations::ExtendFace(const Handle(GEOM_Object)& theFace,
                                                           double theUMin, double theUMax,
                                                           double theVMin, double theVMax) {
    SetErrorCode(KO);
    PRIM_REQUIRE_FINITE(theUMin, theUMax, theVMin, theVMax);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theFace, shape, "face")) {
            return {};
        }
        if (shape.ShapeType() != TopAbs_FACE) {
            SetErrorCode("ExtendFace: the argument must be a face");
            return {};
        }
        if (!(theUMin < theUMax) || !(theVMin < theVMax)) {
            SetErrorCode("ExtendFace: the minimum parameters must be below the maximum ones");
            return {};
        }
        const TopoDS_Face face = TopoDS::Face(shape);
        double u1, u2, v1, v2;
        BRepTools::UVBounds(face, u1, u2, v1, v2);
        Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
        Handle(Geom_RectangularTrimmedSurface) trimmed =
            Handle(Geom_RectangularTrimmedSurface)::DownCast(surface);
        if (!trimmed.IsNull()) {
            surface = trimmed->BasisSurface();
        }
        // The same normalisation applies on the face's UV bounds. Example: U bounds of 0 to 2 with
        // theUMin = −0.25 and theUMax = 1.25 give a = −0.5 and b = 2.5.
        const double a = u1 + theUMin * (u2 - u1), b = u1 + theUMax * (u2 - u1);
        const double c = v1 + theVMin * (v2 - v1), d = v1 + theVMax * (v2 - v1);
        PRIM_REQUIRE_FINITE(a, b, c, d);  // finite factors can still overflow
        double su1, su2, sv1, sv2;
        surface->Bounds(su1, su2, sv1, sv2);
        const double eps = Precision::PConfusion();
        // Each direction is bounded only when the surface is not periodic in it.
        if ((!surface->IsUPeriodic() && (a < su1 - eps || b > su2 + eps)) ||
            (!surface->IsVPeriodic() && (c < sv1 - eps || d > sv2 + eps))) {
            SetErrorCode("ExtendFace: the surface of the face cannot be extended that far");
            return {};
        }
        // The new face is the whole UV rectangle a..b by c..d on the untrimmed surface; the old
        // boundary and any holes are not carried over.
        BRepBuilderAPI_MakeFace maker(surface, a, b, c, d, Precision::Confusion());
        if (!maker.IsDone()) {
            SetErrorCode("ExtendFace: the face could not be built");
            return {};
        }
        TopoDS_Shape result = maker.Face();
        // The maker builds a forward face, so a reversed source face gets its orientation back and
        // its normal keeps pointing the same way.
        if (face.Orientation() == TopAbs_REVERSED) {
            result.Reverse();
        }
        return MakeObject(result);
    });
}

Handle(GEOM_Object) GEOMImpl_IShapesOperations::MakeSurfaceFromFace(
    const Handle(GEOM_Object)& theFace) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theFace, shape, "face")) {
            return {};
        }
        if (shape.ShapeType() != TopAbs_FACE) {
            SetErrorCode("MakeSurfaceFromFace: the argument must be a face");
            return {};
        }
        const TopoDS_Face face = TopoDS::Face(shape);
        double u1, u2, v1, v2;
        BRepTools::UVBounds(face, u1, u2, v1, v2);
        Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
        // The new face covers the full UV rectangle of the old face on its surface; holes and
        // curved trimming are not carried over.
        BRepBuilderAPI_MakeFace maker(surface, u1, u2, v1, v2, Precision::Confusion());
        if (!maker.IsDone()) {
            SetErrorCode("MakeSurfaceFromFace: the face could not be built");
            return {};
        }
        return MakeObject(maker.Face());
    });
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_IShapesOperations::GetSubShapeEdgeSorted(
    const Handle(GEOM_Object)& theShape, const Handle(GEOM_Object)& theStartPoint) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(TColStd_HSequenceOfTransient) {
        TopoDS_Shape shape, startShape;
        if (!GetShapeOf(theShape, shape, "shape") ||
            !GetShapeOf(theStartPoint, startShape, "start point")) {
            return {};
        }
        gp_Pnt start;
        if (!PointOf(startShape, start)) {
            SetErrorCode("GetSubShapeEdgeSorted: the start point must be a vertex");
            return {};
        }
        Handle(TopTools_HSequenceOfShape) edges = new TopTools_HSequenceOfShape;
        TopTools_IndexedMapOfShape edgeMap;
        TopExp::MapShapes(shape, TopAbs_EDGE, edgeMap);
        for (int i = 1; i <= edgeMap.Extent(); ++i) {
            edges->Append(edgeMap(i));
        }
        if (edges->IsEmpty()) {
            SetErrorCode("GetSubShapeEdgeSorted: the shape has no edges");
            return {};
        }
        Handle(TopTools_HSequenceOfShape) wires = new TopTools_HSequenceOfShape;
        // With the true flag, edges join only where they share a vertex, so the chain follows the
        // shape's own topology. Any break gives more than one wire and is refused.
        ShapeAnalysis_FreeBounds::ConnectEdgesToWires(edges, Precision::Confusion(), true, wires);
        if (wires->Length() != 1) {
            SetErrorCode("GetSubShapeEdgeSorted: the edges do not form one chain");
            return {};
        }
        std::vector<TopoDS_Edge> chain;
        for (BRepTools_WireExplorer it(TopoDS::Wire(wires->Value(1))); it.More(); it.Next()) {
            chain.push_back(it.Current());
        }
        // Start the chain at the end (or, for a closed chain, at the vertex)
        // nearest to the start point.
        auto startOf = [](const TopoDS_Edge& e) {
            return BRep_Tool::Pnt(TopExp::FirstVertex(e, true));
        };
        auto endOf = [](const TopoDS_Edge& e) {
            return BRep_Tool::Pnt(TopExp::LastVertex(e, true));
        };
        // The chain is closed when its first start and its last end coincide within
        // Precision::Confusion.
        const bool closed =
            startOf(chain.front()).Distance(endOf(chain.back())) < Precision::Confusion();
        if (closed) {
            size_t best = 0;
            for (size_t i = 1; i < chain.size(); ++i) {
                if (startOf(chain[i]).Distance(start) < startOf(chain[best]).Distance(start)) {
                    best = i;
                }
            }
            // A closed chain is rotated so that the edge starting nearest the start point comes
            // first. Example: with four edges and the start point at the start of the third, the
            // order becomes 3, 4, 1, 2.
            std::rotate(chain.begin(), chain.begin() + best, chain.end());
        } else if (endOf(chain.back()).Distance(start) < startOf(chain.front()).Distance(start)) {
            std::reverse(chain.begin(), chain.end());
        }
        // Hand back the edges of the shape itself (the chain may hold them
        // with another orientation).
        Handle(TColStd_HSequenceOfTransient) result = new TColStd_HSequenceOfTransient;
        for (const TopoDS_Edge& e : chain) {
            // FindIndex ignores orientation, so each chain edge maps back to the shape's own edge;
            // an edge that is not found is handed back as the chain holds it.
            const int index = edgeMap.FindIndex(e);
            result->Append(MakeObject(index > 0 ? edgeMap(index) : TopoDS_Shape(e)));
        }
        SetErrorCode(OK);
        return result;
    });
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_IShapesOperations::GetSubShapesWithTolerance(
    const Handle(GEOM_Object)& theShape, int theShapeType,
    GEOMUtils::ComparisonCondition theCondition, double theTolerance) {
    SetErrorCode(KO);
    PRIM_REQUIRE_FINITE(theTolerance);
    return Run([&]() -> Handle(TColStd_HSequenceOfTransient) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theShape, shape, "shape")) {
            return {};
        }
        // Only faces, edges and vertices have a tolerance in ToleranceOf.
        if (theShapeType != TopAbs_FACE && theShapeType != TopAbs_EDGE &&
            theShapeType != TopAbs_VERTEX) {
            SetErrorCode("GetSubShapesWithTolerance: the type must be face, edge or vertex");
            return {};
        }
        TopTools_IndexedMapOfShape map;
        TopExp::MapShapes(shape, static_cast<TopAbs_ShapeEnum>(theShapeType), map);
        Handle(TColStd_HSequenceOfTransient) result = new TColStd_HSequenceOfTransient;
        for (int i = 1; i <= map.Extent(); ++i) {
            // Example: with CC_GT and 1e-7, a vertex of tolerance 1e-6 is returned and one of 1e-7
            // is not.
            if (CompareTolerance(ToleranceOf(map(i)), theCondition, theTolerance)) {
                result->Append(MakeObject(map(i)));
            }
        }
        SetErrorCode(OK);
        return result;
    });
}

void GEOMImpl_IShapesOperations::GetSortedHLREdges(const Handle(GEOM_Object)& theShape,
                                                   gp_Pnt thePoint, gp_Dir theDir,
                                                   Handle(TColStd_HSequenceOfTransient)& theVisible,
                                                   Handle(TColStd_HSequenceOfTransient)& theHidden,
                                                   bool includeHidden) {
    SetErrorCode(KO);
    // The sequences are created when null and emptied before any check, so even a failed call
    // leaves them valid and empty.
    if (theVisible.IsNull()) {
        theVisible = new TColStd_HSequenceOfTransient;
    }
    if (theHidden.IsNull()) {
        theHidden = new TColStd_HSequenceOfTransient;
    }
    theVisible->Clear();
    theHidden->Clear();
    PRIM_REQUIRE_FINITE_OR(void(), thePoint, theDir);
    Run([&] {
        TopoDS_Shape shape;
        if (!GetShapeOf(theShape, shape, "shape")) {
            return;
        }
        // An edge is visible when the ray from the camera to the middle of
        // the edge meets no face before it; edges behind the camera are
        // hidden.
        IntCurvesFace_ShapeIntersector intersector;
        // A shape without faces has nothing that could hide an edge, so only the direction test
        // applies.
        const bool hasFaces = TopExp_Explorer(shape, TopAbs_FACE).More();
        if (hasFaces) {
            intersector.Load(shape, Precision::Confusion());
        }
        TopTools_IndexedMapOfShape edges;
        TopExp::MapShapes(shape, TopAbs_EDGE, edges);
        for (int i = 1; i <= edges.Extent(); ++i) {
            const TopoDS_Edge& edge = TopoDS::Edge(edges(i));
            // Degenerated edges have no length to see and are left out of both lists.
            if (BRep_Tool::Degenerated(edge)) {
                continue;
            }
            BRepAdaptor_Curve curve(edge);
            const gp_Pnt middle =
                curve.Value(0.5 * (curve.FirstParameter() + curve.LastParameter()));
            const gp_Vec ray(thePoint, middle);
            const double distance = ray.Magnitude();
            // An edge is a candidate only when its middle lies in front of the camera (a positive
            // component along theDir) and not at the camera position itself.
            bool visible = distance > Precision::Confusion() && ray.Dot(gp_Vec(theDir)) > 0;
            if (visible && hasFaces) {
                // The ray stops eps short of the middle, so the faces that hold the edge, which
                // pass through the middle, do not hide it. Example: at distance 100, eps is 1e-4;
                // at distance 0.5 the floor of 1e-6 applies.
                const double eps = std::max(1.0e-6, 1.0e-6 * distance);
                intersector.Perform(gp_Lin(thePoint, gp_Dir(ray)), 0.0, distance - eps);
                // A failed intersection counts as visible rather than hidden.
                visible = !intersector.IsDone() || intersector.NbPnt() == 0;
            }
            if (visible) {
                theVisible->Append(MakeObject(edge));
            } else if (includeHidden) {
                theHidden->Append(MakeObject(edge));
            }
        }
        SetErrorCode(OK);
    });
}
