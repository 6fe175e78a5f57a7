// Curve family of the kit: circles, arcs, ellipses, polylines, splines,
// isolines, 2D polylines and the unsupported sketchers.
#include <cmath>
#include <functional>
#include <list>
#include <vector>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Tool.hxx>
#include <TColStd_HArray1OfByte.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>
#include <gtest/gtest.h>

#include "geomkit/GEOMImpl_I3DPrimOperations.h"
#include "geomkit/GEOMImpl_IBasicOperations.h"
#include "geomkit/GEOMImpl_ICurvesOperations.h"
#include "geomkit/tests/GeomKitTestSupport.h"

using namespace kittest;

namespace {

// Each test builds its inputs through basic and prim and checks one family of calls on ops. It
// reads ops->IsDone and ops->GetErrorCode straight after the call it checks, so those readings
// belong to that call.
class CurveOperations : public ::testing::Test {
protected:
    GEOMImpl_ICurvesOperations* ops = Engine()->GetICurvesOperations();
    GEOMImpl_IBasicOperations* basic = Engine()->GetIBasicOperations();
    GEOMImpl_I3DPrimOperations* prim = Engine()->GetI3DPrimOperations();

    Handle(GEOM_Object) P(double x, double y, double z) { return basic->MakePointXYZ(x, y, z); }
    Handle(GEOM_Object) V(double x, double y, double z) {
        return basic->MakeVectorDXDYDZ(x, y, z);
    }
    // BRepExtrema gives the least distance between the whole shape and a vertex at p. A result
    // near 0 means p lies on the curve, which is how the tests check that a curve passes through a
    // point.
    double DistanceTo(const Handle(GEOM_Object)& o, const gp_Pnt& p) {
        BRepExtrema_DistShapeShape d(o->GetValue(), BRepBuilderAPI_MakeVertex(p).Vertex());
        return d.Value();
    }
    // End points of an edge or an open wire, following orientation.
    std::pair<gp_Pnt, gp_Pnt> Ends(const Handle(GEOM_Object)& o) {
        TopoDS_Vertex a, b;
        // With Standard_True, the edge's orientation picks which vertex comes first. Any shape
        // that is not an edge is cast to a wire, so callers pass only edges or wires.
        if (o->GetValue().ShapeType() == TopAbs_EDGE) {
            TopExp::Vertices(TopoDS::Edge(o->GetValue()), a, b, Standard_True);
        } else {
            TopExp::Vertices(TopoDS::Wire(o->GetValue()), a, b);
        }
        return {BRep_Tool::Pnt(a), BRep_Tool::Pnt(b)};
    }
};

// Each case builds one curve and compares its length with a closed form.
TEST_F(CurveOperations, CirclesAndEllipses) {
    struct Case {
        const char* name;
        std::function<Handle(GEOM_Object)()> make;
        double length;
    };
    // Perimeter of an ellipse with semi-axes 5 and 3 (Ramanujan's second
    // approximation is exact to far below the tolerance used here).
    const double h = std::pow(5.0 - 3.0, 2) / std::pow(5.0 + 3.0, 2);
    // With h = (2/8)^2 = 0.0625, this gives 8π·(1 + 0.1875/11.9526) ≈ 25.53 for the ellipse with
    // semi-axes 5 and 3.
    const double ellipse = M_PI * 8.0 * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h)));
    // For "centre and two points", the radius is the distance from (1,1,0) to (4,5,0): sqrt(9+16)
    // = 5. That gives the same 10π as the other circles.
    std::vector<Case> cases = {
        {"three points", [&] { return ops->MakeCircleThreePnt(P(5, 0, 0), P(0, 5, 0), P(-5, 0, 0)); },
         10 * M_PI},
        {"centre and two points",
         [&] { return ops->MakeCircleCenter2Pnt(P(1, 1, 0), P(4, 5, 0), P(0, 0, 7)); }, 10 * M_PI},
        {"point, vector, radius", [&] { return ops->MakeCirclePntVecR(P(0, 0, 0), V(0, 0, 1), 5); },
         10 * M_PI},
        {"ellipse", [&] { return ops->MakeEllipse(P(0, 0, 0), V(0, 0, 1), 5, 3, V(1, 1, 0)); },
         ellipse},
        {"ellipse with a slanted major vector",
         [&] { return ops->MakeEllipse(P(0, 0, 0), V(0, 0, 1), 5, 3, V(1, 0, 4)); }, ellipse},
    };
    // An ASSERT failure inside this loop ends the whole test, not just the current case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Handle(GEOM_Object) curve = c.make();
        ASSERT_FALSE(curve.IsNull()) << Code(ops->GetErrorCode());
        EXPECT_TRUE(ops->IsDone());
        EXPECT_NEAR(Length(curve), c.length, 1e-6);
    }
    // The major axis follows the given vector.
    Handle(GEOM_Object) tilted = ops->MakeEllipse(P(0, 0, 0), V(0, 0, 1), 5, 3, V(1, 1, 0));
    // The major radius 5 along the unit vector of (1,1,0) puts (3.5355, 3.5355, 0) on the curve.
    EXPECT_NEAR(DistanceTo(tilted, gp_Pnt(5 / std::sqrt(2.0), 5 / std::sqrt(2.0), 0)), 0, 1e-7);

    // The refused inputs are a negative radius, a zero radius and a major radius below the minor
    // one. They also include a null major vector, a major vector (0,0,2) parallel to the normal,
    // and three collinear points.
    EXPECT_TRUE(ops->MakeCirclePntVecR(P(0, 0, 0), V(0, 0, 1), -1).IsNull());
    EXPECT_TRUE(ops->MakeCirclePntVecR(P(0, 0, 0), V(0, 0, 1), 0).IsNull());
    EXPECT_TRUE(ops->MakeEllipse(P(0, 0, 0), V(0, 0, 1), 3, 5, V(1, 0, 0)).IsNull());
    EXPECT_TRUE(ops->MakeEllipse(P(0, 0, 0), V(0, 0, 1), 5, 3, Handle(GEOM_Object)()).IsNull());
    EXPECT_TRUE(ops->MakeEllipse(P(0, 0, 0), V(0, 0, 1), 5, 3, V(0, 0, 2)).IsNull());
    EXPECT_TRUE(ops->MakeCircleThreePnt(P(0, 0, 0), P(1, 0, 0), P(2, 0, 0)).IsNull());
}

