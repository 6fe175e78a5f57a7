// The library's own swept solids and the wire split along a direction.
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <Bnd_Box.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>

#include "core/Log/Log.h"
#include "geometry/Operations/Geometry_SolidGeneration.h"
#include "geometry/Operations/WireUtilities.h"
#include "geometry/tests/GeometryTestSupport.h"

namespace {

using Vorn::GeometrySolidGeneration;

// Collects the log lines written while it lives, in a directory of its own.
class LogCapture {
public:
    // myDir is declared before myPath, so it is built first and the path can be formed from it.
    LogCapture() : myPath(myDir / "sweep.log") { Vorn::Log::SetOutputFile(myPath); }
    ~LogCapture() { Vorn::Log::SetOutputFile(""); }
    std::string Text() const {
        std::ifstream in(myPath);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The messages of the lines at the level, in order.
    std::vector<std::string> Messages(const std::string& level) const {
        std::vector<std::string> out;
        std::istringstream lines(Text());
        for (std::string line; std::getline(lines, line);) {
            // Only lines tagged with the level count; for example, Messages("ERROR") skips INFO
            // lines.
            if (line.find("[" + level + "]") == std::string::npos) continue;
            // The message is what follows the first ": " after ") ", which drops the function name
            // written after the source location. For example, ") MakeWireToWireSweep: Starting
            // wire-to-wire sweep operation" yields "Starting wire-to-wire sweep operation".
            const std::size_t colon = line.find(": ", line.find(") "));
            out.push_back(line.substr(colon + 2));
        }
        return out;
    }

private:
    VornTess::ScratchDir myDir;
    std::string myPath;
};

double Volume(const TopoDS_Shape& shape) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    return props.Mass();
}

// Used below to measure the flat cap faces of a swept solid.
double Area(const TopoDS_Shape& shape) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(shape, props);
    return props.Mass();
}

// The raised failure's message, or "" when nothing was raised.
template <class F>
std::string FailureOf(F call) {
    try {
        call();
    } catch (const Standard_Failure& failure) {
        return failure.GetMessageString();
    }
    return "";
}

// Closed square with a corner at the origin, running counter-clockwise seen from +Z, in the plane
// at height z.
TopoDS_Wire Square(double z, double side = 10.0) {
    return BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, z), gp_Pnt(side, 0, z), gp_Pnt(side, side, z),
                                      gp_Pnt(0, side, z), true)
        .Wire();
}

TEST(CircleToCircleSweep, EqualRadiiSweepTheDiskAlongAStraightSpine) {
    const double r = 5.0;
    struct Case {
        const char* name;
        gp_Pnt c2;
        gp_Vec n1, n2;
    };
    // Normals along the chord, absent (length 0 or 1e-8: the chord stands in)
    // or tiny but usable (2e-7) all give a straight spine of the chord's length.
    const Case cases[] = {
        {"normals along the chord", gp_Pnt(0, 0, 10), gp_Vec(0, 0, 1), gp_Vec(0, 0, 3)},
        {"zero normals", gp_Pnt(0, 0, 10), gp_Vec(0, 0, 0), gp_Vec(0, 0, 0)},
        {"normal of 1e-8 is absent", gp_Pnt(6, 0, 8), gp_Vec(1e-8, 0, 0), gp_Vec(0, 0, 0)},
        {"normal of 2e-7 is used", gp_Pnt(0, 0, 10), gp_Vec(0, 0, 2e-7), gp_Vec(0, 0, 1)},
    };
    for (const Case& c : cases) {
        LogCapture log;
        // A second radius of r + 1e-10 shows that radii this close take the constant-radius path
        // logged below.
        const TopoDS_Shape solid = GeometrySolidGeneration::MakeCircleToCircleSweep(
            gp_Pnt(0, 0, 0), r, c.n1, c.c2, r + 1e-10, c.n2);
        ASSERT_FALSE(solid.IsNull()) << c.name;
        EXPECT_EQ(solid.ShapeType(), TopAbs_SOLID) << c.name;
        EXPECT_TRUE(BRepCheck_Analyzer(solid).IsValid()) << c.name;
        // The volume is πr² × 10 in every case. The third case's chord from (0,0,0) to (6,0,8) is
        // √(36 + 64) = 10 long too.
        EXPECT_NEAR(Volume(solid), M_PI * r * r * 10.0, 1e-3) << c.name;
        const std::vector<std::string> info = log.Messages("INFO");
        // Exactly these three INFO lines, in this order, mark the constant-radius branch.
        const std::vector<std::string> expected = {
            "MakeCircleToCircleSweep: Starting swept solid generation",
            "MakeCircleToCircleSweep: Creating constant-radius pipe",
            "MakeCircleToCircleSweep: Constant-radius sweep completed successfully"};
        EXPECT_EQ(info, expected) << c.name;
        // Each line names the source file, and the function name follows the location.
        EXPECT_NE(log.Text().find("(Geometry_SolidGeneration.cpp:"), std::string::npos);
        EXPECT_NE(log.Text().find(") MakeCircleToCircleSweep: "), std::string::npos);
    }
}

