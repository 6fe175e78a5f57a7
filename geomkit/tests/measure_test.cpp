// Measure family: properties, boxes, kinds, distances, checks and failures.
#include <cmath>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>
#include <gtest/gtest.h>

#include "geomkit/GEOMImpl_IMeasureOperations.h"
#include "geomkit/GEOMUtils.h"
#include "kitb_test_support.h"

namespace {

using Measure = GEOMImpl_IMeasureOperations;

// Fixture shared by every test below: each test reads its results through the one
// measure-operations object the engine hands out, so IsDone and GetErrorCode describe the most
// recent call made on ops.
class MeasureTest : public ::testing::Test {
protected:
    Measure& ops = *kitb::Engine()->GetIMeasureOperations();
};

TEST_F(MeasureTest, BasicPropertiesOfBoxAndCylinder) {
    double length, area, volume;
    // The box is 10 x 20 x 30, so it has four edges of each size (4·10 + 4·20 + 4·30 = 240). Its
    // area is 2·(200 + 600 + 300) = 2200 and its volume is 6000. Tolerance 1e-6 is a non-zero
    // precision request.
    ops.GetBasicProperties(kitb::Box(0, 0, 0, 10, 20, 30), 1e-6, length, area, volume);
    ASSERT_TRUE(ops.IsDone()) << ops.GetErrorCode();
    EXPECT_NEAR(length, 240.0, 1e-9);
    EXPECT_NEAR(area, 2200.0, 1e-9);
    EXPECT_NEAR(volume, 6000.0, 1e-9);

    // Cylinder of radius 5 and height 10, measured with tolerance 0. Volume is π·25·10 = 250π.
    // Area is two caps of π·25 plus a side of 2π·5·10.
    ops.GetBasicProperties(kitb::Wrap(BRepPrimAPI_MakeCylinder(5.0, 10.0).Shape()), 0.0, length, area, volume);
    ASSERT_TRUE(ops.IsDone());
    EXPECT_NEAR(volume, 250.0 * M_PI, 1e-6);
    EXPECT_NEAR(area, 2 * M_PI * 25 + 2 * M_PI * 5 * 10, 1e-6);

    // A face has no volume, an edge no area.
    ops.GetBasicProperties(kitb::PlaneFace(gp_Pnt(), gp_Dir(0, 0, 1), 1.0), 0.0, length, area, volume);
    // The face spans [-1, 1]² in z = 0, so its area is 2·2 = 4. Volume is expected to be exactly
    // zero, not merely small.
    EXPECT_NEAR(area, 4.0, 1e-9);
    EXPECT_EQ(volume, 0.0);
}

TEST_F(MeasureTest, PreciseBoundingBoxIsTight) {
    double b[6];
    // Outputs come in min/max pairs per axis: x from 1 to 1+10, y from 2 to 2+20, z from 3 to
    // 3+30, which is why expected reads {1, 11, 2, 22, 3, 33}.
    ops.GetBoundingBox(kitb::Box(1, 2, 3, 10, 20, 30), true, b[0], b[1], b[2], b[3], b[4], b[5]);
    ASSERT_TRUE(ops.IsDone());
    const double expected[6] = {1, 11, 2, 22, 3, 33};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(b[i], expected[i], 1e-9) << i;

    // A face lying in z = 0: exactly flat with the precise box, enlarged by
    // the tolerances with the fast one.
    Handle(GEOM_Object) face = kitb::PlaneFace(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1), 5.0);
    ops.GetBoundingBox(face, true, b[0], b[1], b[2], b[3], b[4], b[5]);
    // With precise = true a face in z = 0 gives a zero-thickness z range, compared with EXPECT_EQ
    // rather than a tolerance.
    EXPECT_EQ(b[4], 0.0);
    EXPECT_EQ(b[5], 0.0);
    EXPECT_NEAR(b[0], -5.0, 1e-9);
    // The fast box (precise = false) is expected to straddle z = 0 on both sides, so the z range
    // must widen below and above the plane.
    ops.GetBoundingBox(face, false, b[0], b[1], b[2], b[3], b[4], b[5]);
    EXPECT_LT(b[4], 0.0);
    EXPECT_GT(b[5], 0.0);

    // The shape form of GetBoundingBox for a sphere of radius 2 is a cube of side 4, hence volume
    // 4³ = 64.
    Handle(GEOM_Object) boxShape = ops.GetBoundingBox(kitb::Wrap(BRepPrimAPI_MakeSphere(2.0).Shape()), true);
    ASSERT_FALSE(boxShape.IsNull());
    EXPECT_NEAR(kitb::Volume(boxShape), 64.0, 1e-6);
    // A flat extent cannot bound a solid, so the shape form for the planar face is expected to
    // come back as a face.
    Handle(GEOM_Object) flat = ops.GetBoundingBox(face, true);
    ASSERT_FALSE(flat.IsNull());
    EXPECT_EQ(flat->GetValue().ShapeType(), TopAbs_FACE);
}

