// The measure, transform, boolean, group, insert and field facades: what
// they add to plain forwarding (rounding, overload choice, wrapping of
// results) and that kit results, failures included, pass through.
#include <cmath>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Pln.hxx>
#include <gtest/gtest.h>

#include "geometry/Operations/Geometry_3DPrimitives.h"
#include "geometry/Operations/Geometry_BooleanOperations.h"
#include "geometry/Operations/Geometry_FieldOperations.h"
#include "geometry/Operations/Geometry_GroupOperations.h"
#include "geometry/Operations/Geometry_InsertOperations.h"
#include "geometry/Operations/Geometry_MeasureOperations.h"
#include "geometry/Operations/Geometry_TransformOperations.h"
#include "geomkit/GEOMImpl_CopyDriver.h"

namespace {

using namespace Vorn;

// Creates a new object in the shared engine and stores the shape as the value of a copy-driver
// function on it. This lets a kernel shape be handed to a facade without building it through one.
Handle(GEOM_Object) Wrap(const TopoDS_Shape& shape) {
    Handle(GEOM_Object) object = GEOMImpl_Gen::GetGeometryEngine()->AddObject(1);
    object->AddFunction(GEOMImpl_CopyDriver::GetID(), 2, false)->SetValue(shape);
    return object;
}

// Axis-aligned box whose minimum corner is (x0, y0, z0) and whose sides are dx, dy and dz.
Handle(GEOM_Object) Box(double x0, double y0, double z0, double dx, double dy, double dz) {
    return Wrap(BRepPrimAPI_MakeBox(gp_Pnt(x0, y0, z0), dx, dy, dz).Shape());
}

Handle(GEOM_Object) Point(double x, double y, double z) {
    return Wrap(BRepBuilderAPI_MakeVertex(gp_Pnt(x, y, z)).Shape());
}

Handle(GEOM_Object) Edge(double x0, double y0, double z0, double x1, double y1, double z1) {
    return Wrap(BRepBuilderAPI_MakeEdge(gp_Pnt(x0, y0, z0), gp_Pnt(x1, y1, z1)).Shape());
}

// Reads the volume from the kernel's global properties of the object's current value. The tests
// use it to tell results apart; for example, a 2 × 2 × 2 box gives 8.
double Volume(const Handle(GEOM_Object)& object) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(object->GetValue(), props);
    return props.Mass();
}

// Assumes the object's value is a single vertex, as made by Point.
gp_Pnt VertexPoint(const Handle(GEOM_Object)& object) {
    return BRep_Tool::Pnt(TopoDS::Vertex(object->GetValue()));
}

// Counts only direct sub-shapes, so a compound of four rotated copies gives 4 whatever each copy
// holds.
int Children(const Handle(GEOM_Object)& object) {
    int n = 0;
    for (TopoDS_Iterator it(object->GetValue()); it.More(); it.Next()) ++n;
    return n;
}

TEST(TransformFacade, TranslationOffsetsAreRoundedToSixDecimals) {
    GeometryTransformOperations transform;
    // Each case pairs an offset with its value rounded to six decimals. Halves go away from zero:
    // 0.0000005 becomes 0.000001 and -0.0000005 becomes -0.000001. The value 0.0000004 drops to 0.
    struct Case {
        double offset;
        double expected;
    } cases[] = {{1.23456789, 1.234568}, {0.0000004, 0.0},       {0.0000005, 0.000001},
                 {-0.0000005, -0.000001}, {0.0000025, 0.000003}, {-7.5, -7.5}};
    for (const Case& c : cases) {
        Handle(GEOM_Object) point = Point(0, 0, 0);
        // Y gets twice the offset, so the rounding of a second argument is checked too. Its
        // expectation is worked out the same way: 2 × 1.23456789 × 1e6 = 2469135.78 rounds to
        // 2469136, giving 2.469136.
        Handle(GEOM_Object) moved = transform.TranslateDXDYDZ(point, c.offset, 2 * c.offset, 0.0);
        ASSERT_EQ(moved, point) << "the plain form changes and returns the given object";
        EXPECT_DOUBLE_EQ(VertexPoint(moved).X(), c.expected) << c.offset;
        EXPECT_DOUBLE_EQ(VertexPoint(moved).Y(), std::round(2 * c.offset * 1e6) / 1e6) << c.offset;

        Handle(GEOM_Object) original = Point(0, 0, 0);
        // The copy form puts the rounded offset on a new object and must leave its source where it
        // was.
        Handle(GEOM_Object) copy = transform.TranslateDXDYDZCopy(original, 0.0, 0.0, c.offset);
        ASSERT_FALSE(copy.IsNull());
        EXPECT_DOUBLE_EQ(VertexPoint(copy).Z(), c.expected) << c.offset;
        EXPECT_EQ(VertexPoint(original).Z(), 0.0);
    }
}

