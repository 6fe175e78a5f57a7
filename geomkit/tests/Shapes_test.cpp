/*
 * Exercises the shape operations of the geometry engine. Each test turns hand-built Open CASCADE
 * shapes into kit objects with Wrap, calls one operation, and checks the result's topology counts,
 * areas, volumes or indices; on bad input it expects a null result with IsDone false. The fixture
 * keeps the engine and its shape-operations interface, and Ok reads the status left by the last
 * call, so it is read right after the call it judges. The free helpers measure plain shapes and
 * unpack the 1-based result sequences into lists of objects. The last test reads a sample STEP
 * part and checks the queries against its bounding box and against each other.
 */
#include <cmath>
#include <list>
#include <string>

#include <gtest/gtest.h>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include "core/tests/StepSamples.h"
#include "geomkit/GEOMImpl_CopyDriver.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOMImpl_IShapesOperations.h"

namespace {

class ShapesOperationsTest : public ::testing::Test {
protected:
    GEOMImpl_Gen* engine = GEOMImpl_Gen::GetGeometryEngine();
    GEOMImpl_IShapesOperations* ops = engine->GetIShapesOperations();

    // The object gets one function of the copy driver holding the shape. GetValue therefore
    // returns exactly this shape, and results can be compared with IsSame against its sub-shapes.
    Handle(GEOM_Object) Wrap(const TopoDS_Shape& shape) {
        Handle(GEOM_Object) object = engine->AddObject(1);
        object->AddFunction(GEOMImpl_CopyDriver::GetID(), 2, false)->SetValue(shape);
        return object;
    }
    Handle(GEOM_Object) Point(double x, double y, double z) {
        return Wrap(BRepBuilderAPI_MakeVertex(gp_Pnt(x, y, z)).Vertex());
    }
    Handle(GEOM_Object) Box(double dx, double dy, double dz) {
        return Wrap(BRepPrimAPI_MakeBox(dx, dy, dz).Shape());
    }
    Handle(GEOM_Object) Segment(const gp_Pnt& a, const gp_Pnt& b) {
        return Wrap(BRepBuilderAPI_MakeEdge(a, b).Edge());
    }
    Handle(GEOM_Object) Vector(const gp_Pnt& a, const gp_Vec& v) {
        // The vector is an edge from a to a + v; the plane, cylinder and quadrangle queries below
        // read their axes from such edges.
        return Segment(a, a.Translated(v));
    }
    // Gives only the status of the last operation, which each later call overwrites.
    bool Ok() { return ops->IsDone(); }
};

double Area(const TopoDS_Shape& s) {
    GProp_GProps p;
    BRepGProp::SurfaceProperties(s, p);
    return p.Mass();
}

double Volume(const TopoDS_Shape& s) {
    GProp_GProps p;
    BRepGProp::VolumeProperties(s, p);
    return p.Mass();
}

int Count(const TopoDS_Shape& s, TopAbs_ShapeEnum type) {
    TopTools_IndexedMapOfShape m;
    TopExp::MapShapes(s, type, m);
    return m.Extent();
}

// Result sequences are 1-based. An entry that is not a GEOM_Object becomes a null handle in the
// list.
std::list<Handle(GEOM_Object)> Items(const Handle(TColStd_HSequenceOfTransient)& seq) {
    std::list<Handle(GEOM_Object)> out;
    for (int i = 1; i <= seq->Length(); ++i) {
        out.push_back(Handle(GEOM_Object)::DownCast(seq->Value(i)));
    }
    return out;
}

TEST_F(ShapesOperationsTest, MakeEdgeBetweenPointsAndRejectsBadInput) {
    Handle(GEOM_Object) edge = ops->MakeEdge(Point(0, 0, 0), Point(3, 4, 0));
    ASSERT_FALSE(edge.IsNull());
    EXPECT_TRUE(Ok());
    GProp_GProps p;
    BRepGProp::LinearProperties(edge->GetValue(), p);
    // The two points lie on a 3-4-5 triangle, so the edge is 5 long.
    EXPECT_NEAR(p.Mass(), 5.0, 1e-9);

    // Coincident points make no edge, which shows as a null result and IsDone false.
    EXPECT_TRUE(ops->MakeEdge(Point(1, 1, 1), Point(1, 1, 1)).IsNull());
    EXPECT_FALSE(Ok());
    EXPECT_TRUE(ops->MakeEdge(Handle(GEOM_Object)(), Point(1, 1, 1)).IsNull());
    EXPECT_FALSE(Ok());
    // A bare object with no function holds no shape to take a point from.
    EXPECT_TRUE(ops->MakeEdge(engine->AddObject(1), Point(1, 1, 1)).IsNull());
    EXPECT_FALSE(Ok());
    // A solid in place of a point is refused as well.
    EXPECT_TRUE(ops->MakeEdge(Box(1, 1, 1), Point(1, 1, 1)).IsNull());
}

TEST_F(ShapesOperationsTest, MakeEdgeOnCurveByLengthWalksFromTheNearestEnd) {
    Handle(GEOM_Object) line = Segment(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0));
    // With no start point the walk begins at the curve's first end, giving the edge from x = 0 to
    // x = 3.
    Handle(GEOM_Object) fromStart = ops->MakeEdgeOnCurveByLength(line, 3, Handle(GEOM_Object)());
    ASSERT_FALSE(fromStart.IsNull());
    TopoDS_Vertex a, b;
    TopExp::Vertices(TopoDS::Edge(fromStart->GetValue()), a, b);
    EXPECT_NEAR(BRep_Tool::Pnt(a).X(), 0.0, 1e-9);
    EXPECT_NEAR(BRep_Tool::Pnt(b).X(), 3.0, 1e-9);

    // Starting from the point at x = 10 measures the 3 units back from that end, so the edge runs
    // from 7 to 10.
    Handle(GEOM_Object) fromEnd = ops->MakeEdgeOnCurveByLength(line, 3, Point(10, 0, 0));
    ASSERT_FALSE(fromEnd.IsNull());
    TopExp::Vertices(TopoDS::Edge(fromEnd->GetValue()), a, b);
    EXPECT_NEAR(BRep_Tool::Pnt(a).X(), 7.0, 1e-9);
    EXPECT_NEAR(BRep_Tool::Pnt(b).X(), 10.0, 1e-9);
}

