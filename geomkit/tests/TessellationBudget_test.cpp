// The tessellation estimate stays above what the incremental mesher makes
// and within a small factor of it, on every kind of surface the kit builds
// and on the sample parts, over deflections from coarse to fine; a runaway
// deflection is refused and a healthy one is not; an interruption check
// that asks to stop ends the meshing.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GeomAPI_PointsToBSplineSurface.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPControl_Reader.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <gtest/gtest.h>

#include "core/Process/Interruption.h"
#include "core/tests/StepSamples.h"
#include "geomkit/TessellationBudget.h"

namespace {

using Vorn::TessellationBudget;

constexpr double kAngle = 0.5;

// Triangles the mesher made, each face counted once.
double MeshedTriangles(const TopoDS_Shape& shape) {
    // TopExp::MapShapes puts the faces into an indexed map, so a face reached through several
    // parents is counted once. The map's indices run from 1 to Extent.
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    // The sum is a double so that it compares directly with the estimate's triangle count.
    double triangles = 0;
    for (int i = 1; i <= faces.Extent(); ++i) {
        TopLoc_Location where;
        // A face the mesher left without a triangulation gives a null handle and adds nothing. The
        // location is required by the call but not used, since only the count matters.
        const Handle(Poly_Triangulation) t = BRep_Tool::Triangulation(TopoDS::Face(faces(i)), where);
        if (!t.IsNull()) triangles += t->NbTriangles();
    }
    return triangles;
}

// Returns the largest side of the shape's axis-aligned bounding box. Cases scale their relative
// deflections by it, so one relative value means the same on a sphere of radius 0.5 as on a
// 100-long cylinder. For example, 1e-3 on the cylinder of radius 5 and height 20 gives a
// deflection of about 0.02.
double Extent(const TopoDS_Shape& shape) {
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    return std::max({x1 - x0, y1 - y0, z1 - z0});
}

// Approximates a B-spline face through a 12 x 12 grid of points spaced 2 apart, with heights from
// a sine times a cosine. The face spans about 22 by 22, with bumps of at most 3, which gives the
// estimate a surface that is neither a plane nor an analytic one.
TopoDS_Shape WavyFace() {
    TColgp_Array2OfPnt points(1, 12, 1, 12);
    for (int i = 1; i <= 12; ++i) {
        for (int j = 1; j <= 12; ++j) {
            points(i, j) = gp_Pnt(i * 2.0, j * 2.0, 3.0 * std::sin(i * 0.7) * std::cos(j * 0.5));
        }
    }
    const Handle(Geom_BSplineSurface) surface = GeomAPI_PointsToBSplineSurface(points).Surface();
    return BRepBuilderAPI_MakeFace(surface, 1e-7).Face();
}

// Rounds every edge of a 60 x 40 x 20 box with radius 3, so curved blend faces sit between the
// planar ones.
TopoDS_Shape FilletedBox() {
    BRepPrimAPI_MakeBox box(60, 40, 20);
    BRepFilletAPI_MakeFillet fillet(box.Shape());
    for (TopExp_Explorer ex(box.Shape(), TopAbs_EDGE); ex.More(); ex.Next()) {
        fillet.Add(3.0, TopoDS::Edge(ex.Current()));
    }
    return fillet.Shape();
}

// Cuts four holes into the 100 x 60 x 5 plate, with radii 4 to 7 at x = 15, 37, 59 and 81. Each
// cylinder runs from z = -1 to 7, so it pierces the full thickness. Each cut's result feeds the
// next cut.
TopoDS_Shape PlateWithHoles() {
    TopoDS_Shape plate = BRepPrimAPI_MakeBox(100, 60, 5).Shape();
    for (int i = 0; i < 4; ++i) {
        const TopoDS_Shape hole =
            BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(15 + 22 * i, 30, -1), gp_Dir(0, 0, 1)), 4 + i, 8).Shape();
        plate = BRepAlgoAPI_Cut(plate, hole).Shape();
    }
    return plate;
}

