/*
 * Checks that GeometryShapeOperations hands its calls to the shapes kit of the shared geometry
 * engine. It compares facade answers with the kit's own and with counts a 10 × 20 × 30 box must
 * give. Null handles come back as null results with the kit marked not done, and overload pairs
 * and the order in which a flag reaches the kit are checked. The last test covers the sweeps and
 * the wire split, whose failures either raise the kernel's exception or write an error line that
 * LogCapture reads back from a temporary file.
 */
#include <cstdio>
#include <fstream>
#include <list>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <Standard_Failure.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Tool.hxx>

#include "core/Log/Log.h"
#include "geometry/Operations/Geometry_ShapeOperations.h"
#include "geomkit/GEOMImpl_CopyDriver.h"

namespace {

// Stores a kernel shape as the value of a new engine object, so it can be passed to the facade.
Handle(GEOM_Object) Wrap(const TopoDS_Shape& shape) {
    Handle(GEOM_Object) object = GEOMImpl_Gen::GetGeometryEngine()->AddObject(1);
    object->AddFunction(GEOMImpl_CopyDriver::GetID(), 2, false)->SetValue(shape);
    return object;
}

Handle(GEOM_Object) Box() { return Wrap(BRepPrimAPI_MakeBox(10, 20, 30).Shape()); }

// Collects the log lines written while it lives.
class LogCapture {
public:
    // Deletes any file left by an earlier run before pointing the log at it, so Text() holds only
    // lines written during this capture.
    LogCapture() : myPath(std::string(testing::TempDir()) + "kitC_shape_ops.log") {
        std::remove(myPath.c_str());
        Vorn::Log::SetOutputFile(myPath);
    }
    ~LogCapture() { Vorn::Log::SetOutputFile(""); }
    // Reads the whole file at each call, so lines written since an earlier call are included.
    std::string Text() const {
        std::ifstream in(myPath);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string myPath;
};

// Returns the kit the facade is expected to forward to. The tests read its IsDone state and call
// it directly to compare answers.
GEOMImpl_IShapesOperations* Kit() {
    return GEOMImpl_Gen::GetGeometryEngine()->GetIShapesOperations();
}

TEST(GeometryShapeOperations, ForwardsToTheKitOfTheSharedEngine) {
    Vorn::GeometryShapeOperations ops;
    Handle(GEOM_Object) box = Box();
    Handle(GEOM_Object) mainHandle = box;
    // Exploding the box into faces gives its six faces, and the kit reports success.
    Handle(TColStd_HSequenceOfTransient) faces = ops.MakeExplode(
        mainHandle, TopAbs_FACE, false, GEOMImpl_IShapesOperations::EXPLODE_NEW_EXCLUDE_MAIN);
    ASSERT_FALSE(faces.IsNull());
    EXPECT_EQ(faces->Length(), 6);
    EXPECT_EQ(mainHandle.get(), box.get());  // the caller's handle is left alone
    EXPECT_TRUE(Kit()->IsDone());

    Handle(GEOM_Object) face = Handle(GEOM_Object)::DownCast(faces->Value(1));
    // The facade's index must match the kit's for the same pair; the list form returns one index
    // per sub-object.
    EXPECT_EQ(ops.GetSubShapeIndex(box, face), Kit()->GetSubShapeIndex(box, face));
    std::list<Handle(GEOM_Object)> subs = {face};
    Handle(TColStd_HSequenceOfInteger) ids = ops.GetSubShapesIndices(mainHandle, subs);
    ASSERT_EQ(ids->Length(), 1);
    EXPECT_EQ(ids->Value(1), ops.GetSubShapeIndex(box, face));
    // A box has 12 edges, and its type string is "Solid".
    EXPECT_EQ(ops.NumberOfSubShapes(box, TopAbs_EDGE), 12);
    EXPECT_STREQ(ops.GetShapeTypeString(box).ToCString(), "Solid");

    // A wire of four segments through the facade is closed.
    const gp_Pnt p[4] = {gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0), gp_Pnt(0, 1, 0)};
    std::list<Handle(GEOM_Object)> edges;
    for (int i = 0; i < 4; ++i) {
        // Edge i joins p[i] to p[(i + 1) % 4], so the fourth edge runs from (0,1,0) back to
        // (0,0,0) and the wire can close.
        edges.push_back(ops.MakeEdge(Wrap(BRepBuilderAPI_MakeVertex(p[i]).Vertex()),
                                     Wrap(BRepBuilderAPI_MakeVertex(p[(i + 1) % 4]).Vertex())));
    }
    Handle(GEOM_Object) wire = ops.MakeWire(edges, 1e-9);
    ASSERT_FALSE(wire.IsNull());
    EXPECT_TRUE(BRep_Tool::IsClosed(wire->GetValue()));
    // MakeWire reads the list without changing its length.
    EXPECT_EQ(edges.size(), 4u);

