/*
 * Exercises the engine's healing operations on small shapes built directly with Open CASCADE. The
 * checks cover counts of faces, edges, wires and solids, and also volume, closedness and validity
 * of what each operation returns. Each test gets a fixture holding the engine and its healing
 * interface. Raw shapes are turned into engine objects with Wrap and passed in; each result is an
 * engine object whose GetValue gives the shape. A failure shows as a null result, and IsDone and
 * GetErrorCode are read right after the call they judge. Shape IDs are indices into
 * TopExp::MapShapes' map of all subshapes of the input, where index 1 is the shape itself.
 */
#include <list>
#include <string>

#include <gtest/gtest.h>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <TColStd_HArray1OfExtendedString.hxx>
#include <TColStd_HArray1OfInteger.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

#include "geomkit/GEOMImpl_CopyDriver.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOMImpl_IHealingOperations.h"

namespace {

class HealingOperationsTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so these are fetched afresh per test; the healing
    // interface comes from the same engine Wrap adds objects to.
    GEOMImpl_Gen* engine = GEOMImpl_Gen::GetGeometryEngine();
    GEOMImpl_IHealingOperations* ops = engine->GetIHealingOperations();

    // Makes an engine object whose function holds the given shape, so shapes made with Open
    // CASCADE can be fed to the operations; GetValue then returns that shape.
    Handle(GEOM_Object) Wrap(const TopoDS_Shape& shape) {
        Handle(GEOM_Object) object = engine->AddObject(1);
        object->AddFunction(GEOMImpl_CopyDriver::GetID(), 2, false)->SetValue(shape);
        return object;
    }
    // A 10 x 20 x 30 box: 6 faces, 12 edges and volume 6000, the numbers the tests compare
    // against.
    Handle(GEOM_Object) Box() { return Wrap(BRepPrimAPI_MakeBox(10, 20, 30).Shape()); }
    bool Ok() { return ops->IsDone(); }
};

// Counts distinct subshapes of a type, so an edge shared by two faces counts once: a box gives 12
// edges, not 24.
int Count(const TopoDS_Shape& s, TopAbs_ShapeEnum type) {
    TopTools_IndexedMapOfShape m;
    TopExp::MapShapes(s, type, m);
    return m.Extent();
}

double Volume(const TopoDS_Shape& s) {
    GProp_GProps p;
    BRepGProp::VolumeProperties(s, p);
    return p.Mass();
}

// IDs of the faces of a box in the shape map of the box.
Handle(TColStd_HArray1OfInteger) Ids(std::initializer_list<int> ids) {
    // 1-based, as the healing operations take it: Ids({7, 9}) holds 7 at index 1 and 9 at index 2.
    Handle(TColStd_HArray1OfInteger) array = new TColStd_HArray1OfInteger(1, (int)ids.size());
    int i = 1;
    for (int id : ids) {
        array->SetValue(i++, id);
    }
    return array;
}

// The nth face in face order, given as its index in the map of subshapes of every type; that map
// puts the shape itself first, so a face ID is never 1.
int FaceId(const TopoDS_Shape& shape, int nth) {
    TopTools_IndexedMapOfShape all, faces;
    TopExp::MapShapes(shape, all);
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    return all.FindIndex(faces(nth));
}

TEST_F(HealingOperationsTest, SuppressFacesOpensTheBoxAndFillHolesClosesIt) {
    Handle(GEOM_Object) box = Box();
    // Taking away one face leaves 5 of the box's 6.
    Handle(GEOM_Object) open = ops->SuppressFaces(box, Ids({FaceId(box->GetValue(), 1)}));
    ASSERT_FALSE(open.IsNull());
    EXPECT_EQ(Count(open->GetValue(), TopAbs_FACE), 5);

    // One hole: its free boundary is one closed wire.
    Handle(TColStd_HSequenceOfTransient) objects = new TColStd_HSequenceOfTransient;
    objects->Append(open);
    Handle(TColStd_HSequenceOfTransient) closed, openWires;
    // closed and openWires start null and are filled by the call.
    ASSERT_TRUE(ops->GetFreeBoundary(objects, closed, openWires));
    EXPECT_EQ(closed->Length(), 1);
    EXPECT_EQ(openWires->Length(), 0);

    Handle(TColStd_HArray1OfInteger) all;  // null: every hole
    // The hole gets one new face and keeps its 4 edges, so the counts return to 6 faces and 12
    // edges.
    Handle(GEOM_Object) filled = ops->FillHoles(open, all);
    ASSERT_FALSE(filled.IsNull());
    EXPECT_EQ(Count(filled->GetValue(), TopAbs_FACE), 6);
    EXPECT_EQ(Count(filled->GetValue(), TopAbs_EDGE), 12);

    // A closed box has no free boundary and no hole.
    objects->Clear();
    objects->Append(box);
    // The same output handles are passed again and their content is replaced: closed held 1 wire
    // before and must now hold 0.
    ASSERT_TRUE(ops->GetFreeBoundary(objects, closed, openWires));
    EXPECT_EQ(closed->Length(), 0);
    EXPECT_EQ(openWires->Length(), 0);
    // With no hole to fill the call returns null and leaves IsDone false.
    EXPECT_TRUE(ops->FillHoles(box, all).IsNull());
    EXPECT_FALSE(Ok());
}

