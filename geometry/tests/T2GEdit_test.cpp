// Shape records and the block-wise editing of T2G files after a deletion.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iomanip>
#include <sstream>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <TDataStd_BooleanArray.hxx>
#include <TDataStd_Name.hxx>
#include <TNaming_NamedShape.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <gp_Pln.hxx>

#include "core/Diagnostics/LumarcException.h"
#include "core/IOTools/AssetFile.h"
#include "geometry/Entities/GeometricShape.h"
#include "geometry/Entities/ShapeSection.h"
#include "geometry/tests/GeometryTestSupport.h"
#include "geomkit/GEOM_Object.h"

using namespace VornTess;
using Vorn::GeometricShape;

namespace {

// What the model's loader does: a record from the attributes of its label.
GeometricShape LoadRecord(const TDF_Label& label) {
    // shapeId is the label's tag. Each attribute is optional, and an absent one leaves the default
    // in p. The boolean array is read as main, standalone, deletable, oriented and axis, in slots
    // 0 to 4.
    Vorn::DeserializedGeometricShapeProperties p;
    p.shapeId = label.Tag();
    Handle(TDataStd_Integer) type;
    if (label.FindAttribute(TDataStd_Integer::GetID(), type)) {
        p.shapeType = static_cast<TopAbs_ShapeEnum>(type->Get());
    }
    Handle(TDataStd_BooleanArray) flags;
    if (label.FindAttribute(TDataStd_BooleanArray::GetID(), flags)) {
        p.isMain = flags->Value(0);
        p.isStandalone = flags->Value(1);
        p.isDeletable = flags->Value(2);
        p.isOriented = flags->Value(3);
        p.isAxis = flags->Value(4);
    }
    Handle(TDataStd_Name) name;
    if (label.FindAttribute(TDataStd_Name::GetID(), name)) {
        p.t2gFileName = TCollection_AsciiString(name->Get()).ToCString();
    }
    Handle(TNaming_NamedShape) named;
    if (label.FindAttribute(TNaming_NamedShape::GetID(), named)) {
        p.shape = named->Get();
    }
    return GeometricShape(label, p);
}

// Visits only the first three faces of a 10-unit box placed at z 100 to 110, and keeps the first
// and third.
TopoDS_Shape TwoFaceShell() {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 100), 10.0, 10.0, 10.0).Shape();
    TopoDS_Shell shell;
    BRep_Builder builder;
    builder.MakeShell(shell);
    int n = 0;
    for (TopExp_Explorer ex(box, TopAbs_FACE); ex.More() && n < 3; ex.Next(), ++n) {
        if (n != 1) builder.Add(shell, ex.Current());  // faces 0 and 2 share an edge
    }
    return shell;
}

// An open polygon of four points and three edges. The last point rises to z 55, so the wire is not
// planar.
TopoDS_Shape ThreeEdgeWire() {
    BRepBuilderAPI_MakePolygon poly(gp_Pnt(0, 0, 50), gp_Pnt(10, 0, 50), gp_Pnt(10, 10, 50),
                                    gp_Pnt(20, 10, 55));
    return poly.Wire();
}

// Solid, shell, wire and vertex: blocks before and after the edited ones.
TopoDS_Shape Mixed() {
    return MakeCompound({BRepPrimAPI_MakeBox(5.0, 5.0, 5.0).Shape(), TwoFaceShell(),
                         ThreeEdgeWire(), BRepBuilderAPI_MakeVertex(gp_Pnt(-7, -7, -7)).Shape()});
}

// Returns the index of the first block with the keyword, or blocks.size() when there is none;
// callers assert it is below the size before indexing.
std::size_t BlockIndex(const VornTest::T2GReport& report, const std::string& keyword) {
    for (std::size_t i = 0; i < report.blocks.size(); ++i) {
        if (report.blocks[i].keyword == keyword) return i;
    }
    return report.blocks.size();
}

// Binary mode writes the bytes exactly, which the CRLF test needs for its '\r\n' copy.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

}  // namespace