TEST_F(MeasureTest, OrientedBoxOfRotatedBoxHasItsSides) {
    Handle(GEOM_Object) box = kitb::Box(0, 0, 0, 10, 20, 30);
    gp_Trsf trsf;
    // Rotating 0.7 rad about the (1,1,1) diagonal takes every side off the axes, so an
    // axis-aligned box would be larger than the part.
    trsf.SetRotation(gp_Ax1(gp_Pnt(), gp_Dir(1, 1, 1)), 0.7);
    box->SetValue(box->GetValue().Moved(TopLoc_Location(trsf)));
    double s1, s2, s3;
    // The side lengths are expected largest first (30, 20, 10) whatever the rotation. The box's
    // volume may differ from 6000 by up to 1, looser than the sides' 1e-3.
    Handle(GEOM_Object) obb = ops.GetOrientedBoundingBox(box, s1, s2, s3);
    ASSERT_FALSE(obb.IsNull()) << ops.GetErrorCode();
    EXPECT_NEAR(s1, 30.0, 1e-3);
    EXPECT_NEAR(s2, 20.0, 1e-3);
    EXPECT_NEAR(s3, 10.0, 1e-3);
    EXPECT_NEAR(kitb::Volume(obb), 6000.0, 1.0);
}

TEST_F(MeasureTest, InertiaOfCubeAtItsCentre) {
    double m[9], ix, iy, iz;
    // The nine matrix outputs are read as a 3x3 tensor about the centre of mass (6, 6, 6): m[0]
    // and m[4] are diagonal terms, m[1] an off-diagonal one. ix is a principal moment.
    ops.GetInertia(kitb::Box(5, 5, 5, 2, 2, 2), m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], ix, iy, iz);
    ASSERT_TRUE(ops.IsDone());
    // A cube of side 2 and density 1: mass 8, I = m (a² + a²) / 12 = 16 / 3.
    EXPECT_NEAR(m[0], 16.0 / 3.0, 1e-9);
    EXPECT_NEAR(m[4], 16.0 / 3.0, 1e-9);
    EXPECT_NEAR(m[1], 0.0, 1e-9);
    EXPECT_NEAR(ix, 16.0 / 3.0, 1e-9);
}

TEST_F(MeasureTest, KindOfShapeTable) {
    struct Case {
        const char* what;
        TopoDS_Shape shape;
        Measure::ShapeKind kind;
        std::vector<double> leading;  // first parameters expected
    };
    // Solids and a face are built straight from Open CASCADE and wrapped per case, so each kind is
    // tested without other operations in between.
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 10, 20, 30).Shape();
    TopoDS_Face top;
    for (TopExp_Explorer e(box, TopAbs_FACE); e.More(); e.Next()) {
        // Only the face at z = 30 has its lowest z above 29, so top ends as the top face of the
        // box.
        if (kitb::TightBounds(e.Current()).z0 > 29.0) top = TopoDS::Face(e.Current());
    }
    const std::vector<Case> cases = {
        {"box", box, Measure::SK_BOX, {5, 10, 15, 10, 20, 30}},
        {"cylinder", BRepPrimAPI_MakeCylinder(5, 10).Shape(), Measure::SK_CYLINDER, {0, 0, 0, 0, 0, 1, 5, 10}},
        {"sphere", BRepPrimAPI_MakeSphere(gp_Pnt(1, 2, 3), 4).Shape(), Measure::SK_SPHERE, {1, 2, 3, 4}},
        {"cone", BRepPrimAPI_MakeCone(2, 1, 3).Shape(), Measure::SK_CONE, {0, 0, 0, 0, 0, 1, 2, 1, 3}},
        {"torus", BRepPrimAPI_MakeTorus(5, 1).Shape(), Measure::SK_TORUS, {0, 0, 0, 0, 0, 1, 5, 1}},
        {"top face", top, Measure::SK_POLYGON, {5, 10, 30, 0, 0, 1}},
        {"segment", BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 2, 3)).Shape(), Measure::SK_SEGMENT, {0, 0, 0, 1, 2, 3}},
        {"circle", BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(1, 1, 1), gp_Dir(0, 0, 1)), 3)).Shape(),
         Measure::SK_CIRCLE, {1, 1, 1, 0, 0, 1, 3}},
        {"vertex", BRepBuilderAPI_MakeVertex(gp_Pnt(7, 8, 9)).Shape(), Measure::SK_VERTEX, {7, 8, 9}},
    };
    // Each case checks the returned kind and only the leading reals, so extra parameters after
    // them do not fail the test. For the box the leading six are the centre (5, 10, 15) then the
    // sizes (10, 20, 30).
    for (const Case& c : cases) {
        Handle(TColStd_HSequenceOfInteger) ints;
        Handle(TColStd_HSequenceOfReal) reals;
        Handle(GEOM_Object) object = kitb::Wrap(c.shape);
        EXPECT_EQ(ops.KindOfShape(object, ints, reals), c.kind) << c.what;
        // reals is a null handle before the call, so this asserts KindOfShape allocated it before
        // any Value access.
        ASSERT_FALSE(reals.IsNull());
        ASSERT_GE(reals->Length(), static_cast<int>(c.leading.size())) << c.what;
        for (size_t i = 0; i < c.leading.size(); ++i) {
            // The sequence is 1-based, hence i + 1 when comparing to the 0-based expected vector.
            EXPECT_NEAR(reals->Value(static_cast<int>(i) + 1), c.leading[i], 1e-9) << c.what << " #" << i;
        }
    }
}

