// STL export and the viewer tessellation.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <fstream>

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <Standard_Failure.hxx>
#include <TDataStd_Name.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "geometry/ViewerProcessing/ViewerProcessor.h"
#include "geometry/tests/GeometryTestSupport.h"

using namespace VornTess;

namespace {

// Counts non-overlapping matches: each search resumes just past the previous match, so "aaaa"
// searched for "aa" gives 2, not 3. The callers always pass a non-empty pattern.
int CountOccurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t pos = text.find(what); pos != std::string::npos;
         pos = text.find(what, pos + what.size())) {
        ++n;
    }
    return n;
}

// Walks every descendant of label, since the true flag makes TDF_ChildIterator recurse. It tallies
// the TDataStd_Name values it finds, so the tests can count the FACE, EDGE, VERTEX or WIRE labels
// an export created; labels without a name are skipped.
std::map<std::string, int> CountNamedLabels(const TDF_Label& label) {
    std::map<std::string, int> counts;
    for (TDF_ChildIterator it(label, true); it.More(); it.Next()) {
        Handle(TDataStd_Name) name;
        if (it.Value().FindAttribute(TDataStd_Name::GetID(), name)) {
            // operator[] starts a name not yet seen at zero before the increment.
            counts[TCollection_AsciiString(name->Get()).ToCString()]++;
        }
    }
    return counts;
}

}  // namespace

TEST_F(TessFixture, StlExportOfACube) {
    // Passing 0.0 as the size lets the processor pick one; true asks for binary output.
    const TopoDS_Shape cube = BRepPrimAPI_MakeBox(10.0, 10.0, 10.0).Shape();
    Vorn::ViewerProcessor processor;
    processor.SetModel(cube);

    std::string binary = dir / "cube.stl";
    ASSERT_TRUE(processor.ExportSTL(binary, 0.0, true));
    // A binary STL facet takes 50 bytes: twelve 4-byte floats for the normal and three vertices,
    // plus a 2-byte attribute. The cube's six faces split into two triangles each, giving 12
    // facets.
    EXPECT_EQ(std::filesystem::file_size(binary), 684u);  // 80 + 4 + 12 * 50

    std::string ascii = dir / "cube_ascii.stl";
    ASSERT_TRUE(processor.ExportSTL(ascii, 2.5, false));
    const std::string text = VornTest::ReadWholeFile(ascii);
    // ASCII output writes one "facet normal" line and three vertex lines per triangle, so 12
    // triangles give 36. The trailing space in "vertex " keeps other words from matching.
    EXPECT_EQ(CountOccurrences(text, "facet normal"), 12);
    EXPECT_EQ(CountOccurrences(text, "vertex "), 36);

    // The model's own faces were never meshed: the export meshes a copy.
    for (TopExp_Explorer ex(cube, TopAbs_FACE); ex.More(); ex.Next()) {
        TopLoc_Location location;
        // A null triangulation on every face of the caller's cube shows that meshing stored no
        // triangles on the shape the caller still holds.
        EXPECT_TRUE(BRep_Tool::Triangulation(TopoDS::Face(ex.Current()), location).IsNull());
    }
}

TEST_F(TessFixture, StlExportSizesAndFailures) {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(100.0, 40.0, 10.0).Shape();
    Vorn::ViewerProcessor processor;
    std::string path = dir / "box.stl";

    testing::internal::CaptureStdout();
    // Without SetModel the export refuses at once: it logs the null-model message to stdout and
    // writes no file.
    EXPECT_FALSE(processor.ExportSTL(path, 0.0, true));
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("The parameter 'mp_Model' is null!"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path));

    processor.SetModel(box);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(processor.ExportSTL(path, 0.0, true));
    log = testing::internal::GetCapturedStdout();
    // The log reports the size chosen when 0.0 is passed; for this 100 × 40 × 10 box it is 4.
    EXPECT_NE(log.find("Size to be used for STL meshing: 4.000000"), std::string::npos) << log;

    // A directory that does not exist: false and an ERROR line.
    std::string unwritable = dir / "no_such_dir/box.stl";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(processor.ExportSTL(unwritable, 0.0, true));
    log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[ERROR]"), std::string::npos);

    // An empty compound: no box for a default size; with a size, no triangle.
    const TopoDS_Compound empty = MakeCompound({});
    processor.SetModel(empty);
    // With size 0.0 the empty compound has no bounding box, and the failure escapes as a
    // Standard_Failure rather than a false return. With an explicit size of 1.0 there is nothing
    // to mesh, so the call returns false and creates no file.
    EXPECT_THROW(processor.ExportSTL(path, 0.0, true), Standard_Failure);
    std::string other = dir / "empty.stl";
    EXPECT_FALSE(processor.ExportSTL(other, 1.0, true));
    EXPECT_FALSE(std::filesystem::exists(other));
}

