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
#include <BRepPrimAPI_MakeBox.hxx>
#include <Bnd_Box.hxx>
#include <TColStd_HSequenceOfTransient.hxx>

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

std::string StepDir() { return VornTest::StepSampleDir(); }

class IOFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vorn_io_test_XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        dir = ::mkdtemp(buffer.data());
    }
    void TearDown() override {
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
    const std::size_t capacity = STEPPlugin_IOperations::MaxHierarchyEntries;
    std::unique_ptr<bool[]> flags(new bool[capacity]());
    Handle(TColStd_HSequenceOfTransient) objects = new TColStd_HSequenceOfTransient();
    std::vector<std::string> names;
    std::vector<std::string> texts;
    const unsigned short n = import.ImportSTEPByHierarchy(StepDir() + "/as1_pe_203.stp",
                                                          flags.get(), objects, names, texts);
    EXPECT_EQ(n, 9);
    EXPECT_EQ(names.size(), 9u);
    EXPECT_EQ(texts.size(), 9u);
    EXPECT_EQ(objects->Length(), 9);
    int assemblies = 0;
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
        EXPECT_FALSE(import.WasLastHierarchyImportDone());
        EXPECT_NE(log.find("[ERROR]"), std::string::npos) << log;
        EXPECT_NE(log.find("Failed to import STEP file by hierarchy: " + path), std::string::npos)
            << log;
    }
    std::unique_ptr<bool[]> flags(new bool[STEPPlugin_IOperations::MaxHierarchyEntries]());
    Handle(TColStd_HSequenceOfTransient) objects = new TColStd_HSequenceOfTransient();
    std::vector<std::string> names;
    std::vector<std::string> texts;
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
    for (const double size : {std::nan(""), -std::numeric_limits<double>::infinity(), 1e-7}) {
        SCOPED_TRACE(size);
        EXPECT_THROW(exporter.ExportSTL(box, path, size, true), std::invalid_argument);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_EQ(exporter.GetStlFilePath(), "");
    exporter.ExportSTL(box, path, -1.0, true);  // the default size
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(IOFixture, StepExportThatCannotWriteFailsWithTheReason) {
    Vorn::ExportOperations exporter;
    Handle(GEOM_Object) box = Wrap(BRepPrimAPI_MakeBox(10.0, 10.0, 10.0).Shape());
    std::filesystem::create_directory(dir + "/folder.step");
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
    exporter.ExportSTL(cube, binary, 0.0, true);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::filesystem::file_size(binary), 684u);
    EXPECT_EQ(exporter.GetStlFilePath(), binary);
    EXPECT_NE(log.find("Size to be used for STL meshing: 0.400000"), std::string::npos) << log;

    std::string ascii = dir + "/cube.txt.stl";
    testing::internal::CaptureStdout();
    exporter.ExportSTL(cube, ascii, 2.5, false);
    log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Size to be used for STL meshing: 2.500000"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(ascii));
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
    EXPECT_EQ(exporter.GetStlFilePath(), ascii);
    EXPECT_THROW(exporter.GetDefaultStlSize(none), std::invalid_argument);
    EXPECT_THROW(exporter.GetRefinedStlSize(none), std::invalid_argument);

    Handle(GEOM_Object) box = Wrap(BRepPrimAPI_MakeBox(100.0, 40.0, 10.0).Shape());
    EXPECT_NEAR(exporter.GetDefaultStlSize(box), 4.0, 1e-5);
    EXPECT_NEAR(exporter.GetRefinedStlSize(box), 2.0, 1e-5);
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
    BRepBndLib::Add(back->GetValue(), bounds);
    double x0, y0, z0, x1, y1, z1;
    bounds.Get(x0, y0, z0, x1, y1, z1);
    EXPECT_NEAR(x1 - x0, 100.0, 1e-3);
    EXPECT_NEAR(y1 - y0, 40.0, 1e-3);
    EXPECT_NEAR(z1 - z0, 10.0, 1e-3);
}