// The faces and edges of the kinds above, boxes turned off the axes and
// other polyhedra: each reports its own kind with its own parameters.
TEST_F(MeasureTest, KindOfShapeFacesEdgesAndPolyhedra) {
    auto faceOf = [](const TopoDS_Shape& solid, GeomAbs_SurfaceType type) {
        for (TopExp_Explorer e(solid, TopAbs_FACE); e.More(); e.Next()) {
            if (BRepAdaptor_Surface(TopoDS::Face(e.Current())).GetType() == type) {
                return e.Current();
            }
        }
        return TopoDS_Shape();
    };
    const gp_Circ circle(gp_Ax2(gp_Pnt(1, 1, 1), gp_Dir(0, 0, 1)), 3);
    const gp_Circ unit(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 2);
    const gp_Elips ellipse(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 10, 5);
    // A face built from one closed circular wire: the disk case, with centre (1, 1, 1), normal z
    // and radius 3 as its leading reals.
    const TopoDS_Wire disk = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire();
    gp_Trsf turn;
    turn.SetRotation(gp_Ax1(gp_Pnt(), gp_Dir(0, 0, 1)), M_PI / 6);
    const TopoDS_Shape turned =
        BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 10, 20, 30).Shape().Moved(TopLoc_Location(turn));
    const gp_Pnt turnedCentre = gp_Pnt(5, 10, 15).Transformed(turn);
    // The closing flag makes the polygon a triangle. Extruding its face by 2 along z gives a
    // prism, which matches none of the primitive kinds.
    BRepBuilderAPI_MakePolygon triangle(gp_Pnt(0, 0, 0), gp_Pnt(4, 0, 0), gp_Pnt(0, 3, 0), true);
    const TopoDS_Shape prism =
        BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(triangle.Wire()).Face(), gp_Vec(0, 0, 2))
            .Shape();
    struct Case {
        const char* what;
        TopoDS_Shape shape;
        Measure::ShapeKind kind;
        std::vector<double> reals;  // leading real parameters expected
        std::vector<int> integers;  // leading integer parameters expected
    };
    // The arc case runs the radius-2 circle from 0 to π/2. It expects centre, normal, radius and
    // then the end points (2, 0, 0) and (0, 2, 0), the circle at parameters 0 and π/2.
    const std::vector<Case> cases = {
        {"cylinder face",
         faceOf(BRepPrimAPI_MakeCylinder(5, 10).Shape(), GeomAbs_Cylinder),
         Measure::SK_CYLINDER2D,
         {0, 0, 0, 0, 0, 1, 5, 10},
         {}},
        {"cone face",
         faceOf(BRepPrimAPI_MakeCone(2, 1, 3).Shape(), GeomAbs_Cone),
         Measure::SK_CONE2D,
         {0, 0, 0, 0, 0, 1, 2, 1, 3},
         {}},
        {"sphere face",
         faceOf(BRepPrimAPI_MakeSphere(gp_Pnt(1, 2, 3), 4).Shape(), GeomAbs_Sphere),
         Measure::SK_SPHERE2D,
         {1, 2, 3, 4},
         {}},
        {"torus face",
         faceOf(BRepPrimAPI_MakeTorus(5, 1).Shape(), GeomAbs_Torus),
         Measure::SK_TORUS2D,
         {0, 0, 0, 0, 0, 1, 5, 1},
         {}},
        {"disk",
         BRepBuilderAPI_MakeFace(disk).Face(),
         Measure::SK_DISK_CIRCLE,
         {1, 1, 1, 0, 0, 1, 3},
         {}},
        {"arc",
         BRepBuilderAPI_MakeEdge(unit, 0, M_PI / 2).Edge(),
         Measure::SK_ARC_CIRCLE,
         {0, 0, 0, 0, 0, 1, 2, 2, 0, 0, 0, 2, 0},
         {}},
        {"ellipse",
         BRepBuilderAPI_MakeEdge(ellipse).Edge(),
         Measure::SK_ELLIPSE,
         {0, 0, 0, 0, 0, 1, 10, 5},
         {}},
        {"turned box",
         turned,
         Measure::SK_ROTATED_BOX,
         {turnedCentre.X(), turnedCentre.Y(), turnedCentre.Z()},
         {}},
        {"prism", prism, Measure::SK_POLYHEDRON, {}, {1, 1, 5, 5, 9, 6}},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.shape.IsNull()) << c.what;
        Handle(TColStd_HSequenceOfInteger) ints;
        Handle(TColStd_HSequenceOfReal) reals;
        // Unlike the first table, this loop also checks leading integers; the prism case checks
        // integers only.
        EXPECT_EQ(ops.KindOfShape(kitb::Wrap(c.shape), ints, reals), c.kind) << c.what;
        ASSERT_GE(reals->Length(), static_cast<int>(c.reals.size())) << c.what;
        for (size_t i = 0; i < c.reals.size(); ++i) {
            EXPECT_NEAR(reals->Value(static_cast<int>(i) + 1), c.reals[i], 1e-9)
                << c.what << " #" << i;
        }
        ASSERT_GE(ints->Length(), static_cast<int>(c.integers.size())) << c.what;
        for (size_t i = 0; i < c.integers.size(); ++i) {
            EXPECT_EQ(ints->Value(static_cast<int>(i) + 1), c.integers[i]) << c.what << " #" << i;
        }
    }
}

