// Transform family: in-place and copy semantics, each kind of transformation,
// multi-copies and failures.
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <GProp_GProps.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <gtest/gtest.h>

#include "geomkit/GEOMImpl_IInsertOperations.h"
#include "geomkit/GEOMImpl_ITransformOperations.h"
#include "geomkit/tests/GeomKitTestSupport.h"

namespace {

using kittest::Bounds;

// Compares the six coordinates of kittest::TightBounds with the expected box, to within 1e-6 each.
// The ASSERT on a null object returns from this helper only; the calling test goes on.
void ExpectBounds(const Handle(GEOM_Object)& object, const Bounds& expected, const char* what) {
    ASSERT_FALSE(object.IsNull()) << what;
    const Bounds b = kittest::TightBounds(object->GetValue());
    EXPECT_NEAR(b.x0, expected.x0, 1e-6) << what;
    EXPECT_NEAR(b.y0, expected.y0, 1e-6) << what;
    EXPECT_NEAR(b.z0, expected.z0, 1e-6) << what;
    EXPECT_NEAR(b.x1, expected.x1, 1e-6) << what;
    EXPECT_NEAR(b.y1, expected.y1, 1e-6) << what;
    EXPECT_NEAR(b.z1, expected.z1, 1e-6) << what;
}

// Counts direct sub-shapes, one level deep. For the compounds that the multi-copy operations
// build, this is the number of copies.
int Children(const Handle(GEOM_Object)& object) {
    int n = 0;
    for (TopoDS_Iterator it(object->GetValue()); it.More(); it.Next()) ++n;
    return n;
}

class TransformTest : public ::testing::Test {
protected:
    // All tests share the engine's transform operations, so IsDone and GetErrorCode report the
    // most recent call.
    GEOMImpl_ITransformOperations& ops = *kittest::Engine()->GetITransformOperations();
    // A fresh 1 x 2 x 3 box with its corner at the origin. The helper's arguments are the corner
    // followed by the sizes, as the bounds below show.
    Handle(GEOM_Object) Box() { return kittest::Box(0, 0, 0, 1, 2, 3); }
};

TEST_F(TransformTest, PlainChangesTheObjectCopyLeavesIt) {
    Handle(GEOM_Object) box = Box();
    // The plain form moves the box itself; the returned handle must be that same object.
    Handle(GEOM_Object) moved = ops.TranslateDXDYDZ(box, 10, 0, 0);
    ASSERT_TRUE(ops.IsDone()) << ops.GetErrorCode();
    EXPECT_EQ(moved, box) << "the plain form returns the given object";
    ExpectBounds(box, {10, 0, 0, 11, 2, 3}, "moved in place");

    // The copy form starts from the already-moved box, so its y shift of 5 adds to the earlier x
    // shift of 10.
    Handle(GEOM_Object) copy = ops.TranslateDXDYDZCopy(box, 0, 5, 0);
    ASSERT_FALSE(copy.IsNull());
    EXPECT_NE(copy, box);
    ExpectBounds(copy, {10, 5, 0, 11, 7, 3}, "copy");
    ExpectBounds(box, {10, 0, 0, 11, 2, 3}, "original after copy");
    // The copy is a separate object with its own entry, not a second handle to the box.
    EXPECT_NE(copy->GetEntry(), box->GetEntry());
}

TEST_F(TransformTest, EachTransformationTable) {
    struct Case {
        const char* what;
        std::function<Handle(GEOM_Object)(GEOMImpl_ITransformOperations&, Handle(GEOM_Object))> run;
        Bounds expected;
    };
    // Each case runs on a fresh box and must return a new object, leaving the box at its original
    // bounds. Rotating 90 degrees about Z maps (x, y) to (-y, x): x 0..1 and y 0..2 become x -2..0
    // and y 0..1. Scaling by 2 about (1, 2, 3) maps 0 to -1 and 1 to 1. Half of a path 10 long
    // moves the box 5 along X.
    const std::vector<Case> cases = {
        {"two points", [](auto& o, auto b) { return o.TranslateTwoPointsCopy(b, kittest::Point(1, 1, 1), kittest::Point(2, 3, 4)); },
         {1, 2, 3, 2, 4, 6}},
        {"vector", [](auto& o, auto b) { return o.TranslateVectorCopy(b, kittest::Edge(0, 0, 0, 0, 0, 5)); }, {0, 0, 5, 1, 2, 8}},
        {"vector distance", [](auto& o, auto b) { return o.TranslateVectorDistance(b, kittest::Edge(0, 0, 0, 0, 0, 5), 2.0, true); },
         {0, 0, 2, 1, 2, 5}},
        {"rotate 90 about Z", [](auto& o, auto b) { return o.RotateCopy(b, kittest::Edge(0, 0, 0, 0, 0, 1), M_PI / 2); },
         {-2, 0, 0, 0, 1, 3}},
        {"rotate three points", [](auto& o, auto b) {
             // The turn about the centre at the origin from (1, 0, 0) to (0, 1, 0) is a 90-degree
             // rotation about Z, so the expected bounds equal those of the plain rotation.
             return o.RotateThreePointsCopy(b, kittest::Point(0, 0, 0), kittest::Point(1, 0, 0), kittest::Point(0, 1, 0)); },
         {-2, 0, 0, 0, 1, 3}},
        {"mirror plane x=0", [](auto& o, auto b) { return o.MirrorPlaneCopy(b, kittest::PlaneFace(gp_Pnt(), gp_Dir(1, 0, 0))); },
         {-1, 0, 0, 0, 2, 3}},
        {"mirror axis Z", [](auto& o, auto b) { return o.MirrorAxisCopy(b, kittest::Edge(0, 0, 0, 0, 0, 1)); }, {-1, -2, 0, 0, 0, 3}},
        {"mirror point", [](auto& o, auto b) { return o.MirrorPointCopy(b, kittest::Point(0, 0, 0)); }, {-1, -2, -3, 0, 0, 0}},
        {"scale 2 about origin", [](auto& o, auto b) { return o.ScaleShapeCopy(b, Handle(GEOM_Object)(), 2.0); }, {0, 0, 0, 2, 4, 6}},
        {"scale 2 about a point", [](auto& o, auto b) { return o.ScaleShapeCopy(b, kittest::Point(1, 2, 3), 2.0); },
         {-1, -2, -3, 1, 2, 3}},
        {"scale along axes", [](auto& o, auto b) { return o.ScaleShapeAlongAxes(b, Handle(GEOM_Object)(), 2, 1, 0.5, true); },
         {0, 0, 0, 2, 2, 1.5}},
        {"position global to shifted", [](auto& o, auto b) {
             // With a null start position, the box moves to the point (5, 5, 5), which becomes its
             // new corner.
             return o.PositionShapeCopy(b, Handle(GEOM_Object)(), kittest::Point(5, 5, 5)); }, {5, 5, 5, 6, 7, 8}},
        {"along path", [](auto& o, auto b) { return o.PositionAlongPath(b, kittest::Edge(0, 0, 0, 10, 0, 0), 0.5, true, false); },
         {5, 0, 0, 6, 2, 3}},
        {"like other", [](auto& o, auto b) {
             // The sample box is moved by 7 along Z only through its location, via Moved. The
             // result expects that shift applied to the 1 x 2 x 3 box.
             Handle(GEOM_Object) sample = kittest::Box(0, 0, 0, 1, 1, 1);
             gp_Trsf t;
             t.SetTranslation(gp_Vec(0, 0, 7));
             sample->SetValue(sample->GetValue().Moved(TopLoc_Location(t)));
             return o.TransformLikeOtherCopy(b, sample); }, {0, 0, 7, 1, 2, 10}},
    };
    for (const Case& c : cases) {
        Handle(GEOM_Object) box = Box();
        Handle(GEOM_Object) result = c.run(ops, box);
        ASSERT_FALSE(result.IsNull()) << c.what << ": " << ops.GetErrorCode();
        EXPECT_NE(result, box) << c.what;
        ExpectBounds(result, c.expected, c.what);
        ExpectBounds(box, {0, 0, 0, 1, 2, 3}, c.what);
    }
}

// The kit bakes its transformations into the geometry; the object keeps what
// was applied, and TransformLikeOtherCopy repeats it.
TEST_F(TransformTest, LikeOtherRepeatsWhatTheSampleWentThrough) {
    Handle(GEOM_Object) sample = kittest::Box(0, 0, 0, 10, 10, 10);
    // A plain translation of the sample must return the sample itself.
    ASSERT_EQ(ops.TranslateDXDYDZ(sample, 5, 0, 0), sample);
    Handle(GEOM_Object) box = kittest::Box(0, 0, 0, 10, 10, 10);
    // Only the sample's shift of 5 along X reaches the new box; the box handed in stays where it
    // was.
    Handle(GEOM_Object) moved = ops.TransformLikeOtherCopy(box, sample);
    ExpectBounds(moved, {5, 0, 0, 15, 10, 10}, "after a translation");
    ExpectBounds(box, {0, 0, 0, 10, 10, 10}, "the object itself");

    // A chain through copies: translated copy, then rotated by 90 degrees
    // about Z, then scaled by 2 about the origin.
    Handle(GEOM_Object) copy = ops.TranslateDXDYDZCopy(sample, 0, 1, 0);
    ASSERT_FALSE(copy.IsNull());
    // Rotate and ScaleShape act in place on the copy, so the copy accumulates all three steps.
    ops.Rotate(copy, kittest::Edge(0, 0, 0, 0, 0, 1), M_PI / 2);
    ops.ScaleShape(copy, Handle(GEOM_Object)(), 2.0);
    Handle(GEOM_Object) like = ops.TransformLikeOtherCopy(Box(), copy);
    // (x, y, z) -> (x + 5, y + 1, z) -> (-(y + 1), x + 5, z) -> twice that.
    ExpectBounds(like, {-6, 10, 0, -2, 12, 6}, "after a chain");
    // Translation, rotation and uniform scaling together must not be recorded as a transformation
    // of the general gp_Other form.
    EXPECT_EQ(like->GetTransformation().Form() == gp_Other, false);

    // A repeated sample repeats the object's own transformation after the
    // sample's; an untransformed sample gives an unmoved copy.
    ExpectBounds(ops.TransformLikeOtherCopy(moved, sample), {10, 0, 0, 20, 10, 10}, "twice");
    // The box at (3, 3, 3) was never transformed, so the result keeps the 1 x 2 x 3 box's own
    // bounds.
    ExpectBounds(ops.TransformLikeOtherCopy(Box(), kittest::Box(3, 3, 3, 1, 1, 1)), {0, 0, 0, 1, 2, 3},
                 "untransformed sample");

    // A copy of the sample has come the same way.
    Handle(GEOM_Object) twin = kittest::Engine()->GetIInsertOperations()->MakeCopy(sample);
    ExpectBounds(ops.TransformLikeOtherCopy(Box(), twin), {5, 0, 0, 6, 2, 3}, "like a copy of the sample");

    // Non-uniform scaling is a general transformation.
    Handle(GEOM_Object) stretched = kittest::Box(0, 0, 0, 1, 1, 1);
    // The stretch by 2, 1 and 3 is done in place. Repeated on the 1 x 2 x 3 box, it gives 2 x 2 x
    // 9.
    ops.ScaleShapeAlongAxes(stretched, Handle(GEOM_Object)(), 2, 1, 3, false);
    ExpectBounds(ops.TransformLikeOtherCopy(Box(), stretched), {0, 0, 0, 2, 2, 9}, "stretched");
}

// Counts of copies whose result could never be built are refused at once.
TEST_F(TransformTest, CopyCountsBeyondWhatFitsAreRefused) {
    Handle(GEOM_Object) box = Box();
    Handle(GEOM_Object) axis = kittest::Edge(0, 0, 0, 0, 0, 1);
    // The counts ask for 10 million copies, or two counts of 100000 that multiply to 10 billion,
    // or counts up to 2147483647. The test expects each such request to fail with an error text
    // about how many sub-shapes a result of copies may hold.
    const std::vector<std::pair<const char*, std::function<Handle(GEOM_Object)()>>> cases = {
        {"Translate1D", [&] { return ops.Translate1D(box, axis, 1.0, 10000000); }},
        {"Translate2D", [&] { return ops.Translate2D(box, axis, 1.0, 100000, Handle(GEOM_Object)(), 1.0, 100000); }},
        {"Rotate1D", [&] { return ops.Rotate1D(box, axis, 10000000); }},
        {"Rotate1D steps", [&] { return ops.Rotate1D(box, axis, 0.1, 2147483647); }},
        {"Rotate2D", [&] { return ops.Rotate2D(box, axis, 2147483647, 1.0, 2147483647); }},
        {"Rotate2D angle", [&] { return ops.Rotate2D(box, axis, 0.1, 100000, 1.0, 100000); }},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.second().IsNull()) << c.first;
        EXPECT_NE(std::string(ops.GetErrorCode()).find("sub-shapes a result of copies may hold"), std::string::npos)
            << c.first << ": " << ops.GetErrorCode();
    }
    // A count that fits is built.
    EXPECT_EQ(Children(ops.Translate1D(box, axis, 5.0, 1000)), 1000);
}