TEST_F(TessFixture, DeletingAShellFaceRewritesExactlyThatBlock) {
    const TessRun run = Tessellate(Mixed(), "mixed");
    ASSERT_TRUE(run.report.ok()) << run.report.Text();
    // Index 1 is the shell block edited below; indices 0, 2 and 3 must come back unchanged.
    ASSERT_EQ(run.report.Keywords(), (std::vector<std::string>{"$s", "$sh", "$w", "$v"}));
    const auto& shellBlock = run.report.blocks[1];
    ASSERT_EQ(shellBlock.faceRows.size(), 2u);
    const int faceId = shellBlock.faceRows[0].faceId;
    // Records sit on child labels tagged by their IDs: the shell under the main label, and the
    // face under the shell.
    const TDF_Label shellLabel = run.mainLabel.FindChild(shellBlock.id, false);
    GeometricShape face = LoadRecord(shellLabel.FindChild(faceId, false));
    ASSERT_TRUE(face.IsDeletable());
    ASSERT_FALSE(face.IsStandaloneShape());

    ASSERT_TRUE(face.RemoveSubShapeSections(run.path));
    // Edited mode is needed because removing the face's nodes leaves gaps in the numbering.
    const VornTest::T2GReport after = VornTest::CheckT2GFile(run.path, true);
    ASSERT_TRUE(after.ok()) << after.Text();
    ASSERT_EQ(after.Keywords(), run.report.Keywords());
    EXPECT_EQ(after.BlockText(0), run.report.BlockText(0));
    EXPECT_EQ(after.BlockText(2), run.report.BlockText(2));
    EXPECT_EQ(after.BlockText(3), run.report.BlockText(3));
    const auto& edited = after.blocks[1];
    ASSERT_EQ(edited.faceRows.size(), 1u);
    EXPECT_EQ(edited.faceRows[0].faceId, shellBlock.faceRows[1].faceId);
    for (const auto& e : edited.edgeRows) EXPECT_NE(e.owner, faceId);
    EXPECT_EQ(edited.edgeRows.size(), 4u);
    EXPECT_EQ(edited.nodeNumbers.size(), shellBlock.nodeNumbers.size() - 4);

    // Then the records: the face's labels go, the shell is rebuilt of the rest.
    const std::vector<int> removed = face.DeleteShape(dir.path());
    // The face record, its four edge records and the two vertex records under each edge, with the
    // face's own ID first.
    EXPECT_EQ(removed.size(), 1u + 4u + 8u);
    EXPECT_EQ(removed.front(), faceId);
    GeometricShape shell = LoadRecord(shellLabel);
    // Rebuilds the shell record from the child records that remain after the deletion.
    ASSERT_TRUE(shell.UpdateShapeBasedOnChildren());
    int faces = 0;
    for (TopExp_Explorer ex(shell.GetShape(), TopAbs_FACE); ex.More(); ex.Next()) ++faces;
    EXPECT_EQ(faces, 1);
    EXPECT_EQ(shell.GetShapeType(), TopAbs_SHELL);
}

TEST_F(TessFixture, DeletingAWireEdgeRewritesExactlyThatBlock) {
    struct Case {
        std::unordered_map<std::string, bool> props;
        std::string keyword;
    };
    int n = 0;
    // A plain wire is written as $w; with the oriented and axis properties it becomes $sys. The
    // counter n keeps the two runs in separate files.
    for (const Case& c : {Case{{}, "$w"}, Case{{{"isOriented", true}, {"isAxis", true}}, "$sys"}}) {
        SCOPED_TRACE(c.keyword);
        const TessRun run = Tessellate(Mixed(), "wire" + std::to_string(n++), c.props);
        ASSERT_TRUE(run.report.ok()) << run.report.Text();
        const std::size_t w = BlockIndex(run.report, c.keyword);
        ASSERT_LT(w, run.report.blocks.size());
        const auto& wireBlock = run.report.blocks[w];
        ASSERT_EQ(wireBlock.edgeRows.size(), 3u);
        const TDF_Label wireLabel = run.mainLabel.FindChild(wireBlock.id, false);
        // The first edge: the junction node with the second edge stays.
        const auto firstRow = wireBlock.edgeRows[0];
        GeometricShape edge = LoadRecord(wireLabel.FindChild(firstRow.edgeId, false));
        ASSERT_TRUE(edge.RemoveSubShapeSections(run.path));

        const VornTest::T2GReport after = VornTest::CheckT2GFile(run.path, true);
        ASSERT_TRUE(after.ok()) << after.Text();
        ASSERT_EQ(after.Keywords(), run.report.Keywords());
        for (std::size_t b = 0; b < after.blocks.size(); ++b) {
            if (b != w) EXPECT_EQ(after.BlockText(b), run.report.BlockText(b)) << b;
        }
        const auto& edited = after.blocks[w];
        EXPECT_EQ(after.lines[edited.firstLine], c.keyword);
        ASSERT_EQ(edited.edgeRows.size(), 2u);
        EXPECT_EQ(edited.nodeNumbers.size(), 5u);  // 6 points less the first edge's start
        // The rewritten block starts at the first edge's end node. Its number lies above the
        // expected one, which edited mode accepts.
        EXPECT_EQ(edited.nodeNumbers.front(), firstRow.nodes.back());
        EXPECT_EQ(edited.edgeRows[0].nodes.front(), firstRow.nodes.back());

        edge.DeleteShape(dir.path());
        GeometricShape wire = LoadRecord(wireLabel);
        ASSERT_TRUE(wire.UpdateShapeBasedOnChildren());
        int edges = 0;
        for (TopExp_Explorer ex(wire.GetShape(), TopAbs_EDGE); ex.More(); ex.Next()) ++edges;
        EXPECT_EQ(edges, 2);
    }
}