// A round plate (a plane face bounded by one circle; the triangulation's
// worst case) and a sheet with a grid of 20 x 20 small holes.
TopoDS_Shape Disk() {
    // A single circular edge of radius 50 about the default axis, at the origin in the XY plane,
    // closed into a wire and filled.
    return BRepBuilderAPI_MakeFace(
               BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(), 50.0))).Wire())
        .Face();
}

// A 200 x 200 face in the XY plane with 400 inner circles of radius 2, centred every 10 units
// starting at 5. The reversed axis makes each circle run opposite to the outer boundary, which
// marks it as a hole.
TopoDS_Shape PerforatedSheet() {
    BRepBuilderAPI_MakeFace sheet(gp_Pln(), 0.0, 200.0, 0.0, 200.0);
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 20; ++j) {
            const gp_Ax2 axis(gp_Pnt(5.0 + 10.0 * i, 5.0 + 10.0 * j, 0.0), -gp::DZ());
            sheet.Add(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(axis, 2.0))).Wire());
        }
    }
    return sheet.Face();
}

struct Case {
    std::string name;
    TopoDS_Shape shape;
    std::vector<double> deflections;  // relative to the shape's largest extent
};

// Runs two steps for each deflection. The estimate is taken first; then the triangulation is
// cleared and the shape is meshed afresh, so the count reflects only this deflection. The estimate
// must lie between the actual count and ten times that count. The final Clean leaves the shape
// unmeshed for whatever the caller does next.
void ExpectEstimateBrackets(const Case& c) {
    const double extent = Extent(c.shape);
    for (double relative : c.deflections) {
        const double deflection = relative * extent;
        const double estimate = TessellationBudget::EstimateTriangles(c.shape, deflection, kAngle).triangles;
        BRepTools::Clean(c.shape);
        TessellationBudget::Mesh(c.shape, deflection, kAngle);
        const double actual = MeshedTriangles(c.shape);
        // Prints one table row per run, so the ratio can be inspected even when both checks pass.
        std::printf("%-22s d=%-10.4g actual %9.0f estimate %9.0f ratio %.2f\n", c.name.c_str(), deflection,
                    actual, estimate, estimate / actual);
        EXPECT_GE(estimate, actual) << c.name << " with deflection " << deflection;
        EXPECT_LE(estimate, 10.0 * actual) << c.name << " with deflection " << deflection;
    }
    BRepTools::Clean(c.shape);
}

// Deflections run from coarse to fine. For the sphere of radius 10, with an extent of about 20,
// 2e-4 means an absolute deflection near 0.004.
TEST(TessellationBudget, EstimateStaysAboveTheMesherAndNearIt) {
    const std::vector<Case> cases = {
        {"sphere r10", BRepPrimAPI_MakeSphere(10).Shape(), {0.05, 5e-3, 1e-3, 2e-4}},
        {"sphere r0.5", BRepPrimAPI_MakeSphere(0.5).Shape(), {0.05, 2e-3}},
        {"cylinder r5 h20", BRepPrimAPI_MakeCylinder(5, 20).Shape(), {0.04, 1e-3, 5e-5}},
        {"thin cylinder", BRepPrimAPI_MakeCylinder(0.5, 100).Shape(), {0.04, 1e-4, 1e-5}},
        {"cone", BRepPrimAPI_MakeCone(5, 2, 10).Shape(), {0.04, 1e-3, 1e-4}},
        {"torus", BRepPrimAPI_MakeTorus(10, 2).Shape(), {0.04, 1e-3, 2e-4}},
        {"box", BRepPrimAPI_MakeBox(100, 40, 10).Shape(), {0.04, 1e-4}},
        {"filleted box", FilletedBox(), {0.04, 1e-3, 2e-4}},
        {"plate with holes", PlateWithHoles(), {0.04, 1e-3, 1e-4}},
        {"disk", Disk(), {0.04, 1e-4}},
        {"b-spline face", WavyFace(), {0.04, 1e-3, 2e-4}},
    };
    for (const Case& c : cases) ExpectEstimateBrackets(c);
}

