/*
 * Exercises the kit's local operations (edge and face fillets, chamfers, 2D and 1D fillets, and
 * the Archimede waterline) on a 10 x 10 x 10 cube and simple wires. Each result is checked against
 * a closed-form volume, area or length. The fixture wraps plain shapes as kit objects, and IdOf
 * turns "the n-th edge/face/vertex" into the whole-shape map index these operations take. Bad
 * radii, wrong sub-shape kinds, empty ID lists and null objects must each give a null object and
 * leave IsDone() false.
 */
#include <cmath>
#include <list>

#include <gtest/gtest.h>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include "geomkit/GEOMImpl_CopyDriver.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOMImpl_ILocalOperations.h"

namespace {

class LocalOperationsTest : public ::testing::Test {
protected:
    // The engine comes from GetGeometryEngine() and ops from that engine, so every test in the
    // fixture uses the same operations object; IsDone() and GetErrorCode() describe whichever call
    // ran last.
    GEOMImpl_Gen* engine = GEOMImpl_Gen::GetGeometryEngine();
    GEOMImpl_ILocalOperations* ops = engine->GetILocalOperations();

    // Gives the shape a kit object by adding one copy-driver function to it and setting the shape
    // as that function's value, so the operations read the shape through GetValue().
    Handle(GEOM_Object) Wrap(const TopoDS_Shape& shape) {
        Handle(GEOM_Object) object = engine->AddObject(1);
        object->AddFunction(GEOMImpl_CopyDriver::GetID(), 2, false)->SetValue(shape);
        return object;
    }
    // The cube's volume is 1000, which the volume checks below subtract from.
    Handle(GEOM_Object) Cube() { return Wrap(BRepPrimAPI_MakeBox(10, 10, 10).Shape()); }
};

// GProp's Mass() is the volume here, the area in Area and the length in Length.
double Volume(const TopoDS_Shape& s) {
    GProp_GProps p;
    BRepGProp::VolumeProperties(s, p);
    return p.Mass();
}

double Area(const TopoDS_Shape& s) {
    GProp_GProps p;
    BRepGProp::SurfaceProperties(s, p);
    return p.Mass();
}

double Length(const TopoDS_Shape& s) {
    GProp_GProps p;
    BRepGProp::LinearProperties(s, p);
    return p.Mass();
}

// IDs (shape-map indices) of the n-th sub-shapes of a type.
int IdOf(const TopoDS_Shape& shape, TopAbs_ShapeEnum type, int nth) {
    // The index counts sub-shapes of every type, so the first edge's ID is not 1: it is the edge's
    // place among all mapped sub-shapes. nth is 1-based and must not exceed the number of
    // sub-shapes of that type.
    TopTools_IndexedMapOfShape all, ofType;
    TopExp::MapShapes(shape, all);
    TopExp::MapShapes(shape, type, ofType);
    return all.FindIndex(ofType(nth));
}

// Volume removed by rounding one straight edge of length L with radius r.
double FilletLoss(double r, double length) { return (r * r - M_PI * r * r / 4) * length; }

TEST_F(LocalOperationsTest, FilletsRemoveTheExpectedVolume) {
    Handle(GEOM_Object) cube = Cube();
    const int edge = IdOf(cube->GetValue(), TopAbs_EDGE, 1);
    Handle(GEOM_Object) one = ops->MakeFilletEdges(cube, 2, {edge});
    ASSERT_FALSE(one.IsNull()) << ops->GetErrorCode();
    // With r = 2 and L = 10 the loss is (4 - π)·10 ≈ 8.584, so the expected volume is ≈ 991.416.
    EXPECT_NEAR(Volume(one->GetValue()), 1000 - FilletLoss(2, 10), 1e-3);
    EXPECT_TRUE(ops->IsDone());

    Handle(GEOM_Object) all = ops->MakeFilletAll(cube, 1);
    ASSERT_FALSE(all.IsNull());
    EXPECT_TRUE(BRepCheck_Analyzer(all->GetValue()).IsValid());
    EXPECT_LT(Volume(all->GetValue()), 1000);

    const int face = IdOf(cube->GetValue(), TopAbs_FACE, 1);
    Handle(GEOM_Object) byFace = ops->MakeFilletFaces(cube, 1, {face});
    ASSERT_FALSE(byFace.IsNull());
    Handle(GEOM_Object) variable = ops->MakeFilletEdgesR1R2(cube, 1, 2, {edge});
    ASSERT_FALSE(variable.IsNull());

    // The input stays as it was.
    EXPECT_NEAR(Volume(cube->GetValue()), 1000, 1e-9);
    // Bad radii and IDs fail cleanly.
    EXPECT_TRUE(ops->MakeFilletEdges(cube, 20, {edge}).IsNull());
    // The failed fillet just above resets IsDone(), although earlier calls succeeded.
    EXPECT_FALSE(ops->IsDone());
    // A face ID passed where edge IDs are expected.
    EXPECT_TRUE(ops->MakeFilletEdges(cube, 1, {face}).IsNull());
    EXPECT_TRUE(ops->MakeFilletEdges(cube, 1, {}).IsNull());
    EXPECT_TRUE(ops->MakeFilletAll(cube, -1).IsNull());
    const double nan = std::nan("");
    EXPECT_TRUE(ops->MakeFilletAll(cube, nan).IsNull());
    EXPECT_TRUE(ops->MakeFilletEdgesR1R2(cube, 1, -1, {edge}).IsNull());
    EXPECT_TRUE(ops->MakeFilletEdgesR1R2(cube, 1, nan, {edge}).IsNull());
    EXPECT_TRUE(ops->MakeChamferEdges(cube, nan, 1, {edge}).IsNull());
    EXPECT_TRUE(ops->MakeArchimede(cube, nan, 1, 1e-3).IsNull());
    EXPECT_FALSE(ops->IsDone());
}

TEST_F(LocalOperationsTest, ChamfersRemoveTheExpectedVolume) {
    Handle(GEOM_Object) cube = Cube();
    const TopoDS_Shape shape = cube->GetValue();
    const int edge = IdOf(shape, TopAbs_EDGE, 1);
    Handle(GEOM_Object) symmetric = ops->MakeChamferEdges(cube, 2, 2, {edge});
    ASSERT_FALSE(symmetric.IsNull());
    // The symmetric chamfer removes a triangular prism: 0.5·2·2 over the length 10 is 20.
    EXPECT_NEAR(Volume(symmetric->GetValue()), 1000 - 0.5 * 2 * 2 * 10, 1e-6);
    Handle(GEOM_Object) asymmetric = ops->MakeChamferEdges(cube, 1, 3, {edge});
    ASSERT_FALSE(asymmetric.IsNull());
    EXPECT_NEAR(Volume(asymmetric->GetValue()), 1000 - 0.5 * 1 * 3 * 10, 1e-6);
    // 45 degrees with distance 2 cuts the same prism as (2, 2).
    Handle(GEOM_Object) angled = ops->MakeChamferEdgesAD(cube, 2, M_PI / 4, {edge});
    ASSERT_FALSE(angled.IsNull());
    EXPECT_NEAR(Volume(angled->GetValue()), 1000 - 20, 1e-6);

    // The edge between two faces, given by the faces.
    TopTools_IndexedMapOfShape all, faces;
    TopExp::MapShapes(shape, all);
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    // Finds the first pair of faces that share an edge. f2 stays 0 until a pair is found, and both
    // loops use that to stop.
    int f1 = 0, f2 = 0;
    for (int i = 1; i <= faces.Extent() && f2 == 0; ++i) {
        for (int j = i + 1; j <= faces.Extent(); ++j) {
            TopTools_IndexedMapOfShape e1, e2;
            TopExp::MapShapes(faces(i), TopAbs_EDGE, e1);
            TopExp::MapShapes(faces(j), TopAbs_EDGE, e2);
            for (int k = 1; k <= e1.Extent(); ++k) {
                if (e2.Contains(e1(k))) {
                    f1 = all.FindIndex(faces(i));
                    f2 = all.FindIndex(faces(j));
                }
            }
            if (f2 != 0) break;
        }
    }
    Handle(GEOM_Object) byFaces = ops->MakeChamferEdge(cube, 1, 1, f1, f2);
    ASSERT_FALSE(byFaces.IsNull());
    // A (1, 1) chamfer along a 10-long edge removes 0.5·1·1·10 = 5.
    EXPECT_NEAR(Volume(byFaces->GetValue()), 1000 - 5, 1e-6);
    EXPECT_FALSE(ops->MakeChamferEdgeAD(cube, 1, M_PI / 4, f1, f2).IsNull());
    EXPECT_FALSE(ops->MakeChamferAll(cube, 1).IsNull());
    EXPECT_FALSE(ops->MakeChamferFaces(cube, 1, 1, {f1}).IsNull());
    EXPECT_FALSE(ops->MakeChamferFacesAD(cube, 1, M_PI / 6, {f1}).IsNull());
    EXPECT_TRUE(ops->MakeChamferEdgesAD(cube, 1, 2.0, {edge}).IsNull());  // angle >= pi/2
}

TEST_F(LocalOperationsTest, TwoDimensionalFillets) {
    const TopoDS_Wire square = BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0),
                                                          gp_Pnt(10, 10, 0), gp_Pnt(0, 10, 0), true)
                                   .Wire();
    Handle(GEOM_Object) face = Wrap(BRepBuilderAPI_MakeFace(square).Face());
    Handle(GEOM_Object) rounded = ops->MakeFillet2D(face, 1, {});
    ASSERT_FALSE(rounded.IsNull()) << ops->GetErrorCode();
    // Each of the four corners loses a square of side 1 less a quarter disc: 4·(1 - π/4) ≈ 0.858,
    // leaving ≈ 99.142.
    EXPECT_NEAR(Area(rounded->GetValue()), 100 - 4 * (1 - M_PI / 4), 1e-6);

    Handle(GEOM_Object) wire = Wrap(square);
    Handle(GEOM_Object) roundedWire = ops->MakeFillet1D(wire, 1, {}, true);
    ASSERT_FALSE(roundedWire.IsNull()) << ops->GetErrorCode();
    // At each corner, 2 units of straight edge become a quarter arc of length π/2, so four corners
    // give 40 - 8 + 2π.
    EXPECT_NEAR(Length(roundedWire->GetValue()), 40 - 8 + 2 * M_PI, 1e-6);

    const TopoDS_Wire corner =
        BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0), gp_Pnt(10, 10, 0)).Wire();
    Handle(GEOM_Object) openWire = Wrap(corner);
    // The second mapped vertex; the length check below assumes it is the corner at (10, 0, 0).
    const int vertex = IdOf(corner, TopAbs_VERTEX, 2);
    Handle(GEOM_Object) oneCorner = ops->MakeFillet1D(openWire, 2, {vertex}, false);
    ASSERT_FALSE(oneCorner.IsNull()) << ops->GetErrorCode();
    // Radius 2 trims 2 from each leg and adds a quarter arc of length π: 20 - 4 + π.
    EXPECT_NEAR(Length(oneCorner->GetValue()), 20 - 4 + M_PI, 1e-6);
}