TEST_F(ShapesOperationsTest, MakeWireOfFourSegmentsIsClosed) {
    // Separate vertices at equal coordinates, as separately built points give.
    const gp_Pnt p[4] = {gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0), gp_Pnt(0, 1, 0)};
    std::list<Handle(GEOM_Object)> edges;
    for (int i = 0; i < 4; ++i) {
        // Each segment has its own two vertices, so the four edges arrive with eight vertices. The
        // count of 4 below shows that the wire merged the coincident ones.
        edges.push_back(Segment(p[i], p[(i + 1) % 4]));
    }
    // The shared corners coincide exactly, so a tolerance of 1e-9 is enough to join them.
    Handle(GEOM_Object) wire = ops->MakeWire(edges, 1e-9);
    ASSERT_FALSE(wire.IsNull());
    EXPECT_TRUE(Ok());
    const TopoDS_Shape shape = wire->GetValue();
    EXPECT_EQ(shape.ShapeType(), TopAbs_WIRE);
    EXPECT_EQ(Count(shape, TopAbs_EDGE), 4);
    EXPECT_EQ(Count(shape, TopAbs_VERTEX), 4);
    EXPECT_TRUE(BRep_Tool::IsClosed(shape));

    // A face on it measures right.
    Handle(GEOM_Object) face = ops->MakeFace(wire, true);
    ASSERT_FALSE(face.IsNull());
    EXPECT_NEAR(Area(face->GetValue()), 1.0, 1e-9);
}

TEST_F(ShapesOperationsTest, MakeWireBridgesGapsWithinToleranceOnly) {
    // The gap between the two segments is 0.001: a tolerance of 1e-2 bridges it, while 1e-6 does
    // not.
    std::list<Handle(GEOM_Object)> edges = {Segment(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)),
                                            Segment(gp_Pnt(1.001, 0, 0), gp_Pnt(2, 0, 0))};
    EXPECT_FALSE(ops->MakeWire(edges, 1e-2).IsNull());
    EXPECT_TRUE(ops->MakeWire(edges, 1e-6).IsNull());
    EXPECT_FALSE(Ok());
    // An empty list, a null item and a solid in place of an edge each give no wire.
    EXPECT_TRUE(ops->MakeWire({}, 1e-6).IsNull());
    EXPECT_TRUE(ops->MakeWire({Handle(GEOM_Object)()}, 1e-6).IsNull());
    EXPECT_TRUE(ops->MakeWire({Box(1, 1, 1)}, 1e-6).IsNull());
}

TEST_F(ShapesOperationsTest, MakeFaceHonoursThePlanarFlagAndHoles) {
    // A skew quadrangle is not planar.
    Handle(GEOM_Object) skew =
        Wrap(BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 1),
                                        gp_Pnt(0, 1, 0), true)
                 .Wire());
    // The vertex at (1, 1, 1) lifts one corner out of the plane, so a planar face is refused,
    // while the flag false still gives a face.
    EXPECT_TRUE(ops->MakeFace(skew, true).IsNull());
    EXPECT_FALSE(Ok());
    EXPECT_FALSE(ops->MakeFace(skew, false).IsNull());

    Handle(GEOM_Object) open =
        Wrap(BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0)).Wire());
    // Three points that are not closed make an open wire, which bounds no face.
    EXPECT_TRUE(ops->MakeFace(open, true).IsNull());

    Handle(GEOM_Object) outer =
        Wrap(BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(4, 0, 0), gp_Pnt(4, 4, 0),
                                        gp_Pnt(0, 4, 0), true)
                 .Wire());
    Handle(GEOM_Object) inner =
        Wrap(BRepBuilderAPI_MakePolygon(gp_Pnt(1, 1, 0), gp_Pnt(2, 1, 0), gp_Pnt(2, 2, 0),
                                        gp_Pnt(1, 2, 0), true)
                 .Wire());
    // The 4 x 4 outer square minus the 1 x 1 inner one gives 16 - 1 = 15, and the analyzer must
    // accept the holed face.
    Handle(GEOM_Object) holed = ops->MakeFaceWires({outer, inner}, true);
    ASSERT_FALSE(holed.IsNull());
    EXPECT_NEAR(Area(holed->GetValue()), 15.0, 1e-9);
    EXPECT_TRUE(BRepCheck_Analyzer(holed->GetValue()).IsValid());

    // A second wire outside the first one is no hole.
    Handle(GEOM_Object) apart =
        Wrap(BRepBuilderAPI_MakePolygon(gp_Pnt(10, 0, 0), gp_Pnt(11, 0, 0), gp_Pnt(11, 1, 0),
                                        gp_Pnt(10, 1, 0), true)
                 .Wire());
    // The second square at x = 10 lies outside the outer one, so the pair is refused.
    EXPECT_TRUE(ops->MakeFaceWires({outer, apart}, true).IsNull());
    EXPECT_FALSE(Ok());
}

TEST_F(ShapesOperationsTest, ExplodeAndSubShapeIdsFollowTheShapeMap) {
    Handle(GEOM_Object) box = Box(10, 20, 30);
    TopTools_IndexedMapOfShape all;
    // Without a type, MapShapes indexes every sub-shape, the solid itself first. The IDs the
    // operations return are indices into this map, as the loop checks.
    TopExp::MapShapes(box->GetValue(), all);

    struct Case {
        TopAbs_ShapeEnum type;
        int count;
    } cases[] = {{TopAbs_FACE, 6}, {TopAbs_EDGE, 12}, {TopAbs_VERTEX, 8}, {TopAbs_SHELL, 1}};
    for (const Case& c : cases) {
        Handle(TColStd_HSequenceOfTransient) parts = ops->MakeExplode(
            box, c.type, false, GEOMImpl_IShapesOperations::EXPLODE_NEW_EXCLUDE_MAIN);
        ASSERT_FALSE(parts.IsNull());
        EXPECT_EQ(parts->Length(), c.count);
        Handle(TColStd_HSequenceOfInteger) ids = ops->SubShapeAllIDs(
            box, c.type, false, GEOMImpl_IShapesOperations::EXPLODE_NEW_EXCLUDE_MAIN);
        ASSERT_EQ(ids->Length(), c.count);
        EXPECT_EQ(ops->NumberOfSubShapes(box, c.type), c.count);
        // IDs and parts come in the same order, so i walks the ID sequence in step with the parts.
        int i = 1;
        for (const Handle(GEOM_Object)& part : Items(parts)) {
            const int id = ids->Value(i++);
            EXPECT_TRUE(all(id).IsSame(part->GetValue()));
            EXPECT_EQ(ops->GetSubShapeIndex(box, part), id);
            EXPECT_TRUE(ops->GetSubShape(box, id)->GetValue().IsSame(part->GetValue()));
        }
    }
    // The main shape itself is included only when asked for.
    EXPECT_EQ(ops->MakeExplode(box, TopAbs_SOLID, false,
                               GEOMImpl_IShapesOperations::EXPLODE_NEW_EXCLUDE_MAIN)
                  ->Length(),
              0);
    // When asked to include the main shape, exploding a solid into solids returns the box itself,
    // whereas the excluding mode returned none.
    EXPECT_EQ(ops->MakeExplode(box, TopAbs_SOLID, false,
                               GEOMImpl_IShapesOperations::EXPLODE_NEW_INCLUDE_MAIN)
                  ->Length(),
              1);
    // Index 1 of the map is the main shape, the solid.
    EXPECT_EQ(ops->GetSubShape(box, 1)->GetValue().ShapeType(), TopAbs_SOLID);
    // Indices run from 1 to the map's extent, so 0 and one past the end give no object.
    EXPECT_TRUE(ops->GetSubShape(box, 0).IsNull());
    EXPECT_TRUE(ops->GetSubShape(box, all.Extent() + 1).IsNull());
    // 42 is no shape type, so the explode fails with a null sequence.
    EXPECT_TRUE(
        ops->MakeExplode(box, 42, false, GEOMImpl_IShapesOperations::EXPLODE_NEW_EXCLUDE_MAIN)
            .IsNull());
    // A shape from elsewhere is no sub-shape.
    EXPECT_EQ(ops->GetSubShapeIndex(box, Box(1, 1, 1)), 0);
    // The failed lookup of a foreign box leaves IsDone false.
    EXPECT_FALSE(Ok());
}

