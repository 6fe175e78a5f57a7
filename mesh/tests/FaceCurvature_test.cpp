// The sharpest bend of a face, as the 2D mesher refines a face by it: the
// kit's analytic faces (their curvature known exactly), a B-spline copy of
// one, and flat faces bounded by curves.
#include <cmath>
#include <algorithm>
#include <limits>

#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gtest/gtest.h>

#include "mesh/Operations/FaceCurvature.h"

namespace Vorn::Testing {
namespace {

// The largest curvature over the shape's faces of the surface type.
double Largest(const TopoDS_Shape& shape, GeomAbs_SurfaceType type)
{
    double largest = -1;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
        const TopoDS_Face& face = TopoDS::Face(it.Current());
        if (BRepAdaptor_Surface(face).GetType() == type) largest = std::max(largest, LargestCurvature(face));
    }
    return largest;
}

TEST(FaceCurvature, AnalyticFacesBendAsTheirRadiiSay)
{
    struct Case {
        const char* name;
        TopoDS_Shape shape;
        GeomAbs_SurfaceType type;
        double curvature;
    };
    const Case cases[] = {
        {"cylinder side", BRepPrimAPI_MakeCylinder(2.0, 100.0).Shape(), GeomAbs_Cylinder, 0.5},
        {"half cylinder side", BRepPrimAPI_MakeCylinder(0.25, 10.0, M_PI).Shape(), GeomAbs_Cylinder, 4.0},
        {"sphere", BRepPrimAPI_MakeSphere(5.0).Shape(), GeomAbs_Sphere, 0.2},
        // The tube's own bend, not the ring's.
        {"torus", BRepPrimAPI_MakeTorus(20.0, 4.0).Shape(), GeomAbs_Torus, 0.25},
        // The flat ends of a cylinder bend along their circles.
        {"cylinder end", BRepPrimAPI_MakeCylinder(2.0, 100.0).Shape(), GeomAbs_Plane, 0.5},
        {"box side", BRepPrimAPI_MakeBox(10.0, 20.0, 30.0).Shape(), GeomAbs_Plane, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(Largest(c.shape, c.type), c.curvature, 1e-9 * std::max(1.0, c.curvature));
    }
    // A B-spline copy of the cylinder bends the same, within its
    // approximation of the circle.
    const TopoDS_Shape converted = BRepBuilderAPI_NurbsConvert(BRepPrimAPI_MakeCylinder(2.0, 100.0).Shape()).Shape();
    EXPECT_NEAR(Largest(converted, GeomAbs_BSplineSurface), 0.5, 0.05);
    // A cone with an apex: the bend grows towards the apex, and stays a number.
    const double cone = Largest(BRepPrimAPI_MakeCone(10.0, 0.0, 20.0).Shape(), GeomAbs_Cone);
    EXPECT_TRUE(std::isfinite(cone));
    EXPECT_GT(cone, 0.1);
}

TEST(FaceCurvature, SizeGivesSoManyElementsPerTurn)
{
    EXPECT_NEAR(SizeFromCurvature(0.5, 12.0), 2 * M_PI * 2.0 / 12.0, 1e-12);
    EXPECT_EQ(SizeFromCurvature(0.0, 12.0), std::numeric_limits<double>::infinity());
    EXPECT_EQ(LargestCurvature(TopoDS_Face()), 0.0);
}

}  // namespace
}  // namespace Vorn::Testing