TEST_F(TessFixture, MalformedBlocksAreNotEdited) {
    // One damaged line in the edited block (a node row with a seventh token, a
    // number that does not parse, a count line that does not match the rows,
    // an edge naming a node the block lacks): the deletion returns false,
    // logs an ERROR naming the file and the block, and leaves the file byte
    // for byte as it was.
    const TessRun run = Tessellate(Mixed(), "malformed");
    ASSERT_TRUE(run.report.ok()) << run.report.Text();
    const std::string original = VornTest::ReadWholeFile(run.path);
    struct Damage {
        const char* what;
        std::string keyword;  // the edited block
        int offset;           // line within the block
        std::function<std::string(const std::string&)> change;
    };
    const auto appendToken = [](const std::string& l) { return l + " 7"; };
    // Inserts "x" after the first token, so the row's node number no longer parses.
    const auto badDigit = [](const std::string& l) { return l.substr(0, l.find(' ')) + "x" + l.substr(l.find(' ')); };
    // Used on offset 3, the $vP count line (keyword, ID, $vP, count).
    const auto countPlusOne = [](const std::string& l) { return std::to_string(std::stoi(l) + 1); };
    const auto foreignNode = [](const std::string& l) { return l + " 999999"; };
    const std::vector<Damage> damages = {
        {"seventh token in a shell node row", "$sh", 4, appendToken},
        {"seventh token in a wire node row", "$w", 5, appendToken},
        {"node number that does not parse", "$sh", 6, badDigit},
        {"node count one too high", "$w", 3, countPlusOne},
        {"edge naming a missing node", "$w", -1, foreignNode},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        const std::size_t b = BlockIndex(run.report, d.keyword);
        ASSERT_LT(b, run.report.blocks.size());
        const auto& block = run.report.blocks[b];
        std::vector<std::string> lines = run.report.lines;
        // Offset -1 picks the block's last line, which for the $w block is its last edge row.
        const int line = d.offset >= 0 ? block.firstLine + d.offset : block.lastLine;
        lines[line] = d.change(lines[line]);
        std::string damaged;
        for (const std::string& l : lines) damaged += l + "\n";
        // Each damage starts again from the report's lines, so only one fault is present at a
        // time.
        WriteText(run.path, damaged);

        const TDF_Label parent = run.mainLabel.FindChild(block.id, false);
        // For $sh the first face is deleted; for $w the first edge.
        const int child = d.keyword == "$sh" ? block.faceRows.at(0).faceId : block.edgeRows.at(0).edgeId;
        GeometricShape shape = LoadRecord(parent.FindChild(child, false));
        // The log is read from standard output.
        testing::internal::CaptureStdout();
        const bool edited = shape.RemoveSubShapeSections(run.path);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(edited);
        EXPECT_EQ(VornTest::ReadWholeFile(run.path), damaged);
        const std::string blockName =
            std::string(d.keyword == "$sh" ? "shell" : "wire") + " block " + std::to_string(block.id);
        EXPECT_NE(log.find("[ERROR]"), std::string::npos) << log;
        EXPECT_NE(log.find(run.path), std::string::npos) << log;
        EXPECT_NE(log.find(blockName), std::string::npos) << log;
    }
    // The healthy file is still edited.
    WriteText(run.path, original);
    const auto& wireBlock = run.report.blocks.at(BlockIndex(run.report, "$w"));
    GeometricShape edge = LoadRecord(run.mainLabel.FindChild(wireBlock.id, false)
                                         .FindChild(wireBlock.edgeRows.at(0).edgeId, false));
    EXPECT_TRUE(edge.RemoveSubShapeSections(run.path));
}

