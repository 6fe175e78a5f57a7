// STEP import and STEP/STL export of geometry objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <TColStd_HSequenceOfTransient.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>

#include "core/tests/StepSamples.h"
#include "geomkit/GEOMImpl_CopyDriver.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOM_Object.h"
#include "geomkit/STEPPlugin_IOperations.h"
#include "model/IOHandler/ExportOperations.h"
#include "model/IOHandler/ImportOperations.h"
#include "model/tests/ModelTestSupport.h"

using VornModelTest::Wrap;

namespace {

// Exercises ImportOperations and ExportOperations on sample STEP files and on small shapes built
// in place, each test in its own temporary folder that the fixture creates and removes. Many tests
// capture stdout around a call and search it for "[ERROR]" and for exact failure texts, so the
// wording of those log lines is part of what is checked. Failures are checked through a null
// object, a false return or a thrown std::invalid_argument, together with the files left on disk:
// no new file, no stray file beside it, and an earlier file unchanged. Tests that read sample
// parts first name every file they use through VORN_NEEDS_STEP_SAMPLES.
std::string StepDir() { return VornTest::StepSampleDir(); }

// Gives every test a fresh, empty folder in `dir`, so the tests that check an empty folder or a
// missing file are not affected by earlier tests.
class IOFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vorn_io_test_XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX of its argument in place, so the pattern is copied
        // into a writable buffer with its own terminating null.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        dir = ::mkdtemp(buffer.data());
    }
    void TearDown() override {
        // The error_code overload of remove_all keeps a failed cleanup from throwing inside
        // TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
};

}  // namespace

TEST_F(IOFixture, ImportsEverySamplePart) {
    VORN_NEEDS_STEP_SAMPLES("as1_pe_203.stp", "face_recognition_sample_part.stp", "splinecage.stp",
                            "Ventilator.stp");
    Vorn::ImportOperations import;
    for (const char* name : {"as1_pe_203.stp", "face_recognition_sample_part.stp",
                             "splinecage.stp", "Ventilator.stp"}) {
        const Handle(GEOM_Object) object = import.ImportSTEP(StepDir() + "/" + name, false);
        ASSERT_FALSE(object.IsNull()) << name;
        EXPECT_FALSE(object->GetValue().IsNull()) << name;
    }
}

TEST_F(IOFixture, MissingStepFileGivesANullObjectAndALogLine) {
    VORN_NEEDS_STEP_SAMPLES("splinecage.stp");
    Vorn::ImportOperations import;
    // A successful import comes first, so the null result below shows that a failed import does
    // not hand back the object from the previous call.
    ASSERT_FALSE(import.ImportSTEP(StepDir() + "/splinecage.stp", false).IsNull());
    testing::internal::CaptureStdout();
    const Handle(GEOM_Object) object = import.ImportSTEP(dir + "/missing.stp", false);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(object.IsNull()) << "a failed import never returns the previous object";
    EXPECT_NE(log.find("Failed to Import STEP file!"), std::string::npos) << log;
}

TEST_F(IOFixture, HierarchyOfTheAssembly) {
    VORN_NEEDS_STEP_SAMPLES("as1_pe_203.stp");
    Vorn::ImportOperations import;
    // The flags buffer holds MaxHierarchyEntries entries and the trailing () zero-initialises it,
    // so any entry the import does not set reads false.
    const std::size_t capacity = STEPPlugin_IOperations::MaxHierarchyEntries;
    std::unique_ptr<bool[]> flags(new bool[capacity]());
    Handle(TColStd_HSequenceOfTransient) objects = new TColStd_HSequenceOfTransient();
    std::vector<std::string> names;
    std::vector<std::string> texts;
    const unsigned short n = import.ImportSTEPByHierarchy(StepDir() + "/as1_pe_203.stp",
                                                          flags.get(), objects, names, texts);
    // as1_pe_203.stp yields 9 entries, and the names, texts and objects must all match that count.
    EXPECT_EQ(n, 9);
    EXPECT_EQ(names.size(), 9u);
    EXPECT_EQ(texts.size(), 9u);
    EXPECT_EQ(objects->Length(), 9);
    int assemblies = 0;
    // At least one flagged entry and at least one unflagged entry show that the flags tell
    // assemblies apart from the other entries instead of marking all or none.
    for (int i = 0; i < n; ++i) assemblies += flags[static_cast<std::size_t>(i)] ? 1 : 0;
    EXPECT_GT(assemblies, 0);
    EXPECT_LT(assemblies, 9);
}