TEST_F(HealingOperationsTest, SewJoinsSeparateFaces) {
    Handle(GEOM_Object) box = Box();
    std::list<Handle(GEOM_Object)> faces;
    // Each face is copied on its own, so the six copies carry 24 separate edges; sewing at 1e-6
    // must merge them pairwise to reach the box's 12.
    for (TopExp_Explorer it(box->GetValue(), TopAbs_FACE); it.More(); it.Next()) {
        // Copies do not share edges with each other.
        faces.push_back(Wrap(BRepBuilderAPI_Copy(it.Current()).Shape()));
    }
    Handle(GEOM_Object) sewn = ops->Sew(faces, 1e-6, false);
    ASSERT_FALSE(sewn.IsNull());
    EXPECT_EQ(sewn->GetValue().ShapeType(), TopAbs_SHELL);
    EXPECT_EQ(Count(sewn->GetValue(), TopAbs_EDGE), 12);
    std::list<Handle(GEOM_Object)> none;
    // An empty list gives no result.
    EXPECT_TRUE(ops->Sew(none, 1e-6, false).IsNull());
}

TEST_F(HealingOperationsTest, RemoveInternalFacesMergesTouchingSolids) {
    std::list<Handle(GEOM_Object)> solids = {
        Wrap(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 10, 10, 10).Shape()),
        Wrap(BRepPrimAPI_MakeBox(gp_Pnt(10, 0, 0), 10, 10, 10).Shape())};
    // Two 10-unit cubes meet on the plane x = 10; the shared face goes and one solid of 2 x 1000 =
    // 2000 remains.
    Handle(GEOM_Object) merged = ops->RemoveInternalFaces(solids);
    ASSERT_FALSE(merged.IsNull());
    EXPECT_EQ(Count(merged->GetValue(), TopAbs_SOLID), 1);
    EXPECT_NEAR(Volume(merged->GetValue()), 2000.0, 1e-6);
}

TEST_F(HealingOperationsTest, DivideEdgeSplitsInsideASolid) {
    Handle(GEOM_Object) line =
        Wrap(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)).Edge());
    // The ID -1 is passed when the input is itself the edge; 0.3 splits the 10-long line into two
    // edges.
    Handle(GEOM_Object) halves = ops->DivideEdge(line, -1, 0.3, false);
    ASSERT_FALSE(halves.IsNull());
    EXPECT_EQ(Count(halves->GetValue(), TopAbs_EDGE), 2);

    Handle(GEOM_Object) box = Box();
    TopTools_IndexedMapOfShape all, edges;
    TopExp::MapShapes(box->GetValue(), all);
    TopExp::MapShapes(box->GetValue(), TopAbs_EDGE, edges);
    // The first edge's index in the map of all subshapes, found as FaceId finds faces; splitting
    // it adds one edge, 12 + 1 = 13, and the solid stays valid with volume 6000.
    Handle(GEOM_Object) divided = ops->DivideEdge(box, all.FindIndex(edges(1)), 0.5, true);
    ASSERT_FALSE(divided.IsNull());
    EXPECT_EQ(Count(divided->GetValue(), TopAbs_EDGE), 13);
    EXPECT_TRUE(BRepCheck_Analyzer(divided->GetValue()).IsValid());
    EXPECT_NEAR(Volume(divided->GetValue()), 6000.0, 1e-6);

    std::list<Handle(GEOM_Object)> points = {
        Wrap(BRepBuilderAPI_MakeVertex(gp_Pnt(2, 0, 0)).Vertex()),
        Wrap(BRepBuilderAPI_MakeVertex(gp_Pnt(7, 1, 0)).Vertex())};
    // Two points give three edges, though (7, 1, 0) lies 1 off the line.
    Handle(GEOM_Object) thirds = ops->DivideEdgeByPoint(line, -1, points);
    ASSERT_FALSE(thirds.IsNull());
    EXPECT_EQ(Count(thirds->GetValue(), TopAbs_EDGE), 3);

    // Refused, unlike the values 0.3 and 0.5 used above.
    EXPECT_TRUE(ops->DivideEdge(line, -1, 1.5, true).IsNull());
    EXPECT_TRUE(ops->DivideEdge(box, 1, 0.5, true).IsNull());  // ID 1 is the solid
}