TEST_F(TessFixture, RebuildingAWireNeverDropsAnEdge) {
    const TessRun run = Tessellate(ThreeEdgeWire(), "split");
    const auto& wireBlock = run.report.blocks.at(0);
    const TDF_Label wireLabel = run.mainLabel.FindChild(wireBlock.id, false);
    // Without the middle edge the two others do not connect.
    GeometricShape middle = LoadRecord(wireLabel.FindChild(wireBlock.edgeRows[1].edgeId, false));
    middle.DeleteShape(dir.path());
    GeometricShape wire = LoadRecord(wireLabel);
    // Rebuilding must throw rather than return a wire that leaves out one of the two disconnected
    // edges.
    EXPECT_THROW(wire.UpdateShapeBasedOnChildren(), Vorn::LumarcException);
}

TEST_F(TessFixture, CrlfFilesAreEditedLikeLfFiles) {
    // The same file twice, once with Windows line endings: deleting a shell
    // face and a wire edge gives the same text in both.
    const TessRun run = Tessellate(Mixed(), "lf");
    ASSERT_TRUE(run.report.ok()) << run.report.Text();
    const std::string lf = VornTest::ReadWholeFile(run.path);
    std::string crlf;
    // Inserts '\r' before every '\n'.
    for (char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    const auto& shellBlock = run.report.blocks.at(1);
    const auto& wireBlock = run.report.blocks.at(2);
    ASSERT_EQ(shellBlock.keyword, "$sh");
    ASSERT_EQ(wireBlock.keyword, "$w");
    const TDF_Label shellLabel = run.mainLabel.FindChild(shellBlock.id, false);
    const TDF_Label wireLabel = run.mainLabel.FindChild(wireBlock.id, false);
    GeometricShape face =
        LoadRecord(shellLabel.FindChild(shellBlock.faceRows.at(0).faceId, false));
    GeometricShape edge =
        LoadRecord(wireLabel.FindChild(wireBlock.edgeRows.at(1).edgeId, false));
    int n = 0;
    // Each pass writes fresh LF and CRLF copies, so the face deletion and the edge deletion are
    // tested separately.
    for (GeometricShape* shape : {&face, &edge}) {
        SCOPED_TRACE(n);
        const std::string lfPath = dir / ("lf" + std::to_string(n) + ".t2g");
        const std::string crlfPath = dir / ("crlf" + std::to_string(n++) + ".t2g");
        WriteText(lfPath, lf);
        WriteText(crlfPath, crlf);
        ASSERT_TRUE(shape->RemoveSubShapeSections(lfPath));
        ASSERT_TRUE(shape->RemoveSubShapeSections(crlfPath));
        // Passing the checker means the rewritten CRLF file no longer contains any '\r'.
        const VornTest::T2GReport after = VornTest::CheckT2GFile(crlfPath, true);
        ASSERT_TRUE(after.ok()) << after.Text();
        EXPECT_EQ(after.Keywords(), run.report.Keywords());
        // Shows the edit changed the file, so the equality below compares two edited texts and not
        // two untouched ones.
        EXPECT_NE(VornTest::ReadWholeFile(lfPath), lf);
        EXPECT_EQ(VornTest::ReadWholeFile(crlfPath), VornTest::ReadWholeFile(lfPath));
    }
}

TEST_F(TessFixture, HugeCoordinatesAreWrittenInFull) {
    // 1e60 in fixed notation takes 70 characters; written by the tessellator
    // (solid block) and by the rewrite after a deletion (wire block).
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(1e60, 1e60, 1e60).Shape();
    const TopoDS_Shape wire = BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(1e60, 0, 0),
                                                         gp_Pnt(1e60, 1e60, 0),
                                                         gp_Pnt(2e60, 1e60, 1e60))
                                  .Wire();
    const TessRun run = Tessellate(MakeCompound({box, wire}), "huge");
    ASSERT_TRUE(run.exported);
    ASSERT_TRUE(run.report.ok()) << run.report.Text();
    ASSERT_EQ(run.report.Keywords(), (std::vector<std::string>{"$s", "$w"}));
    // Points are told apart and matched at that size as well.
    EXPECT_TRUE(run.failed.empty());
    // One face row for each of the box's six faces.
    EXPECT_EQ(run.report.blocks[0].faceRows.size(), 6u);
    EXPECT_EQ(run.report.blocks[1].nodeNumbers.size(), 6u);
    std::ostringstream expected;
    // 1e60 printed in fixed notation with nine decimals. The blanks on both sides make it match
    // only a whole token.
    expected << ' ' << std::fixed << std::setprecision(9) << 1e60 << ' ';
    // Checks that the token is longer than 64 characters, so a cut-short write would not contain
    // it.
    ASSERT_GT(expected.str().size(), 64u);

    const auto& wireBlock = run.report.blocks.at(1);
    const TDF_Label wireLabel = run.mainLabel.FindChild(wireBlock.id, false);
    GeometricShape edge = LoadRecord(wireLabel.FindChild(wireBlock.edgeRows.at(0).edgeId, false));
    ASSERT_TRUE(edge.RemoveSubShapeSections(run.path));
    const VornTest::T2GReport after = VornTest::CheckT2GFile(run.path, true);
    ASSERT_TRUE(after.ok()) << after.Text();
    EXPECT_EQ(after.blocks.at(1).edgeRows.size(), 2u);
    for (std::size_t b = 0; b < after.blocks.size(); ++b) {
        SCOPED_TRACE(after.blocks[b].keyword);
        // Both the tessellator's solid block and the rewritten wire block must contain the full
        // token.
        EXPECT_NE(after.BlockText(b).find(expected.str()), std::string::npos);
    }
    // The file must not contain NUL bytes.
    EXPECT_EQ(VornTest::ReadWholeFile(run.path).find('\0'), std::string::npos);
}

