// Tessellation sizes and the small shape helpers.
#include <gtest/gtest.h>

#include <functional>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Compound.hxx>

#include "geometry/Common/MostCommonValue.h"
#include "geometry/Common/ShapeTypeTools.h"
#include "geometry/ShapeTesselation/TesselatorUtilities.h"
#include "geometry/ViewerProcessing/ViewerProcessor.h"

using Vorn::TesselatorUtilities;

namespace {

// Checks the mesh sizes that TesselatorUtilities and ViewerProcessor compute for a shape, and two
// small helpers. Each SizeCase builds a fresh shape through make and pairs it with the expected
// default and refined sizes, compared within its own tolerance. The utility functions and the
// processor must both give the same pair. Empty compounds must raise Standard_Failure, except that
// the processor's refined size falls back on a model set beforehand. MostCommonValue and
// ShapeTypeTools::IsShapeType are checked against tables of inputs and expected results.
struct SizeCase {
    const char* name;
    std::function<TopoDS_Shape()> make;
    double defaultSize;
    double refinedSize;
    double tolerance;
};

}  // namespace

TEST(TessSizes, DefaultAndRefinedSizesFollowTheBoundingBoxAndCurvature) {
    // The default size is the largest bounding-box extent divided by 25: 100 / 25 = 4 for the box,
    // 2 / 25 = 0.08 for the unit sphere's diameter and 100 / 25 = 4 for the cylinder's height. The
    // refined size is half the default on the flat box but far smaller on the curved shapes, down
    // to 0.02 on the cylinder of radius 0.001.
    const std::vector<SizeCase> cases{
        {"box 100x40x10", [] { return BRepPrimAPI_MakeBox(100.0, 40.0, 10.0).Shape(); }, 4.0, 2.0,
         1e-5},
        {"sphere r=1", [] { return BRepPrimAPI_MakeSphere(1.0).Shape(); }, 2.0 / 25.0, 0.004815,
         1e-6},
        {"thin cylinder", [] { return BRepPrimAPI_MakeCylinder(0.001, 100.0).Shape(); }, 4.0, 0.02,
         1e-5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TopoDS_Shape shape = c.make();
        EXPECT_NEAR(TesselatorUtilities::CalculateDefaultMeshSize(shape), c.defaultSize,
                    c.tolerance);
        EXPECT_NEAR(TesselatorUtilities::CalculateRefinedMeshSize(shape), c.refinedSize,
                    c.tolerance);
        // The STL exporter offers the same two sizes.
        Vorn::ViewerProcessor processor;
        EXPECT_NEAR(processor.CalcDefaultTesselationSize(shape), c.defaultSize, c.tolerance);
        EXPECT_NEAR(processor.CalcRefinedTesselationSize(shape), c.refinedSize, c.tolerance);
    }
}

TEST(TessSizes, EmptyShapeRaisesTheKernelError) {
    TopoDS_Compound empty;
    BRep_Builder().MakeCompound(empty);
    EXPECT_THROW(TesselatorUtilities::CalculateDefaultMeshSize(empty), Standard_Failure);
    EXPECT_THROW(TesselatorUtilities::CalculateRefinedMeshSize(empty), Standard_Failure);
    // The exporter's refined size falls back on its model's shape.
    Vorn::ViewerProcessor processor;
    // probe is a non-const copy because the refined size call may replace it with the model's
    // shape, as the last check shows.
    TopoDS_Shape probe = empty;
    EXPECT_THROW(processor.CalcRefinedTesselationSize(probe), Standard_Failure);
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(100.0, 40.0, 10.0).Shape();
    processor.SetModel(box);
    // Once a model is set, the empty probe is swapped for the box, so the result is the box's
    // refined size of 2.0 and probe ends up the same shape as box.
    EXPECT_NEAR(processor.CalcRefinedTesselationSize(probe), 2.0, 1e-5);
    EXPECT_TRUE(probe.IsSame(box));
}

TEST(TessHelpers, MostCommonValue) {
    struct Case {
        std::vector<int> input;
        int value;
        std::vector<int> positions;
    };
    // Ties go to the value seen first: in {9, 4, 8, 4, 8} both 4 and 8 occur twice, and 4 wins
    // because it appears first at index 1. An empty input gives value 0 and no positions.
    const std::vector<Case> cases{
        {{3, 1, 3, 2}, 3, {0, 2}},
        {{5, 7}, 5, {0}},
        {{1, 2, 2, 1}, 1, {0, 3}},          // tie: the value seen first wins
        {{9, 4, 8, 4, 8}, 4, {1, 3}},       // tie without the first element
        {{6, 6, 6}, 6, {0, 1, 2}},
        {{}, 0, {}},
    };
    for (const auto& c : cases) {
        const Vorn::MostCommonValue result(c.input);
        EXPECT_EQ(result.value, c.value);
        EXPECT_EQ(result.positions, c.positions);
    }
}

TEST(TessHelpers, IsShapeType) {
    const TopoDS_Shape edge = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Shape();
    const TopoDS_Shape vertex = BRepBuilderAPI_MakeVertex(gp_Pnt(0, 0, 0)).Shape();
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(1, 1, 1).Shape();
    struct Case {
        TopoDS_Shape shape;
        int code;
        bool expected;
    };
    // Each shape is expected to match only the code it is paired with as true, and a null shape
    // matches none of the codes tried.
    const std::vector<Case> cases{
        {edge, 22, true}, {edge, 6, false},  {edge, 23, false},   {vertex, 2, true},
        {vertex, 22, false}, {box, 24, false}, {TopoDS_Shape(), 2, false},
        {TopoDS_Shape(), 22, false}, {TopoDS_Shape(), 24, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Vorn::ShapeTypeTools::IsShapeType(c.shape, c.code), c.expected) << c.code;
    }
}