TEST(TransformFacade, OffsetsTooLargeToRoundReachTheKitAsGivenAndNaNIsRefused) {
    GeometryTransformOperations transform;
    GEOMImpl_ITransformOperations* kit = GEOMImpl_Gen::GetGeometryEngine()->GetITransformOperations();
    // Scaling 1e303 by 10^6 overflows: the kit must get the number itself,
    // which it refuses for where the shape would lie, not an infinity.
    EXPECT_TRUE(transform.TranslateDXDYDZCopy(Point(0, 0, 0), 1e303, 0.0, 0.0).IsNull());
    // The message is read back from the kit the facade forwards to. It shows that 1e303 × 1e6 =
    // 1e309, which is past the largest double of about 1.8e308, was not what the kit received.
    EXPECT_STREQ(kit->GetErrorCode(), "The transformed shape would lie beyond finite coordinates");
    // The kit's refusal of NaN reaches the caller unchanged.
    Handle(GEOM_Object) point = Point(0, 0, 0);
    EXPECT_TRUE(transform.TranslateDXDYDZ(point, 0.0, std::nan(""), 0.0).IsNull());
    EXPECT_STREQ(kit->GetErrorCode(), "The numbers given must be finite");
    // A refused plain translation leaves the given point where it was.
    EXPECT_EQ(VertexPoint(point).Y(), 0.0);
}

TEST(TransformFacade, DeepCopyIsANewUnmovedDuplicate) {
    GeometryTransformOperations transform;
    // If rounded to six decimals, 0.00000031 would become 0.0000003. The 1e-12 tolerance below
    // tells the two apart.
    Handle(GEOM_Object) box = Box(0.00000031, 0, 0, 1, 2, 3);
    Handle(GEOM_Object) copy = transform.DeepCopy(box);
    ASSERT_FALSE(copy.IsNull());
    EXPECT_NE(copy, box);
    EXPECT_FALSE(copy->GetValue().IsSame(box->GetValue()));
    Bnd_Box b;
    BRepBndLib::AddOptimal(copy->GetValue(), b, false, false);
    double x0, y0, z0, x1, y1, z1;
    b.Get(x0, y0, z0, x1, y1, z1);
    EXPECT_NEAR(x0, 0.00000031, 1e-12) << "no rounding and no movement";
    // The volume 1 × 2 × 3 = 6 shows the copy is the whole box. A null source gives a null copy.
    EXPECT_NEAR(Volume(copy), 6.0, 1e-9);
    Handle(GEOM_Object) null;
    EXPECT_TRUE(transform.DeepCopy(null).IsNull());
}