TEST_F(TessFixture, WireWithoutEdgesCannotBeRebuilt) {
    const TessRun run = Tessellate(ThreeEdgeWire(), "bare");
    const auto& wireBlock = run.report.blocks.at(0);
    const TDF_Label wireLabel = run.mainLabel.FindChild(wireBlock.id, false);
    for (const auto& row : wireBlock.edgeRows) {
        // Deletes every edge record, leaving the wire with no children to rebuild from.
        LoadRecord(wireLabel.FindChild(row.edgeId, false)).DeleteShape(dir.path());
    }
    GeometricShape wire = LoadRecord(wireLabel);
    const TopoDS_Shape before = wire.GetShape();
    testing::internal::CaptureStdout();
    try {
        wire.UpdateShapeBasedOnChildren();
        ADD_FAILURE() << "an empty wire was built";
    } catch (const Vorn::LumarcException& e) {
        EXPECT_STREQ(e.what(), "Wire creation failed in shape update!");
    }
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[ERROR]"), std::string::npos) << log;
    // After the failed rebuild, the stored shape is the one from before.
    EXPECT_TRUE(LoadRecord(wireLabel).GetShape().IsSame(before));
}

TEST_F(TessFixture, StandaloneBlocksAreRemovedWhole) {
    const TessRun run = Tessellate(Mixed(), "standalone");
    ASSERT_TRUE(run.report.ok());
    const auto& vertexBlock = run.report.blocks.at(3);
    GeometricShape vertex = LoadRecord(run.mainLabel.FindChild(vertexBlock.id, false));
    ASSERT_TRUE(vertex.IsStandaloneShape());
    ASSERT_TRUE(vertex.RemoveSubShapeSections(run.path));
    // Strict numbering still holds here because the $v block is last and its node had the highest
    // number.
    const VornTest::T2GReport after = VornTest::CheckT2GFile(run.path);
    ASSERT_TRUE(after.ok()) << after.Text();
    EXPECT_EQ(after.Keywords(), (std::vector<std::string>{"$s", "$sh", "$w"}));
    for (std::size_t b = 0; b < 3; ++b) EXPECT_EQ(after.BlockText(b), run.report.BlockText(b));

    // A missing file is reported and not created.
    EXPECT_FALSE(vertex.RemoveSubShapeSections(dir / "nope.t2g"));
    EXPECT_FALSE(std::filesystem::exists(dir / "nope.t2g"));
    // The block is gone now: not found, file untouched.
    const std::string before = VornTest::ReadWholeFile(run.path);
    // The block was already removed, so a second removal finds nothing and returns false.
    EXPECT_FALSE(vertex.RemoveSubShapeSections(run.path));
    EXPECT_EQ(VornTest::ReadWholeFile(run.path), before);
}