TEST_F(MeasureTest, DistancesAndPoints) {
    Handle(GEOM_Object) a = kitb::Box(0, 0, 0, 1, 1, 1);
    Handle(GEOM_Object) b = kitb::Box(3, 0, 0, 1, 1, 1);
    double x1, y1, z1, x2, y2, z2;
    // The boxes face each other across x = 1 and x = 3, so the gap is 2 and the closest points are
    // expected at those x values.
    EXPECT_NEAR(ops.GetMinDistance(a, b, x1, y1, z1, x2, y2, z2), 2.0, 1e-9);
    EXPECT_NEAR(x1, 1.0, 1e-9);
    EXPECT_NEAR(x2, 3.0, 1e-9);
    Handle(TColStd_HSequenceOfReal) points;
    // Each solution contributes six reals, two xyz points, so the sequence length is 6·n for n
    // solutions.
    const int n = ops.ClosestPoints(a, b, points);
    EXPECT_GE(n, 1);
    EXPECT_EQ(points->Length(), 6 * n);

    double x, y, z;
    ops.PointCoordinates(kitb::Point(1.5, -2, 3), x, y, z);
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(y, -2.0);
    ops.PointCoordinates(a, x, y, z);
    // A non-vertex argument is expected to set IsDone to false rather than return some point of
    // the box.
    EXPECT_FALSE(ops.IsDone()) << "a box is not a point";

    Handle(GEOM_Object) centre = ops.GetCentreOfMass(kitb::Box(0, 0, 0, 2, 4, 6));
    ASSERT_FALSE(centre.IsNull());
    ops.PointCoordinates(centre, x, y, z);
    EXPECT_NEAR(x, 1.0, 1e-9);
    EXPECT_NEAR(y, 2.0, 1e-9);
    EXPECT_NEAR(z, 3.0, 1e-9);

    // A box has 8 vertices. Index 7 succeeds and index 8 does not, so the indices checked here run
    // 0 to 7.
    EXPECT_FALSE(ops.GetVertexByIndex(a, 7, false).IsNull());
    EXPECT_TRUE(ops.GetVertexByIndex(a, 8, false).IsNull());
    // Index 1 on the edge from the origin to (5, 0, 0) is expected to give the end at x = 5.
    Handle(GEOM_Object) last = ops.GetVertexByIndex(kitb::Edge(0, 0, 0, 5, 0, 0), 1, true);
    ops.PointCoordinates(last, x, y, z);
    EXPECT_EQ(x, 5.0);
}