// A planar shape wrapped onto the cylinder of the Z axis: lengths kept, or
// the width spread over the angle asked for.
TEST_F(TransformTest, ProjectionOnCylinderWrapsAPlanarShape) {
    // A 10 x 5 rectangle standing in the XZ plane.
    Handle(GEOM_Object) sheet = kittest::Wrap(
        BRepBuilderAPI_MakeFace(gp_Pln(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(0, -1, 0), gp_Dir(1, 0, 0))), 0, 10, 0, 5).Face());
    // The arguments are radius 10, start angle 0, an angle of 0 that keeps lengths, and no
    // rotation. A width of 10 on a radius of 10 covers 1 radian, so x runs from 10 cos 1 to 10 and
    // y from 0 to 10 sin 1. The area stays 10 x 5 = 50.
    Handle(GEOM_Object) kept = ops.MakeProjectionOnCylinder(sheet, 10, 0, 0, 0);
    ASSERT_FALSE(kept.IsNull()) << ops.GetErrorCode();
    GProp_GProps props;
    BRepGProp::SurfaceProperties(kept->GetValue(), props);
    EXPECT_NEAR(props.Mass(), 50.0, 1e-6);
    ExpectBounds(kept, {10 * std::cos(1.0), 0, 0, 10, 10 * std::sin(1.0), 5}, "lengths kept");

    // Spreading the width over a quarter turn that starts at 90 degrees gives an area of 10 x pi/2
    // x 5, about 78.5, lying in the second quadrant.
    Handle(GEOM_Object) quarter = ops.MakeProjectionOnCylinder(sheet, 10, M_PI / 2, M_PI / 2, 0);
    ASSERT_FALSE(quarter.IsNull()) << ops.GetErrorCode();
    BRepGProp::SurfaceProperties(quarter->GetValue(), props);
    EXPECT_NEAR(props.Mass(), 10 * M_PI / 2 * 5, 1e-6);
    ExpectBounds(quarter, {-10, 0, 0, 0, 10, 5}, "second quadrant");

    // A wire stays a wire; turned by 90 degrees, the rectangle is 5 wide.
    Handle(GEOM_Object) outline = kittest::Wrap(BRepTools::OuterWire(TopoDS::Face(sheet->GetValue())));
    // Rotating the outline by 90 degrees makes the rectangle 5 wide and 10 high. Its perimeter of
    // 30 is kept, and its Z extent becomes 10.
    Handle(GEOM_Object) turned = ops.MakeProjectionOnCylinder(outline, 10, 0, 0, M_PI / 2);
    ASSERT_FALSE(turned.IsNull()) << ops.GetErrorCode();
    EXPECT_EQ(turned->GetValue().ShapeType(), TopAbs_WIRE);
    BRepGProp::LinearProperties(turned->GetValue(), props);
    EXPECT_NEAR(props.Mass(), 30.0, 1e-6);
    const Bounds b = kittest::TightBounds(turned->GetValue());
    EXPECT_NEAR(b.z1 - b.z0, 10.0, 1e-6);

    // Refused: a solid, no radius, more than one turn.
    EXPECT_TRUE(ops.MakeProjectionOnCylinder(Box(), 10, 0, 0, 0).IsNull());
    EXPECT_TRUE(ops.MakeProjectionOnCylinder(sheet, 0, 0, 0, 0).IsNull());
    EXPECT_TRUE(ops.MakeProjectionOnCylinder(sheet, 10, 0, 7.0, 0).IsNull());
    // With lengths kept, a width of 10 on a radius of 1 would wrap 10 radians, more than one turn.
    // The same applies to the angle of 7 asked for above.
    EXPECT_TRUE(ops.MakeProjectionOnCylinder(sheet, 1, 0, 0, 0).IsNull());
    EXPECT_NE(std::string(ops.GetErrorCode()).find("MakeProjectionOnCylinder"), std::string::npos);
}

