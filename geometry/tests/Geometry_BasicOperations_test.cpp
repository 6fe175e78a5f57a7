// Facade frame over the kit (shared engine, forwarding, argument passing),
// shown on the basic facade.
#include <BRep_Tool.hxx>
#include <TopoDS.hxx>
#include <gtest/gtest.h>

#include "geometry/Operations/Geometry_BasicOperations.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOMImpl_IBasicOperations.h"

namespace {

gp_Pnt PointOf(const Handle(GEOM_Object)& o) {
    return BRep_Tool::Pnt(TopoDS::Vertex(o->GetValue()));
}

// Turns the kit's possibly null error string into a comparable string; null reads as empty.
std::string Code(char* code) { return code ? code : ""; }

TEST(GeometryFacadeFrame, FacadesShareTheLibraryEngineAndItsFamilies) {
    GEOMImpl_Gen* engine = GEOMImpl_Gen::GetGeometryEngine();
    ASSERT_NE(engine, nullptr);
    // Repeated calls return the same engine pointer, and constructing facades below does not
    // replace it.
    EXPECT_EQ(GEOMImpl_Gen::GetGeometryEngine(), engine);

    Vorn::GeometryBasicOperations first;
    Vorn::GeometryBasicOperations second;
    EXPECT_EQ(GEOMImpl_Gen::GetGeometryEngine(), engine);
    // Both facades work on the engine's one family object: its error code
    // reflects whatever either facade did last.
    GEOMImpl_IBasicOperations* kit = engine->GetIBasicOperations();
    EXPECT_TRUE(first.MakeVectorDXDYDZ(0, 0, 0).IsNull());
    EXPECT_EQ(Code(kit->GetErrorCode()), "The vector has zero length");
    EXPECT_FALSE(second.MakeVectorDXDYDZ(1, 0, 0).IsNull());
    EXPECT_TRUE(kit->IsDone());
}

TEST(GeometryFacadeFrame, ObjectsOutliveTheFacade) {
    Handle(GEOM_Object) point;
    {
        // The facade is destroyed at the end of this scope, before the point is used; the object
        // lives on through the handle alone.
        Vorn::GeometryBasicOperations facade;
        point = facade.MakePointXYZ(1, 2, 3);
    }
    ASSERT_FALSE(point.IsNull());
    EXPECT_TRUE(PointOf(point).IsEqual(gp_Pnt(1, 2, 3), 0.0));
    Vorn::GeometryBasicOperations again;
    EXPECT_FALSE(again.MakePointWithReference(point, 1, 1, 1).IsNull());
}

TEST(GeometryBasicOperations, PointOnCurveByLengthTakesTheStartPointSecond) {
    Vorn::GeometryBasicOperations facade;
    GEOMImpl_IBasicOperations* kit = GEOMImpl_Gen::GetGeometryEngine()->GetIBasicOperations();
    Handle(GEOM_Object) line =
        facade.MakeLineTwoPnt(facade.MakePointXYZ(0, 0, 0), facade.MakePointXYZ(10, 0, 0));
    Handle(GEOM_Object) end = facade.MakePointXYZ(10, 0, 0);
    // The facade takes the start point before the length, while the kit takes the length first.
    // Measured 3 from (10,0,0) along the line, both land on (7,0,0).
    Handle(GEOM_Object) viaFacade = facade.MakePointOnCurveByLength(line, end, 3.0);
    Handle(GEOM_Object) viaKit = kit->MakePointOnCurveByLength(line, 3.0, end);
    ASSERT_FALSE(viaFacade.IsNull());
    ASSERT_FALSE(viaKit.IsNull());
    EXPECT_TRUE(PointOf(viaFacade).IsEqual(gp_Pnt(7, 0, 0), 1e-9));
    EXPECT_TRUE(PointOf(viaFacade).IsEqual(PointOf(viaKit), 0.0));
}

TEST(GeometryBasicOperations, NullHandlesReachTheKitAndFailuresComeBackUnchanged) {
    Vorn::GeometryBasicOperations facade;
    GEOMImpl_IBasicOperations* kit = GEOMImpl_Gen::GetGeometryEngine()->GetIBasicOperations();
    Handle(GEOM_Object) none;
    EXPECT_TRUE(facade.MakePointOnCurve(none, 0.5, false).IsNull());
    // The error code is read right after each call because the next call on the shared family
    // overwrites it.
    EXPECT_EQ(Code(kit->GetErrorCode()), "Null object given as curve");
    EXPECT_TRUE(facade.MakePointOnCurveByLength(none, none, 1.0).IsNull());
    EXPECT_EQ(Code(kit->GetErrorCode()), "Null object given as curve");
    Handle(GEOM_Object) face1, face2;
    EXPECT_TRUE(facade.MakeLineTwoFaces(face1, face2).IsNull());
    // Both face handles are null going in and are still null coming out.
    EXPECT_TRUE(face1.IsNull());  // the kit's copies cannot reach the caller's handles
    EXPECT_TRUE(facade.MakeMarkerFromShape(none).IsNull());

    Handle(GEOM_Object) p = facade.MakePointXYZ(4, 5, 6);
    ASSERT_FALSE(p.IsNull());
    // With tolerance 0 this checks that the facade's point is exactly the kit's own point for the
    // same coordinates.
    EXPECT_TRUE(PointOf(p).IsEqual(PointOf(kit->MakePointXYZ(4, 5, 6)), 0.0));
}

}  // namespace