TEST_F(ShapesOperationsTest, SortedExplodeOrdersByCentre) {
    // With sorting on, faces come in order of their centres' x: the face at x = 0 has centre x 0,
    // the four other side faces 5, and the face at x = 10 has 10. The check allows ties within
    // 1e-9. The first face is 20 x 30 = 600, while the y and z faces are only 300 and 200.
    Handle(TColStd_HSequenceOfTransient) faces = ops->MakeExplode(
        Box(10, 20, 30), TopAbs_FACE, true, GEOMImpl_IShapesOperations::EXPLODE_NEW_EXCLUDE_MAIN);
    ASSERT_EQ(faces->Length(), 6);
    double lastX = -1e9;
    for (const Handle(GEOM_Object)& face : Items(faces)) {
        GProp_GProps p;
        BRepGProp::SurfaceProperties(face->GetValue(), p);
        EXPECT_GE(p.CentreOfMass().X(), lastX - 1e-9);
        lastX = p.CentreOfMass().X();
    }
    // First the face at x = 0, last the one at x = 10.
    EXPECT_NEAR(Area(Items(faces).front()->GetValue()), 600.0, 1e-9);
}

TEST_F(ShapesOperationsTest, ShellSolidAndCompoundFromExplodedFaces) {
    Handle(GEOM_Object) box = Box(10, 20, 30);
    std::list<Handle(GEOM_Object)> faces = Items(ops->MakeExplode(
        box, TopAbs_FACE, false, GEOMImpl_IShapesOperations::EXPLODE_NEW_EXCLUDE_MAIN));
    // The exploded faces still share the box's edges, so they form a shell at once.
    Handle(GEOM_Object) shell = ops->MakeShell(faces);
    ASSERT_FALSE(shell.IsNull());
    EXPECT_EQ(shell->GetValue().ShapeType(), TopAbs_SHELL);
    Handle(GEOM_Object) solid = ops->MakeSolidShells({shell});
    ASSERT_FALSE(solid.IsNull());
    // The volume is 10 x 20 x 30 = 6000.
    EXPECT_NEAR(Volume(solid->GetValue()), 6000.0, 1e-6);

    Handle(GEOM_Object) fromFaces = ops->MakeSolidFromConnectedFaces(faces, false);
    ASSERT_FALSE(fromFaces.IsNull());
    EXPECT_NEAR(Volume(fromFaces->GetValue()), 6000.0, 1e-6);

    Handle(GEOM_Object) compound = ops->MakeCompound({box, Box(1, 1, 1)});
    ASSERT_FALSE(compound.IsNull());
    EXPECT_EQ(ops->NumberOfSubShapes(compound, TopAbs_SOLID), 2);
    // One null member makes the whole compound fail.
    EXPECT_TRUE(ops->MakeCompound({box, Handle(GEOM_Object)()}).IsNull());

    // Separate copies of the faces are sewn into one closed shell; five of
    // them give an open shell, from which no solid is made.
    std::list<Handle(GEOM_Object)> copies;
    for (const Handle(GEOM_Object)& face : faces) {
        // A copy gives each face its own four edges, 24 in all; the shell of 12 edges below shows
        // that MakeShell sews them.
        copies.push_back(Wrap(BRepBuilderAPI_Copy(face->GetValue()).Shape()));
    }
    Handle(GEOM_Object) sewnShell = ops->MakeShell(copies);
    ASSERT_FALSE(sewnShell.IsNull());
    EXPECT_EQ(Count(sewnShell->GetValue(), TopAbs_EDGE), 12);
    EXPECT_NEAR(Volume(ops->MakeSolidShells({sewnShell})->GetValue()), 6000.0, 1e-6);
    // Dropping the last face leaves five. MakeShell still gives an open shell, but no solid is
    // made from it.
    copies.pop_back();
    Handle(GEOM_Object) openShell = ops->MakeShell(copies);
    ASSERT_FALSE(openShell.IsNull());
    EXPECT_TRUE(ops->MakeSolidShells({openShell}).IsNull());
    EXPECT_FALSE(Ok());
    // An empty list makes no shell.
    EXPECT_TRUE(ops->MakeShell({}).IsNull());
}