TEST(TransformFacade, StepVariantsReachTheirOwnKitOverloads) {
    GeometryTransformOperations transform;
    Handle(GEOM_Object) axis = Edge(0, 0, 0, 0, 0, 1);
    // Each count is the number of copies in the resulting compound. The two-direction forms give
    // the product of their two counts, 3 × 2 = 6 and 2 × 5 = 10, so a swapped overload would show
    // as a wrong count.
    EXPECT_EQ(Children(transform.Rotate1D(Box(4, 0, 0, 1, 1, 1), axis, 4)), 4);
    EXPECT_EQ(Children(transform.Rotate1DSteps(Box(4, 0, 0, 1, 1, 1), axis, 0.1, 2)), 2);
    EXPECT_EQ(Children(transform.Rotate2D(Box(4, 0, 0, 1, 1, 1), axis, 3, 2.0, 2)), 6);
    EXPECT_EQ(Children(transform.Rotate2DSteps(Box(4, 0, 0, 1, 1, 1), axis, 0.1, 2, 2.0, 5)), 10);
}

TEST(TransformFacade, ScaleAndNullsPassThrough) {
    GeometryTransformOperations transform;
    Handle(GEOM_Object) box = Box(0, 0, 0, 1, 1, 1);
    // Scaling by 0.5 gives 0.5³ = 0.125 of the unit cube. The copy form leaves the source at
    // volume 1.
    Handle(GEOM_Object) scaled = transform.ScaleShapeCopy(box, Point(0, 0, 0), 0.5);
    EXPECT_NEAR(Volume(scaled), 0.125, 1e-12);
    EXPECT_NEAR(Volume(box), 1.0, 1e-12);
    Handle(GEOM_Object) null;
    EXPECT_TRUE(transform.ScaleShape(null, null, 2.0).IsNull());
    EXPECT_TRUE(transform.RotateCopy(box, null, 1.0).IsNull());
    // index starts at 7 and onEdge at the box, so the kit's writes of -1 and null are visible
    // after the call.
    int index = 7;
    Handle(GEOM_Object) onEdge = box;
    EXPECT_EQ(transform.ProjectPointOnWire(null, null, onEdge, index), -1.0);
    EXPECT_TRUE(onEdge.IsNull()) << "the kit's out-parameters reach the caller";
    EXPECT_EQ(index, -1);
}

TEST(MeasureFacade, BoxMeasuresAndSharedEngine) {
    // A box made by another facade is measured by this one: one engine.
    Geometry3DPrimitives prims;
    GeometryMeasureOperations measure;
    // The box is made by the primitives facade and measured by the measure facade.
    Handle(GEOM_Object) box = prims.MakeBoxDXDYDZ(10, 20, 30);
    ASSERT_FALSE(box.IsNull());
    double length = 0, area = 0, volume = 0;
    // For 10 × 20 × 30, the edges total 4 × (10 + 20 + 30) = 240, the faces 2 × (200 + 600 + 300)
    // = 2200, and the volume is 6000.
    measure.GetBasicProperties(box, 1e-6, length, area, volume);
    EXPECT_NEAR(length, 240.0, 1e-9);
    EXPECT_NEAR(area, 2200.0, 1e-9);
    EXPECT_NEAR(volume, 6000.0, 1e-9);
    double b[6];
    // The outputs come as min and max per axis, so b[1] is the X maximum 10 and b[5] is the Z
    // maximum 30.
    measure.GetBoundingBox(box, true, b[0], b[1], b[2], b[3], b[4], b[5]);
    EXPECT_NEAR(b[1], 10.0, 1e-9);
    EXPECT_NEAR(b[5], 30.0, 1e-9);
    EXPECT_NEAR(Volume(measure.GetBoundingBoxShape(box, true)), 6000.0, 1e-6);
}