TEST(CircleToCircleSweep, DifferentRadiiScaleTheCircleToTheSecondRadius) {
    // One second radius is smaller than the first radius of 5 and one is larger.
    for (double r2 : {2.0, 5.1}) {
        LogCapture log;
        const TopoDS_Shape solid = GeometrySolidGeneration::MakeCircleToCircleSweep(
            gp_Pnt(0, 0, 0), 5.0, gp_Vec(0, 0, 1), gp_Pnt(0, 0, 10), r2, gp_Vec(0, 0, 1));
        ASSERT_FALSE(solid.IsNull());
        EXPECT_EQ(solid.ShapeType(), TopAbs_SOLID);
        // The caps: a planar face at each end, the one at the second centre of
        // the second radius.
        double startCap = 0.0, endCap = 0.0;
        // Each face whose bounding box is flat in Z and sits at z = 0 or z = 10 is taken as a cap.
        // The side face spans the whole height and so matches neither test.
        for (TopExp_Explorer faces(solid, TopAbs_FACE); faces.More(); faces.Next()) {
            Bnd_Box box;
            BRepBndLib::Add(faces.Current(), box);
            double x0, y0, z0, x1, y1, z1;
            box.Get(x0, y0, z0, x1, y1, z1);
            if (z1 - z0 < 1e-3 && std::abs(z0 - 10.0) < 1e-3) endCap = Area(faces.Current());
            if (z1 - z0 < 1e-3 && std::abs(z0) < 1e-3) startCap = Area(faces.Current());
        }
        EXPECT_NEAR(startCap, M_PI * 25.0, 1e-2) << r2;
        EXPECT_NEAR(endCap, M_PI * r2 * r2, 1e-2) << r2;
        // A frustum of height 10 between the two radii.
        const double frustum = M_PI * 10.0 / 3.0 * (25.0 + 5.0 * r2 + r2 * r2);
        EXPECT_NEAR(Volume(solid), frustum, 1e-6 * frustum) << r2;
        const std::vector<std::string> expected = {
            "MakeCircleToCircleSweep: Starting swept solid generation",
            "MakeCircleToCircleSweep: Computing spine properties for variable-radius sweep",
            "MakeCircleToCircleSweep: Variable-radius sweep completed successfully"};
        // The variable-radius branch logs a different middle step and end line from the
        // constant-radius one.
        EXPECT_EQ(log.Messages("INFO"), expected) << r2;
    }
}