TEST_F(IOFixture, HierarchyOfAFileThatCannotBeReadIsLoggedAsAFailure) {
    VORN_NEEDS_STEP_SAMPLES("splinecage.stp");
    Vorn::ImportOperations import;
    { std::ofstream(dir + "/junk.stp") << "no STEP here"; }
    std::filesystem::create_directory(dir + "/folder.stp");
    for (const std::string& path : {dir + "/missing.stp", dir + "/junk.stp", dir + "/folder.stp"}) {
        SCOPED_TRACE(path);
        std::unique_ptr<bool[]> flags(new bool[STEPPlugin_IOperations::MaxHierarchyEntries]());
        Handle(TColStd_HSequenceOfTransient) objects = new TColStd_HSequenceOfTransient();
        std::vector<std::string> names;
        std::vector<std::string> texts;
        testing::internal::CaptureStdout();
        const unsigned short n =
            import.ImportSTEPByHierarchy(path, flags.get(), objects, names, texts);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(n, 0);
        EXPECT_TRUE(names.empty() && texts.empty());
        EXPECT_EQ(objects->Length(), 0);
        // Every failure must leave all outputs empty and report the import as not done.
        EXPECT_FALSE(import.WasLastHierarchyImportDone());
        EXPECT_NE(log.find("[ERROR]"), std::string::npos) << log;
        EXPECT_NE(log.find("Failed to import STEP file by hierarchy: " + path), std::string::npos)
            << log;
    }
    std::unique_ptr<bool[]> flags(new bool[STEPPlugin_IOperations::MaxHierarchyEntries]());
    Handle(TColStd_HSequenceOfTransient) objects = new TColStd_HSequenceOfTransient();
    std::vector<std::string> names;
    std::vector<std::string> texts;
    // A good import after the failures logs no error and reports done again, so the failure state
    // is not carried over to the next call.
    testing::internal::CaptureStdout();
    EXPECT_GT(import.ImportSTEPByHierarchy(StepDir() + "/splinecage.stp", flags.get(), objects,
                                           names, texts),
              0);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("[ERROR]"), std::string::npos);
    EXPECT_TRUE(import.WasLastHierarchyImportDone());
}

TEST_F(IOFixture, StlSizesTheKernelCannotUseAreRefused) {
    Vorn::ExportOperations exporter;
    Handle(GEOM_Object) box = Wrap(BRepPrimAPI_MakeBox(10.0, 10.0, 10.0).Shape());
    std::string path = dir + "/box.stl";
    // NaN, negative infinity and a tiny positive size are all refused with invalid_argument before
    // any file is written.
    for (const double size : {std::nan(""), -std::numeric_limits<double>::infinity(), 1e-7}) {
        SCOPED_TRACE(size);
        EXPECT_THROW(exporter.ExportSTL(box, path, size, true), std::invalid_argument);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // Refused calls never record a path.
    EXPECT_EQ(exporter.GetStlFilePath(), "");
    // A negative size is taken as a request for the default size and writes the file.
    exporter.ExportSTL(box, path, -1.0, true);  // the default size
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(IOFixture, StepExportThatCannotWriteFailsWithTheReason) {
    Vorn::ExportOperations exporter;
    Handle(GEOM_Object) box = Wrap(BRepPrimAPI_MakeBox(10.0, 10.0, 10.0).Shape());
    std::filesystem::create_directory(dir + "/folder.step");
    // Each unwritable path is paired with the reason text that must follow it in the error line.
    const std::pair<std::string, std::string> cases[] = {
        {dir + "/missing_dir/box.step", "the folder " + dir + "/missing_dir does not exist"},
        {dir + "/folder.step", "it is a directory"}};
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(exporter.ExportSTEP(box, path));
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("[ERROR]"), std::string::npos) << log;
        EXPECT_NE(log.find("Failed to export STEP file " + path + ": " + reason), std::string::npos) << log;
    }
    // The failed export must not create the missing folder on its way.
    EXPECT_FALSE(std::filesystem::exists(dir + "/missing_dir"));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(exporter.ExportSTEP(box, dir + "/box.step"));
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("[ERROR]"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir + "/box.step"));
}