TEST_F(TessFixture, BlocksAreFoundOnlyByKeywordAndIdLines) {
    // "7" stands in a row and after another keyword; only "$w" + "7" counts.
    const std::string text =
        "$e\n7\n$vP\n2\n0 - 0.000000000 0.000000000 0.000000000 7\n"
        "1 - 1.000000000 0.000000000 0.000000000\n$eD\n1\n9 - 0.5 0 0 0 1\n"
        "$w\n5\n$vP\n0\n$eD\n0\n"
        "$w\n7\n$vP\n2\n2 - 0.000000000 0.000000000 0.000000000\n"
        "3 - 2.000000000 0.000000000 0.000000000 4\n$eD\n1\n8 - 1 0 0 2 3\n";
    const std::string path = dir / "hand.t2g";
    WriteText(path, text);
    Vorn::AssetFile file(path);
    const auto section = GeometricShape::FindShapeFileSection(7, false, false, TopAbs_WIRE, file);
    ASSERT_TRUE(section.found);
    EXPECT_EQ(section.firstLine, 15);
    EXPECT_EQ(section.lastLine, 23);

    // A wire block without rows reads no rows of the block after it.
    const auto empty = GeometricShape::FindShapeFileSection(5, false, false, TopAbs_WIRE, file);
    ASSERT_TRUE(empty.found);
    {
        Vorn::WireSection wire(&file, empty);
        EXPECT_EQ(wire.GetShapeId(), 5);
        EXPECT_EQ(wire.nodeCount, 0);
        EXPECT_EQ(wire.edgeCount, 0);
        EXPECT_FALSE(wire.DeleteEdge(8));
        // Overwriting an unchanged section must leave the file byte for byte the same, which is
        // checked after the scope.
        EXPECT_TRUE(wire.OverwriteSection());
    }
    EXPECT_EQ(VornTest::ReadWholeFile(path), text);

    // The last block reads to the end; a missing edge ID rewrites the same
    // rows, positions now in the default format; "-" owners stay "-"; the
    // vertex ID stays the sixth token only where there was one.
    const auto last = GeometricShape::FindShapeFileSection(7, false, false, TopAbs_WIRE, file);
    {
        Vorn::WireSection wire(&file, last);
        ASSERT_EQ(wire.nodes.size(), 2u);
        EXPECT_EQ(wire.nodes[0].vertexId, -1);
        EXPECT_EQ(wire.nodes[1].vertexId, 4);
        EXPECT_EQ(wire.edges.at(0).owner, -1);
        EXPECT_FALSE(wire.DeleteEdge(99));
        EXPECT_TRUE(wire.OverwriteSection());
    }
    EXPECT_EQ(VornTest::ReadWholeFile(path), text);

    // Unknown kinds of shape have no keyword.
    EXPECT_THROW(GeometricShape::FindShapeFileSection(7, false, false, TopAbs_COMPOUND, file),
                 Vorn::LumarcException);
    EXPECT_EQ(GeometricShape::GetShapeKeyword(TopAbs_EDGE, true, false), "$vec");
    EXPECT_EQ(GeometricShape::GetShapeKeyword(TopAbs_EDGE, true, true), "$e");
    EXPECT_EQ(GeometricShape::GetShapeKeyword(TopAbs_WIRE, true, true), "$sys");
    EXPECT_EQ(GeometricShape::GetShapeKeyword(TopAbs_WIRE, true, false), "$w");
}