TEST_F(TransformTest, ScalingChangesTheVolume) {
    Handle(GEOM_Object) box = Box();
    // Scaling a 1 x 2 x 3 box by 2 multiplies its volume of 6 by 8, giving 48.
    EXPECT_EQ(ops.ScaleShape(box, Handle(GEOM_Object)(), 2.0), box);
    EXPECT_NEAR(kittest::Volume(box), 48.0, 1e-9);
    // Stretching by 3 along X only triples the volume, from 6 to 18.
    Handle(GEOM_Object) stretched = ops.ScaleShapeAlongAxes(Box(), kittest::Point(0, 0, 0), 3, 1, 1, true);
    EXPECT_NEAR(kittest::Volume(stretched), 18.0, 1e-6);
    // A factor of 0 is refused, and IsDone reports the failure.
    EXPECT_TRUE(ops.ScaleShapeCopy(Box(), Handle(GEOM_Object)(), 0.0).IsNull());
    EXPECT_FALSE(ops.IsDone());
}

TEST_F(TransformTest, OffsetGrowsTheBox) {
    // Offsetting a cube of side 2 by 1 moves every face outward by 1, so the bounds grow from 0..2
    // to -1..3.
    Handle(GEOM_Object) grown = ops.OffsetShapeCopy(kittest::Box(0, 0, 0, 2, 2, 2), 1.0, false);
    ASSERT_FALSE(grown.IsNull()) << ops.GetErrorCode();
    ExpectBounds(grown, {-1, -1, -1, 3, 3, 3}, "offset by intersection");
}

