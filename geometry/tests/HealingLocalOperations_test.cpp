/*
 * Tests for the healing and local-operation facades. Wrap turns a shape built directly with the
 * modelling library into a kit object, so it can feed the facades. The healing test checks that
 * parameter lists and output sequences reach the caller. The local test checks that fillet and
 * chamfer leave the caller's index list unchanged and that the index agrees with the sub-shape
 * index lookup.
 */
#include <list>
#include <string>

#include <gtest/gtest.h>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include "geometry/Operations/Geometry_HealingOperations.h"
#include "geometry/Operations/Geometry_LocalOperations.h"
#include "geomkit/GEOMImpl_CopyDriver.h"

namespace {

Handle(GEOM_Object) Wrap(const TopoDS_Shape& shape) {
    // AddObject(1) registers a new object with the engine, and the shape is stored as the value of
    // its copy-driver function; the tests below read it back through GetValue.
    Handle(GEOM_Object) object = GEOMImpl_Gen::GetGeometryEngine()->AddObject(1);
    object->AddFunction(GEOMImpl_CopyDriver::GetID(), 2, false)->SetValue(shape);
    return object;
}

double Volume(const TopoDS_Shape& s) {
    GProp_GProps p;
    BRepGProp::VolumeProperties(s, p);
    return p.Mass();
}

TEST(GeometryHealingOperations, ForwardsListsAndOutputSequences) {
    Vorn::GeometryHealingOperations ops;
    // The kit fills the caller's lists.
    std::list<std::string> operations, params, values;
    ops.GetShapeProcessParameters(operations, params, values);
    EXPECT_FALSE(operations.empty());
    EXPECT_EQ(params.size(), values.size());

    // Free boundary of an open box: one closed wire into the caller's first
    // sequence; a null output handle is replaced by a sequence.
    Handle(GEOM_Object) box = Wrap(BRepPrimAPI_MakeBox(10, 10, 10).Shape());
    Handle(TColStd_HArray1OfInteger) faces = new TColStd_HArray1OfInteger(1, 1);
    faces->SetValue(1, 3);
    // Removing the face listed in the array leaves the box with one hole, which the free-boundary
    // check below finds.
    Handle(GEOM_Object) open = ops.SuppressFaces(box, faces);
    ASSERT_FALSE(open.IsNull());
    Handle(TColStd_HSequenceOfTransient) objects = new TColStd_HSequenceOfTransient;
    objects->Append(open);
    // closed starts as an empty sequence and receives the hole's single wire. openWires starts
    // null and is replaced by an empty sequence.
    Handle(TColStd_HSequenceOfTransient) closed = new TColStd_HSequenceOfTransient, openWires;
    ASSERT_TRUE(ops.GetFreeBoundary(objects, closed, openWires));
    EXPECT_EQ(closed->Length(), 1);
    ASSERT_FALSE(openWires.IsNull());
    EXPECT_EQ(openWires->Length(), 0);

    // Filling every hole (null wire array) closes it again.
    Handle(TColStd_HArray1OfInteger) allWires;
    Handle(GEOM_Object) filled = ops.FillHoles(open, allWires);
    ASSERT_FALSE(filled.IsNull());
    TopTools_IndexedMapOfShape filledFaces;
    TopExp::MapShapes(filled->GetValue(), TopAbs_FACE, filledFaces);
    EXPECT_EQ(filledFaces.Extent(), 6);

    // Sew takes the caller's list.
    std::list<Handle(GEOM_Object)> pieces;
    for (TopExp_Explorer it(box->GetValue(), TopAbs_FACE); it.More(); it.Next()) {
        pieces.push_back(Wrap(BRepBuilderAPI_Copy(it.Current()).Shape()));
    }
    // Six separate face copies are sewn into one object, while the caller's list keeps all six
    // entries.
    EXPECT_FALSE(ops.Sew(pieces, 1e-6, false).IsNull());
    EXPECT_EQ(pieces.size(), 6u);

    Handle(GEOM_Object) null;
    EXPECT_TRUE(ops.ChangeOrientationCopy(null).IsNull());
    EXPECT_TRUE(ops.LimitTolerance(null, 1e-5, TopAbs_SHAPE).IsNull());
}

TEST(GeometryLocalOperations, ForwardsAndLeavesTheIndexListAlone) {
    Vorn::GeometryLocalOperations ops;
    Handle(GEOM_Object) cube = Wrap(BRepPrimAPI_MakeBox(10, 10, 10).Shape());
    TopTools_IndexedMapOfShape all, edges;
    TopExp::MapShapes(cube->GetValue(), all);
    TopExp::MapShapes(cube->GetValue(), TopAbs_EDGE, edges);
    // The ID is the edge's index among all sub-shapes of the cube, not among edges only.
    std::list<int> ids = {all.FindIndex(edges(1))};
    const std::list<int> before = ids;
    Handle(GEOM_Object) rounded = ops.MakeFilletEdges(cube, 1, ids);
    ASSERT_FALSE(rounded.IsNull());
    EXPECT_LT(Volume(rounded->GetValue()), 1000);
    EXPECT_EQ(ids, before);
    Handle(GEOM_Object) chamfered = ops.MakeChamferEdges(cube, 1, 1, ids);
    ASSERT_FALSE(chamfered.IsNull());
    // A 1×1 chamfer along one 10-long edge cuts away a prism of ½·1·1·10 = 5, leaving 1000 − 5 =
    // 995.
    EXPECT_NEAR(Volume(chamfered->GetValue()), 995, 1e-6);
    // Looking up the wrapped first edge gives back the same all-sub-shape index that was passed to
    // fillet and chamfer.
    EXPECT_EQ(ops.GetSubShapeIndex(cube, Wrap(edges(1))), ids.front());
    EXPECT_TRUE(ops.MakeFilletAll(Handle(GEOM_Object)(), 1).IsNull());
}

}  // namespace