TEST_F(CurveOperations, ArcsRunFromStartToEnd) {
    // All three points lie on the circle of radius 5 about the origin. The arc through (0,5,0) is
    // the half from +X to -X, of length 5π ≈ 15.71.
    Handle(GEOM_Object) half = ops->MakeArc(P(5, 0, 0), P(0, 5, 0), P(-5, 0, 0));
    ASSERT_FALSE(half.IsNull());
    EXPECT_NEAR(Length(half), 5 * M_PI, 1e-7);

    // Centre, start, end: the short way, or the long way with theSense.
    Handle(GEOM_Object) quarter = ops->MakeArcCenter(P(0, 0, 0), P(5, 0, 0), P(0, 9, 0), false);
    Handle(GEOM_Object) threeQuarters =
        ops->MakeArcCenter(P(0, 0, 0), P(5, 0, 0), P(0, 9, 0), true);
    ASSERT_FALSE(quarter.IsNull());
    ASSERT_FALSE(threeQuarters.IsNull());
    EXPECT_NEAR(Length(quarter), 2.5 * M_PI, 1e-7);
    EXPECT_NEAR(Length(threeQuarters), 7.5 * M_PI, 1e-7);
    // Whichever way round the arc goes, it must start at the start point and finish on the
    // radius-5 circle in the end point's direction.
    for (const Handle(GEOM_Object)& arc : {quarter, threeQuarters}) {
        auto ends = Ends(arc);
        EXPECT_NEAR(ends.first.Distance(gp_Pnt(5, 0, 0)), 0, 1e-7);
        EXPECT_NEAR(ends.second.Distance(gp_Pnt(0, 5, 0)), 0, 1e-7);
    }

    // Quarter of the ellipse with semi-axes 5 and 3.
    const double h = std::pow(5.0 - 3.0, 2) / std::pow(5.0 + 3.0, 2);
    const double perimeter = M_PI * 8.0 * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h)));
    // The start lies on the major axis at 5 and the end on the minor axis at 3. That makes a
    // quarter ellipse of about 25.53 / 4 ≈ 6.38.
    Handle(GEOM_Object) ellipseArc = ops->MakeArcOfEllipse(P(0, 0, 0), P(5, 0, 0), P(0, 3, 0));
    ASSERT_FALSE(ellipseArc.IsNull()) << Code(ops->GetErrorCode());
    EXPECT_NEAR(Length(ellipseArc), perimeter / 4, 1e-6);
    auto ends = Ends(ellipseArc);
    EXPECT_NEAR(ends.first.Distance(gp_Pnt(5, 0, 0)), 0, 1e-7);
    EXPECT_NEAR(ends.second.Distance(gp_Pnt(0, 3, 0)), 0, 1e-7);
    // An end point beyond the major radius cannot lie on such an ellipse.
    EXPECT_TRUE(ops->MakeArcOfEllipse(P(0, 0, 0), P(5, 0, 0), P(6, 1, 0)).IsNull());
    // A start point equal to the centre gives a radius of 0, so the arc is refused.
    EXPECT_TRUE(ops->MakeArcCenter(P(0, 0, 0), P(0, 0, 0), P(0, 9, 0), false).IsNull());
}