TEST_F(ShapesOperationsTest, ShapesOnPlaneByState) {
    Handle(GEOM_Object) box = Box(10, 20, 30);
    Handle(GEOM_Object) zAxis = Vector(gp_Pnt(0, 0, 0), gp_Vec(0, 0, 1));
    Handle(GEOM_Object) midAxis = Vector(gp_Pnt(0, 0, 15), gp_Vec(0, 0, 1));
    struct Case {
        Handle(GEOM_Object) axis;
        TopAbs_ShapeEnum type;
        GEOMAlgo_State state;
        int count;
    } cases[] = {
        {zAxis, TopAbs_FACE, GEOMAlgo_ST_ON, 1},   {zAxis, TopAbs_EDGE, GEOMAlgo_ST_ON, 4},
        {zAxis, TopAbs_VERTEX, GEOMAlgo_ST_ON, 4}, {zAxis, TopAbs_FACE, GEOMAlgo_ST_OUT, 5},
        {zAxis, TopAbs_FACE, GEOMAlgo_ST_IN, 0},   {zAxis, TopAbs_FACE, GEOMAlgo_ST_ONOUT, 6},
        {midAxis, TopAbs_FACE, GEOMAlgo_ST_ON, 0}, {midAxis, TopAbs_FACE, GEOMAlgo_ST_INOUT, 4},
        {midAxis, TopAbs_FACE, GEOMAlgo_ST_IN, 1}, {midAxis, TopAbs_VERTEX, GEOMAlgo_ST_OUT, 4},
    };
    // For the plane z = 0 with normal +z, the bottom face with its 4 edges and 4 vertices is ON,
    // and the other 5 faces count as OUT with none IN, so the side the normal points to is OUT.
    // For z = 15 no face is ON, the 4 side faces cross it (INOUT), the bottom face is IN and the 4
    // top vertices are OUT.
    for (const Case& c : cases) {
        Handle(TColStd_HSequenceOfTransient) found =
            ops->GetShapesOnPlane(box, c.type, c.axis, c.state);
        ASSERT_FALSE(found.IsNull());
        EXPECT_EQ(found->Length(), c.count) << "type " << c.type << " state " << c.state;
        // The ID query must select as many sub-shapes as the object query.
        Handle(TColStd_HSequenceOfInteger) ids =
            ops->GetShapesOnPlaneIDs(box, c.type, c.axis, c.state);
        ASSERT_FALSE(ids.IsNull());
        EXPECT_EQ(ids->Length(), c.count);
    }
    // The face on z = 0 comes back as the bottom face, also through a location.
    Handle(TColStd_HSequenceOfTransient) bottom = ops->GetShapesOnPlaneWithLocation(
        box, TopAbs_FACE, Vector(gp_Pnt(5, 5, 5), gp_Vec(0, 0, 1)), Point(0, 0, 30),
        GEOMAlgo_ST_ON);
    ASSERT_EQ(bottom->Length(), 1);
    // The face found has area 10 x 20 = 200, the box's bottom face.
    EXPECT_NEAR(Area(Items(bottom).front()->GetValue()), 200.0, 1e-9);

    // A missing axis, or a point that has no edge to serve as one, is refused.
    EXPECT_TRUE(
        ops->GetShapesOnPlane(box, TopAbs_FACE, Handle(GEOM_Object)(), GEOMAlgo_ST_ON).IsNull());
    EXPECT_FALSE(Ok());
    EXPECT_TRUE(ops->GetShapesOnPlane(box, TopAbs_FACE, Point(0, 0, 0), GEOMAlgo_ST_ON).IsNull());
}

TEST_F(ShapesOperationsTest, ShapesOnCylinderSphereBoxAndShape) {
    // The cylinder has radius 5 and height 10. Its lateral face lies ON the radius-5 cylinder,
    // while all 3 of its faces lie within radius 6, as they do within the sphere of radius 100.
    Handle(GEOM_Object) cylinder = Wrap(BRepPrimAPI_MakeCylinder(5, 10).Shape());
    Handle(GEOM_Object) zAxis = Vector(gp_Pnt(0, 0, 0), gp_Vec(0, 0, 1));
    EXPECT_EQ(ops->GetShapesOnCylinder(cylinder, TopAbs_FACE, zAxis, 5, GEOMAlgo_ST_ON)->Length(),
              1);
    EXPECT_EQ(ops->GetShapesOnCylinder(cylinder, TopAbs_FACE, zAxis, 6, GEOMAlgo_ST_IN)->Length(),
              3);
    EXPECT_EQ(ops->GetShapesOnSphere(cylinder, TopAbs_FACE, Point(0, 0, 0), 100, GEOMAlgo_ST_IN)
                  ->Length(),
              3);

    Handle(GEOM_Object) box = Box(10, 20, 30);
    // The probe is the slab from z = 0 to z = 5 over the box's base.
    Handle(GEOM_Object) probe = Box(10, 20, 5);
    // Faces of the box within the low slab: only the bottom one.
    EXPECT_EQ(ops->GetShapesOnBox(probe, box, TopAbs_FACE, GEOMAlgo_ST_ONIN)->Length(), 1);
    // The box's 4 bottom corners lie on the probe's surface, while the corners at z = 30 are
    // outside it.
    EXPECT_EQ(ops->GetShapesOnShape(probe, box, TopAbs_VERTEX, GEOMAlgo_ST_ON)->Length(), 4);
    Handle(GEOM_Object) compound =
        ops->GetShapesOnShapeAsCompound(probe, box, TopAbs_EDGE, GEOMAlgo_ST_ON);
    ASSERT_FALSE(compound.IsNull());
    // The 4 bottom edges lie on the probe; the vertical edges leave it and are not counted.
    EXPECT_EQ(Count(compound->GetValue(), TopAbs_EDGE), 4);
}

TEST_F(ShapesOperationsTest, SharedAndFreeFaces) {
    Handle(GEOM_Object) box = Box(10, 20, 30);
    std::list<Handle(GEOM_Object)> faces = Items(ops->MakeExplode(
        box, TopAbs_FACE, false, GEOMImpl_IShapesOperations::EXPLODE_NEW_EXCLUDE_MAIN));
    Handle(GEOM_Object) f1 = faces.front();
    // The first and third exploded faces are expected to be neighbours, with one common edge and
    // its two vertices.
    Handle(GEOM_Object) f2 = *std::next(faces.begin(), 2);
    EXPECT_EQ(ops->GetSharedShapes(f1, f2, TopAbs_EDGE)->Length(), 1);
    EXPECT_EQ(ops->GetSharedShapes(f1, f2, TopAbs_VERTEX)->Length(), 2);
    // 12 is every edge of the box, each lying on two of the faces; no edge lies on all six, which
    // fits the 0 for false.
    EXPECT_EQ(ops->GetSharedShapes(faces, TopAbs_EDGE, true)->Length(), 12);
    EXPECT_EQ(ops->GetSharedShapes(faces, TopAbs_EDGE, false)->Length(), 0);
    // A lone box has no face bounded by a second solid, so all 6 faces are free.
    EXPECT_EQ(ops->GetFreeFacesIDs(box)->Length(), 6);

    // Two boxes glued along x = 10 share one face, which is no longer free.
    Handle(GEOM_Object) right = Wrap(BRepPrimAPI_MakeBox(gp_Pnt(10, 0, 0), 10, 20, 30).Shape());
    std::list<Handle(GEOM_Object)> pair = {box, right};
    // Gluing merges the coincident pair: 6 + 6 - 1 = 11 faces, of which the shared one is not
    // free, leaving 10.
    Handle(GEOM_Object) glued = ops->MakeGlueFaces(pair, 1e-6, true);
    ASSERT_FALSE(glued.IsNull());
    EXPECT_EQ(Count(glued->GetValue(), TopAbs_SOLID), 2);
    EXPECT_EQ(Count(glued->GetValue(), TopAbs_FACE), 11);
    EXPECT_EQ(ops->GetFreeFacesIDs(glued)->Length(), 10);
    // One pair of coincident faces is found between the boxes.
    EXPECT_EQ(ops->GetGlueShapes(pair, 1e-6, TopAbs_FACE)->Length(), 1);
    // Gluing edges makes the four edges of that face common, not the face.
    Handle(GEOM_Object) edges = ops->MakeGlueEdges(pair, 1e-6);
    ASSERT_FALSE(edges.IsNull()) << ops->GetErrorCode();
    // Only edges are merged: the faces stay 12, and the 4 common edges leave 12 + 12 - 4 = 20.
    EXPECT_EQ(Count(edges->GetValue(), TopAbs_FACE), 12);
    EXPECT_EQ(Count(edges->GetValue(), TopAbs_EDGE), 20);
    EXPECT_TRUE(BRepCheck_Analyzer(edges->GetValue()).IsValid());
}