TEST_F(MeasureTest, CoordsInsideUseTheGivenTolerance) {
    Handle(GEOM_Object) box = kitb::Box(0, 0, 0, 10, 10, 10);
    // Three points as flat xyz triples. (10.3, 5, 5) lies 0.3 outside the face x = 10, so it
    // counts as inside with tolerance 0.5 but not with 1e-7. (20, 5, 5) is outside with either.
    const std::vector<double> coords = {5, 5, 5, 10.3, 5, 5, 20, 5, 5};
    EXPECT_EQ(ops.AreCoordsInside(box, coords, 1e-7), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(ops.AreCoordsInside(box, coords, 0.5), (std::vector<bool>{true, true, false}));
    // Two coordinates are not a whole point, so the result is empty and IsDone reports failure.
    EXPECT_TRUE(ops.AreCoordsInside(box, {1, 2}, 0.5).empty());
    EXPECT_FALSE(ops.IsDone());
}

TEST_F(MeasureTest, AnglesCurvesAndNormals) {
    EXPECT_NEAR(ops.GetAngle(kitb::Edge(0, 0, 0, 1, 0, 0), kitb::Edge(0, 0, 0, 0, 1, 0)), 90.0, 1e-9);
    // (1,0,0) and (-1,1,0) are 135° apart as vectors. GetAngle is expected to return 45 for the
    // lines, while GetAngleBtwVectors keeps the 135 of the directions.
    EXPECT_NEAR(ops.GetAngle(kitb::Edge(0, 0, 0, 1, 0, 0), kitb::Edge(0, 0, 0, -1, 1, 0)), 45.0, 1e-9);
    EXPECT_NEAR(ops.GetAngleBtwVectors(kitb::Edge(0, 0, 0, 1, 0, 0), kitb::Edge(0, 0, 0, -1, 1, 0)), 135.0, 1e-9);

    Handle(GEOM_Object) circle = kitb::Wrap(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(), 4.0)).Shape());
    // A circle of radius 4 has curvature 1/4 at any parameter; 0.3 is arbitrary.
    EXPECT_NEAR(ops.CurveCurvatureByParam(circle, 0.3), 0.25, 1e-9);
    double x, y, z;
    // The parameter is read as a 0..1 fraction of the edge: 0.25 of an edge of length 10 gives x =
    // 2.5.
    ASSERT_TRUE(ops.GetCurveLocationByParam(kitb::Edge(0, 0, 0, 10, 0, 0), 0.25, x, y, z));
    EXPECT_NEAR(x, 2.5, 1e-12);
    // Parameter 1.5 is outside 0..1, so the call returns false and x is expected to be written as
    // 0.
    EXPECT_FALSE(ops.GetCurveLocationByParam(kitb::Edge(0, 0, 0, 10, 0, 0), 1.5, x, y, z));
    EXPECT_EQ(x, 0.0);

    Handle(GEOM_Object) sphere = kitb::Wrap(BRepPrimAPI_MakeSphere(2.0).Shape());
    Handle(GEOM_Object) sphereFace = kitb::Wrap(TopExp_Explorer(sphere->GetValue(), TopAbs_FACE).Current());
    // abs is taken so the check holds for either sign. A sphere of radius 2 has curvature 1/2.
    EXPECT_NEAR(std::abs(ops.MaxSurfaceCurvatureByParam(sphereFace, 0.5, 0.5)), 0.5, 1e-9);

    // A null point handle is passed; the result is expected as an edge from the face origin at z =
    // 3 to z = 4, a normal of length 1.
    Handle(GEOM_Object) normal = ops.GetNormal(kitb::PlaneFace(gp_Pnt(0, 0, 3), gp_Dir(0, 0, 1)), Handle(GEOM_Object)());
    ASSERT_FALSE(normal.IsNull());
    const kitb::Bounds nb = kitb::TightBounds(normal->GetValue());
    EXPECT_NEAR(nb.z0, 3.0, 1e-9);
    EXPECT_NEAR(nb.z1, 4.0, 1e-9);
}

TEST_F(MeasureTest, EdgeLengthsHonourTheTolerance) {
    // Reference perimeter of the ellipse with semi-axes 10 and 5, used as the divisor for a
    // relative error.
    const double exact = 48.44224110273838;  // the 10 x 5 ellipse
    Handle(GEOM_Object) ellipse = kitb::Wrap(BRepBuilderAPI_MakeEdge(gp_Elips(gp_Ax2(), 10, 5)).Shape());
    double length, area, volume;
    // Tolerance 0 is included as a valid request. The allowed relative error is the tolerance
    // itself but never tighter than 1e-6, so the 1e-7 run is checked at 1e-6.
    for (double tolerance : {1e-7, 1e-4, 0.0}) {
        ops.GetBasicProperties(ellipse, tolerance, length, area, volume);
        ASSERT_TRUE(ops.IsDone()) << ops.GetErrorCode();
        EXPECT_NEAR(length / exact, 1.0, std::max(tolerance, 1e-6)) << "tolerance " << tolerance;
    }
    // Shared edges count once: a cube of side 2 has 12 edges.
    ops.GetBasicProperties(kitb::Box(0, 0, 0, 2, 2, 2), 1e-7, length, area, volume);
    EXPECT_NEAR(length, 24.0, 1e-9);
}