TEST_F(HealingOperationsTest, FuseCollinearEdgesKeepsChosenVertices) {
    // Three edges: the first two run along the X axis and the third turns up at (2, 0, 0).
    Handle(GEOM_Object) wire = Wrap(BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0),
                                                               gp_Pnt(2, 0, 0), gp_Pnt(2, 1, 0))
                                        .Wire());
    // With no vertex to keep, the two collinear edges become one: 3 - 1 = 2.
    Handle(GEOM_Object) fused = ops->FuseCollinearEdgesWithinWire(wire, {});
    ASSERT_FALSE(fused.IsNull());
    EXPECT_EQ(Count(fused->GetValue(), TopAbs_EDGE), 2);

    Handle(GEOM_Object) keep = Wrap(BRepBuilderAPI_MakeVertex(gp_Pnt(1, 0, 0)).Vertex());
    // Keeping the vertex at (1, 0, 0) stops the fusion, so all 3 edges remain.
    Handle(GEOM_Object) kept = ops->FuseCollinearEdgesWithinWire(wire, {keep});
    ASSERT_FALSE(kept.IsNull());
    EXPECT_EQ(Count(kept->GetValue(), TopAbs_EDGE), 3);
}

TEST_F(HealingOperationsTest, CloseContourAndRemoveInnerWires) {
    Handle(GEOM_Object) open =
        Wrap(BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0)).Wire());
    Handle(TColStd_HArray1OfInteger) none;
    // Two edges from (0, 0, 0) to (1, 1, 0); closing without merging adds a third edge across the
    // gap.
    Handle(GEOM_Object) closed = ops->CloseContour(open, none, false);
    ASSERT_FALSE(closed.IsNull());
    EXPECT_TRUE(BRep_Tool::IsClosed(closed->GetValue()));
    EXPECT_EQ(Count(closed->GetValue(), TopAbs_EDGE), 3);
    // A common vertex only where the gap is within the tolerance: the ends
    // are moved together, never left apart under a raised tolerance.
    EXPECT_TRUE(ops->CloseContour(open, none, true).IsNull());
    EXPECT_NE(std::string(ops->GetErrorCode()).find("exceeds the tolerance"), std::string::npos);
    // The gap from (1, 1, 0) back to (0, 0, 0) is sqrt(2), about 1.414: 1.4 falls short of it and
    // 1.5 covers it.
    EXPECT_TRUE(ops->CloseContour(open, none, true, 1.4).IsNull());
    Handle(GEOM_Object) merged = ops->CloseContour(open, none, true, 1.5);
    ASSERT_FALSE(merged.IsNull()) << ops->GetErrorCode();
    EXPECT_TRUE(BRep_Tool::IsClosed(merged->GetValue()));
    // The ends merge into one vertex, so the two edges close with 2 vertices and no edge is added.
    EXPECT_EQ(Count(merged->GetValue(), TopAbs_EDGE), 2);
    EXPECT_EQ(Count(merged->GetValue(), TopAbs_VERTEX), 2);
    // Ends a hair apart (within the vertices' tolerance) share a vertex.
    BRep_Builder builder;
    TopoDS_Wire almostWire;
    builder.MakeWire(almostWire);
    const gp_Pnt corners[] = {gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0), gp_Pnt(0, 0, 5e-8)};
    // Each edge starts at the vertex the previous one ended on, so only the first and last
    // vertices are separate, 5e-8 apart, below the default vertex tolerance of 1e-7.
    TopoDS_Vertex previous = BRepBuilderAPI_MakeVertex(corners[0]);
    for (int i = 1; i < 4; ++i) {
        const TopoDS_Vertex next = BRepBuilderAPI_MakeVertex(corners[i]);
        builder.Add(almostWire, BRepBuilderAPI_MakeEdge(previous, next).Edge());
        previous = next;
    }
    Handle(GEOM_Object) almost = Wrap(almostWire);
    Handle(GEOM_Object) joined = ops->CloseContour(almost, none, true);
    ASSERT_FALSE(joined.IsNull()) << ops->GetErrorCode();
    // Joining adds no edge: the 3 edges stay and the ends share a vertex.
    EXPECT_EQ(Count(joined->GetValue(), TopAbs_EDGE), 3);
    EXPECT_TRUE(BRep_Tool::IsClosed(joined->GetValue()));
    // A closed wire is refused in either mode.
    EXPECT_TRUE(ops->CloseContour(closed, none, false).IsNull());
    EXPECT_TRUE(ops->CloseContour(closed, none, true).IsNull());

    // The listed wire of a compound is closed, the other left open; a listed
    // ID that is no wire is refused.
    Handle(GEOM_Object) square = Wrap(BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0),
                                                                 gp_Pnt(10, 10, 0), gp_Pnt(0, 10, 0)).Wire());
    TopoDS_Compound two;
    builder.MakeCompound(two);
    // square is a polygon of four points that is not closed, so it is an open wire of 3 edges;
    // open has 2.
    builder.Add(two, square->GetValue());
    builder.Add(two, open->GetValue());
    Handle(GEOM_Object) both = Wrap(two);
    TopTools_IndexedMapOfShape all;
    TopExp::MapShapes(two, all);
    Handle(TColStd_HArray1OfInteger) first = new TColStd_HArray1OfInteger(1, 1);
    // The square's index in the compound's map of all subshapes.
    first->SetValue(1, all.FindIndex(square->GetValue()));
    Handle(GEOM_Object) result = ops->CloseContour(both, first, false);
    ASSERT_FALSE(result.IsNull()) << ops->GetErrorCode();
    int closedWires = 0, edges = 0;
    for (TopExp_Explorer it(result->GetValue(), TopAbs_WIRE); it.More(); it.Next()) {
        closedWires += BRep_Tool::IsClosed(it.Current()) ? 1 : 0;
    }
    edges = Count(result->GetValue(), TopAbs_EDGE);
    EXPECT_EQ(closedWires, 1);
    // The square gains its closing edge, 3 + 1 = 4, while the unlisted wire keeps its 2.
    EXPECT_EQ(edges, 4 + 2);
    EXPECT_FALSE(BRep_Tool::IsClosed(square->GetValue())) << "the input wire changed";
    // The compound's first edge: an ID that names an edge, not a wire.
    first->SetValue(1, all.FindIndex(TopExp_Explorer(two, TopAbs_EDGE).Current()));
    EXPECT_TRUE(ops->CloseContour(both, first, false).IsNull());

    // A plate with a hole through it loses the inner wires of its two faces.
    TopoDS_Shape plate = BRepPrimAPI_MakeBox(10, 10, 1).Shape();
    TopoDS_Shape hole =
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5, 5, -1), gp_Dir(0, 0, 1)), 2, 3).Shape();
    TopoDS_Shape holed = BRepAlgoAPI_Cut(plate, hole).Shape();
    // Starts from the first face so face is never null; the loop then puts in the last face found
    // that has two wires.
    Handle(GEOM_Object) face = Wrap(TopoDS::Face(TopExp_Explorer(holed, TopAbs_FACE).Current()));
    // Find a face with two wires.
    for (TopExp_Explorer it(holed, TopAbs_FACE); it.More(); it.Next()) {
        if (Count(it.Current(), TopAbs_WIRE) == 2) {
            face = Wrap(it.Current());
        }
    }
    ASSERT_EQ(Count(face->GetValue(), TopAbs_WIRE), 2);
    // A null ID array removes every inner wire, leaving the outer one.
    Handle(GEOM_Object) plain = ops->RemoveIntWires(face, none);
    ASSERT_FALSE(plain.IsNull());
    EXPECT_EQ(Count(plain->GetValue(), TopAbs_WIRE), 1);
}