// A box in the notch of an L-shaped block touches it on two faces; gluing by
// list glues only the listed one (and, asked for, every coincident edge).
TEST_F(ShapesOperationsTest, GlueByListGluesOnlyTheListed) {
    Handle(GEOM_Object) box = Box(10, 10, 10);
    // Cutting the 10 x 10 x 10 box from the 20 x 20 x 10 block leaves an L with 8 faces, 18 edges
    // and a volume of 3000. The box fills the notch and meets the L on its faces at x = 10 and y =
    // 10.
    TopoDS_Shape block = BRepPrimAPI_MakeBox(20, 20, 10).Shape();
    Handle(GEOM_Object) ell = Wrap(BRepAlgoAPI_Cut(block, box->GetValue()).Shape());
    std::list<Handle(GEOM_Object)> pair = {box, ell};
    Handle(GEOM_Object) all = ops->MakeGlueFaces(pair, 1e-6, true);
    ASSERT_FALSE(all.IsNull()) << ops->GetErrorCode();
    // Both touching pairs merge, giving 6 + 8 - 2 = 12 faces.
    EXPECT_EQ(Count(all->GetValue(), TopAbs_FACE), 6 + 8 - 2);

    // The face of the box at x = 10.
    Handle(GEOM_Object) side;
    for (const Handle(GEOM_Object)& face : Items(ops->MakeExplode(
             box, TopAbs_FACE, false, GEOMImpl_IShapesOperations::EXPLODE_NEW_EXCLUDE_MAIN))) {
        GProp_GProps p;
        BRepGProp::SurfaceProperties(face->GetValue(), p);
        // Keeps the box face whose centre lies at x = 10, one of the two faces that touch the L.
        if (std::abs(p.CentreOfMass().X() - 10) < 1e-9) side = face;
    }
    ASSERT_FALSE(side.IsNull());
    std::list<Handle(GEOM_Object)> listed = {side};
    // The edge count after gluing everything serves as the reference when every coincident edge is
    // asked for.
    const int allEdges = Count(all->GetValue(), TopAbs_EDGE);
    for (bool allCoincidentEdges : {false, true}) {
        // Only the listed face is merged: 6 + 8 - 1 = 13 faces, of which 12 are free. The volume
        // stays 1000 + 3000 = 4000.
        Handle(GEOM_Object) one = ops->MakeGlueFacesByList(pair, 1e-6, listed, true, allCoincidentEdges);
        ASSERT_FALSE(one.IsNull()) << ops->GetErrorCode();
        EXPECT_TRUE(BRepCheck_Analyzer(one->GetValue()).IsValid());
        // Without the extra edges, 12 + 18 - 4 = 26 edges remain; with them, the count matches the
        // fully glued result.
        EXPECT_EQ(Count(one->GetValue(), TopAbs_SOLID), 2);
        EXPECT_EQ(Count(one->GetValue(), TopAbs_FACE), 6 + 8 - 1);
        EXPECT_EQ(ops->GetFreeFacesIDs(one)->Length(), 6 + 8 - 2);
        EXPECT_NEAR(Volume(one->GetValue()), 4000.0, 1e-6);
        // The four edges of the glued face are common in any case.
        EXPECT_EQ(Count(one->GetValue(), TopAbs_EDGE), allCoincidentEdges ? allEdges : 12 + 18 - 4)
            << allCoincidentEdges;
    }
    // A listed face found by GetGlueShapes (no sub-shape of either argument)
    // is matched where it lies.
    Handle(TColStd_HSequenceOfTransient) found = ops->GetGlueShapes(pair, 1e-6, TopAbs_FACE);
    // Both coincident face pairs are found, and the second one is used.
    ASSERT_EQ(found->Length(), 2);
    std::list<Handle(GEOM_Object)> foundOne = {Handle(GEOM_Object)::DownCast(found->Value(2))};
    // The found face belongs to neither argument, so it is matched to the argument faces by
    // position; one pair is merged, leaving 13 faces.
    Handle(GEOM_Object) byFound = ops->MakeGlueFacesByList(pair, 1e-6, foundOne, true, true);
    ASSERT_FALSE(byFound.IsNull()) << ops->GetErrorCode();
    EXPECT_EQ(Count(byFound->GetValue(), TopAbs_FACE), 6 + 8 - 1);

    // Edges by list: only the listed edge is common, no face is.
    Handle(GEOM_Object) corner = Segment(gp_Pnt(10, 10, 0), gp_Pnt(10, 10, 10));
    std::list<Handle(GEOM_Object)> edges = {corner};
    Handle(GEOM_Object) edge = ops->MakeGlueEdgesByList(pair, 1e-6, edges);
    ASSERT_FALSE(edge.IsNull()) << ops->GetErrorCode();
    EXPECT_TRUE(BRepCheck_Analyzer(edge->GetValue()).IsValid());
    EXPECT_EQ(Count(edge->GetValue(), TopAbs_FACE), 6 + 8);
    // Only that edge is merged: all 14 faces remain and the edges drop by one, to 12 + 18 - 1 =
    // 29.
    EXPECT_EQ(Count(edge->GetValue(), TopAbs_EDGE), 12 + 18 - 1);

    // A listed shape with no face is refused.
    std::list<Handle(GEOM_Object)> notFaces = {corner};
    // An edge in the face list is refused.
    EXPECT_TRUE(ops->MakeGlueFacesByList(pair, 1e-6, notFaces, true, false).IsNull());
    EXPECT_FALSE(Ok());
}