TEST_F(CurveOperations, PolylinesAndSplines) {
    std::list<Handle(GEOM_Object)> square = {P(0, 0, 0), P(10, 0, 0), P(10, 10, 0), P(0, 10, 0)};
    // The open polyline has three sides of 10, giving 30. Closing it adds the side from (0,10,0)
    // back to (0,0,0), giving 40 and 4 edges.
    Handle(GEOM_Object) open = ops->MakePolyline(square, false);
    Handle(GEOM_Object) closed = ops->MakePolyline(square, true);
    ASSERT_FALSE(open.IsNull());
    ASSERT_FALSE(closed.IsNull());
    EXPECT_NEAR(Length(open), 30, 1e-9);
    EXPECT_NEAR(Length(closed), 40, 1e-9);
    EXPECT_FALSE(BRep_Tool::IsClosed(open->GetValue()));
    EXPECT_TRUE(BRep_Tool::IsClosed(closed->GetValue()));
    EXPECT_EQ(Count(closed, TopAbs_EDGE), 4);
    // The refused lists are a single point, a list with a null second point, and an empty list.
    EXPECT_TRUE(ops->MakePolyline({P(1, 1, 1)}, false).IsNull());
    EXPECT_TRUE(ops->MakePolyline({P(1, 1, 1), Handle(GEOM_Object)()}, false).IsNull());
    // The message counts points from 1, so the null at list position 1 is reported as point 2.
    EXPECT_EQ(Code(ops->GetErrorCode()), "Null object given as point 2");
    EXPECT_TRUE(ops->MakePolyline({}, false).IsNull());

    // Bezier poles: the curve starts and ends at the outer poles.
    Handle(GEOM_Object) bezier = ops->MakeSplineBezier(square, false);
    ASSERT_FALSE(bezier.IsNull());
    auto ends = Ends(bezier);
    EXPECT_NEAR(ends.first.Distance(gp_Pnt(0, 0, 0)), 0, 1e-9);
    EXPECT_NEAR(ends.second.Distance(gp_Pnt(0, 10, 0)), 0, 1e-9);
    // (10,0,0) is an inner pole, which only pulls the curve. The curve passes more than 1 away
    // from it.
    EXPECT_GT(DistanceTo(bezier, gp_Pnt(10, 0, 0)), 1.0);  // not interpolated
    Handle(GEOM_Object) closedBezier = ops->MakeSplineBezier(square, true);
    ASSERT_FALSE(closedBezier.IsNull());
    EXPECT_TRUE(BRep_Tool::IsClosed(closedBezier->GetValue()));

    // Interpolation passes through every point, in the given or nearest order.
    std::list<Handle(GEOM_Object)> zigzag = {P(0, 0, 0), P(20, 0, 0), P(10, 1, 0), P(30, 1, 0)};
    // All four combinations of reordering and closing must pass through every point. The result
    // must be closed exactly when asked.
    for (bool reorder : {false, true}) {
        for (bool closedSpline : {false, true}) {
            Handle(GEOM_Object) spline = ops->MakeSplineInterpolation(zigzag, closedSpline, reorder);
            ASSERT_FALSE(spline.IsNull()) << Code(ops->GetErrorCode());
            for (const gp_Pnt& p : {gp_Pnt(0, 0, 0), gp_Pnt(20, 0, 0), gp_Pnt(10, 1, 0),
                                    gp_Pnt(30, 1, 0)}) {
                EXPECT_NEAR(DistanceTo(spline, p), 0, 1e-6);
            }
            EXPECT_EQ(BRep_Tool::IsClosed(spline->GetValue()), closedSpline);
        }
    }
    // Reordering visits (0,0) (10,1) (20,0) (30,1): a much shorter curve.
    EXPECT_LT(Length(ops->MakeSplineInterpolation(zigzag, false, true)),
              Length(ops->MakeSplineInterpolation(zigzag, false, false)) - 10);

    // Tangents at the ends: leave along +Y, arrive along +Y.
    Handle(GEOM_Object) tangent = ops->MakeSplineInterpolWithTangents(
        {P(0, 0, 0), P(10, 0, 0)}, V(0, 1, 0), V(0, 1, 0));
    ASSERT_FALSE(tangent.IsNull());
    EXPECT_GT(Length(tangent), 10.5);
    // A null end tangent is refused.
    EXPECT_TRUE(ops->MakeSplineInterpolWithTangents({P(0, 0, 0), P(10, 0, 0)}, V(0, 1, 0),
                                                    Handle(GEOM_Object)())
                    .IsNull());
}