TEST_F(TransformTest, MultiCopies) {
    // Three copies 5 apart along X: the last copy starts at 10 and ends at 11.
    Handle(GEOM_Object) row = ops.Translate1D(Box(), kittest::Edge(0, 0, 0, 1, 0, 0), 5.0, 3);
    ASSERT_FALSE(row.IsNull());
    EXPECT_EQ(Children(row), 3);
    ExpectBounds(row, {0, 0, 0, 11, 2, 3}, "1D");
    // Two copies 5 apart along X give x 0..6; three copies 10 apart along Y give y 0..22; 2 x 3
    // gives 6 children.
    Handle(GEOM_Object) grid = ops.Translate2D(Box(), kittest::Edge(0, 0, 0, 1, 0, 0), 5.0, 2,
                                               kittest::Edge(0, 0, 0, 0, 1, 0), 10.0, 3);
    EXPECT_EQ(Children(grid), 6);
    ExpectBounds(grid, {0, 0, 0, 6, 22, 3}, "2D");

    Handle(GEOM_Object) axis = kittest::Edge(0, 0, 0, 0, 0, 1);
    // The box spans x 4..5 and y -0.5..0.5. Four copies a quarter turn apart reach exactly 5 in
    // every direction.
    Handle(GEOM_Object) ring = ops.Rotate1D(kittest::Box(4, -0.5, 0, 1, 1, 1), axis, 4);
    EXPECT_EQ(Children(ring), 4);
    ExpectBounds(ring, {-5, -5, 0, 5, 5, 1}, "rotate 1D");
    // Two copies a quarter turn apart: the original, and one turned to x -0.5..0.5, y 4..5.
    // Together they give -0.5..5.
    Handle(GEOM_Object) half = ops.Rotate1D(kittest::Box(4, -0.5, 0, 1, 1, 1), axis, M_PI / 2, 2);
    EXPECT_EQ(Children(half), 2);
    ExpectBounds(half, {-0.5, -0.5, 0, 5, 5, 1}, "rotate 1D by steps");
    // Four angles times two rings make 8 copies. The outer ring is shifted 2 outward, to 6..7, so
    // the bounds reach 7.
    Handle(GEOM_Object) disk = ops.Rotate2D(kittest::Box(4, -0.5, 0, 1, 1, 1), axis, 4, 2.0, 2);
    EXPECT_EQ(Children(disk), 8);
    ExpectBounds(disk, {-7, -7, 0, 7, 7, 1}, "rotate 2D");
    // A half-turn step, two copies per ring and three rings give 6 children.
    EXPECT_EQ(Children(ops.Rotate2D(kittest::Box(4, -0.5, 0, 1, 1, 1), axis, M_PI, 2, 1.0, 3)), 6);
    // A null direction with a count of 0 is refused.
    EXPECT_TRUE(ops.Translate1D(Box(), Handle(GEOM_Object)(), 1.0, 0).IsNull());
}