// Principal curvatures are magnitudes, named by size; where the surface has
// no curvature (a pole, a degenerate bound) the limit from inside answers.
TEST_F(MeasureTest, SurfaceCurvaturesAreMagnitudesPolesIncluded) {
    // Takes the first face of the solid, optionally reversed, to show that face orientation does
    // not change a returned magnitude.
    auto faceOf = [](const TopoDS_Shape& solid, bool reversed) {
        TopoDS_Shape face = TopExp_Explorer(solid, TopAbs_FACE).Current();
        return kitb::Wrap(reversed ? face.Reversed() : face);
    };
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(5.0, 10.0).Shape();
    const TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(5.0).Shape();
    for (bool reversed : {false, true}) {
        Handle(GEOM_Object) side = faceOf(cylinder, reversed);
        // Cylinder radius 5: curvature 1/5 = 0.2 around the axis and 0 along it, whichever face
        // orientation is used.
        EXPECT_NEAR(ops.MaxSurfaceCurvatureByParam(side, 0.3, 0.5), 0.2, 1e-9);
        EXPECT_NEAR(ops.MinSurfaceCurvatureByParam(side, 0.3, 0.5), 0.0, 1e-9);
        // (9, 0, 4) lies outside the radius-5 cylinder, so the point overloads must project it
        // onto the face and still give 0.2 and 0.
        EXPECT_NEAR(ops.MaxSurfaceCurvatureByPoint(side, kitb::Point(9, 0, 4)), 0.2, 1e-9);
        EXPECT_NEAR(ops.MinSurfaceCurvatureByPoint(side, kitb::Point(9, 0, 4)), 0.0, 1e-9);
        Handle(GEOM_Object) ball = faceOf(sphere, reversed);
        // At v = 0 and v = 1 the sphere's parametrisation is singular. The expected 0.2 there, 1/5
        // for radius 5, is the limit from the surrounding surface, at the looser 1e-6.
        for (double v : {0.0, 0.5, 1.0}) {  // south pole, equator, north pole
            EXPECT_NEAR(ops.MaxSurfaceCurvatureByParam(ball, 0.25, v), 0.2, 1e-6) << v;
            EXPECT_NEAR(ops.MinSurfaceCurvatureByParam(ball, 0.25, v), 0.2, 1e-6) << v;
        }
        // (0, 0, 7) is above the north pole and (0, 0, -5) is the south pole itself, so both point
        // overloads meet a pole.
        EXPECT_NEAR(ops.MinSurfaceCurvatureByPoint(ball, kitb::Point(0, 0, 7)), 0.2, 1e-6);
        EXPECT_NEAR(ops.MaxSurfaceCurvatureByPoint(ball, kitb::Point(0, 0, -5)), 0.2, 1e-6);
    }
    Handle(GEOM_Object) plane = kitb::PlaneFace(gp_Pnt(), gp_Dir(0, 0, 1));
    EXPECT_EQ(ops.MaxSurfaceCurvatureByParam(plane, 0.5, 0.5), 0.0);
    // Failures give a value no curvature takes.
    EXPECT_EQ(ops.MaxSurfaceCurvatureByParam(plane, 1.5, 0.5), Measure::kCurvatureFailed);
    EXPECT_EQ(ops.MinSurfaceCurvatureByPoint(Handle(GEOM_Object)(), kitb::Point(0, 0, 0)), Measure::kCurvatureFailed);
    EXPECT_LT(Measure::kCurvatureFailed, 0.0);
}