TEST(MeasureFacade, NormalWithAndWithoutReferencePoint) {
    GeometryMeasureOperations measure;
    // The face is a 2 × 2 square in the plane z = 2, with its normal along +Z.
    Handle(GEOM_Object) face = Wrap(BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 2), gp_Dir(0, 0, 1)), -1, 1, -1, 1).Shape());
    Handle(GEOM_Object) plain = measure.GetNormal(face);
    Handle(GEOM_Object) withNull = measure.GetNormalRefPoint(face, Handle(GEOM_Object)());
    Handle(GEOM_Object) withPoint = measure.GetNormalRefPoint(face, Point(0.5, 0.5, 7));
    ASSERT_FALSE(plain.IsNull());
    ASSERT_FALSE(withNull.IsNull());
    ASSERT_FALSE(withPoint.IsNull());
    TopoDS_Vertex a1, a2, b1, b2, c1, c2;
    TopExp::Vertices(TopoDS::Edge(plain->GetValue()), a1, a2);
    TopExp::Vertices(TopoDS::Edge(withNull->GetValue()), b1, b2);
    TopExp::Vertices(TopoDS::Edge(withPoint->GetValue()), c1, c2);
    // With no point and with a null point, the normal edge has the same two ends.
    EXPECT_TRUE(BRep_Tool::Pnt(a1).IsEqual(BRep_Tool::Pnt(b1), 1e-12));
    EXPECT_TRUE(BRep_Tool::Pnt(a2).IsEqual(BRep_Tool::Pnt(b2), 1e-12));
    // With a point, the edge starts at the point's projection (0.5, 0.5, 2) on the face and ends
    // one unit along the normal, at z = 3.
    EXPECT_TRUE(BRep_Tool::Pnt(c1).IsEqual(gp_Pnt(0.5, 0.5, 2), 1e-9));
    EXPECT_TRUE(BRep_Tool::Pnt(c2).IsEqual(gp_Pnt(0.5, 0.5, 3), 1e-9));
}

TEST(MeasureFacade, OrientedBoxIgnoresItsFlag) {
    GeometryMeasureOperations measure;
    Handle(GEOM_Object) box = Box(0, 0, 0, 1, 2, 3);
    double a[3], b[3];
    Handle(GEOM_Object) first = measure.GetOrientedBoundingBox(box, a[0], a[1], a[2], true);
    Handle(GEOM_Object) second = measure.GetOrientedBoundingBox(box, b[0], b[1], b[2], false);
    ASSERT_FALSE(first.IsNull());
    ASSERT_FALSE(second.IsNull());
    // The true and false flags give identical sizes. The first size is 3, the longest side of the
    // 1 × 2 × 3 box.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], b[i]);
    EXPECT_NEAR(a[0], 3.0, 1e-6);
}

TEST(MeasureFacade, CurveLocationIsValidOrInvalid) {
    GeometryMeasureOperations measure;
    // Going 0.25 of the way along the edge from (0,0,0) to (0,8,0) gives 0.25 × 8 = 2 in Y.
    const XYZ inside = measure.GetCurveLocationByParameter(Edge(0, 0, 0, 0, 8, 0), 0.25);
    EXPECT_TRUE(inside.IsValid());
    EXPECT_NEAR(inside.X(), 0.0, 1e-12);
    EXPECT_NEAR(inside.Y(), 2.0, 1e-12);
    // Parameters outside 0..1 give an invalid location with all coordinates zero. A null edge also
    // gives an invalid location.
    for (double rejected : {-0.1, 1.5}) {
        const XYZ outside = measure.GetCurveLocationByParameter(Edge(0, 0, 0, 0, 8, 0), rejected);
        EXPECT_FALSE(outside.IsValid());
        EXPECT_EQ(outside.X(), 0.0);
        EXPECT_EQ(outside.Y(), 0.0);
        EXPECT_EQ(outside.Z(), 0.0);
    }
    EXPECT_FALSE(measure.GetCurveLocationByParameter(Handle(GEOM_Object)(), 0.5).IsValid());
}

TEST(MeasureFacade, CallerToleranceReachesCoordsInside) {
    GeometryMeasureOperations measure;
    Handle(GEOM_Object) box = Box(0, 0, 0, 10, 10, 10);
    // The second point lies 0.3 past the face x = 10. It counts as inside with tolerance 0.5 and
    // as outside with 1e-7, so the caller's tolerance is the one applied.
    const std::vector<double> coords = {5, 5, 5, 10.3, 5, 5};
    EXPECT_EQ(measure.AreCoordsInside(box, coords, 0.5), (std::vector<bool>{true, true}));
    EXPECT_EQ(measure.AreCoordsInside(box, coords, 1e-7), (std::vector<bool>{true, false}));
}