TEST_F(CurveOperations, IsolinesOfACylinder) {
    // The cylinder has radius 5 and height 10. The loop keeps the last face whose surface is a
    // cylinder.
    Handle(GEOM_Object) cylinder = prim->MakeCylinderRH(5, 10);
    TopoDS_Shape lateralFace;
    for (TopExp_Explorer exp(cylinder->GetValue(), TopAbs_FACE); exp.More(); exp.Next()) {
        if (BRepAdaptor_Surface(TopoDS::Face(exp.Current())).GetType() == GeomAbs_Cylinder) {
            lateralFace = exp.Current();
        }
    }
    ASSERT_FALSE(lateralFace.IsNull());
    Handle(GEOM_Object) lateral = Wrap(lateralFace);
    // 0.5 behaves as a fraction of the face's parameter range. The generator spans the full height
    // of 10, and the circle sits at Z = 5, half of that height.
    Handle(GEOM_Object) uIso = ops->MakeIsoline(lateral, true, 0.5);  // a straight generator
    Handle(GEOM_Object) vIso = ops->MakeIsoline(lateral, false, 0.5);  // the middle circle
    ASSERT_FALSE(uIso.IsNull());
    ASSERT_FALSE(vIso.IsNull());
    EXPECT_NEAR(Length(uIso), 10, 1e-9);
    EXPECT_NEAR(Length(vIso), 10 * M_PI, 1e-9);
    EXPECT_NEAR(Centre(vIso).Z(), 5, 1e-9);
    // The value 1.5 lies outside that range, so the isoline is refused.
    EXPECT_TRUE(ops->MakeIsoline(lateral, true, 1.5).IsNull());
    EXPECT_TRUE(ops->MakeIsoline(Handle(GEOM_Object)(), true, 0.5).IsNull());
}