TEST_F(TransformTest, ProjectPointOnWire) {
    BRepBuilderAPI_MakeWire wire(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)),
                                 BRepBuilderAPI_MakeEdge(gp_Pnt(10, 0, 0), gp_Pnt(10, 10, 0)));
    Handle(GEOM_Object) onEdge;
    // The index starts at -5 so that the test shows the call overwrites it.
    int index = -5;
    // The point (12, 7.5) is nearest to the second edge, at (10, 7.5). The test expects index 1
    // and t = 0.75, which is 7.5 of that edge's length of 10.
    const double t = ops.ProjectPointOnWire(kittest::Point(12, 7.5, 0), kittest::Wrap(wire.Wire()), onEdge, index);
    EXPECT_EQ(index, 1);
    EXPECT_NEAR(t, 0.75, 1e-9);
    ASSERT_FALSE(onEdge.IsNull());
    ExpectBounds(onEdge, {10, 7.5, 0, 10, 7.5, 0}, "projected point");

    // A null point makes the call return -1, reset the edge point to null and set the index to -1.
    const double bad = ops.ProjectPointOnWire(Handle(GEOM_Object)(), kittest::Wrap(wire.Wire()), onEdge, index);
    EXPECT_EQ(bad, -1.0);
    EXPECT_TRUE(onEdge.IsNull());
    EXPECT_EQ(index, -1);
}

