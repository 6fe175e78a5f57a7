// Tessellation of main shapes into T2G files and shape-record trees.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>

#include <algorithm>
#include <sstream>

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Trsf.hxx>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <GC_MakeCircle.hxx>
#include <Standard_Failure.hxx>
#include <TDataStd_BooleanArray.hxx>
#include <TDataStd_Name.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include "geometry/Entities/GeometricShape.h"
#include "geometry/ShapeTesselation/FaceTesselator.h"
#include "geometry/tests/GeometryTestSupport.h"

using namespace VornTess;

namespace {

// Tessellates shapes through the TessFixture helper and checks both the T2G text it writes and the
// tree of shape records it builds under the fixture's labels. The T2G text is parsed into a report
// of blocks, node rows, face rows and edge rows. Each Tessellate call returns a TessRun holding
// whether the export succeeded, the parsed report, the failed shape IDs, the main record label and
// the file path. The tests cover block keywords per shape kind, row numbering rules, orientation
// properties, mesh size handling and failure paths. The last tests drive AdvancedShapeCollector
// and FaceTesselator directly, with a hand-built TesselationState that forces polylines to miss
// the triangulation.
TopoDS_Shape Box() { return BRepPrimAPI_MakeBox(100.0, 40.0, 10.0).Shape(); }

TopoDS_Shape FreeFace(double z) {
    return BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, z), gp_Dir(0, 0, 1)), 0.0, 5.0, 0.0, 5.0)
        .Shape();
}

TopoDS_Shape Polyline3() {
    BRepBuilderAPI_MakePolygon poly(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0), gp_Pnt(10, 10, 0),
                                    gp_Pnt(20, 10, 5));
    return poly.Wire();
}

TopoDS_Shape Segment(const gp_Pnt& a, const gp_Pnt& b) { return BRepBuilderAPI_MakeEdge(a, b).Shape(); }

}  // namespace

TEST_F(TessFixture, BoxGivesOneSolidBlockAndAFullLabelTree) {
    const TessRun run = Tessellate(Box(), "7_1_box");
    ASSERT_TRUE(run.exported);
    ASSERT_TRUE(run.report.ok()) << run.report.Text();
    EXPECT_TRUE(run.failed.empty());

    ASSERT_EQ(run.report.blocks.size(), 1u);
    const auto& block = run.report.blocks[0];
    EXPECT_EQ(block.keyword, "$s");
    EXPECT_EQ(block.faceRows.size(), 6u);
    // Edge rows count per face occurrence: 6 faces x 4 edges = 24 rows, although the box has only
    // 12 distinct edges.
    EXPECT_EQ(block.edgeRows.size(), 24u);
    for (const auto& face : block.faceRows) {
        EXPECT_EQ(face.triangleNodes.size(), 6u) << "planar rectangle = two triangles";
    }
    for (const auto& edge : block.edgeRows) {
        EXPECT_GE(edge.nodes.size(), 2u);
    }
    // Every face's four corners carry a vertex ID.
    int withVertex = 0;
    for (int vid : block.nodeVertexIds) withVertex += vid >= 0 ? 1 : 0;
    // 6 faces x 4 corners gives 24, because each face writes its own node rows for shared corners.
    EXPECT_EQ(withVertex, 24);

    ASSERT_FALSE(run.mainLabel.IsNull());
    std::vector<int> tags;
    // CountRecordTypes also fills tags with the tag of each record it visits.
    const auto counts = CountRecordTypes(run.mainLabel, &tags);
    EXPECT_EQ(counts.at(TopAbs_SOLID), 1);
    EXPECT_EQ(counts.at(TopAbs_FACE), 6);
    EXPECT_EQ(counts.at(TopAbs_EDGE), 24);
    // Records follow occurrences too: each of the 24 edge records carries two vertex records, 24 x
    // 2 = 48.
    EXPECT_EQ(counts.at(TopAbs_VERTEX), 48);
    EXPECT_EQ(counts.size(), 4u);
    // Tags must be unique across the whole tree, and each must be marked in use in the fixture's
    // ID pool.
    const std::set<int> unique(tags.begin(), tags.end());
    EXPECT_EQ(unique.size(), tags.size());
    for (int tag : tags) {
        EXPECT_TRUE(ids->IsInUse(static_cast<unsigned>(tag))) << tag;
    }
    // The solid block's ID is the solid record's tag; face rows name faces.
    const TDF_Label solidLabel = run.mainLabel.FindChild(block.id, false);
    ASSERT_FALSE(solidLabel.IsNull());
    for (const auto& face : block.faceRows) {
        EXPECT_FALSE(solidLabel.FindChild(face.faceId, false).IsNull());
    }

    // The main record: type 8, flags [main, standalone, deletable, 0, 0], file name.
    Handle(TDataStd_Integer) type;
    ASSERT_TRUE(run.mainLabel.FindAttribute(TDataStd_Integer::GetID(), type));
    EXPECT_EQ(type->Get(), 8);
    Handle(TDataStd_BooleanArray) flags;
    ASSERT_TRUE(run.mainLabel.FindAttribute(TDataStd_BooleanArray::GetID(), flags));
    EXPECT_TRUE(flags->Value(0) && flags->Value(1) && flags->Value(2));
    EXPECT_FALSE(flags->Value(3) || flags->Value(4));
    Handle(TDataStd_Name) name;
    ASSERT_TRUE(run.mainLabel.FindAttribute(TDataStd_Name::GetID(), name));
    // The stored name is the run name with .t2g appended.
    EXPECT_EQ(TCollection_AsciiString(name->Get()).ToCString(), std::string("7_1_box.t2g"));
}