TEST_F(TessFixture, StlAndViewerExportsRefuseSizesTheKernelCannotUse) {
    // A NaN stalled the mesher on curved faces; a tiny size made it raise or
    // run without end.
    const TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(10.0).Shape();
    Vorn::ViewerProcessor processor;
    processor.SetModel(sphere);
    // Label 80 gets an integer attribute. ViewerExportChecksItsInputsFirst shows that a label
    // without one makes the viewer export throw, so this test reaches the size check instead.
    TDF_Label parent = shapesLabel.FindChild(80, true);
    TDataStd_Integer::Set(parent, 80);
    for (const double size : {std::nan(""), std::numeric_limits<double>::infinity(), 1e-7, 1e-9}) {
        // Tags any failure in the loop with the size being tried.
        SCOPED_TRACE(size);
        std::string stl = dir / "sphere.stl";
        testing::internal::CaptureStdout();
        EXPECT_FALSE(processor.ExportSTL(stl, size, true));
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("[ERROR]"), std::string::npos) << log;
        EXPECT_NE(log.find("Failed to export STL file " + stl + ": Mesh size"), std::string::npos)
            << log;
        EXPECT_FALSE(std::filesystem::exists(stl));

        std::string viewer;
        testing::internal::CaptureStdout();
        // Both exports refuse the same four sizes. The viewer export returns Undetermined and
        // leaves neither the viewer file nor the STL file behind.
        EXPECT_EQ(processor.ExportTesselationForViewer(parent, ids.get(), stl, viewer, size, true),
                  Vorn::Undetermined);
        log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("Cannot tessellate for the viewer: Mesh size"), std::string::npos)
            << log;
        EXPECT_FALSE(std::filesystem::exists(viewer));
        EXPECT_FALSE(std::filesystem::exists(stl));
    }
}

TEST_F(TessFixture, MergedTriangulationTurnsReversedFaces) {
    TopoDS_Shape face;
    for (TopExp_Explorer ex(BRepPrimAPI_MakeBox(1, 1, 1).Shape(), TopAbs_FACE); ex.More();
         ex.Next()) {
        face = ex.Current();
        break;
    }
    // Meshes only this one face, with absolute linear deflection 0.1 and angular deflection 0.5,
    // run sequentially. The triangulation is stored on the face and read back as own.
    BRepMesh_IncrementalMesh(face, 0.1, Standard_False, 0.5, Standard_False);
    TopLoc_Location location;
    const Handle(Poly_Triangulation) own =
        BRep_Tool::Triangulation(TopoDS::Face(face), location);
    ASSERT_FALSE(own.IsNull());
    for (const TopAbs_Orientation orientation : {TopAbs_FORWARD, TopAbs_REVERSED}) {
        const TopoDS_Shape oriented = face.Oriented(orientation);
        // For the reversed face the merged triangle keeps its first node and swaps the other two,
        // flipping the winding and so the normal. The forward face keeps the order unchanged.
        const Handle(Poly_Triangulation) merged = Vorn::ViewerProcessor::MergeTriangulations(oriented);
        ASSERT_FALSE(merged.IsNull());
        ASSERT_EQ(merged->NbTriangles(), own->NbTriangles());
        int a, b, c, x, y, z;
        // Poly_Triangulation numbers its triangles from 1.
        own->Triangle(1).Get(a, b, c);
        merged->Triangle(1).Get(x, y, z);
        EXPECT_EQ(x, a);
        if (orientation == TopAbs_REVERSED) {
            EXPECT_EQ(y, c);
            EXPECT_EQ(z, b);
        } else {
            EXPECT_EQ(y, b);
            EXPECT_EQ(z, c);
        }
    }
}

TEST_F(TessFixture, ViewerExportOfABox) {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(100.0, 40.0, 10.0).Shape();
    Vorn::ViewerProcessor processor;
    processor.SetModel(box);
    TDF_Label parent = shapesLabel.FindChild(77, true);
    TDataStd_Integer::Set(parent, 77);
    std::string stl = dir / "part.stl";
    std::string viewer;
    EXPECT_EQ(processor.ExportTesselationForViewer(parent, ids.get(), stl, viewer, 0.0, true),
              Vorn::FaceBased);
    // The viewer file name is the STL path with its lower-case ".stl" replaced by ".t2g".
    EXPECT_EQ(viewer, dir / "part.t2g");
    // The size chosen for the viewer when 0.0 is passed is 2.0 for this box, while the STL log for
    // the same box reported 4.
    EXPECT_NEAR(processor.GetTesselationSize(), 2.0, 1e-5);
    const auto labels = CountNamedLabels(parent);
    EXPECT_EQ(labels.at("FACE"), 6);
    // 24 is six faces times four edges, twice the box's 12 distinct edges. Vertices, in contrast,
    // appear once each.
    EXPECT_EQ(labels.at("EDGE"), 24);
    EXPECT_EQ(labels.at("VERTEX"), 8);
    const std::string text = VornTest::ReadWholeFile(viewer);
    // The file holds one "$f" block and one "$pD" block per face.
    EXPECT_EQ(CountOccurrences(text, "$f\n"), 6);
    EXPECT_EQ(CountOccurrences(text, "$pD\n"), 6);
    EXPECT_EQ(std::filesystem::file_size(stl), 684u);
    // No polyline point may carry an index of -1.
    EXPECT_EQ(text.find(" -1"), std::string::npos) << "every polyline point is a node";

    // A sphere (degenerated pole edges) exports as well.
    const TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(5.0).Shape();
    processor.SetModel(sphere);
    std::string sphereStl = dir / "sphere.stl";
    // With the last argument false no STL file is written. The sphere's degenerated pole edges
    // must not stop the face-based export.
    EXPECT_EQ(processor.ExportTesselationForViewer(parent, ids.get(), sphereStl, viewer, 0.0, false),
              Vorn::FaceBased);
    EXPECT_FALSE(std::filesystem::exists(sphereStl));
}