TEST_F(TransformTest, BadArgumentsFailCleanly) {
    const Handle(GEOM_Object) null;
    EXPECT_TRUE(ops.TranslateDXDYDZ(null, 1, 1, 1).IsNull());
    EXPECT_FALSE(ops.IsDone());
    EXPECT_TRUE(ops.RotateCopy(Box(), null, 1.0).IsNull());
    // A vertex is passed where an axis edge is expected.
    EXPECT_TRUE(ops.RotateCopy(Box(), kittest::Point(0, 0, 0), 1.0).IsNull()) << "a vertex is no axis";
    EXPECT_TRUE(ops.MirrorPlane(Box(), kittest::Wrap(BRepPrimAPI_MakeSphere(1.0).Shape())).IsNull())
        << "a sphere is no plane";
    // The three points are collinear, so they define no rotation.
    EXPECT_TRUE(ops.RotateThreePoints(Box(), kittest::Point(0, 0, 0), kittest::Point(1, 0, 0), kittest::Point(2, 0, 0)).IsNull());
    EXPECT_TRUE(ops.MakeProjectionOnCylinder(Box(), 1, 0, 1, 0).IsNull()) << "a solid is not planar";
    EXPECT_NE(TCollection_AsciiString(ops.GetErrorCode()).Search("must be planar"), -1);
    Handle(GEOM_Object) box = Box();
    // A vertex given as the vector makes the plain form fail, and the test requires the box to
    // stay where it was.
    EXPECT_TRUE(ops.TranslateVector(box, kittest::Point(1, 0, 0)).IsNull());
    ExpectBounds(box, {0, 0, 0, 1, 2, 3}, "a failed plain transform leaves the object");
}

}  // namespace