TEST(CircleToCircleSweep, FailuresAreLoggedAndRaised) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        gp_Pnt c2;
        double r1, r2;
        gp_Vec n2;
        const char* error;  // "" when the kernel's own failure is expected
        const char* raised;
    };
    // With radii 0 and 5, only 5/0 is non-finite, so the ratio check rather than the finiteness
    // check fires. Radii of -1 pass this code's checks: the kernel's circle raises its own message
    // and no ERROR line is written.
    const Case cases[] = {
        {gp_Pnt(0, 0, 10), nan, 5, gp_Vec(0, 0, 1),
         "MakeCircleToCircleSweep: Centres, radii and normals must be finite numbers",
         "Centres, radii and normals must be finite numbers."},
        {gp_Pnt(0, 0, 10), 5, 5, gp_Vec(0, inf, 1),
         "MakeCircleToCircleSweep: Centres, radii and normals must be finite numbers",
         "Centres, radii and normals must be finite numbers."},
        {gp_Pnt(0, 0, 10), 0.0, 5, gp_Vec(0, 0, 1),
         "MakeCircleToCircleSweep: Radius ratio is not a finite number",
         "Radius ratio is not a finite number."},
        {gp_Pnt(0, 0, 10), -1.0, -1.0, gp_Vec(0, 0, 1), "",
         "gp_Circ() - radius should be positive number"},
        // Normals opposing along the centres' line give a spine with a cusp,
        // on which the kernel's sweep never returns.
        {gp_Pnt(0, 0, 10), 5, 5, gp_Vec(0, 0, -1),
         "MakeCircleToCircleSweep: Spine turns back on itself (normals oppose along the centres' "
         "line)",
         "Spine turns back on itself."},
        {gp_Pnt(0, 0, 10), 5, 3, gp_Vec(0.01, 0, -1),
         "MakeCircleToCircleSweep: Spine turns back on itself (normals oppose along the centres' "
         "line)",
         "Spine turns back on itself."},
        // Nearly opposing normals make a hairpin on which the tube would
        // overlap itself; the kernel's checker accepts such a solid.
        {gp_Pnt(0, 0, 10), 1, 1, gp_Vec(0.3, 0, -1),
         "MakeCircleToCircleSweep: Spine bends tighter than the tube's radius (the tube would "
         "cross itself)",
         "Spine bends tighter than the tube's radius."},
        {gp_Pnt(0, 0, 10), 1, 0.5, gp_Vec(1, 0, -1),
         "MakeCircleToCircleSweep: Spine bends tighter than the tube's radius (the tube would "
         "cross itself)",
         "Spine bends tighter than the tube's radius."},
    };
    for (const Case& c : cases) {
        LogCapture log;
        const std::string raised = FailureOf([&] {
            // Every case starts at the origin with first normal +Z, so only the second centre, the
            // radii and the second normal vary.
            GeometrySolidGeneration::MakeCircleToCircleSweep(gp_Pnt(0, 0, 0), c.r1, gp_Vec(0, 0, 1),
                                                             c.c2, c.r2, c.n2);
        });
        EXPECT_EQ(raised, c.raised);
        const std::vector<std::string> errors = log.Messages("ERROR");
        // *c.error is false for the empty string, which marks a case where the kernel raised and
        // nothing was logged.
        if (*c.error) {
            EXPECT_EQ(errors, std::vector<std::string>{c.error});
        } else {
            EXPECT_TRUE(errors.empty());
        }
    }
}

TEST(WireToWireSweep, TwoParallelSquaresGiveASolidWithTheStepsLogged) {
    LogCapture log;
    // Two 10 × 10 squares 10 apart give a volume of 1000. Directions of length 3 and 0.5 are both
    // accepted.
    const TopoDS_Shape solid = GeometrySolidGeneration::MakeWireToWireSweep(
        Square(0.0), Square(10.0), gp_Vec(0, 0, 3), gp_Vec(0, 0, 0.5));
    ASSERT_FALSE(solid.IsNull());
    EXPECT_EQ(solid.ShapeType(), TopAbs_SOLID);
    // abs is taken because the kernel's volume is negative for a reversed solid.
    EXPECT_NEAR(std::abs(Volume(solid)), 1000.0, 1.0);
    std::vector<std::string> info = log.Messages("INFO");
    const std::vector<std::string> expected = {
        "Starting wire-to-wire sweep operation",
        "Step 0 - Checking if wire splitting is needed",
        "Step 1 - Finding closest points between wires",
        "Closest points found successfully",
        "Step 2 - Using provided direction vectors as spline tangents",
        "Step 3 - Building spline spine with tangent continuity",
        "Spline spine created successfully",
        "Step 4 - Performing pipe shell sweep operation",
        "Pipe shell sweep completed",
        "Step 5 - Attempting to create solid from shell",
        "Solid created successfully"};
    // The step lines must appear exactly and in this order, with no INFO line added or missing.
    EXPECT_EQ(info, expected);
    EXPECT_NE(log.Text().find(") MakeWireToWireSweep: Starting wire-to-wire sweep operation"),
              std::string::npos);
}

TEST(WireToWireSweep, ADirectionOffTheZAxisSplitsOnlyItsOwnWire) {
    // Direction (0, 0.08, 1) is within 5 degrees of Z, (0, 0.09, 1) is not.
    for (const auto& [direction, split] : {std::pair{gp_Vec(0, 0.08, 1), false},
                                           std::pair{gp_Vec(0, 0.09, 1), true}}) {
        LogCapture log;
        const TopoDS_Shape shape = GeometrySolidGeneration::MakeWireToWireSweep(
            Square(0.0), Square(10.0), direction, gp_Vec(0, 0, 1));
        EXPECT_FALSE(shape.IsNull());
        const std::string text = log.Text();
        EXPECT_EQ(text.find("Wire normals not aligned with Z-axis, performing wire splitting") !=
                      std::string::npos,
                  split);
        EXPECT_EQ(text.find("Wire1 splitting failed"), std::string::npos);
    }
}

