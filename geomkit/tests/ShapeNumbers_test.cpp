// The check of a shape's numbers: every stored number that is not finite or
// lies beyond 1e100 is found and named, sound shapes pass, and the
// combination that only the bounding box shows is caught too.
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepTools.hxx>
#include <BRep_ListIteratorOfListOfCurveRepresentation.hxx>
#include <BRep_Builder.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_Tool.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Poly_Triangulation.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Trsf.hxx>
#include <gtest/gtest.h>

#include "geomkit/GEOMUtils.h"

namespace {

// NaN and infinity must be reported as not finite. Together with 1e300, which is finite but lies
// beyond the 1e100 limit, they are the three values that every case below is fed.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Builds a fresh 40 x 30 x 20 box pierced by a cylinder of radius 6 that runs from z = -5 to z =
// 25. The hole therefore goes through the full height of 20, and the part has planar and
// cylindrical faces and circular edges. Each call builds new topology, so a number planted by one
// case never reaches another.
TopoDS_Shape BoxWithHole() {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(40, 30, 20).Shape();
    const TopoDS_Shape hole = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 15, -5), gp_Dir(0, 0, 1)), 6, 30).Shape();
    return BRepAlgoAPI_Cut(box, hole).Shape();
}

// Moved without the builder's refusal of scales: as a file may hold them.
TopoDS_Shape Moved(const TopoDS_Shape& shape, const gp_Trsf& trsf) {
    // Passing false lets the scaled locations of the overflow test through. The moved shape shares
    // the original's topology and only gains a location, whose translation the check reads as
    // well.
    return shape.Moved(TopLoc_Location(trsf), false);
}

TEST(ShapeNumbers, SoundShapesPass) {
    // Preset to a known text: every call below must leave it as it is, so a sound shape yields
    // false without writing any problem.
    std::string problem = "untouched";
    // A null shape has nothing to check and counts as sound.
    EXPECT_FALSE(GEOMUtils::FindBadNumber(TopoDS_Shape(), problem));
    const TopoDS_Shape part = BoxWithHole();
    EXPECT_FALSE(GEOMUtils::FindBadNumber(part, problem));
    // Meshing stores triangulations on the part's faces, so the checks that follow also walk
    // through the mesh nodes.
    BRepMesh_IncrementalMesh(part, 0.5);
    gp_Trsf far;
    // Every coordinate stays below 1e100 even after the move (about 1e90 + 40), so neither the
    // location nor the bounding box may be flagged.
    far.SetTranslation(gp_Vec(1e90, -1e90, 0));
    EXPECT_FALSE(GEOMUtils::FindBadNumber(Moved(part, far), problem));
    EXPECT_EQ(problem, "untouched");
}

// Shapes with degenerated edges (a cone's apex, a sphere's poles), meshed,
// as read back from their BRep text: the 3D record of such an edge carries
// no curve, and its range (RealFirst, RealLast) is Open CASCADE's
// convention, no number of the shape.
TEST(ShapeNumbers, RecordsWithoutACurveHoldNoNumber) {
    // A cone with top radius 0 has an apex and a sphere has two poles; both give degenerated
    // edges.
    for (const TopoDS_Shape& made : {BRepPrimAPI_MakeCone(10, 0, 20).Shape(), BRepPrimAPI_MakeSphere(15).Shape()}) {
        BRepMesh_IncrementalMesh(made, 0.5);
        std::stringstream text;
        BRepTools::Write(made, text);
        TopoDS_Shape shape;
        // The count below is asserted positive, so the test cannot pass without having met a
        // record that has no curve.
        BRepTools::Read(shape, text, BRep_Builder());
        int withoutCurve = 0;
        for (TopExp_Explorer it(shape, TopAbs_EDGE); it.More(); it.Next()) {
            // The edge's TShape is cast to reach its list of curve representations, which plain
            // TopoDS edges do not expose.
            const Handle(BRep_TEdge) edge = Handle(BRep_TEdge)::DownCast(it.Current().TShape());
            for (BRep_ListIteratorOfListOfCurveRepresentation rep(edge->Curves()); rep.More(); rep.Next()) {
                // Counts the representations of the 3D-curve kind whose curve handle is null.
                withoutCurve += rep.Value()->IsCurve3D() && rep.Value()->Curve3D().IsNull() ? 1 : 0;
            }
        }
        ASSERT_GT(withoutCurve, 0) << "no degenerated edge to show the convention on";
        std::string problem;
        EXPECT_FALSE(GEOMUtils::FindBadNumber(shape, problem)) << problem;
    }
}