TEST_F(CurveOperations, Polylines2DOnAWorkingPlane) {
    // A closed square and an open spline, on the plane through (0,0,5)
    // with normal +Z and X along +Y.
    std::list<std::list<double>> coords = {{0, 0, 4, 0, 4, 4, 0, 4}, {0, 0, 2, 1, 4, 0}};
    // The arrays are indexed from 1. Entry 1 describes the first coordinate list and entry 2 the
    // second.
    Handle(TColStd_HArray1OfByte) types = new TColStd_HArray1OfByte(1, 2);
    types->SetValue(1, 0);
    types->SetValue(2, 1);
    Handle(TColStd_HArray1OfByte) closeds = new TColStd_HArray1OfByte(1, 2);
    closeds->SetValue(1, 1);
    closeds->SetValue(2, 0);
    Handle(TColStd_HArray1OfReal) plane = new TColStd_HArray1OfReal(1, 9);
    // The nine values are the origin (0,0,5), the normal (0,0,1) and the X direction (0,1,0).
    const double values[9] = {0, 0, 5, 0, 0, 1, 0, 1, 0};
    for (int i = 0; i < 9; ++i) {
        plane->SetValue(i + 1, values[i]);
    }
    // Each inner list holds x,y pairs. The square's 2D corner (4,0) maps to origin + 4·X =
    // (0,4,5).
    Handle(GEOM_Object) sketch = ops->MakePolyline2D(coords, nullptr, types, closeds, plane);
    ASSERT_FALSE(sketch.IsNull()) << Code(ops->GetErrorCode());
    EXPECT_EQ(sketch->GetValue().ShapeType(), TopAbs_COMPOUND);
    EXPECT_EQ(Count(sketch, TopAbs_WIRE), 2);
    EXPECT_NEAR(DistanceTo(sketch, gp_Pnt(0, 4, 5)), 0, 1e-9);  // x = 4 lies along +Y
    // Y of the plane is Z x X = -X: the spline's middle point (2, 1) sits at
    // (-1, 2, 5).
    EXPECT_NEAR(DistanceTo(sketch, gp_Pnt(-1, 2, 5)), 0, 1e-6);

    // The same square on a marker placed at the origin (global XY).
    Handle(GEOM_Object) marker = basic->MakeMarker(0, 0, 0, 1, 0, 0, 0, 1, 0);
    // A single coordinate list gives a plain wire rather than a compound. The length is 4 sides ×
    // 4 = 16.
    Handle(GEOM_Object) square =
        ops->MakePolyline2DOnPlane({{0, 0, 4, 0, 4, 4, 0, 4}}, nullptr, types, closeds, marker);
    ASSERT_FALSE(square.IsNull()) << Code(ops->GetErrorCode());
    EXPECT_EQ(square->GetValue().ShapeType(), TopAbs_WIRE);
    EXPECT_NEAR(Length(square), 16, 1e-9);

    // Three numbers cannot form x,y pairs, and an empty set of lists has no curve, so both are
    // refused.
    EXPECT_TRUE(ops->MakePolyline2D({{0, 0, 1}}, nullptr, types, closeds, plane).IsNull());
    EXPECT_TRUE(ops->MakePolyline2D({}, nullptr, types, closeds, plane).IsNull());
}

TEST_F(CurveOperations, SketcherCommandsAreRefusedNotFaked) {
    std::vector<std::function<Handle(GEOM_Object)()>> calls = {
        [&] { return ops->MakeSketcher("Sketcher:F 0 0:TT 10 0:WW", {0, 0, 0, 0, 0, 1, 1, 0, 0}); },
        [&] { return ops->MakeSketcherOnPlane("Sketcher:F 0 0:TT 10 0:WW", P(0, 0, 0)); },
        [&] { return ops->Make3DSketcherCommand("3DSketcher:TT 0 0 0:TT 1 0 0"); },
    };
    for (auto& call : calls) {
        // Each command form must return null with the stated message.
        EXPECT_TRUE(call().IsNull());
        EXPECT_NE(Code(ops->GetErrorCode()).find("not supported by this geometry kit"),
                  std::string::npos);
    }
    // The coordinate form of the 3D sketch is a plain polyline.
    Handle(GEOM_Object) sketch = ops->Make3DSketcher({0, 0, 0, 3, 0, 0, 3, 4, 0});
    // The numbers are read as x,y,z triples. The legs from (0,0,0) to (3,0,0) to (3,4,0) measure 3
    // + 4 = 7.
    ASSERT_FALSE(sketch.IsNull());
    EXPECT_NEAR(Length(sketch), 7, 1e-9);
    // Five numbers are not a whole number of triples.
    EXPECT_TRUE(ops->Make3DSketcher({0, 0, 0, 3, 0}).IsNull());
}