TEST(MeasureFacade, WhatIsTextAndOutParameters) {
    GeometryMeasureOperations measure;
    const std::string text = measure.WhatIs(Box(0, 0, 0, 1, 1, 1));
    EXPECT_NE(text.find("SOLID : 1"), std::string::npos) << text;
    // A null object gives an empty description.
    EXPECT_EQ(measure.WhatIs(Handle(GEOM_Object)()), "");

    Handle(GEOM_Object) a = Box(0, 0, 0, 1, 1, 1);
    // The two boxes span x 0..1 and 2..3, one unit apart.
    Handle(GEOM_Object) b = Box(2, 0, 0, 1, 1, 1);
    Handle(TColStd_HSequenceOfReal) reals;
    EXPECT_GE(measure.ClosestPoints(a, b, reals), 1);
    ASSERT_FALSE(reals.IsNull()) << "the kit's sequence reaches the caller";
    Handle(TColStd_HSequenceOfInteger) ints;
    EXPECT_EQ(measure.KindOfShape(a, ints, reals), GEOMImpl_IMeasureOperations::SK_BOX);
    // A box is described by six reals.
    EXPECT_EQ(reals->Length(), 6);
    double m[12];
    measure.GetInertia(a, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11]);
    // 1/6 is (1² + 1²)/12, the unit cube's moment about an axis through its centre.
    EXPECT_NEAR(m[0], 1.0 / 6.0, 1e-12);
    // The outputs start at 9, so the closest points the kit writes can be seen. Their X values
    // differ by the gap of 1.
    double x1 = 9, y1 = 9, z1 = 9, x2 = 9, y2 = 9, z2 = 9;
    EXPECT_NEAR(measure.GetMinDistance(a, b, x1, y1, z1, x2, y2, z2), 1.0, 1e-12);
    EXPECT_NEAR(x2 - x1, 1.0, 1e-12);
    EXPECT_TRUE(measure.CalcThickness({{1, a}}, 0, 0.1, 1.0).empty());
}

// Packs handles into the sequence type the list overloads take. An empty list gives an empty
// sequence, which is used for the partition arguments left out.
Handle(TColStd_HSequenceOfTransient) Seq(std::initializer_list<Handle(GEOM_Object)> objects) {
    Handle(TColStd_HSequenceOfTransient) seq = new TColStd_HSequenceOfTransient();
    for (const auto& o : objects) seq->Append(o);
    return seq;
}

TEST(BooleanFacade, OperationsAndPartitionArgumentOrder) {
    GeometryBooleanOperations booleans;
    Handle(GEOM_Object) a = Box(0, 0, 0, 2, 2, 2);
    Handle(GEOM_Object) b = Box(1, 0, 0, 4, 2, 2);
    // a is 2 × 2 × 2 (volume 8) and b spans x 1..5 (volume 16); they overlap in a 1 × 2 × 2 block
    // of volume 4. The overlap and a minus the overlap both measure 4, so both operation codes
    // give 4 here.
    EXPECT_NEAR(Volume(booleans.MakeBoolean(a, b, 1, false)), 4.0, 1e-9);
    EXPECT_NEAR(Volume(booleans.MakeBoolean(a, b, 2, false)), 4.0, 1e-9);
    // Fusing gives 8 + 16 − 4 = 20 in both the pair and list forms, and the common part of the
    // list is the overlap of 4.
    EXPECT_NEAR(Volume(booleans.MakeFuse(a, b, false, true)), 20.0, 1e-9);
    EXPECT_NEAR(Volume(booleans.MakeFuseList(Seq({a, b}), false, false)), 20.0, 1e-9);
    EXPECT_NEAR(Volume(booleans.MakeCommonList(Seq({a, b}), false)), 4.0, 1e-9);
    // b cut by a is 16 − 4 = 12.
    EXPECT_NEAR(Volume(booleans.MakeCutList(b, Seq({a}), false)), 12.0, 1e-9);
    // Only the pieces of the shapes (not of the tools) are kept.
    Handle(TColStd_HArray1OfInteger) materials;
    Handle(GEOM_Object) parts = booleans.MakePartition(Seq({a}), Seq({b}), Seq({}), Seq({}), TopAbs_SOLID, false,
                                                       materials, 0, false, false);
    // Partitioning a by b keeps a's 8; swapping the two keeps b's 16.
    EXPECT_NEAR(Volume(parts), 8.0, 1e-9);
    Handle(GEOM_Object) swapped = booleans.MakePartition(Seq({b}), Seq({a}), Seq({}), Seq({}), TopAbs_SOLID, false,
                                                         materials, 0, false, false);
    EXPECT_NEAR(Volume(swapped), 16.0, 1e-9);
    // A null tool or second operand gives a null result.
    EXPECT_TRUE(booleans.MakeHalfPartition(a, Handle(GEOM_Object)()).IsNull());
    EXPECT_TRUE(booleans.MakeBoolean(a, Handle(GEOM_Object)(), 1, false).IsNull());
}