TEST(TessellationBudget, EstimateStaysAboveTheMesherOnTheSampleParts) {
    VORN_NEEDS_STEP_SAMPLES("as1_pe_203.stp", "face_recognition_sample_part.stp", "splinecage.stp");
    for (const char* name : {"as1_pe_203.stp", "face_recognition_sample_part.stp", "splinecage.stp"}) {
        STEPControl_Reader reader;
        // ASSERT ends the test at once when a sample can't be read, instead of meshing a null
        // shape.
        ASSERT_EQ(reader.ReadFile(VornTest::StepSample(name).c_str()), IFSelect_RetDone) << name;
        // TransferRoots converts every root; OneShape then gives them back as one shape.
        reader.TransferRoots();
        // These are the same two relative sizes that the healthy-size test calls the default and
        // the refined floor.
        ExpectEstimateBrackets({name, reader.OneShape(), {1.0 / 25, 1.0 / 5000}});
        const double extent = Extent(reader.OneShape());
        for (double relative : {1.0 / 25, 1.0 / 5000}) {
            // An empty string from Problem means the deflection is accepted.
            EXPECT_EQ(TessellationBudget::Problem(reader.OneShape(), relative * extent, kAngle), "") << name;
        }
    }
}

TEST(TessellationBudget, RefusesRunawaySizesAndKeepsHealthyOnes) {
    const TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(10).Shape();
    // On a sphere of radius 10, an absolute deflection of 1e-5 must be refused. The message is
    // expected to give the triangle count in %g form.
    const std::string problem = TessellationBudget::Problem(sphere, 1e-5, kAngle);
    EXPECT_NE(problem.find("would make about"), std::string::npos) << problem;
    EXPECT_NE(problem.find("1e+06"), std::string::npos) << problem;
    // A plane face bounded by one finely divided circle: few triangles, but
    // a triangulation that costs the square of its boundary points.
    for (const TopoDS_Shape& disk : {Disk(), BRepPrimAPI_MakeCylinder(50, 5).Shape()}) {
        // A deflection of 1e-6 on a circle of radius 50 puts a great many points on one boundary.
        // Problem must flag this, even though the triangle estimate checked below stays under
        // kTriangleBound. The triangle count alone would not catch this cost.
        const std::string diskProblem = TessellationBudget::Problem(disk, 1e-6, kAngle);
        EXPECT_NE(diskProblem.find("points on the boundary of one plane face"), std::string::npos)
            << diskProblem;
        EXPECT_LT(TessellationBudget::EstimateTriangles(disk, 1e-6, kAngle).triangles,
                  TessellationBudget::kTriangleBound);
    }
    for (const TopoDS_Shape& shape : {sphere, BRepPrimAPI_MakeBox(100, 40, 10).Shape(), FilletedBox(),
                                      PlateWithHoles(), WavyFace(), Disk(),
                                      BRepPrimAPI_MakeCylinder(50, 5).Shape(), PerforatedSheet()}) {
        const double extent = Extent(shape);
        // The default size, the refined sizes' floor and a size a user may
        // well ask for all pass.
        for (double relative : {1.0 / 25, 1.0 / 5000, 1e-4}) {
            EXPECT_EQ(TessellationBudget::Problem(shape, relative * extent, kAngle), "") << relative;
        }
    }
}

// An interruption check that answers yes on every call.
bool AlwaysInterrupt() { return true; }

TEST(TessellationBudget, AnInterruptionEndsTheMeshing) {
    const TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(10).Shape();
    // The check is installed globally, so it is cleared again before the healthy mesh below and
    // before any other test.
    Vorn::Interruption::SetCheck(&AlwaysInterrupt);
    EXPECT_THROW(TessellationBudget::Mesh(sphere, 1e-3, kAngle), Vorn::Interrupted);
    Vorn::Interruption::SetCheck(nullptr);
    // Clean drops whatever partial triangulation the interrupted run left, so the count below
    // comes only from the second mesh.
    BRepTools::Clean(sphere);
    TessellationBudget::Mesh(sphere, 0.1, kAngle);
    // A nonzero count shows that meshing works again once the check is removed.
    EXPECT_GT(MeshedTriangles(sphere), 0.0);
}

}  // namespace