TEST_F(TessFixture, RowExtractorReadsSingleRows) {
    const std::string path = dir / "rows.t2g";
    WriteText(path,
              "$sh\n3\n$vP\n1\n0 4 1.000000000 2.000000000 3.000000000 6\n$eD\n1\n"
              "5 4 0.5 1e-07 2e+06 0 0\n$fD\n1\n4 1 2 3 0 0 0\n");
    Vorn::AssetFile file(path);
    file.GetLineContent(0);  // opens the stream for reading
    // The arguments are zero-based line numbers: 4, 7 and 10 are the node, edge and face rows of
    // this text.
    const Vorn::vP_A node = Vorn::ShapeExtractor::GetVertexDefinition(&file, 4);
    ASSERT_TRUE(node.valid);
    EXPECT_EQ(node.owner, 4);
    EXPECT_EQ(node.vertexId, 6);
    const Vorn::eD_A edge = Vorn::ShapeExtractor::GetEdgeDefinition(&file, 7);
    ASSERT_TRUE(edge.valid);
    EXPECT_DOUBLE_EQ(edge.position.Y(), 1e-7);
    EXPECT_DOUBLE_EQ(edge.position.Z(), 2e6);
    const Vorn::fD_A face = Vorn::ShapeExtractor::GetFaceDefinition(&file, 10);
    ASSERT_TRUE(face.valid);
    EXPECT_EQ(face.triangleNodes.size(), 3u);
    EXPECT_FALSE(Vorn::ShapeExtractor::GetVertexDefinition(&file, 0).valid);
    EXPECT_FALSE(Vorn::ShapeExtractor::GetEdgeDefinition(&file, 500).valid);

    // Rewritten rows use the formats of the file.
    Vorn::vP_A plain = node;
    plain.vertexId = -1;
    plain.owner = -1;
    EXPECT_EQ(Vorn::T2GRows::FormatNodeRow(plain), "0 - 1.000000000 2.000000000 3.000000000");
    EXPECT_EQ(Vorn::T2GRows::FormatNodeRow(node), "0 4 1.000000000 2.000000000 3.000000000 6");
    Vorn::eD_A e2 = edge;
    e2.position = Vorn::XYZ(0.5, 123.4567, 2000000.0);
    // Default-format positions: 123.4567 becomes "123.457" and 2000000.0 becomes "2e+06", six
    // significant digits as with the stream default, while 0.5 stays "0.5".
    EXPECT_EQ(Vorn::T2GRows::FormatEdgeRow(e2), "5 4 0.5 123.457 2e+06 0 0");
    // A default-constructed row is not valid and formats to an empty string.
    EXPECT_EQ(Vorn::T2GRows::FormatNodeRow(Vorn::vP_A()), "");
}

TEST_F(TessFixture, ShapeRecordsReadBackFromTheirLabels) {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(1, 1, 1).Shape();
    const TDF_Label label = shapesLabel.FindChild(40, true);
    // The five flags follow in the order main, standalone, deletable, oriented and axis, as the
    // checks after LoadRecord show.
    GeometricShape record(box, label, 40, TopAbs_SOLID, false, true, false, true, true, "", false);
    GeometricShape loaded = LoadRecord(label);
    EXPECT_FALSE(loaded.IsMainShape());
    EXPECT_TRUE(loaded.IsStandaloneShape());
    EXPECT_FALSE(loaded.IsDeletable());
    EXPECT_TRUE(loaded.IsOriented());
    EXPECT_TRUE(loaded.IsAxis());
    EXPECT_EQ(loaded.GetShapeType(), TopAbs_SOLID);
    EXPECT_TRUE(loaded.GetShape().IsSame(box));
    // For this record the update returns false instead of throwing.
    EXPECT_EQ(loaded.UpdateShapeBasedOnChildren(), false);

    // Temporary: nothing on the label, the shape kept in memory.
    const TDF_Label tempLabel = shapesLabel.FindChild(41, true);
    GeometricShape temp(box, tempLabel, 41, TopAbs_SOLID, false, true, true, false, false, "",
                        true);
    // A temporary record writes no attributes to its label.
    EXPECT_FALSE(tempLabel.HasAttribute());
    EXPECT_TRUE(temp.GetShape().IsSame(box));

    // Invalid records.
    EXPECT_FALSE(GeometricShape().IsValid());
    GeometricShape bad("broken");
    EXPECT_FALSE(bad.IsValid());
    EXPECT_EQ(bad.GetErrorMessage(), "broken");
    // An invalid record reports ID -1 and the generic shape type.
    EXPECT_EQ(bad.GetShapeID(), -1);
    EXPECT_EQ(bad.GetShapeType(), TopAbs_SHAPE);

    // The kit object of a record holds its shape.
    const Handle(GEOM_Object) object = loaded.GetGeometry();
    ASSERT_FALSE(object.IsNull());
    EXPECT_TRUE(object->GetValue().IsSame(box));
}