TEST(GroupInsertFieldFacades, ForwardToTheirFamilies) {
    GeometryGroupOperations groups;
    Handle(GEOM_Object) box = Box(0, 0, 0, 1, 1, 1);
    Handle(GEOM_Object) group = groups.CreateGroup(box, TopAbs_EDGE);
    ASSERT_FALSE(group.IsNull());
    TopTools_IndexedMapOfShape all, edges;
    TopExp::MapShapes(box->GetValue(), all);
    TopExp::MapShapes(box->GetValue(), TopAbs_EDGE, edges);
    // Group members are given by their index in the map of all sub-shapes of every type, not in
    // the edge-only map. That is why the third edge's index is looked up in the map of all
    // sub-shapes.
    groups.AddObject(group, all.FindIndex(edges(3)));
    EXPECT_EQ(groups.GetType(group), TopAbs_EDGE);
    EXPECT_EQ(groups.GetMainShape(group), box);
    Handle(TColStd_HArray1OfInteger) ids = groups.GetObjects(group);
    ASSERT_FALSE(ids.IsNull());
    EXPECT_EQ(ids->Length(), 1);
    EXPECT_EQ(ids->Value(1), all.FindIndex(edges(3)));
    // A plain box is not a group, so its type comes back as TopAbs_SHAPE.
    EXPECT_EQ(groups.GetType(box), TopAbs_SHAPE);

    GeometryInsertOperations insert;
    Handle(GEOM_Object) copy = insert.MakeCopy(box);
    ASSERT_FALSE(copy.IsNull());
    EXPECT_NE(copy, box);
    EXPECT_TRUE(insert.GetAllTextures().empty());
    // w and h start at 5, so the kit's reset of w to 0 is visible.
    int w = 5, h = 5;
    EXPECT_TRUE(insert.GetTexture(1, w, h).IsNull());
    EXPECT_EQ(w, 0) << "the kit's out-parameters reach the caller";
    EXPECT_EQ(insert.LoadTexture("texture.png"), 0);

    GeometryFieldOperations fields;
    // The names array is 1-based and holds one entry.
    Handle(TColStd_HArray1OfExtendedString) names = new TColStd_HArray1OfExtendedString(1, 1);
    names->SetValue(1, "value");
    EXPECT_FALSE(fields.CreateField(box, "f", 2, 2, names).IsNull());
    // Creating field "f" makes it the box's only field. An unknown name gives null.
    EXPECT_EQ(fields.CountFields(box), 1);
    EXPECT_EQ(fields.GetFields(box)->Length(), 1);
    EXPECT_FALSE(fields.GetField(box, "f").IsNull());
    EXPECT_TRUE(fields.GetField(box, "g").IsNull());
}

}  // namespace