TEST_F(IOFixture, StlExportPathsSizesAndNullObjects) {
    Vorn::ExportOperations exporter;
    EXPECT_EQ(exporter.GetT2GFilePath(), "");
    EXPECT_EQ(exporter.GetStlFilePath(), "");

    Handle(GEOM_Object) cube = Wrap(BRepPrimAPI_MakeBox(10.0, 10.0, 10.0).Shape());
    std::string binary = dir + "/cube.stl";
    testing::internal::CaptureStdout();
    // A size of 0.0 picks the default, which the log shows as 0.4 for this 10-unit cube.
    exporter.ExportSTL(cube, binary, 0.0, true);
    std::string log = testing::internal::GetCapturedStdout();
    // 684 bytes is a binary STL with an 80-byte header, a 4-byte count and 12 triangles of 50
    // bytes each, two triangles per cube face.
    EXPECT_EQ(std::filesystem::file_size(binary), 684u);
    EXPECT_EQ(exporter.GetStlFilePath(), binary);
    EXPECT_NE(log.find("Size to be used for STL meshing: 0.400000"), std::string::npos) << log;

    std::string ascii = dir + "/cube.txt.stl";
    testing::internal::CaptureStdout();
    exporter.ExportSTL(cube, ascii, 2.5, false);
    log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Size to be used for STL meshing: 2.500000"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(ascii));
    // STL exports leave the T2G path untouched.
    EXPECT_EQ(exporter.GetT2GFilePath(), "");

    // A null object: one ERROR line, no file, the path unchanged.
    Handle(GEOM_Object) none;
    std::string other = dir + "/none.stl";
    testing::internal::CaptureStdout();
    exporter.ExportSTL(none, other, 0.0, true);
    exporter.ExportSTEP(none, dir + "/none.step");
    log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("ExportSTL: Null object passed in! Nothing is written to " + other), std::string::npos) << log;
    EXPECT_NE(log.find("ExportSTEP: Null object passed in! Nothing is written to " + dir + "/none.step"),
              std::string::npos)
        << log;
    EXPECT_FALSE(std::filesystem::exists(other));
    EXPECT_FALSE(std::filesystem::exists(dir + "/none.step"));
    // A null object does not change the recorded path, so it still names the last successful STL
    // export.
    EXPECT_EQ(exporter.GetStlFilePath(), ascii);
    EXPECT_THROW(exporter.GetDefaultStlSize(none), std::invalid_argument);
    EXPECT_THROW(exporter.GetRefinedStlSize(none), std::invalid_argument);

    Handle(GEOM_Object) box = Wrap(BRepPrimAPI_MakeBox(100.0, 40.0, 10.0).Shape());
    // Both boxes fit a default of one twenty-fifth of the longest side (10 gives 0.4, 100 gives
    // 4.0), and the refined size is half the default.
    EXPECT_NEAR(exporter.GetDefaultStlSize(box), 4.0, 1e-5);
    EXPECT_NEAR(exporter.GetRefinedStlSize(box), 2.0, 1e-5);
}