TEST_F(HealingOperationsTest, OrientationAndTolerance) {
    Handle(GEOM_Object) box = Box();
    const TopAbs_Orientation before = box->GetValue().Orientation();
    // Must run before ChangeOrientation, which reverses the box itself; the copy is a new object
    // and the box keeps its orientation.
    Handle(GEOM_Object) copy = ops->ChangeOrientationCopy(box);
    ASSERT_FALSE(copy.IsNull());
    EXPECT_NE(copy.get(), box.get());
    EXPECT_EQ(box->GetValue().Orientation(), before);
    EXPECT_EQ(copy->GetValue().Orientation(), TopAbs::Reverse(before));

    // Reverses in place and returns the same object.
    Handle(GEOM_Object) same = ops->ChangeOrientation(box);
    EXPECT_EQ(same.get(), box.get());
    EXPECT_EQ(box->GetValue().Orientation(), TopAbs::Reverse(before));

    Handle(GEOM_Object) limited = ops->LimitTolerance(box, 1e-5, TopAbs_SHAPE);
    ASSERT_FALSE(limited.IsNull());
    // A tolerance of 0 is refused.
    EXPECT_TRUE(ops->LimitTolerance(box, 0, TopAbs_SHAPE).IsNull());
}

TEST_F(HealingOperationsTest, ShapeProcessRunsKnownOperators) {
    std::list<std::string> operations, params, values;
    // params and values pair up one to one.
    ops->GetShapeProcessParameters(operations, params, values);
    EXPECT_FALSE(operations.empty());
    EXPECT_EQ(params.size(), values.size());
    std::list<std::string> p2 = {"stale"}, v2;
    // The output list is cleared first: "stale" is gone and FixShape's first parameter is its 3D
    // tolerance.
    EXPECT_TRUE(ops->GetOperatorParameters("FixShape", p2, v2));
    EXPECT_EQ(p2.front(), "FixShape.Tolerance3d");
    // An unknown operator gives false and an empty list.
    EXPECT_FALSE(ops->GetOperatorParameters("NoSuchOperator", p2, v2));
    EXPECT_TRUE(p2.empty());

    Handle(TColStd_HArray1OfExtendedString) ops1 = new TColStd_HArray1OfExtendedString(1, 2);
    ops1->SetValue(1, "FixShape");
    ops1->SetValue(2, "SameParameter");
    Handle(TColStd_HArray1OfExtendedString) names = new TColStd_HArray1OfExtendedString(1, 1);
    names->SetValue(1, "FixShape.Tolerance3d");
    Handle(TColStd_HArray1OfExtendedString) vals = new TColStd_HArray1OfExtendedString(1, 1);
    vals->SetValue(1, "1e-6");
    // FixShape then SameParameter, one parameter set; the box's volume of 6000 must survive.
    Handle(GEOM_Object) processed = ops->ShapeProcess(Box(), ops1, names, vals);
    ASSERT_FALSE(processed.IsNull()) << ops->GetErrorCode();
    EXPECT_NEAR(Volume(processed->GetValue()), 6000.0, 1e-6);

    // The same arrays with an unknown second operator fail the whole call.
    ops1->SetValue(2, "Nonsense");
    EXPECT_TRUE(ops->ShapeProcess(Box(), ops1, names, vals).IsNull());
    EXPECT_FALSE(Ok());
}

