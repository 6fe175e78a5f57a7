// The curve facade forwards to the kit and hands it copies of the point
// lists.
#include <list>
#include <string>

#include <gtest/gtest.h>

#include "geometry/Operations/Geometry_BasicOperations.h"
#include "geometry/Operations/Geometry_CurveOperations.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOMImpl_ICurvesOperations.h"

namespace {

std::string Code(char* code) { return code ? code : ""; }

TEST(GeometryCurveOperations, PointListsAreLeftAsTheCallerPassedThem) {
    Vorn::GeometryBasicOperations basic;
    Vorn::GeometryCurveOperations facade;
    Handle(GEOM_Object) a = basic.MakePointXYZ(0, 0, 0);
    Handle(GEOM_Object) b = basic.MakePointXYZ(10, 0, 0);
    Handle(GEOM_Object) c = basic.MakePointXYZ(10, 10, 0);
    std::list<Handle(GEOM_Object)> points = {a, b, c};
    const std::list<Handle(GEOM_Object)> before = points;

    EXPECT_FALSE(facade.MakePolyline(points, true).IsNull());
    EXPECT_FALSE(facade.MakeSplineBezier(points, false).IsNull());
    EXPECT_FALSE(facade.MakeSplineInterpolation(points, false, true).IsNull());
    EXPECT_EQ(points, before);

    // A failing kit call (a null point in the list) leaves the list alone too.
    points.push_back(Handle(GEOM_Object)());
    EXPECT_TRUE(facade.MakePolyline(points, false).IsNull());
    EXPECT_EQ(points.size(), 4u);
    EXPECT_EQ(points.front(), a);

    // Unsupported kit operations come back as the kit's failure.
    EXPECT_TRUE(facade.MakeSketcher("Sketcher:F 0 0:TT 1 0", {}).IsNull());
    EXPECT_NE(Code(GEOMImpl_Gen::GetGeometryEngine()->GetICurvesOperations()->GetErrorCode())
                  .find("not supported"),
              std::string::npos);
}

}  // namespace