TEST_F(MeasureTest, PositionOfPlanarFaceAndEdge) {
    // For a planar face the position's location is the plane's origin (1, 2, 3). The direction is
    // checked only for parallelism with the normal, so either sense passes.
    const gp_Ax3 face = GEOMUtils::GetPosition(kitb::PlaneFace(gp_Pnt(1, 2, 3), gp_Dir(0, 1, 0), 2.0)->GetValue());
    EXPECT_TRUE(face.Location().IsEqual(gp_Pnt(1, 2, 3), 1e-9));
    EXPECT_TRUE(face.Direction().IsParallel(gp_Dir(0, 1, 0), 1e-9));
    // An edge's position sits at its midpoint, (0, 0, 2) for an edge of length 4, and its
    // direction follows the edge, checked with IsEqual so the sense matters.
    const gp_Ax3 edge = GEOMUtils::GetPosition(kitb::Edge(0, 0, 0, 0, 0, 4)->GetValue());
    EXPECT_TRUE(edge.Location().IsEqual(gp_Pnt(0, 0, 2), 1e-9));
    EXPECT_TRUE(edge.Direction().IsEqual(gp_Dir(0, 0, 1), 1e-9));
    // An empty shape is expected to yield a position at the origin rather than fail.
    EXPECT_TRUE(GEOMUtils::GetPosition(TopoDS_Shape()).Location().IsEqual(gp_Pnt(), 0.0));

    double v[9];
    // For the 2-cube at the origin the first output is expected to be 1, the x of its centre, and
    // v[5] and v[6] unit components.
    ops.GetPosition(kitb::Box(0, 0, 0, 2, 2, 2), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    EXPECT_NEAR(v[0], 1.0, 1e-9);
    EXPECT_NEAR(v[5], 1.0, 1e-9);
    EXPECT_NEAR(v[6], 1.0, 1e-9);

    EXPECT_TRUE(GEOMUtils::Compare(2.0, GEOMUtils::CC_GT, 1.0));
    // At equality the strict comparisons (CC_GT, CC_LT) are false and the non-strict ones (CC_GE,
    // CC_LE) are true.
    EXPECT_FALSE(GEOMUtils::Compare(1.0, GEOMUtils::CC_GT, 1.0));
    EXPECT_TRUE(GEOMUtils::Compare(1.0, GEOMUtils::CC_GE, 1.0));
    EXPECT_TRUE(GEOMUtils::Compare(1.0, GEOMUtils::CC_LE, 1.0));
    EXPECT_FALSE(GEOMUtils::Compare(1.0, GEOMUtils::CC_LT, 1.0));
}

TEST_F(MeasureTest, ChecksAndDescriptions) {
    std::list<Measure::ShapeError> errors;
    EXPECT_TRUE(ops.CheckShape(kitb::Box(0, 0, 0, 1, 1, 1), true, errors));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(TCollection_AsciiString("This shape seems to be valid"),
              ops.PrintShapeErrors(kitb::Box(0, 0, 0, 1, 1, 1), errors));

    // A solid bounded by one open face is invalid.
    BRep_Builder make;
    TopoDS_Shell shell;
    make.MakeShell(shell);
    make.Add(shell, kitb::PlaneFace(gp_Pnt(), gp_Dir(0, 0, 1), 1.0)->GetValue());
    TopoDS_Solid open;
    make.MakeSolid(open);
    make.Add(open, shell);
    Handle(GEOM_Object) invalid = kitb::Wrap(open);
    // An invalid shape is a successful check with a false result: IsDone stays true and the errors
    // list is filled.
    EXPECT_FALSE(ops.CheckShape(invalid, false, errors));
    EXPECT_TRUE(ops.IsDone());
    ASSERT_FALSE(errors.empty());
    // Each reported error must carry a real BRepCheck status and name at least one offending
    // sub-shape.
    for (const Measure::ShapeError& error : errors) {
        EXPECT_NE(error.error, BRepCheck_NoError);
        EXPECT_FALSE(error.incriminated.empty());
    }
    const TCollection_AsciiString report = ops.PrintShapeErrors(invalid, errors);
    // TCollection_AsciiString::Search returns a 1-based position or -1, so > 0 means the text was
    // found.
    EXPECT_GT(report.Search("error(s)"), 0) << report.ToCString();

    Handle(TColStd_HSequenceOfInteger) pairs;
    EXPECT_TRUE(ops.CheckSelfIntersections(kitb::Box(0, 0, 0, 1, 1, 1), Measure::SI_ALL, pairs));
    // Two overlapping boxes in one compound interfere.
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    builder.Add(compound, kitb::Box(0, 0, 0, 2, 2, 2)->GetValue());
    builder.Add(compound, kitb::Box(1, 1, 1, 2, 2, 2)->GetValue());
    // The boxes overlap over [1, 2]³, so the compound must report interference. The pairs sequence
    // holds two entries per interfering pair, hence its even length.
    EXPECT_FALSE(ops.CheckSelfIntersections(kitb::Wrap(compound), Measure::SI_ALL, pairs));
    EXPECT_TRUE(ops.IsDone());
    EXPECT_FALSE(pairs->IsEmpty());
    EXPECT_EQ(pairs->Length() % 2, 0);

    const TCollection_AsciiString what = ops.WhatIs(kitb::Box(0, 0, 0, 1, 1, 1));
    // WhatIs lists sub-shape counts, and a box shows 6 faces and 12 edges in that text.
    EXPECT_GT(what.Search("FACE : 6"), 0) << what.ToCString();
    EXPECT_GT(what.Search("EDGE : 12"), 0);
    // An empty description from IsGoodForSolid means no reason was found against making a solid.
    EXPECT_TRUE(ops.IsGoodForSolid(kitb::Box(0, 0, 0, 1, 1, 1)).IsEmpty());

    double t[6];
    ops.GetTolerance(kitb::Box(0, 0, 0, 1, 1, 1), t[0], t[1], t[2], t[3], t[4], t[5]);
    // t[1] is expected to equal 1e-7 within 1e-12 for a freshly built box.
    EXPECT_NEAR(t[1], 1e-7, 1e-12);
}

TEST_F(MeasureTest, NullArgumentsFailAndWriteOutputs) {
    const Handle(GEOM_Object) null;
    // A kit object that has never been given a shape, the second kind of bad argument next to a
    // null handle.
    const Handle(GEOM_Object) empty = kitb::Engine()->AddObject(1);  // no shape
    for (const Handle(GEOM_Object)& bad : {null, empty}) {
        // Outputs are preset to 7 so the checks can tell that a failing call overwrote them with 0
        // instead of leaving them alone.
        double a = 7, b = 7, c = 7, d = 7, e = 7, f = 7;
        ops.GetBoundingBox(bad, true, a, b, c, d, e, f);
        EXPECT_FALSE(ops.IsDone());
        EXPECT_EQ(a, 0.0);
        EXPECT_EQ(f, 0.0);
        ops.GetBasicProperties(bad, 0.0, a, b, c);
        EXPECT_FALSE(ops.IsDone());
        EXPECT_EQ(c, 0.0);
        Handle(TColStd_HSequenceOfInteger) ints;
        Handle(TColStd_HSequenceOfReal) reals;
        // KindOfShape is handed a non-const copy of the handle. The integer sequence is still
        // expected to be allocated even on this failure.
        Handle(GEOM_Object) copy = bad;
        EXPECT_EQ(ops.KindOfShape(copy, ints, reals), Measure::SK_NO_SHAPE);
        EXPECT_FALSE(ints.IsNull());
        EXPECT_TRUE(ops.GetCentreOfMass(bad).IsNull());
        EXPECT_TRUE(ops.GetBoundingBox(bad, true).IsNull());
        // A failed distance is reported as -1, a value no real distance takes.
        EXPECT_EQ(ops.GetMinDistance(bad, kitb::Point(0, 0, 0), a, b, c, d, e, f), -1.0);
        EXPECT_EQ(ops.WhatIs(bad), TCollection_AsciiString());
        EXPECT_TRUE(ops.AreCoordsInside(bad, {0, 0, 0}, 0.1).empty());
        EXPECT_FALSE(ops.GetCurveLocationByParam(bad, 0.5, a, b, c));
        // The list starts with one element so the check can show that CheckShape clears it even
        // when it fails.
        std::list<Measure::ShapeError> errors(1);
        EXPECT_FALSE(ops.CheckShape(bad, true, errors));
        EXPECT_TRUE(errors.empty());
    }
}

}  // namespace