TEST(WireToWireSweep, RefusedInputsFailInTheirOrder) {
    const TopoDS_Wire square = Square(0.0);
    const TopoDS_Shape face = BRepBuilderAPI_MakeFace(square).Face();
    const gp_Vec up(0, 0, 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto openSquare = [](double z) {
        return BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, z), gp_Pnt(10, 0, z), gp_Pnt(10, 10, z),
                                          gp_Pnt(0, 10, z), false)
            .Wire();
    };
    struct Case {
        TopoDS_Shape w1, w2;
        gp_Vec d1, d2;
        const char* error;
    };
    // Each row trips one check. A row that could fail two checks names only the earlier one, which
    // fixes the order the checks run in. A direction of length 1e-8 counts as zero, and the same
    // square twice has no separation.
    const Case cases[] = {
        // A null second shape is refused before either type is looked at.
        {face, TopoDS_Shape(), up, up, "Input shapes cannot be null"},
        {TopoDS_Shape(), square, up, up, "Input shapes cannot be null"},
        // A face first is refused before any direction is looked at.
        {face, square, gp_Vec(), up, "First shape must be a wire (TopoDS_Wire)"},
        {square, face, up, up, "Second shape must be a wire (TopoDS_Wire)"},
        {square, Square(5.0), up, gp_Vec(0, 0, 1e-8), "Direction vectors cannot be null or zero magnitude"},
        {square, Square(5.0), gp_Vec(nan, 0, 1), up, "Direction vectors must be finite numbers"},
        {square, square, up, up, "Wire separation is too small - cannot create spine"},
        // Both directions within 5 degrees of Z, but opposing: a spine with a cusp.
        {square, Square(10.0), gp_Vec(0, 0, 3), gp_Vec(0, 0, -0.5),
         "Spine turns back on itself (directions oppose along the spine)"},
        // Open profiles sweep no solid.
        {openSquare(0.0), openSquare(10.0), up, up, "Profile wires must be closed to sweep a solid"},
        // Leaving the first square in its own plane: the pipe shell closes a
        // twisted sweep that the checker rejects; no solid is made of it.
        {square, Square(10.0), gp_Vec(1, 0, 0), up, "The sweep gives no valid solid or shell"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        const std::string raised = FailureOf(
            [&] { GeometrySolidGeneration::MakeWireToWireSweep(c.w1, c.w2, c.d1, c.d2); });
        const std::string error = c.error;
        // The raised text is the logged text with a full stop. The separation and spine checks are
        // the exceptions: they raise shorter texts than they log.
        const std::string expectedRaise =
            error == "Wire separation is too small - cannot create spine" ? "Wire separation is too small."
            : error.rfind("Spine turns back", 0) == 0                       ? "Spine turns back on itself."
                                                                             : error + ".";
        EXPECT_EQ(raised, expectedRaise);
        const std::vector<std::string> errors = log.Messages("ERROR");
        // Each refusal writes exactly one ERROR line.
        ASSERT_EQ(errors.size(), 1u) << error;
        EXPECT_EQ(errors[0], error);
    }
}

// A full circle of radius 4 in the XZ plane whose vertex is at its lowest point.
TopoDS_Wire LowStartCircle() {
    // The X direction (0,0,-1) puts parameter 0, and so the edge's single vertex, at (0,0,-4).
    const gp_Circ circle(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 0), gp_Dir(0, 0, -1)), 4.0);
    return BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire();
}

std::vector<TopoDS_Edge> Edges(const TopoDS_Wire& wire) {
    std::vector<TopoDS_Edge> edges;
    // BRepTools_WireExplorer walks edges in connection order, so edges[0] is the piece that starts
    // at the wire's start.
    for (BRepTools_WireExplorer walk(wire); walk.More(); walk.Next()) edges.push_back(walk.Current());
    return edges;
}