TEST_F(TessFixture, RecordTreeQueries) {
    const TessRun run = Tessellate(BRepPrimAPI_MakeBox(100.0, 40.0, 10.0).Shape(), "tree");
    GeometricShape main = LoadRecord(run.mainLabel);
    ASSERT_TRUE(main.IsMainShape());
    EXPECT_EQ(main.GetMainShapeID(), std::make_pair(main.GetShapeID(), TopAbs_SHAPE));
    const auto nested = main.GetAllNestedShapeIDs();
    // 1 main, 1 solid, 6 faces, 24 edges (four per face) and 48 vertices (two per edge): each face
    // holds its own edge records, and each edge holds its own vertex records.
    ASSERT_EQ(nested.size(), 1u + 1u + 6u + 24u + 48u);
    // The list runs depth-first: main, then the first solid, face, edge and vertex in that order.
    EXPECT_EQ(nested[0].first, main.GetShapeID());
    EXPECT_EQ(nested[1].second, TopAbs_SOLID);
    EXPECT_EQ(nested[2].second, TopAbs_FACE);
    EXPECT_EQ(nested[3].second, TopAbs_EDGE);
    EXPECT_EQ(nested[4].second, TopAbs_VERTEX);

    // A vertex two levels below a face: its main shape is the main record.
    const TDF_Label vertexLabel =
        run.mainLabel.FindChild(nested[1].first).FindChild(nested[2].first)
            .FindChild(nested[3].first).FindChild(nested[4].first, false);
    GeometricShape vertex = LoadRecord(vertexLabel);
    EXPECT_EQ(vertex.GetMainShapeID(), std::make_pair(main.GetShapeID(), TopAbs_SHAPE));
    EXPECT_EQ(vertex.GetParentShapeID(), std::make_pair(nested[3].first, TopAbs_EDGE));
    // The unknown ID is skipped, so three IDs give only two types.
    EXPECT_EQ(main.GetShapeTypes({nested[4].first, 999999, nested[1].first}),
              (std::vector<TopAbs_ShapeEnum>{TopAbs_VERTEX, TopAbs_SOLID}));

    // Non-deletable records stay; the main shape of a box is a compound of
    // its one solid.
    EXPECT_TRUE(vertex.DeleteShape(dir.path()).empty());
    EXPECT_TRUE(vertexLabel.HasAttribute());
    int solids = 0;
    for (TopExp_Explorer ex(main.GetShape(), TopAbs_SOLID); ex.More(); ex.Next()) ++solids;
    EXPECT_EQ(solids, 1);

    // Deleting the main shape forgets every label and deletes its file.
    const std::vector<int> all = main.DeleteShape(dir.path());
    // Deleting the main shape returns every ID that was in the nested list.
    EXPECT_EQ(all.size(), nested.size());
    EXPECT_FALSE(std::filesystem::exists(run.path));
    EXPECT_FALSE(run.mainLabel.HasAttribute());
}

TEST_F(TessFixture, MainShapeDeletionStaysInsideTheAssetDirectory) {
    const std::string outside = dir / "outside.t2g";
    WriteText(outside, "keep\n");
    std::filesystem::create_directory(dir / "assets");
    // Each name tries to reach a file outside the assets directory: a relative parent path, an
    // absolute path, and a parent path written with backslashes.
    for (const std::string& name : {std::string("../outside.t2g"), dir / "outside.t2g",
                                    std::string("..\\outside.t2g")}) {
        // A fresh instance ID for each round gives every record its own label.
        const TDF_Label label = shapesLabel.FindChild(static_cast<int>(ids->AddNewInstanceId()), true);
        GeometricShape main(TopoDS_Shape(), label, label.Tag(), TopAbs_SHAPE, true, true, true,
                            false, false, name, false);
        main.DeleteShape(dir / "assets");
        EXPECT_TRUE(std::filesystem::exists(outside)) << name;
    }
}