namespace {

// Builds a compound from the given shapes; with none it is empty, and nesting empty compounds
// still adds no vertex.
TopoDS_Compound CompoundOf(std::initializer_list<TopoDS_Shape> shapes) {
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    for (const TopoDS_Shape& shape : shapes) builder.Add(compound, shape);
    return compound;
}

// Reads the whole file as raw bytes, so the test can compare its contents exactly.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(IOFixture, AnExportOfNothingFailsAndKeepsTheFile) {
    // A shape without a single vertex gives no STEP file (Open CASCADE's
    // writer would write one without a shape, which no import takes back)
    // and no STL file; the file at the path stays, nothing is beside it.
    Vorn::ExportOperations exporter;
    struct Case {
        const char* name;
        TopoDS_Shape shape;
        const char* stepReason;
    };
    // Both compound cases share this reason, since neither holds a single vertex.
    const char* empty = "the shape is empty (it holds not even a vertex), there is nothing to write";
    const Case cases[] = {
        {"null shape", TopoDS_Shape(), "the object holds no shape, there is nothing to write"},
        {"empty compound", CompoundOf({}), empty},
        {"compound of empty compounds", CompoundOf({CompoundOf({}), CompoundOf({CompoundOf({})})}), empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Handle(GEOM_Object) object = Wrap(c.shape);
        // Each case is tried as STEP, binary STL and ASCII STL, and the earlier file written first
        // lets the test check that a failed export leaves it intact.
        for (const std::string name : {"part.step", "part.stl", "part.ascii.stl"}) {
            SCOPED_TRACE(name);
            const std::string path = dir + "/" + name;
            { std::ofstream(path) << "the earlier export"; }
            testing::internal::CaptureStdout();
            std::vector<bool> written;
            if (name == "part.step") {
                written.push_back(exporter.ExportSTEP(object, path));
            } else {
                // The default size, and one the caller gives.
                for (const double size : {0.0, 1.0}) {
                    // Each STL call gets its own copy of the path string, so both sizes are tried
                    // with the same path.
                    std::string stlPath = path;
                    written.push_back(exporter.ExportSTL(object, stlPath, size, name == "part.stl"));
                }
            }
            const std::string log = testing::internal::GetCapturedStdout();
            // Every export of an empty shape must return false.
            EXPECT_EQ(written, std::vector<bool>(written.size(), false));
            EXPECT_NE(log.find("[ERROR]"), std::string::npos) << log;
            if (name == "part.step") {
                EXPECT_NE(log.find("Failed to export STEP file " + path + ": " + c.stepReason), std::string::npos)
                    << log;
                // The first and last "[ERROR]" positions being equal means a STEP failure logs
                // exactly one error line.
                EXPECT_EQ(log.find("[ERROR]"), log.rfind("[ERROR]")) << log;
            }
            EXPECT_EQ(ReadFile(path), "the earlier export");
            std::filesystem::remove(path);
            // Once the earlier file is removed the folder must be empty, so the failed export left
            // no temporary or partial file beside it.
            EXPECT_TRUE(std::filesystem::is_empty(dir));
        }
    }
    // The plug-in refuses it too, for its other callers (the meshers' files).
    STEPPlugin_IOperations step(GEOMImpl_Gen::GetGeometryEngine());
    step.ExportSTEP(Wrap(CompoundOf({CompoundOf({})})), (dir + "/plugin.step").c_str(),
                    STEPPlugin_IOperations::LengthUnit_Millimeter);
    EXPECT_FALSE(step.IsDone());
    EXPECT_NE(std::string(step.GetErrorCode()).find(empty), std::string::npos) << step.GetErrorCode();
    EXPECT_TRUE(std::filesystem::is_empty(dir));

    // A vertex is something: shapes of vertices and edges only are written
    // and come back.
    const TopoDS_Shape vertex = BRepBuilderAPI_MakeVertex(gp_Pnt(1.0, 2.0, 3.0)).Shape();
    const TopoDS_Shape edge = BRepBuilderAPI_MakeEdge(gp_Pnt(0.0, 0.0, 0.0), gp_Pnt(10.0, 0.0, 0.0)).Shape();
    Vorn::ImportOperations import;
    // A lone vertex, a lone edge and a compound holding an empty compound plus a vertex all count
    // as something to write.
    for (const TopoDS_Shape& shape : {vertex, edge, static_cast<TopoDS_Shape>(CompoundOf({CompoundOf({}), vertex}))}) {
        SCOPED_TRACE(shape.ShapeType());
        const std::string path = dir + "/small.step";
        testing::internal::CaptureStdout();
        Handle(GEOM_Object) object = Wrap(shape);
        EXPECT_TRUE(exporter.ExportSTEP(object, path));
        const Handle(GEOM_Object) back = import.ImportSTEP(path, false);
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_FALSE(back.IsNull()) << log;
        // The explorer finding a vertex shows that the shape read back is not empty.
        EXPECT_TRUE(TopExp_Explorer(back->GetValue(), TopAbs_VERTEX).More());
    }
}

TEST_F(IOFixture, StepExportReadsBack) {
    Vorn::ExportOperations exporter;
    Handle(GEOM_Object) box = Wrap(BRepPrimAPI_MakeBox(100.0, 40.0, 10.0).Shape());
    const std::string path = dir + "/box.step";
    exporter.ExportSTEP(box, path);
    ASSERT_TRUE(std::filesystem::exists(path));
    Vorn::ImportOperations import;
    const Handle(GEOM_Object) back = import.ImportSTEP(path, false);
    ASSERT_FALSE(back.IsNull());
    Bnd_Box bounds;
    // The bounding box of the re-imported shape must match the 100 by 40 by 10 box to within 1e-3
    // on each axis.
    BRepBndLib::Add(back->GetValue(), bounds);
    double x0, y0, z0, x1, y1, z1;
    bounds.Get(x0, y0, z0, x1, y1, z1);
    EXPECT_NEAR(x1 - x0, 100.0, 1e-3);
    EXPECT_NEAR(y1 - y0, 40.0, 1e-3);
    EXPECT_NEAR(z1 - z0, 10.0, 1e-3);
}