// Curves from expressions in t: a helix and a parabola as polylines, Bezier
// segments and interpolated splines, their lengths against the closed forms.
TEST_F(CurveOperations, ParametricCurvesFollowTheirExpressions) {
    using C = GEOMImpl_ICurvesOperations;
    struct Shape {
        const char *x, *y, *z;
        double t0, t1, length;
    };
    const double turns = 2.0, r = 3.0, pitch = 0.5;  // z rises 0.5 per radian
    const double a = 2.0;                            // parabola y = t^2 over [0, a]
    // For the helix, t runs to 4π with sqrt(9 + 0.25) ≈ 3.041 per radian, about 38.22 in all. For
    // the parabola, 1·sqrt(17) + asinh(4)/4 ≈ 4.123 + 0.524 ≈ 4.647.
    const std::vector<Shape> shapes = {
        {"3*cos(t)", "3*sin(t)", "0.5*t", 0.0, turns * 2 * M_PI,
         turns * 2 * M_PI * std::sqrt(r * r + pitch * pitch)},
        {"t", "t^2", "0", 0.0, a, a / 2 * std::sqrt(1 + 4 * a * a) + std::asinh(2 * a) / 4},
    };
    struct Kind {
        C::CurveType type;
        // Chords come up short of the arc, so the polyline gets the loosest bound.
        double tolerance;  // relative, for 400 steps
    };
    for (const Shape& shape : shapes) {
        for (const Kind& kind : {Kind{C::Polyline, 1e-4}, Kind{C::Bezier, 1e-8},
                                 Kind{C::Interpolation, 1e-7}}) {
            SCOPED_TRACE(std::string(shape.y) + " type " + std::to_string(kind.type));
            // By the number of steps, and by a step that divides the range.
            for (const bool bySteps : {true, false}) {
                // Both calls sample the same 400 intervals: one passes the count, the other passes
                // a step of (t1 - t0)/400.
                Handle(GEOM_Object) curve = ops->MakeCurveParametric(
                    shape.x, shape.y, shape.z, shape.t0, shape.t1, (shape.t1 - shape.t0) / 400,
                    kind.type, 400, bySteps);
                ASSERT_FALSE(curve.IsNull()) << Code(ops->GetErrorCode());
                EXPECT_NEAR(Length(curve), shape.length, kind.tolerance * shape.length);
                // A polyline comes back as a wire of segments, while the Bezier and interpolated
                // forms come back as one edge.
                EXPECT_EQ(curve->GetValue().ShapeType(),
                          kind.type == C::Polyline ? TopAbs_WIRE : TopAbs_EDGE);
            }
        }
    }
    // A step that does not divide the range still ends at the end value.
    Handle(GEOM_Object) line = ops->MakeCurveParametric("t", "0", "0", 0, 1, 0.3, C::Polyline, 0, false);
    ASSERT_FALSE(line.IsNull()) << Code(ops->GetErrorCode());
    EXPECT_NEAR(Length(line), 1.0, 1e-12);
    EXPECT_NEAR(DistanceTo(line, gp_Pnt(1, 0, 0)), 0.0, 1e-12);

    // Refused, with the evaluator's message or the reason.
    const std::vector<std::pair<std::function<Handle(GEOM_Object)()>, std::string>> refused = {
        {[&] { return ops->MakeCurveParametric("t*", "0", "0", 0, 1, 0.1, C::Polyline, 0, false); },
         "MakeCurveParametric: Unexpected end of expression"},
        {[&] { return ops->MakeCurveParametric("t", "s", "0", 0, 1, 0.1, C::Polyline, 0, false); },
         "MakeCurveParametric: Unexpected token \"s\""},
        {[&] { return ops->MakeCurveParametric("t", "0", "ln(t)", 0, 1, 0.1, C::Interpolation, 0, false); },
         "z(t) = ln(t) is not a finite number at t = 0"},
        {[&] { return ops->MakeCurveParametric("1", "2", "3", 0, 1, 0.1, C::Polyline, 0, false); },
         "single point"},
        {[&] { return ops->MakeCurveParametric("t", "0", "0", 1, 0, 0.1, C::Polyline, 0, false); },
         "greater than the start"},
        {[&] { return ops->MakeCurveParametric("t", "0", "0", 0, 1, 0.0, C::Polyline, 0, false); },
         "step of t"},
        {[&] { return ops->MakeCurveParametric("t", "0", "0", 0, 1, 1e-9, C::Polyline, 0, false); },
         "more than 100000 steps"},
        {[&] { return ops->MakeCurveParametric("t", "0", "0", 0, 1, 0.1, C::Bezier, 0, true); },
         "number of steps"},
    };
    for (const auto& [call, message] : refused) {
        // Each call must fail, and its error text must contain the expected fragment; an exact
        // match is not required.
        EXPECT_TRUE(call().IsNull()) << message;
        EXPECT_NE(Code(ops->GetErrorCode()).find(message), std::string::npos) << Code(ops->GetErrorCode());
    }
}

}  // namespace