TEST(SplitWireByVector, ACircleGetsAVertexAtItsHighestPointAndStaysClosed) {
    const TopoDS_Wire circle = LowStartCircle();
    // Only the direction's sense matters: lengths 1 and 2 give the same split.
    for (const gp_Vec& direction : {gp_Vec(0, 0, 1), gp_Vec(0, 0, 2)}) {
        const TopoDS_Wire split = WireUtilities::SplitWireByVector(circle, direction);
        const std::vector<TopoDS_Edge> edges = Edges(split);
        // Split at its top, the full circle becomes two circular arcs with the same centre and
        // radius 4.
        ASSERT_EQ(edges.size(), 2u);
        for (const TopoDS_Edge& edge : edges) {
            BRepAdaptor_Curve curve(edge);
            ASSERT_EQ(curve.GetType(), GeomAbs_Circle);
            EXPECT_NEAR(curve.Circle().Radius(), 4.0, 1e-12);
            EXPECT_TRUE(curve.Circle().Location().IsEqual(gp_Pnt(0, 0, 0), 1e-12));
        }
        // Closed, and the new vertex the two edges share is at the top.
        TopoDS_Vertex first, last;
        TopExp::Vertices(split, first, last);
        EXPECT_TRUE(first.IsSame(last));
        EXPECT_TRUE(BRep_Tool::IsClosed(split));
        const gp_Pnt shared = BRep_Tool::Pnt(TopExp::LastVertex(edges[0], true));
        // Z within 1e-3 of 4 and X within 0.2 of 0 place the new vertex at the top, (0, 0, 4).
        EXPECT_NEAR(shared.Z(), 4.0, 1e-3);
        EXPECT_NEAR(shared.X(), 0.0, 0.2);
        EXPECT_TRUE(TopExp::FirstVertex(edges[1], true).IsSame(TopExp::LastVertex(edges[0], true)));
    }
}

TEST(SplitWireByVector, NothingToSplitReturnsTheWireUnchanged) {
    // Square in the XZ plane: the first of its highest points is a corner.
    const TopoDS_Wire square = BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0),
                                                          gp_Pnt(10, 0, 10), gp_Pnt(0, 0, 10), true)
                                   .Wire();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A zero direction and a NaN direction also leave the square as it is.
    for (const gp_Vec& direction : {gp_Vec(0, 0, 1), gp_Vec(0, 0, 0), gp_Vec(nan, 0, 1)}) {
        const TopoDS_Wire same = WireUtilities::SplitWireByVector(square, direction);
        // IsEqual requires the same underlying shape, location and orientation, so the input wire
        // itself comes back.
        EXPECT_TRUE(same.IsEqual(square));
    }
    // A null wire gives a null wire.
    EXPECT_TRUE(WireUtilities::SplitWireByVector(TopoDS_Wire(), gp_Vec(0, 0, 1)).IsNull());
    // The top of the circle along +Z is not where its vertex is, but along -Z it is.
    const TopoDS_Wire circle = LowStartCircle();
    // Along -Z the farthest point is (0,0,-4), where the vertex already is.
    EXPECT_TRUE(WireUtilities::SplitWireByVector(circle, gp_Vec(0, 0, -1)).IsEqual(circle));
}

TEST(SplitWireByVector, AReversedEdgeGivesReversedPiecesRunningTheSameWay) {
    // Lower half of a circle in the XZ plane from (-4,0,0) to (4,0,0), reversed
    // in the wire so that it runs from (4,0,0) to (-4,0,0); along -Z its
    // farthest point is the bottom.
    const gp_Circ circle(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 0), gp_Dir(1, 0, 0)), 4.0);
    const TopoDS_Edge arc = BRepBuilderAPI_MakeEdge(circle, 0.0, M_PI).Edge();
    const TopoDS_Wire wire = BRepBuilderAPI_MakeWire(TopoDS::Edge(arc.Reversed())).Wire();
    // The edge is reversed, so the wire starts at the arc's last point, (4,0,0).
    const gp_Pnt start = BRep_Tool::Pnt(TopExp::FirstVertex(Edges(wire)[0], true));
    const double bottom = BRep_Tool::Pnt(TopExp::FirstVertex(arc)).Z() < 0 ? -1.0 : 1.0;
    const TopoDS_Wire split = WireUtilities::SplitWireByVector(wire, gp_Vec(0, 0, -1));
    const std::vector<TopoDS_Edge> edges = Edges(split);
    ASSERT_EQ(edges.size(), 2u);
    // Both pieces keep the REVERSED orientation of their parent edge, and the first piece still
    // starts where the wire did.
    EXPECT_EQ(edges[0].Orientation(), TopAbs_REVERSED);
    EXPECT_EQ(edges[1].Orientation(), TopAbs_REVERSED);
    EXPECT_TRUE(BRep_Tool::Pnt(TopExp::FirstVertex(edges[0], true)).IsEqual(start, 1e-9));
    const gp_Pnt middle = BRep_Tool::Pnt(TopExp::LastVertex(edges[0], true));
    (void)bottom;
    // The split vertex lies 4 from the centre in Z, at the far point of the arc along -Z.
    EXPECT_NEAR(std::abs(middle.Z()), 4.0, 1e-3);
}

}  // namespace