TEST_F(ShapesOperationsTest, InPlaceAndSame) {
    Handle(GEOM_Object) box = Box(10, 20, 30);
    // A face of an equal, separately built box lies in place of one of ours.
    Handle(GEOM_Object) twin = Box(10, 20, 30);
    // Index 3 is the first face, because MapShapes numbers the solid 1 and its shell 2 before the
    // faces.
    Handle(GEOM_Object) twinFace = ops->GetSubShape(twin, 3);
    Handle(GEOM_Object) inPlace = ops->GetInPlace(box, twinFace);
    ASSERT_FALSE(inPlace.IsNull());
    EXPECT_EQ(inPlace->GetValue().ShapeType(), TopAbs_FACE);
    // The face found in place is the box's own index-3 face, which lies where the twin's face
    // lies.
    EXPECT_EQ(ops->GetSubShapeIndex(box, inPlace), 3);
    Handle(TColStd_HSequenceOfInteger) same = ops->GetSameIDs(box, twinFace);
    ASSERT_EQ(same->Length(), 1);
    EXPECT_EQ(same->Value(1), 3);
    EXPECT_FALSE(ops->GetSame(box, twinFace).IsNull());
    // The map starts with a dummy entry so the test shows that the call replaces the content: one
    // entry, holding index 3.
    std::vector<std::vector<int>> map = {{99}};
    ops->GetInPlaceMap(box, twinFace, map);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map[0], std::vector<int>({3}));
    // The twin is not derived from box, so no history links them.
    EXPECT_TRUE(ops->GetInPlaceByHistory(box, twinFace).IsNull());

    // Solids: the one of two inside a larger box is found in place.
    Handle(GEOM_Object) pair = ops->MakeCompound(
        {Box(1, 1, 1), Wrap(BRepPrimAPI_MakeBox(gp_Pnt(5, 5, 5), 1, 1, 1).Shape())});
    // Of a unit box at the origin and one at (5, 5, 5), only the first lies inside the 2 x 2 x 2
    // probe, so the result has volume 1.
    Handle(GEOM_Object) found = ops->GetInPlace(pair, Box(2, 2, 2));
    ASSERT_FALSE(found.IsNull());
    EXPECT_EQ(found->GetValue().ShapeType(), TopAbs_SOLID);
    EXPECT_NEAR(Volume(found->GetValue()), 1.0, 1e-9);
}

TEST_F(ShapesOperationsTest, ExtendEdgeAndFace) {
    Handle(GEOM_Object) edge = Segment(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0));
    // The test expects 20: the range from -0.5 to 1.5 spans two lengths of the 10-long edge.
    Handle(GEOM_Object) longer = ops->ExtendEdge(edge, -0.5, 1.5);
    ASSERT_FALSE(longer.IsNull());
    GProp_GProps p;
    BRepGProp::LinearProperties(longer->GetValue(), p);
    EXPECT_NEAR(p.Mass(), 20.0, 1e-9);
    // A reversed range, from 1 to 0, is refused.
    EXPECT_TRUE(ops->ExtendEdge(edge, 1, 0).IsNull());

    Handle(GEOM_Object) face = ops->GetSubShape(Box(10, 10, 10), 3);
    // Both parameter ranges of the 10 x 10 face are stretched to twice their span, giving 20 x 20
    // = 400.
    Handle(GEOM_Object) bigger = ops->ExtendFace(face, 0, 2, 0, 2);
    ASSERT_FALSE(bigger.IsNull());
    EXPECT_NEAR(Area(bigger->GetValue()), 400.0, 1e-6);
    // The test expects the face made on the underlying surface to keep the original 10 x 10 area.
    Handle(GEOM_Object) surface = ops->MakeSurfaceFromFace(face);
    ASSERT_FALSE(surface.IsNull());
    EXPECT_NEAR(Area(surface->GetValue()), 100.0, 1e-6);
}

TEST_F(ShapesOperationsTest, EdgesSortedFromAStartPoint) {
    Handle(GEOM_Object) wire = Wrap(BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0),
                                                               gp_Pnt(2, 0, 0), gp_Pnt(3, 0, 0))
                                        .Wire());
    // Sorting from (3, 0, 0) puts the edge from 2 to 3 first, whose centre is at x = 2.5.
    Handle(TColStd_HSequenceOfTransient) edges = ops->GetSubShapeEdgeSorted(wire, Point(3, 0, 0));
    ASSERT_EQ(edges->Length(), 3);
    GProp_GProps p;
    BRepGProp::LinearProperties(Items(edges).front()->GetValue(), p);
    EXPECT_NEAR(p.CentreOfMass().X(), 2.5, 1e-9);
}

TEST_F(ShapesOperationsTest, HiddenLineSortingOfABox) {
    Handle(GEOM_Object) box = Box(10, 10, 10);
    Handle(TColStd_HSequenceOfTransient) visible, hidden;
    // Seen from (50, 60, 70) towards the origin, three faces face the viewer: 9 edges show, and
    // the 3 meeting at the far corner (0, 0, 0) are hidden.
    ops->GetSortedHLREdges(box, gp_Pnt(50, 60, 70), gp_Dir(-5, -6, -7), visible, hidden, true);
    ASSERT_FALSE(visible.IsNull());
    ASSERT_FALSE(hidden.IsNull());
    EXPECT_EQ(visible->Length(), 9);
    EXPECT_EQ(hidden->Length(), 3);

    Handle(TColStd_HSequenceOfTransient) visible2, hidden2;
    // With the last flag false, no hidden edges are collected.
    ops->GetSortedHLREdges(box, gp_Pnt(50, 60, 70), gp_Dir(-5, -6, -7), visible2, hidden2, false);
    EXPECT_EQ(visible2->Length(), 9);
    EXPECT_EQ(hidden2->Length(), 0);
}

TEST_F(ShapesOperationsTest, NullArgumentsFailCleanly) {
    // Every operation must answer null input with a null result, 0 or an empty string.
    const Handle(GEOM_Object) null;
    std::list<Handle(GEOM_Object)> nullList = {null};
    EXPECT_TRUE(ops->MakeFace(null, true).IsNull());
    EXPECT_TRUE(ops->MakeExplode(null, TopAbs_FACE, false,
                                 GEOMImpl_IShapesOperations::EXPLODE_NEW_EXCLUDE_MAIN)
                    .IsNull());
    EXPECT_TRUE(ops->SubShapeAllIDs(null, TopAbs_FACE, true,
                                    GEOMImpl_IShapesOperations::EXPLODE_NEW_EXCLUDE_MAIN)
                    .IsNull());
    EXPECT_TRUE(ops->GetSubShape(null, 1).IsNull());
    EXPECT_EQ(ops->GetSubShapeIndex(null, null), 0);
    EXPECT_EQ(ops->NumberOfSubShapes(null, TopAbs_FACE), 0);
    EXPECT_EQ(ops->GetTopologyIndex(null, null), 0);
    EXPECT_EQ(ops->GetShapeTypeString(null).Length(), 0);
    EXPECT_FALSE(ops->IsSubShapeBelongsTo(null, 0, null, 0));
    EXPECT_TRUE(ops->ReverseShape(null).IsNull());
    EXPECT_TRUE(ops->GetFreeFacesIDs(null).IsNull());
    EXPECT_TRUE(ops->GetSharedShapes(null, null, TopAbs_EDGE).IsNull());
    EXPECT_TRUE(ops->GetSharedShapes(nullList, TopAbs_EDGE, true).IsNull());
    EXPECT_TRUE(ops->MakeGlueFaces(nullList, 1e-6, true).IsNull());
    EXPECT_TRUE(ops->GetShapesOnBox(null, null, TopAbs_FACE, GEOMAlgo_ST_IN).IsNull());
    EXPECT_TRUE(ops->GetShapesOnShapeAsCompound(null, null, TopAbs_FACE, GEOMAlgo_ST_IN).IsNull());
    EXPECT_TRUE(ops->GetInPlace(null, null).IsNull());
    EXPECT_TRUE(ops->GetSame(null, null).IsNull());
    EXPECT_TRUE(ops->ExtendFace(null, 0, 1, 0, 1).IsNull());
    EXPECT_TRUE(ops->MakeSurfaceFromFace(null).IsNull());
    EXPECT_TRUE(ops->GetSubShapeEdgeSorted(null, null).IsNull());
    EXPECT_TRUE(ops->GetSubShapesWithTolerance(null, TopAbs_FACE, GEOMUtils::CC_GT, 0).IsNull());
    EXPECT_TRUE(ops->MakeSubShapes(null, nullptr).IsNull());
    EXPECT_TRUE(ops->GetExistingSubObjects(null, true).IsNull());
    EXPECT_FALSE(Ok());

    // Out-parameters are written also on failure.
    std::vector<std::vector<int>> map = {{1, 2}};
    ops->GetInPlaceMap(null, null, map);
    EXPECT_TRUE(map.empty());
    Handle(TColStd_HSequenceOfTransient) visible, hidden;
    // The sequences are created even though the call fails.
    ops->GetSortedHLREdges(null, gp_Pnt(), gp_Dir(0, 0, 1), visible, hidden, true);
    ASSERT_FALSE(visible.IsNull());
    EXPECT_EQ(visible->Length(), 0);
    EXPECT_FALSE(Ok());
}