TEST_F(HealingOperationsTest, NullArgumentsFailCleanly) {
    const Handle(GEOM_Object) null;
    Handle(TColStd_HArray1OfInteger) ids;
    std::list<Handle(GEOM_Object)> nullList = {null};
    // Each operation given a null object, or a list holding only a null object, returns null.
    EXPECT_TRUE(ops->SuppressFaces(null, Ids({3})).IsNull());
    EXPECT_TRUE(ops->CloseContour(null, ids, true).IsNull());
    EXPECT_TRUE(ops->RemoveIntWires(null, ids).IsNull());
    EXPECT_TRUE(ops->FillHoles(null, ids).IsNull());
    EXPECT_TRUE(ops->Sew(nullList, 1e-6, true).IsNull());
    EXPECT_TRUE(ops->RemoveInternalFaces(nullList).IsNull());
    EXPECT_TRUE(ops->DivideEdge(null, 1, 0.5, true).IsNull());
    EXPECT_TRUE(ops->DivideEdgeByPoint(null, 1, nullList).IsNull());
    EXPECT_TRUE(ops->FuseCollinearEdgesWithinWire(null, {}).IsNull());
    EXPECT_TRUE(ops->ChangeOrientation(null).IsNull());
    EXPECT_TRUE(ops->ChangeOrientationCopy(null).IsNull());
    EXPECT_TRUE(ops->LimitTolerance(null, 1e-5, TopAbs_SHAPE).IsNull());
    EXPECT_TRUE(ops->ShapeProcess(null, nullptr, nullptr, nullptr).IsNull());
    EXPECT_FALSE(Ok());

    // Output sequences are written also on failure.
    Handle(TColStd_HSequenceOfTransient) objects = new TColStd_HSequenceOfTransient;
    objects->Append(null);
    Handle(TColStd_HSequenceOfTransient) closed, open;
    EXPECT_FALSE(ops->GetFreeBoundary(objects, closed, open));
    ASSERT_FALSE(closed.IsNull());
    ASSERT_FALSE(open.IsNull());
    Handle(TColStd_HSequenceOfTransient) noObjects;
    // A null input sequence also gives false.
    EXPECT_FALSE(ops->GetFreeBoundary(noObjects, closed, open));
}

}  // namespace