TEST_F(LocalOperationsTest, ArchimedeFindsTheWaterline) {
    // A 10 x 10 x 10 cube of half the water's density floats half immersed.
    Handle(GEOM_Object) waterline = ops->MakeArchimede(Cube(), 500, 1, 1e-4);
    ASSERT_FALSE(waterline.IsNull()) << ops->GetErrorCode();
    GProp_GProps p;
    BRepGProp::SurfaceProperties(waterline->GetValue(), p);
    // The waterline face's centre lies at half the cube's height.
    EXPECT_NEAR(p.CentreOfMass().Z(), 5.0, 1e-3);
    EXPECT_TRUE(ops->MakeArchimede(Cube(), 2000, 1, 1e-4).IsNull());  // sinks
}

TEST_F(LocalOperationsTest, SubShapeIndexAndNullArguments) {
    Handle(GEOM_Object) cube = Cube();
    TopTools_IndexedMapOfShape all;
    TopExp::MapShapes(cube->GetValue(), all);
    // The sub-shape wrapped on its own is still found by identity in the cube's map, at index 5.
    EXPECT_EQ(ops->GetSubShapeIndex(cube, Wrap(all(5))), 5);
    // A separately built cube shares no sub-shape with this one, so its index is 0.
    EXPECT_EQ(ops->GetSubShapeIndex(cube, Cube()), 0);

    const Handle(GEOM_Object) null;
    EXPECT_EQ(ops->GetSubShapeIndex(null, cube), 0);
    EXPECT_TRUE(ops->MakeFilletAll(null, 1).IsNull());
    EXPECT_TRUE(ops->MakeFilletEdges(null, 1, {1}).IsNull());
    EXPECT_TRUE(ops->MakeFilletFacesR1R2(null, 1, 2, {1}).IsNull());
    EXPECT_TRUE(ops->MakeFillet2D(null, 1, {}).IsNull());
    EXPECT_TRUE(ops->MakeFillet1D(null, 1, {}, true).IsNull());
    EXPECT_TRUE(ops->MakeChamferAll(null, 1).IsNull());
    EXPECT_TRUE(ops->MakeChamferEdge(null, 1, 1, 1, 2).IsNull());
    EXPECT_TRUE(ops->MakeChamferFacesAD(null, 1, 0.5, {1}).IsNull());
    EXPECT_TRUE(ops->MakeArchimede(null, 1, 1, 1).IsNull());
    // A newly added object that has no function or shape is refused just like a null handle.
    EXPECT_TRUE(ops->MakeArchimede(engine->AddObject(1), 1, 1, 1).IsNull());
    EXPECT_FALSE(ops->IsDone());
}

}  // namespace