namespace {

// Every transformation of shapes of every dimension, an empty compound
// included, with usable and unusable helper objects: never an exception.
TEST(TransformRobustness, OddShapesNeverThrow) {
    GEOMImpl_ITransformOperations& ops = *kittest::Engine()->GetITransformOperations();
    BRep_Builder builder;
    TopoDS_Compound empty;
    builder.MakeCompound(empty);
    const Handle(GEOM_Object) null;
    // Four shapes times four helpers give 16 runs. Results are thrown away; only the absence of
    // exceptions is checked.
    const std::vector<Handle(GEOM_Object)> shapes = {kittest::Wrap(empty), kittest::Point(1, 2, 3),
                                                     kittest::Edge(0, 0, 0, 1, 0, 0), kittest::Box(0, 0, 0, 1, 1, 1)};
    const std::vector<Handle(GEOM_Object)> helpers = {null, kittest::Wrap(empty), kittest::Point(0, 0, 0),
                                                      kittest::Edge(0, 0, 0, 0, 0, 1)};
    for (Handle(GEOM_Object) shape : shapes) {
        for (Handle(GEOM_Object) h : helpers) {
            auto run = [&]() {
                Handle(GEOM_Object) out;
                int index = 0;
                // The same helper fills every helper slot, so two-point and three-point forms get
                // coincident points.
                ops.TranslateTwoPointsCopy(shape, h, h);
                ops.TranslateVectorCopy(shape, h);
                ops.TranslateVectorDistance(shape, h, 1.0, true);
                ops.Translate1D(shape, h, 1.0, 2);
                ops.Translate2D(shape, h, 1.0, 2, h, 1.0, 2);
                ops.MirrorPlaneCopy(shape, h);
                ops.MirrorAxisCopy(shape, h);
                ops.MirrorPointCopy(shape, h);
                ops.OffsetShapeCopy(shape, 0.1, true);
                ops.ProjectShapeCopy(shape, h);
                ops.ProjectPointOnWire(h, shape, out, index);
                ops.ScaleShapeCopy(shape, h, 2.0);
                ops.ScaleShapeAlongAxes(shape, h, 1.0, 2.0, 3.0, true);
                ops.PositionShapeCopy(shape, h, h);
                ops.PositionAlongPath(shape, h, 0.5, true, false);
                ops.RotateCopy(shape, h, 1.0);
                ops.Rotate1D(shape, h, 3);
                ops.Rotate1D(shape, h, 0.5, 3);
                ops.Rotate2D(shape, h, 3, 1.0, 2);
                ops.Rotate2D(shape, h, 0.5, 3, 1.0, 2);
                ops.RotateThreePointsCopy(shape, h, h, h);
                ops.TransformLikeOtherCopy(shape, h);
                // The cylinder projection takes no helper, so only the shape varies for this call.
                ops.MakeProjectionOnCylinder(shape, 1.0, 0.0, 1.0, 0.0);
            };
            EXPECT_NO_THROW(run());
        }
    }
}

}  // namespace