    // Facades of one family share the kit's operations object and engine.
    Vorn::GeometryShapeOperations other;
    // A second facade sees the same box and counts its 6 faces.
    EXPECT_EQ(other.NumberOfSubShapes(box, TopAbs_FACE), 6);
}

TEST(GeometryShapeOperations, NullHandlesReachTheKitAndFailCleanly) {
    Vorn::GeometryShapeOperations ops;
    Handle(GEOM_Object) null;
    // A null source gives a null face and leaves the kit not done, which is the state a caller
    // would check.
    EXPECT_TRUE(ops.MakeFace(null, true).IsNull());
    EXPECT_FALSE(Kit()->IsDone());
    EXPECT_TRUE(ops.MakeExplode(null, TopAbs_FACE, true,
                                GEOMImpl_IShapesOperations::EXPLODE_NEW_EXCLUDE_MAIN)
                    .IsNull());
    EXPECT_TRUE(ops.GetShapesOnPlane(Box(), TopAbs_FACE, null, GEOMAlgo_ST_ON).IsNull());
    // A null pair gives index 0.
    EXPECT_EQ(ops.GetSubShapeIndex(null, null), 0);
}

TEST(GeometryShapeOperations, OverloadsAndArgumentOrder) {
    Vorn::GeometryShapeOperations ops;
    Handle(GEOM_Object) box = Box();
    // The sub-shapes at indices 3 and 13 share no edge.
    Handle(GEOM_Object) face1 = ops.GetSubShape(box, 3);
    Handle(GEOM_Object) face2 = ops.GetSubShape(box, 13);
    // The pair form shares within two shapes, the list form among the list.
    EXPECT_EQ(ops.GetSharedShapes(face1, face2, TopAbs_EDGE)->Length(), 0);
    std::list<Handle(GEOM_Object)> faces = {ops.GetSubShape(box, 3), ops.GetSubShape(box, 23)};
    // For a two-item list, the list form must count the same shared edges as the pair form.
    EXPECT_EQ(ops.GetMultiSharedShapes(faces, TopAbs_EDGE, true)->Length(),
              ops.GetSharedShapes(faces.front(), faces.back(), TopAbs_EDGE)->Length());
    ASSERT_FALSE(ops.GetExistingSubObjectsGroups(box, true).IsNull());
    ASSERT_FALSE(ops.GetExistingSubObjects(box, TopAbs_FACE).IsNull());

    // The hidden flag arrives last at the kit: without it no hidden edges.
    Handle(TColStd_HSequenceOfTransient) visible, hidden;
    // Seen from (50, 60, 70) toward -(1,1,1), all 12 edges are sorted between the two lists, and
    // some of them are hidden.
    ops.GetSortedHLREdges(box, gp_Pnt(50, 60, 70), gp_Dir(-1, -1, -1), true, visible, hidden);
    ASSERT_FALSE(visible.IsNull());
    EXPECT_EQ(visible->Length() + hidden->Length(), 12);
    EXPECT_GT(hidden->Length(), 0);
    Handle(TColStd_HSequenceOfTransient) visible2, hidden2;
    // With the flag false, the visible count is unchanged and no hidden edges are listed.
    ops.GetSortedHLREdges(box, gp_Pnt(50, 60, 70), gp_Dir(-1, -1, -1), false, visible2, hidden2);
    EXPECT_EQ(visible2->Length(), visible->Length());
    EXPECT_EQ(hidden2->Length(), 0);
}

TEST(GeometryShapeOperations, SweepsAndWireSplitWrapTheLibrarysOwnShapes) {
    Vorn::GeometryShapeOperations ops;
    LogCapture log;
    const Vorn::XYZ origin(0, 0, 0), up(0, 0, 1), top(0, 0, 10);
    // Validity flags are not consulted: an invalid (0,0,0) normal is a zero
    // normal, replaced by the chord.
    Handle(GEOM_Object) tube =
        ops.MakeCircleToCircleSweep(origin, 1, Vorn::XYZ::ConstructInvalid(), top, 2, up);
    // Radii 1 and 2 between centres 10 apart along Z still give a solid.
    ASSERT_FALSE(tube.IsNull());
    EXPECT_EQ(tube->GetValue().ShapeType(), TopAbs_SOLID);

    // Unit squares at z = 0 and z = 5, swept with both directions along +Z.
    Handle(GEOM_Object) low = Wrap(BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0),
                                                              gp_Pnt(1, 1, 0), gp_Pnt(0, 1, 0), true)
                                       .Wire());
    Handle(GEOM_Object) high = Wrap(BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 5), gp_Pnt(1, 0, 5),
                                                               gp_Pnt(1, 1, 5), gp_Pnt(0, 1, 5), true)
                                        .Wire());
    Handle(GEOM_Object) block = ops.MakeWireToWireSweep(low, high, up, up);
    ASSERT_FALSE(block.IsNull());
    EXPECT_EQ(block->GetValue().ShapeType(), TopAbs_SOLID);
    // A null handle is a null shape, refused by the sweep itself.
    try {
        // The facade does not catch the kernel's failure, so the refusal reaches the caller as a
        // Standard_Failure with the sweep's message.
        ops.MakeWireToWireSweep(low, Handle(GEOM_Object)(), up, up);
        ADD_FAILURE() << "a null wire was swept";
    } catch (const Standard_Failure& failure) {
        EXPECT_STREQ(failure.GetMessageString(), "Input shapes cannot be null.");
    }

    // A split that is not needed still wraps the (unchanged) wire.
    Handle(GEOM_Object) same = ops.SplitWireByVector(low, up);
    ASSERT_FALSE(same.IsNull());
    // IsEqual also requires the same location and orientation, so the wrapped wire is the input
    // wire itself.
    EXPECT_TRUE(same->GetValue().IsEqual(low->GetValue()));
    // A box sub-shape that is not a wire and a null handle each give null and each log the
    // not-a-wire error, hence the count of 2 below.
    EXPECT_TRUE(ops.SplitWireByVector(ops.GetSubShape(Box(), 3), up).IsNull());
    EXPECT_TRUE(ops.SplitWireByVector(Handle(GEOM_Object)(), up).IsNull());
    const std::string text = log.Text();
    std::size_t count = 0;
    // Counts every occurrence by searching again from one past the previous match.
    for (std::size_t at = text.find("SplitWireByVector: Input shape is not a wire");
         at != std::string::npos;
         at = text.find("SplitWireByVector: Input shape is not a wire", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 2u);
    // Error lines carry the level and the facade's source file.
    EXPECT_NE(text.find("[ERROR] (Geometry_ShapeOperations.cpp:"), std::string::npos);
}

}  // namespace