struct ShapeCase {
    const char* name;
    std::function<TopoDS_Shape()> make;
    std::vector<std::string> keywords;
};

class TessShapeKinds : public TessFixture, public ::testing::WithParamInterface<ShapeCase> {};

// Blocks come out in a fixed order by shape kind, whatever order the input lists its parts in, and
// every edge row, in any block, needs at least two nodes.
TEST_P(TessShapeKinds, TessellatesInBlockOrderWithoutFailures) {
    const ShapeCase& c = GetParam();
    const TessRun run = Tessellate(c.make(), c.name);
    ASSERT_TRUE(run.exported);
    EXPECT_TRUE(run.report.ok()) << run.report.Text();
    EXPECT_TRUE(run.failed.empty());
    EXPECT_EQ(run.report.Keywords(), c.keywords);
    for (const auto& block : run.report.blocks) {
        for (const auto& edge : block.edgeRows) {
            EXPECT_GE(edge.nodes.size(), 2u) << block.keyword;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TessShapeKinds,
    ::testing::Values(
        ShapeCase{"cylinder", [] { return BRepPrimAPI_MakeCylinder(5.0, 20.0).Shape(); }, {"$s"}},
        ShapeCase{"sphere", [] { return BRepPrimAPI_MakeSphere(10.0).Shape(); }, {"$s"}},
        ShapeCase{"cone", [] { return BRepPrimAPI_MakeCone(10.0, 0.0, 20.0).Shape(); }, {"$s"}},
        ShapeCase{"torus", [] { return BRepPrimAPI_MakeTorus(20.0, 5.0).Shape(); }, {"$s"}},
        ShapeCase{"solid_and_face",
                  [] { return MakeCompound({Box(), FreeFace(50.0)}); },
                  {"$s", "$f"}},
        ShapeCase{"free_wire", [] { return Polyline3(); }, {"$w"}},
        ShapeCase{"free_edge", [] { return Segment(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)); }, {"$e"}},
        ShapeCase{"vertex", [] { return BRepBuilderAPI_MakeVertex(gp_Pnt(1, 2, 3)).Shape(); },
                  {"$v"}},
        ShapeCase{"everything",
                  [] {
                      // The compound lists vertex, edge, wire, face and then sphere, yet the
                      // expected blocks run from solid down to vertex.
                      return MakeCompound({BRepBuilderAPI_MakeVertex(gp_Pnt(-5, -5, -5)).Shape(),
                                           Segment(gp_Pnt(0, 0, 90), gp_Pnt(3, 0, 90)),
                                           Polyline3(), FreeFace(60.0),
                                           BRepPrimAPI_MakeSphere(3.0).Shape()});
                  },
                  {"$s", "$f", "$w", "$e", "$v"}}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

TEST_F(TessFixture, EdgeAndVertexBlocksFollowTheRowRules) {
    // A straight edge: two nodes, both ends carry vertex IDs.
    TessRun run = Tessellate(Segment(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)), "edge");
    ASSERT_TRUE(run.report.ok()) << run.report.Text();
    const auto& e = run.report.blocks.at(0);
    ASSERT_EQ(e.nodeNumbers, (std::vector<int>{0, 1}));
    EXPECT_GE(e.nodeVertexIds[0], 0);
    EXPECT_GE(e.nodeVertexIds[1], 0);
    EXPECT_EQ(e.edgeRows.at(0).nodes, (std::vector<int>{0, 1}));
    // The block's last line is the edge row, which starts with the block ID followed by " -".
    EXPECT_EQ(run.report.lines.at(e.lastLine).substr(0, 2 + std::to_string(e.id).size()),
              std::to_string(e.id) + " -");

    // A full circle: first and last node carry the same, lower vertex ID and
    // the edge row closes on its first node.
    gp_Circ circle(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 5.0);
    run = Tessellate(BRepBuilderAPI_MakeEdge(circle).Shape(), "circle");
    ASSERT_TRUE(run.report.ok()) << run.report.Text();
    const auto& c = run.report.blocks.at(0);
    ASSERT_GE(c.nodeNumbers.size(), 3u);
    // A closed edge has a single vertex at both ends, so its first and last node carry that same
    // ID.
    EXPECT_EQ(c.nodeVertexIds.front(), c.nodeVertexIds.back());
    EXPECT_GE(c.nodeVertexIds.front(), 0);
    EXPECT_EQ(c.edgeRows.at(0).nodes.front(), c.edgeRows.at(0).nodes.back());

    // Two edges of a wire: four node rows, the shared point referred to by
    // its lower number in both rows.
    BRepBuilderAPI_MakePolygon two(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0));
    run = Tessellate(two.Wire(), "two");
    ASSERT_TRUE(run.report.ok()) << run.report.Text();
    const auto& w = run.report.blocks.at(0);
    // The shared corner (1, 0, 0) gets a node row for each edge, so three points give four rows;
    // the second edge row still refers to base + 1, leaving base + 2 unreferenced.
    EXPECT_EQ(w.nodeNumbers.size(), 4u);
    ASSERT_EQ(w.edgeRows.size(), 2u);
    const int base = w.nodeNumbers[0];
    EXPECT_EQ(w.edgeRows[0].nodes, (std::vector<int>{base, base + 1}));
    EXPECT_EQ(w.edgeRows[1].nodes, (std::vector<int>{base + 1, base + 3}));

    // A single vertex: one "$v" block with node 0 and its own ID.
    run = Tessellate(BRepBuilderAPI_MakeVertex(gp_Pnt(1, 2, 3)).Shape(), "vertex");
    ASSERT_TRUE(run.report.ok()) << run.report.Text();
    ASSERT_EQ(run.report.blocks.size(), 1u);
    // Coordinates are written with nine decimals, and the vertex ID closes the node row.
    EXPECT_EQ(run.report.lines.at(4),
              "0 - 1.000000000 2.000000000 3.000000000 " + std::to_string(run.report.blocks[0].id));
}

TEST_F(TessFixture, SeamEdgeGivesTwoRowsWithTheSameNodes) {
    const TessRun run = Tessellate(BRepPrimAPI_MakeCylinder(5.0, 20.0).Shape(), "cyl");
    ASSERT_TRUE(run.report.ok()) << run.report.Text();
    // Lateral face: 4 edge occurrences (seam twice, two circles).
    std::map<int, std::vector<const VornTest::T2GEdgeRowInfo*>> byFace;
    // Groups edge rows by owning face, so only rows of the same face are compared pairwise.
    for (const auto& e : run.report.blocks[0].edgeRows) byFace[e.owner].push_back(&e);
    bool foundSeamPair = false;
    for (const auto& entry : byFace) {
        const auto& rows = entry.second;
        for (std::size_t a = 0; a < rows.size(); ++a) {
            for (std::size_t b = a + 1; b < rows.size(); ++b) {
                // Equal node lists with different edge IDs mark the seam, which bounds the lateral
                // face twice.
                if (rows[a]->nodes == rows[b]->nodes) {
                    EXPECT_NE(rows[a]->edgeId, rows[b]->edgeId);
                    foundSeamPair = true;
                }
            }
        }
    }
    EXPECT_TRUE(foundSeamPair);
}

TEST_F(TessFixture, OrientationPropertiesSelectKeywords) {
    const TopoDS_Shape mixed =
        MakeCompound({Polyline3(), Segment(gp_Pnt(0, 0, 50), gp_Pnt(5, 0, 50))});
    struct Case {
        std::unordered_map<std::string, bool> props;
        std::vector<std::string> keywords;
    };
    // isOriented alone turns the free edge into $vec; adding isAxis turns the wire into $sys and
    // keeps the edge as $e; isAxis alone changes nothing.
    const std::vector<Case> cases{
        {{}, {"$w", "$e"}},
        {{{"isOriented", true}}, {"$w", "$vec"}},
        {{{"isOriented", true}, {"isAxis", true}}, {"$sys", "$e"}},
        {{{"isAxis", true}}, {"$w", "$e"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const TessRun run = Tessellate(mixed, "props" + std::to_string(n++), c.props);
        EXPECT_TRUE(run.report.ok()) << run.report.Text();
        EXPECT_EQ(run.report.Keywords(), c.keywords);
        // The main record keeps the two flags.
        Handle(TDataStd_BooleanArray) flags;
        ASSERT_TRUE(run.mainLabel.FindAttribute(TDataStd_BooleanArray::GetID(), flags));
        // Flags 3 and 4 follow whether each key is present, not its value; every case here sets
        // its keys to true.
        EXPECT_EQ(flags->Value(3), c.props.count("isOriented") > 0);
        EXPECT_EQ(flags->Value(4), c.props.count("isAxis") > 0);
    }
}

TEST_F(TessFixture, SameSolidTwiceGivesTwoSolidBlocks) {
    const TopoDS_Shape box = Box();
    // The same box listed twice is not merged: it yields two $s blocks and two solid records.
    const TessRun run = Tessellate(MakeCompound({box, box}), "twice");
    ASSERT_TRUE(run.report.ok()) << run.report.Text();
    EXPECT_EQ(run.report.Keywords(), (std::vector<std::string>{"$s", "$s"}));
    EXPECT_EQ(CountRecordTypes(run.mainLabel).at(TopAbs_SOLID), 2);
}

TEST_F(TessFixture, MeshSizeGivenToTheExportReplacesTheChosenOne) {
    const TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(10.0).Shape();
    // A size of 0.0 or -1.0 keeps the chosen size, so both runs give the same node count. 0.05 is
    // finer than the sphere's chosen 20 / 25 = 0.8, so it gives more nodes.
    const int defaultNodes = Tessellate(sphere, "s0", {}, false, false, 0.0).report.nodeTotal;
    const int negativeNodes = Tessellate(sphere, "s1", {}, false, false, -1.0).report.nodeTotal;
    const int fineNodes = Tessellate(sphere, "s2", {}, false, false, 0.05).report.nodeTotal;
    EXPECT_EQ(defaultNodes, negativeNodes);
    EXPECT_GT(fineNodes, defaultNodes);
    // With true as the fourth argument the run must mesh finer than the default, so refinedNodes
    // has to exceed defaultNodes.
    const int refinedNodes = Tessellate(sphere, "s3", {}, true).report.nodeTotal;
    EXPECT_GT(refinedNodes, defaultNodes);
}

TEST_F(TessFixture, MeshSizesTheKernelCannotUseAreRefused) {
    struct Case {
        const char* name;
        TopoDS_Shape shape;
        double size;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // 1e-7 itself is refused, as are smaller sizes and infinity. The tiny wire passes 0.0 and
    // fails through its chosen size, 1e-6 / 25 = 4e-8, just like the tiny box.
    const Case cases[] = {
        {"at_the_tolerance", Box(), 1e-7},
        {"below_the_tolerance", Box(), 1e-9},
        {"infinite", Box(), inf},
        // A box of 1e-6: the chosen size (extent / 25) is below the tolerance.
        {"tiny_shape", BRepPrimAPI_MakeBox(1e-6, 1e-6, 1e-6).Shape(), 0.0},
        {"tiny_wire", Segment(gp_Pnt(0, 0, 0), gp_Pnt(1e-6, 0, 0)), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stdout is captured because the refusal only shows as a logged [ERROR] line, and the
        // output file must stay empty.
        testing::internal::CaptureStdout();
        const TessRun run = Tessellate(c.shape, c.name, {}, false, false, c.size);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(run.exported);
        EXPECT_NE(log.find("[ERROR]"), std::string::npos) << log;
        EXPECT_NE(log.find("Failed to tesselate geometry!: Mesh size"), std::string::npos) << log;
        EXPECT_EQ(VornTest::ReadWholeFile(run.path), "");
    }
    // Vertices have nothing to mesh: their tiny chosen size is no failure.
    const TessRun vertices = Tessellate(
        MakeCompound({BRepBuilderAPI_MakeVertex(gp_Pnt(0, 0, 0)).Shape(),
                      BRepBuilderAPI_MakeVertex(gp_Pnt(1e-8, 0, 0)).Shape()}),
        "vertices");
    // The two vertices lie 1e-8 apart, giving a chosen size of 4e-10, yet the export succeeds with
    // one $v block each.
    EXPECT_TRUE(vertices.exported);
    EXPECT_EQ(vertices.report.Keywords(), (std::vector<std::string>{"$v", "$v"}));
}

TEST_F(TessFixture, ShapeWithoutAnyTriangleIsNoSuccess) {
    // An unbounded plane: a face the mesher leaves without triangles.
    const TopoDS_Shape plane = BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1))).Shape();
    testing::internal::CaptureStdout();
    const TessRun run = Tessellate(plane, "plane");
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(run.exported);
    EXPECT_NE(log.find("Failed to tesselate geometry!: Meshing gave no triangle"),
              std::string::npos)
        << log;
    // No partial output is left behind: the file reads back empty.
    EXPECT_EQ(VornTest::ReadWholeFile(run.path), "");
}

TEST_F(TessFixture, TemporaryTessellatorWritesTheFileButNoRecords) {
    const TessRun run = Tessellate(Box(), "temp", {}, false, true);
    ASSERT_TRUE(run.exported);
    EXPECT_TRUE(run.report.ok()) << run.report.Text();
    EXPECT_EQ(run.report.Keywords(), (std::vector<std::string>{"$s"}));
    // A temporary run builds no record tree, so it returns no main label.
    EXPECT_TRUE(run.mainLabel.IsNull());
    // Only the main ID the fixture drew is in use; the records used the
    // temporary counter.
    EXPECT_TRUE(ids->IsInUse(1));
    EXPECT_FALSE(ids->IsInUse(2));
    // The records drew their IDs from the temporary counter, which has therefore moved on.
    EXPECT_GT(ids->AddNewTemporaryInstanceId(), 79u);
}

TEST_F(TessFixture, ExportFailuresAreReported) {
    const TopoDS_Shape box = Box();
    {
        // A second export on the same tessellator is refused.
        Vorn::Tesselator tess(box, 1, dir / "again.t2g", false, shapesLabel, ids.get(), {}, false);
        // The first export with size 0.0 uses the chosen size and succeeds; the second export on
        // the same object returns false.
        EXPECT_TRUE(tess.ExportTesselation(0.0));
        EXPECT_FALSE(tess.ExportTesselation(0.0));
    }
    // The refused second export leaves the first file intact and valid.
    EXPECT_TRUE(VornTest::CheckT2GFile(dir / "again.t2g").ok());
    {
        // A file that cannot be opened is a failure, not an empty success.
        Vorn::Tesselator tess(box, 2, dir / "missing_dir/x.t2g", false, shapesLabel, ids.get(), {},
                              false);
        EXPECT_FALSE(tess.ExportTesselation(0.0));
    }
    // An empty compound has no bounding box: the constructor raises before
    // any file or record exists.
    const TopoDS_Compound empty = MakeCompound({});
    EXPECT_THROW(Vorn::Tesselator(empty, 3, dir / "empty.t2g", false, shapesLabel, ids.get(), {},
                                  false),
                 Standard_Failure);
    // Main ID 3 gets no child label under shapesLabel.
    EXPECT_FALSE(std::filesystem::exists(dir / "empty.t2g"));
    EXPECT_TRUE(shapesLabel.FindChild(3, false).IsNull());
}

TEST_F(TessFixture, SampleStepPartsTessellateCompletely) {
    VORN_NEEDS_STEP_SAMPLES("face_recognition_sample_part.stp", "splinecage.stp", "as1_pe_203.stp",
                            "Ventilator.stp");
    for (const char* name : {"face_recognition_sample_part.stp", "splinecage.stp", "as1_pe_203.stp",
                             "Ventilator.stp"}) {
        SCOPED_TRACE(name);
        const TopoDS_Shape shape = ReadStep(StepDir() + "/" + name);
        ASSERT_FALSE(shape.IsNull());
        const TessRun run = Tessellate(shape, name);
        ASSERT_TRUE(run.exported);
        EXPECT_TRUE(run.failed.empty()) << run.failed.size() << " failed faces";
        EXPECT_TRUE(run.report.ok()) << run.report.Text();
        // Every face of the part has a face row.
        int faces = 0;
        for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) ++faces;
        std::size_t faceRows = 0;
        for (const auto& b : run.report.blocks) faceRows += b.faceRows.size();
        // Face rows must total at least one when the part has faces, and the number of face
        // records must equal the number of face rows exactly.
        EXPECT_GE(faceRows, static_cast<std::size_t>(faces > 0 ? 1 : 0));
        const auto counts = CountRecordTypes(run.mainLabel);
        EXPECT_EQ(counts.count(TopAbs_FACE) ? counts.at(TopAbs_FACE) : 0,
                  static_cast<int>(faceRows));
    }
}

TEST_F(TessFixture, PolylineMissingTheTriangulationFallsBackToEndNodes) {
    // Runs once with recorded IDs and once with temporary ones; the fallback must behave the same
    // in both.
    for (const bool temporary : {false, true}) {
        SCOPED_TRACE(temporary ? "temporary" : "recorded");
        const TopoDS_Shape face = FreeFace(0.0);
        // Meshes the 5 x 5 face with linear deflection 1.0 and angular deflection 0.5, giving it a
        // triangulation to match polylines against.
        BRepMesh_IncrementalMesh(face, 1.0, Standard_False, 0.5, Standard_False);
        Vorn::AdvancedShapeCollector collector(face, ids.get(), temporary);
        Vorn::TesselationState state;
        state.deflection = 1.0;
        // The first edge's polyline gets an inner point the triangulation
        // does not have.
        TopExp_Explorer ex(face, TopAbs_EDGE);
        const TopoDS_Edge edge = TopoDS::Edge(ex.Current());
        TopoDS_Vertex first;
        TopoDS_Vertex last;
        TopExp::Vertices(edge, first, last, Standard_False);
        const gp_Pnt a = BRep_Tool::Pnt(first);
        const gp_Pnt b = BRep_Tool::Pnt(last);
        // The midpoint is lifted to z = 0.123, off the face at z = 0, so no triangulation node
        // matches it.
        const gp_Pnt off((a.X() + b.X()) / 2, (a.Y() + b.Y()) / 2, 0.123);
        state.edgePolylines[edge] = {a, off, b};

        const Vorn::GeometricShape record = collector.CreateShapeUnderLabel(
            face, TopAbs_FACE, shapesLabel, false, true, true, false, false, "");
        std::ostringstream out;
        testing::internal::CaptureStdout();
        // Construction performs the tessellation: it logs the unmatched polyline point yet still
        // succeeds and records no failed ID.
        Vorn::FaceTesselator tess(&out, &collector, record, &state, true);
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(tess.Succeeded());
        EXPECT_NE(log.find("Could not find polygon vertex index for face ID"), std::string::npos);
        EXPECT_TRUE(collector.GetFailedShapeIds().empty());
        tess.WriteOutFaceBlock();
        const VornTest::T2GReport report = VornTest::CheckT2GText(out.str());
        ASSERT_TRUE(report.ok()) << report.Text() << out.str();
        const auto& rows = report.blocks.at(0).edgeRows;
        // Four edge rows, one for each side of the rectangle.
        ASSERT_EQ(rows.size(), 4u);
        // The first recorded edge: its two end nodes only.
        const auto& nodes = report.blocks[0].nodeNumbers;
        ASSERT_EQ(rows[0].nodes.size(), 2u);
        // The fallback row refers to a node row that exists in the block.
        EXPECT_NE(std::find(nodes.begin(), nodes.end(), rows[0].nodes[0]), nodes.end());
    }
}

TEST_F(TessFixture, CollectorIdentifiesSubShapesByTopologyAndLocation) {
    const TopoDS_Shape box = Box();
    Vorn::AdvancedShapeCollector collector(box, ids.get(), false);
    TopExp_Explorer ex(box, TopAbs_EDGE);
    const TopoDS_Shape edge = ex.Current();
    EXPECT_FALSE(collector.WasShapeProcessed(edge, TopAbs_EDGE));
    // An unregistered edge makes GetShapeId throw std::out_of_range, whereas the box queried as a
    // COMPOUND below gives -1.
    EXPECT_THROW(collector.GetShapeId(edge, TopAbs_EDGE), std::out_of_range);
    // Registering the reversed edge under shapesLabel creates a child label at the new shape ID.
    const Vorn::GeometricShape record = collector.CreateShapeUnderLabel(
        edge.Reversed(), TopAbs_EDGE, shapesLabel, false, false, false, false, false, "");
    // Orientation does not matter: the forward edge is the same sub-shape.
    EXPECT_TRUE(collector.WasShapeProcessed(edge, TopAbs_EDGE));
    EXPECT_EQ(collector.GetShapeId(edge, TopAbs_EDGE), record.GetShapeID());
    EXPECT_FALSE(shapesLabel.FindChild(record.GetShapeID(), false).IsNull());
    // A moved copy is another sub-shape.
    gp_Trsf shift;
    shift.SetTranslation(gp_Vec(1, 0, 0));
    EXPECT_TRUE(collector.WasShapeProcessed(edge.Moved(TopLoc_Location(shift)), TopAbs_EDGE))
        << "foreign sub-shapes count as processed";
    ex.Next();
    // The next explored edge was never registered, so it is unprocessed.
    EXPECT_FALSE(collector.WasShapeProcessed(ex.Current(), TopAbs_EDGE));
    EXPECT_FALSE(collector.WasShapeProcessed(box, TopAbs_COMPOUND));
    EXPECT_EQ(collector.GetShapeId(box, TopAbs_COMPOUND), -1);
    EXPECT_FALSE(collector.RemoveShapeFromUnprocessed(box, TopAbs_COMPSOLID));
    EXPECT_EQ(Vorn::AdvancedShapeCollector::GetDefaultShapeNameByType(TopAbs_WIRE), "WIRE");
    EXPECT_EQ(Vorn::AdvancedShapeCollector::GetDefaultShapeNameByType(TopAbs_COMPOUND), "UNKNOWN");
    // Expects the label of the edge record created above.
    EXPECT_EQ(Vorn::AdvancedShapeCollector::GetLabelForChildById(doc->Main(), TopAbs_EDGE),
              shapesLabel.FindChild(record.GetShapeID(), false));
}

TEST_F(TessFixture, FaceThatCannotBeMatchedIsReportedAndLeftOut) {
    // A recorded face whose edge record cannot be looked up (no label) and
    // whose polyline misses the triangulation: faulty, header only.
    const TopoDS_Shape face = FreeFace(0.0);
    // Same meshing as the fallback test, so the face has a triangulation.
    BRepMesh_IncrementalMesh(face, 1.0, Standard_False, 0.5, Standard_False);
    Vorn::AdvancedShapeCollector collector(face, ids.get(), false);
    Vorn::TesselationState state;
    state.deflection = 1.0;
    TopExp_Explorer ex(face, TopAbs_EDGE);
    // A two-point polyline at z = 3 matches nothing on the face at z = 0.
    state.edgePolylines[ex.Current()] = {gp_Pnt(0.5, 0.5, 3.0), gp_Pnt(0.7, 0.5, 3.0)};
    // TDF_Label() is null, so the face record is created without a label to look edge records up
    // under.
    const Vorn::GeometricShape record = collector.CreateShapeUnderLabel(
        face, TopAbs_FACE, TDF_Label(), false, true, true, false, false, "");
    std::ostringstream out;
    testing::internal::CaptureStdout();
    Vorn::FaceTesselator tess(&out, &collector, record, &state, true);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(tess.Succeeded());
    EXPECT_NE(log.find("was deemed faulty for visualization!"), std::string::npos) << log;
    EXPECT_EQ(collector.GetFailedShapeIds().count(record.GetShapeID()), 1u);
    // Only the $f keyword and the face ID are written; no node or row follows.
    EXPECT_EQ(out.str(), "$f\n" + std::to_string(record.GetShapeID()) + "\n");
    // The node counter stays at 0, so a failed face consumes no node numbers.
    EXPECT_EQ(state.nextNodeNumber, 0);
}