namespace {

// Every measure operation on shapes of every dimension, an empty compound
// included: a result or a clean failure, never an exception.
TEST(MeasureRobustness, OddShapesNeverThrow) {
    // No fixture here: this test only checks that no call throws, so every result and IsDone are
    // ignored.
    Measure& ops = *kitb::Engine()->GetIMeasureOperations();
    BRep_Builder builder;
    // A compound with no children, the degenerate case next to a vertex, an edge, a face and a
    // solid.
    TopoDS_Compound empty;
    builder.MakeCompound(empty);
    const std::vector<Handle(GEOM_Object)> shapes = {
        kitb::Wrap(empty), kitb::Point(1, 2, 3), kitb::Edge(0, 0, 0, 1, 0, 0),
        kitb::PlaneFace(gp_Pnt(), gp_Dir(0, 0, 1), 1.0), kitb::Box(0, 0, 0, 1, 1, 1)};
    for (Handle(GEOM_Object) shape : shapes) {
        // One lambda runs every operation on the current shape. Pair operations take the shape
        // against itself, and scratch outputs in d are reused across calls because their values
        // are never checked.
        auto run = [&]() {
            double d[12];
            Handle(TColStd_HSequenceOfInteger) ints, ints2;
            Handle(TColStd_HSequenceOfReal) reals;
            std::list<Measure::ShapeError> errors;
            ops.KindOfShape(shape, ints, reals);
            ops.GetPosition(shape, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8]);
            ops.GetCentreOfMass(shape);
            ops.GetVertexByIndex(shape, 0, true);
            ops.GetNormal(shape, kitb::Point(0, 0, 0));
            ops.GetBasicProperties(shape, 1e-3, d[0], d[1], d[2]);
            ops.GetInertia(shape, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11]);
            ops.GetBoundingBox(shape, true, d[0], d[1], d[2], d[3], d[4], d[5]);
            ops.GetBoundingBox(shape, false);
            ops.GetOrientedBoundingBox(shape, d[0], d[1], d[2]);
            ops.GetTolerance(shape, d[0], d[1], d[2], d[3], d[4], d[5]);
            ops.CheckShape(shape, true, errors);
            ops.PrintShapeErrors(shape, errors);
            ops.CheckSelfIntersections(shape, Measure::SI_ALL, ints);
            ops.CheckSelfIntersectionsFast(shape, 0.1f, 1e-6, ints);
            ops.CheckBOPArguments(shape);
            ops.FastIntersect(shape, shape, 1e-6, 0.1f, ints, ints2);
            ops.IsGoodForSolid(shape);
            ops.WhatIs(shape);
            ops.AreCoordsInside(shape, {0, 0, 0}, 1e-7);
            ops.GetMinDistance(shape, shape, d[0], d[1], d[2], d[3], d[4], d[5]);
            ops.ClosestPoints(shape, shape, reals);
            ops.PointCoordinates(shape, d[0], d[1], d[2]);
            ops.GetAngle(shape, shape);
            ops.GetAngleBtwVectors(shape, shape);
            ops.CurveCurvatureByParam(shape, 0.5);
            ops.CurveCurvatureByPoint(shape, kitb::Point(0, 0, 0));
            ops.GetCurveLocationByParam(shape, 0.5, d[0], d[1], d[2]);
            ops.MaxSurfaceCurvatureByParam(shape, 0.5, 0.5);
            ops.MinSurfaceCurvatureByPoint(shape, kitb::Point(0, 0, 0));
        };
        // A throw anywhere in the lambda fails this shape's case but does not stop the loop over
        // the remaining shapes.
        EXPECT_NO_THROW(run());
    }
}

}  // namespace