TEST_F(ShapesOperationsTest, TypeStringsAndTolerances) {
    Handle(GEOM_Object) box = Box(10, 10, 10);
    // A box face reports its surface kind, Plane, and a straight edge reports Line.
    EXPECT_STREQ(ops->GetShapeTypeString(box).ToCString(), "Solid");
    EXPECT_STREQ(ops->GetShapeTypeString(ops->GetSubShape(box, 3)).ToCString(), "Plane");
    EXPECT_STREQ(ops->GetShapeTypeString(Segment(gp_Pnt(), gp_Pnt(1, 0, 0))).ToCString(), "Line");
    // All 12 edges have a tolerance above 1e-9 and none above 1.0.
    EXPECT_EQ(ops->GetSubShapesWithTolerance(box, TopAbs_EDGE, GEOMUtils::CC_GT, 1e-9)->Length(),
              12);
    EXPECT_EQ(ops->GetSubShapesWithTolerance(box, TopAbs_EDGE, GEOMUtils::CC_GT, 1.0)->Length(), 0);
    Handle(GEOM_Object) face = ops->GetSubShape(box, 3);
    // Belonging goes one way: the face lies in the box, not the box in the face.
    EXPECT_TRUE(ops->IsSubShapeBelongsTo(face, 0, box, 0));
    EXPECT_FALSE(ops->IsSubShapeBelongsTo(box, 0, face, 0));
    // Unlike GetSubShapeIndex, which gave 3, this counts among faces only, so the first face is 1.
    EXPECT_EQ(ops->GetTopologyIndex(box, face), 1);
    Handle(GEOM_Object) reversed = ops->ReverseShape(face);
    // Reversal flips the orientation of the same face.
    EXPECT_EQ(reversed->GetValue().Orientation(), TopAbs::Reverse(face->GetValue().Orientation()));
}

}  // namespace

namespace {

TEST_F(ShapesOperationsTest, FacesFromSurfacesAndConstraints) {
    // A wire of two collinear segments and a bend merges into one edge.
    Handle(GEOM_Object) wire =
        Wrap(BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(2, 0, 0)).Wire());
    // The segments from 0 to 1 and from 1 to 2 lie on one line, so they merge into one edge of
    // length 2.
    Handle(GEOM_Object) edge = ops->MakeEdgeWire(wire, 1e-7, 1e-7);
    ASSERT_FALSE(edge.IsNull());
    EXPECT_EQ(edge->GetValue().ShapeType(), TopAbs_EDGE);
    GProp_GProps p;
    BRepGProp::LinearProperties(edge->GetValue(), p);
    EXPECT_NEAR(p.Mass(), 2.0, 1e-9);

    // A face on the plane of the box face at x = 0, bounded by a smaller square.
    Handle(GEOM_Object) boxFace = ops->GetSubShape(Box(10, 10, 10), 3);
    // The first edge of face 3 starts at x = 0, which confirms that the face lies in the plane x =
    // 0 where the square's corners are placed.
    ASSERT_NEAR(BRep_Tool::Pnt(TopExp::FirstVertex(TopoDS::Edge(
                                   TopExp_Explorer(boxFace->GetValue(), TopAbs_EDGE).Current())))
                    .X(),
                0.0, 1e-12);
    const gp_Pnt c[4] = {gp_Pnt(0, 1, 1), gp_Pnt(0, 3, 1), gp_Pnt(0, 3, 3), gp_Pnt(0, 1, 3)};
    Handle(GEOM_Object) square =
        Wrap(BRepBuilderAPI_MakePolygon(c[0], c[1], c[2], c[3], true).Wire());
    // The 2 x 2 square cut from the face's plane gives area 4.
    Handle(GEOM_Object) patch = ops->MakeFaceFromSurface(boxFace, square);
    ASSERT_FALSE(patch.IsNull());
    EXPECT_NEAR(Area(patch->GetValue()), 4.0, 1e-6);

    // Filling through the four edges of a square (no tangency faces).
    std::list<Handle(GEOM_Object)> constraints;
    for (TopExp_Explorer it(square->GetValue(), TopAbs_EDGE); it.More(); it.Next()) {
        // Each edge is followed by a null face, meaning no tangency face, so 4 edges give 8
        // entries.
        constraints.push_back(Wrap(it.Current()));
        constraints.push_back(Handle(GEOM_Object)());
    }
    Handle(GEOM_Object) filled = ops->MakeFaceWithConstraints(constraints);
    ASSERT_FALSE(filled.IsNull());
    // Filling approximates the surface, hence the looser 1e-3 on the area.
    EXPECT_NEAR(Area(filled->GetValue()), 4.0, 1e-3);
    // An empty list is refused.
    EXPECT_TRUE(ops->MakeFaceWithConstraints({}).IsNull());
    // Plain edges are no pairs: every second edge would be taken for a face.
    // Such lists, and a pair whose second member is no face, are refused.
    std::list<Handle(GEOM_Object)> plain, odd, edgeForFace;
    for (TopExp_Explorer it(square->GetValue(), TopAbs_EDGE); it.More(); it.Next()) {
        plain.push_back(Wrap(it.Current()));
    }
    // odd has 7 entries, so its last edge has no partner; edgeForFace puts an edge in the last
    // face slot.
    odd = constraints;
    odd.pop_back();
    edgeForFace = constraints;
    edgeForFace.back() = plain.front();
    for (const auto& list : {plain, odd, edgeForFace}) {
        EXPECT_TRUE(ops->MakeFaceWithConstraints(list).IsNull());
        // Each refusal must name the pair rule in its error text.
        EXPECT_NE(std::string(ops->GetErrorCode()).find("pairs of an edge and a face"),
                  std::string::npos)
            << ops->GetErrorCode();
    }
}