TEST(ShapeNumbers, EveryKindOfStoredNumberIsChecked) {
    struct Case {
        const char* name;
        std::function<TopoDS_Shape(double)> make;  // a shape holding the number
        const char* named;                         // in the problem
    };
    // Each case builds a sound shape and plants the value in one kind of stored number. The check
    // must find it, name the place with the text in named, and tell the kind of fault.
    const Case cases[] = {
        {"vertex point",
         [](double v) {
             TopoDS_Shape part = BoxWithHole();
             // The first vertex the explorer meets gets the bad Y; the expected text reports it as
             // vertex 1.
             BRep_Builder().UpdateVertex(TopoDS::Vertex(TopExp_Explorer(part, TopAbs_VERTEX).Current()),
                                         gp_Pnt(1, v, 2), 1e-7);
             return part;
         },
         "vertex 1: point"},
        {"edge tolerance",
         [](double v) {
             TopoDS_Shape part = BoxWithHole();
             const TopoDS_Shape edge = TopExp_Explorer(part, TopAbs_EDGE).Current();
             // The tolerance is written straight into the edge's TShape, without any builder
             // checking it.
             Handle(BRep_TEdge)::DownCast(edge.TShape())->Tolerance(v);
             return part;
         },
         "tolerance"},
        {"edge range",
         [](double v) {
             TopoDS_Shape part = BoxWithHole();
             // The edge's range becomes 0 to v, so the bad number is the last parameter.
             BRep_Builder().Range(TopoDS::Edge(TopExp_Explorer(part, TopAbs_EDGE).Current()), 0, v);
             return part;
         },
         "parameter range"},
        {"circle radius",
         [](double v) {
             Handle(Geom_Circle) circle = new Geom_Circle(gp_Ax2(), 5);
             const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(circle).Edge();
             // The edge holds this same circle, so changing its radius after the edge is built
             // plants the value in the shape without the edge builder ever seeing it.
             circle->SetRadius(v);
             return TopoDS_Shape(edge);
         },
         "radius of the 3D curve"},
        {"B-spline pole",
         [](double v) {
             TColgp_Array1OfPnt poles(1, 3);
             poles(1) = gp_Pnt(0, 0, 0);
             poles(2) = gp_Pnt(1, 2, 0);
             poles(3) = gp_Pnt(2, 0, 0);
             // A quadratic B-spline with two knots of multiplicity 3 has 3 + 3 - 2 - 1 = 3 poles,
             // as the array holds.
             TColStd_Array1OfReal knots(1, 2);
             knots(1) = 0;
             knots(2) = 1;
             TColStd_Array1OfInteger mults(1, 2);
             mults.Init(3);
             Handle(Geom_BSplineCurve) curve = new Geom_BSplineCurve(poles, knots, mults, 2);
             const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(curve).Edge();
             // Pole 2 is moved after building, in the same way as the circle's radius.
             curve->SetPole(2, gp_Pnt(1, v, 0));
             return TopoDS_Shape(edge);
         },
         "pole 2 of the 3D curve"},
        {"cylinder radius",
         [](double v) {
             Handle(Geom_CylindricalSurface) cylinder = new Geom_CylindricalSurface(gp_Ax3(), 4);
             // The face spans u from 0 to 1 and v from 0 to 3 on a cylinder of radius 4. The
             // radius is changed afterwards on the shared surface.
             const TopoDS_Face face = BRepBuilderAPI_MakeFace(cylinder, 0, 1, 0, 3, 1e-7).Face();
             cylinder->SetRadius(v);
             return TopoDS_Shape(face);
         },
         "radius of the surface"},
        {"location",
         [](double v) {
             gp_Trsf trsf;
             trsf.SetTranslation(gp_Vec(v, 0, 0));
             // The bad number lies in the translation of the part's location, not in its geometry.
             return Moved(BoxWithHole(), trsf);
         },
         "translation of a location"},
        {"triangulation node",
         [](double v) {
             const TopoDS_Shape part = BoxWithHole();
             BRepMesh_IncrementalMesh(part, 0.5);
             TopLoc_Location where;
             const TopoDS_Face face = TopoDS::Face(TopExp_Explorer(part, TopAbs_FACE).Current());
             // Node 1 of the first face's triangulation is overwritten; the location filled into
             // where is not needed for that.
             BRep_Tool::Triangulation(face, where)->SetNode(1, gp_Pnt(v, 0, 0));
             return part;
         },
         "node 1 of the triangulation"},
    };
    for (const Case& c : cases) {
        // 1e300 is finite, so it must be reported as beyond 1e100, while NaN and infinity are
        // reported as not finite.
        for (const double v : {kNaN, kInf, 1e300}) {
            std::string problem;
            EXPECT_TRUE(GEOMUtils::FindBadNumber(c.make(v), problem)) << c.name << " " << v;
            EXPECT_NE(problem.find(c.named), std::string::npos) << c.name << " " << v << ": " << problem;
            // The kind of fault expected is chosen by whether v is finite.
            EXPECT_NE(problem.find(std::isfinite(v) ? "beyond 1e100" : "not finite"), std::string::npos)
                << c.name << " " << v << ": " << problem;
        }
    }
}

TEST(ShapeNumbers, SoundNumbersThatOverflowTogetherAreFoundByTheBox) {
    // Each scale is sound; the two in a row put the part at 1e160.
    gp_Trsf scale;
    // Scales about the origin by 1e80. Once both scales apply, the 40 x 30 x 20 part reaches
    // 40e160 = 4e161, while each location alone holds only 1e80.
    scale.SetScale(gp_Pnt(), 1e80);
    TopoDS_Compound outer;
    BRep_Builder builder;
    builder.MakeCompound(outer);
    // The part goes into a compound with its own scaled location, so scaling the compound below
    // stacks a second location on top of the first.
    builder.Add(outer, Moved(BoxWithHole(), scale));
    std::string problem;
    EXPECT_TRUE(GEOMUtils::FindBadNumber(Moved(outer, scale), problem));
    // No single stored number exceeds the limit, so only the bounding-box check can report it.
    EXPECT_NE(problem.find("bounding box"), std::string::npos) << problem;
}

}  // namespace