TEST_F(TessFixture, ViewerExportOfShapesWithoutFaces) {
    TDF_Label parent = shapesLabel.FindChild(78, true);
    TDataStd_Integer::Set(parent, 78);
    BRepBuilderAPI_MakePolygon poly(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0),
                                    gp_Pnt(0, 1, 1));
    const TopoDS_Shape wire = poly.Wire();
    Vorn::ViewerProcessor processor;
    processor.SetModel(wire);
    std::string stl = dir / "wire.stl";
    std::string viewer;
    EXPECT_EQ(processor.ExportTesselationForViewer(parent, ids.get(), stl, viewer, 0.0, true),
              Vorn::WireBased);
    EXPECT_EQ(CountNamedLabels(parent).at("WIRE"), 1);
    EXPECT_TRUE(VornTest::ReadWholeFile(viewer).empty());
    EXPECT_FALSE(std::filesystem::exists(stl));

    const TopoDS_Shape vertices = MakeCompound({BRepBuilderAPI_MakeVertex(gp_Pnt(0, 0, 0)).Shape(),
                                                BRepBuilderAPI_MakeVertex(gp_Pnt(1, 0, 0)).Shape()});
    processor.SetModel(vertices);
    // A compound of two bare vertices gives VertexBased, with one VERTEX label per vertex.
    EXPECT_EQ(processor.ExportTesselationForViewer(parent, ids.get(), stl, viewer, 1.0, true),
              Vorn::VertexBased);
    EXPECT_EQ(CountNamedLabels(parent).at("VERTEX"), 2);
}

TEST_F(TessFixture, ViewerExportChecksItsInputsFirst) {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(1.0, 1.0, 1.0).Shape();
    Vorn::ViewerProcessor processor;
    std::string viewer;

    // A name without a lower-case ".stl" ending: the viewer file gets
    // ".t2g" appended instead of overwriting the STL file's name.
    EXPECT_EQ(Vorn::ViewerProcessor::ViewerFileNameFor("a/part.stl"), "a/part.t2g");
    // Only an exact lower-case ".stl" is replaced; any other ending gets ".t2g" appended.
    EXPECT_EQ(Vorn::ViewerProcessor::ViewerFileNameFor("a/part.STL"), "a/part.STL.t2g");

    TDF_Label noId = shapesLabel.FindChild(79, true);
    processor.SetModel(box);
    std::string stl = dir / "noid.stl";
    // Label 79 has no integer attribute. The call throws before writing the viewer file and before
    // adding any attribute to the label.
    EXPECT_THROW(processor.ExportTesselationForViewer(noId, ids.get(), stl, viewer, 0.0, true),
                 Standard_Failure);
    EXPECT_FALSE(std::filesystem::exists(dir / "noid.t2g"));
    EXPECT_FALSE(noId.HasAttribute());

    Vorn::ViewerProcessor withoutModel;
    TDF_Label parent = shapesLabel.FindChild(80, true);
    TDataStd_Integer::Set(parent, 80);
    std::string stl2 = dir / "nomodel.stl";
    // A processor that never got a model returns Undetermined and creates no viewer file.
    EXPECT_EQ(withoutModel.ExportTesselationForViewer(parent, ids.get(), stl2, viewer, 0.0, true),
              Vorn::Undetermined);
    EXPECT_FALSE(std::filesystem::exists(dir / "nomodel.t2g"));

    // Upper-case ending: the STL file and the viewer file stay two files.
    processor.SetModel(box);
    std::string upper = dir / "PART.STL";
    EXPECT_EQ(processor.ExportTesselationForViewer(parent, ids.get(), upper, viewer, 0.0, true),
              Vorn::FaceBased);
    // The upper-case name gets ".t2g" appended, so the 684-byte STL file and the viewer file both
    // exist side by side.
    EXPECT_EQ(viewer, upper + ".t2g");
    EXPECT_EQ(std::filesystem::file_size(upper), 684u);
    EXPECT_EQ(CountOccurrences(VornTest::ReadWholeFile(viewer), "$f\n"), 6);
}