TEST_F(ShapesOperationsTest, MoreShapesOnQueries) {
    Handle(GEOM_Object) box = Box(10, 20, 30);
    Handle(GEOM_Object) xAxis = Vector(gp_Pnt(0, 0, 0), gp_Vec(1, 0, 0));
    // Vertices at distance 20 from the x axis through (0, 0, 30): y = 20, z = 30.
    EXPECT_EQ(ops->GetShapesOnCylinderWithLocation(box, TopAbs_VERTEX, xAxis, Point(0, 0, 30), 20,
                                                   GEOMAlgo_ST_ON)
                  ->Length(),
              2);
    // ... and from the x axis itself: y = 20, z = 0.
    EXPECT_EQ(ops->GetShapesOnCylinderIDs(box, TopAbs_VERTEX, xAxis, 20, GEOMAlgo_ST_ON)->Length(),
              2);
    // Inside radius 20 lie the two vertices on the axis itself, y = z = 0. The corners at y = 20,
    // z = 0 lie on the cylinder, and the rest are at 30 or 36.
    EXPECT_EQ(ops->GetShapesOnCylinderIDs(box, TopAbs_VERTEX, xAxis, 20, GEOMAlgo_ST_IN)->Length(),
              2);
    // Only the corner at the origin lies within radius 1.
    EXPECT_EQ(
        ops->GetShapesOnSphereIDs(box, TopAbs_VERTEX, Point(0, 0, 0), 1, GEOMAlgo_ST_IN)->Length(),
        1);
    // The quadrangle covering the bottom face selects it and its edges.
    Handle(TColStd_HSequenceOfTransient) onQuad =
        ops->GetShapesOnQuadrangle(box, TopAbs_EDGE, Point(0, 20, 0), Point(10, 20, 0),
                                   Point(0, 0, 0), Point(10, 0, 0), GEOMAlgo_ST_ON);
    ASSERT_FALSE(onQuad.IsNull());
    // The bottom face's 4 edges lie on the quadrangle, while the vertical edges only touch it at
    // their ends.
    EXPECT_EQ(onQuad->Length(), 4);
    // A smaller quadrangle holds none of them.
    EXPECT_EQ(ops->GetShapesOnQuadrangleIDs(box, TopAbs_EDGE, Point(1, 19, 0), Point(9, 19, 0),
                                            Point(1, 1, 0), Point(9, 1, 0), GEOMAlgo_ST_ON)
                  ->Length(),
              0);
    // An unknown state and a shape type of TopAbs_SHAPE are both refused.
    EXPECT_TRUE(ops->GetShapesOnPlane(box, TopAbs_FACE, xAxis, GEOMAlgo_ST_UNKNOWN).IsNull());
    EXPECT_TRUE(ops->GetShapesOnPlane(box, TopAbs_SHAPE, xAxis, GEOMAlgo_ST_ON).IsNull());
}

}  // namespace

namespace {

// A real part: the queries agree with its bounding box and with each other.
TEST_F(ShapesOperationsTest, QueriesOnARealPart) {
    VORN_NEEDS_STEP_SAMPLES("face_recognition_sample_part.stp");
    STEPControl_Reader reader;
    const std::string path = VornTest::StepSample("face_recognition_sample_part.stp");
    ASSERT_EQ(reader.ReadFile(path.c_str()), IFSelect_RetDone);
    // After a successful ReadFile, TransferRoots converts the roots and OneShape gives everything
    // transferred as one shape.
    reader.TransferRoots();
    Handle(GEOM_Object) part = Wrap(reader.OneShape());
    // The sample has 23 faces, so later counts of 23 mean every face.
    ASSERT_EQ(ops->NumberOfSubShapes(part, TopAbs_FACE), 23);

    Bnd_Box box;
    // The two false arguments keep triangulation and shape tolerances out of the box, so z0 is the
    // lowest point of the part's geometry.
    BRepBndLib::AddOptimal(part->GetValue(), box, false, false);
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    // The plane lies at the lowest z with its normal up, so all faces are on it or above it and
    // none below.
    Handle(GEOM_Object) up = Vector(gp_Pnt(0, 0, z0), gp_Vec(0, 0, 1));
    EXPECT_EQ(ops->GetShapesOnPlaneIDs(part, TopAbs_FACE, up, GEOMAlgo_ST_ONOUT)->Length(), 23);
    EXPECT_EQ(ops->GetShapesOnPlaneIDs(part, TopAbs_FACE, up, GEOMAlgo_ST_IN)->Length(), 0);
    Handle(TColStd_HSequenceOfTransient) bottom =
        ops->GetShapesOnPlane(part, TopAbs_FACE, up, GEOMAlgo_ST_ON);
    ASSERT_FALSE(bottom.IsNull());
    EXPECT_GT(bottom->Length(), 0);
    for (const Handle(GEOM_Object)& face : Items(bottom)) {
        Bnd_Box faceBox;
        BRepBndLib::AddOptimal(face->GetValue(), faceBox, false, false);
        // A face on that plane must also end at its height, so it lies flat at z0.
        EXPECT_NEAR(faceBox.CornerMax().Z(), z0, 1e-5);
    }
    // Every sorted face comes back by its ID.
    Handle(TColStd_HSequenceOfTransient) faces = ops->MakeExplode(
        part, TopAbs_FACE, true, GEOMImpl_IShapesOperations::EXPLODE_NEW_EXCLUDE_MAIN);
    Handle(TColStd_HSequenceOfInteger) ids = ops->SubShapeAllIDs(
        part, TopAbs_FACE, true, GEOMImpl_IShapesOperations::EXPLODE_NEW_EXCLUDE_MAIN);
    // The sorted explode and the sorted IDs must agree position by position.
    ASSERT_EQ(faces->Length(), ids->Length());
    for (int i = 1; i <= ids->Length(); ++i) {
        EXPECT_TRUE(ops->GetSubShape(part, ids->Value(i))
                        ->GetValue()
                        .IsSame(Handle(GEOM_Object)::DownCast(faces->Value(i))->GetValue()));
    }
    // The part's own bounding box holds all of it.
    Handle(GEOM_Object) bounds =
        Wrap(BRepPrimAPI_MakeBox(gp_Pnt(x0, y0, z0), gp_Pnt(x1, y1, z1)).Shape());
    // The part's own bounds contain every face, on or inside the box.
    EXPECT_EQ(ops->GetShapesOnBoxIDs(bounds, part, TopAbs_FACE, GEOMAlgo_ST_ONIN)->Length(), 23);
}

}  // namespace
