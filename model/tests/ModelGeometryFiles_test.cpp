// The T2G files of a model's geometry against the document's records: what
// a load does with a file that no longer matches when the document cannot
// vouch for it, cannot rebuild it, or has changed it since it was written.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <TDataStd_AsciiString.hxx>
#include <TDataStd_Real.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Pln.hxx>

#include "geometry/Entities/GeometricShape.h"
#include "geomkit/GEOMImpl_CopyDriver.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOM_Object.h"
#include "model/tests/ModelTestSupport.h"

using namespace Vorn;
using namespace VornModelTest;
namespace fs = std::filesystem;

namespace {

// A box and, beside it, a loose square face: the face is a shape of its own
// that can be deleted from the main shape's file.
TopoDS_Shape BoxAndFace() {
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    builder.Add(compound, BRepPrimAPI_MakeBox(10.0, 20.0, 30.0).Shape());
    builder.Add(compound, BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 50), gp_Dir(0, 0, 1)), 0, 5, 0, 5).Shape());
    return compound;
}

// The lines of the log at a level ("[ERROR]", "[WARN]").
std::vector<std::string> Lines(const std::string& log, const std::string& level) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        if (line.find(level) != std::string::npos) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class GeometryFilesFixture : public SavedModelFixture {
protected:
    GeometryFilesFixture() : SavedModelFixture("vorn_model_t2g", "Parts") {}
    void SetUp() override {
        SavedModelFixture::SetUp();
        const int container = model->AddContainer("Geometry").GetInstanceID();
        item = model->AddFile("Part", container).GetInstanceID();
        const GeometryInstance instance = model->AddGeometry(item, Wrap(BoxAndFace()), false, false, {});
        ASSERT_TRUE(instance.IsValid());
        mainId = instance.GetActiveShapeIDs().at(0);
        file = model->GetGeometryAssetDirectory() + "/" + instance.GetCurrentT2GFileName();
    }
    TDF_Label MainLabel() { return model->GetGeometricShapeById(mainId).GetShapeLabel(); }
    // Saves, damages the file, loads again; the log of the load.
    std::string SaveDamageAndLoad(Model*& loaded) {
        EXPECT_TRUE(model->SaveModel());
        WriteFile(file, ReadFile(file).substr(0, 200));
        LogCapture log;
        loaded = Model::LoadModel(model->GetLastSaveLocation());
        return log.Text();
    }
    int item = -1;
    int mainId = -1;
    std::string file;
};

}  // namespace

TEST_F(GeometryFilesFixture, ADocumentWithoutRecordsLoadsItsFilesAsToday) {
    // As a document saved before the records existed: neither the mesh size
    // nor the file's record on the main shape label.
    MainLabel().ForgetAttribute(TDataStd_AsciiString::GetID());
    MainLabel().ForgetAttribute(TDataStd_Real::GetID());
    Model* loaded = nullptr;
    const std::string log = SaveDamageAndLoad(loaded);
    ASSERT_NE(loaded, nullptr) << log;
    Model::CloseModel(loaded);
    EXPECT_TRUE(Lines(log, "[ERROR]").empty()) << log;
    EXPECT_EQ(Count(log, ".t2g"), 0) << log;
    EXPECT_EQ(ReadFile(file).size(), 200u);
}

TEST_F(GeometryFilesFixture, AFileThatCannotBeRebuiltRefusesTheLoadWithOneError) {
    // The record vouches for the file, but nothing says how it was meshed.
    MainLabel().ForgetAttribute(TDataStd_Real::GetID());
    Model* loaded = nullptr;
    const std::string log = SaveDamageAndLoad(loaded);
    EXPECT_EQ(loaded, nullptr);
    if (loaded) Model::CloseModel(loaded);
    const std::vector<std::string> errors = Lines(log, "[ERROR]");
    ASSERT_EQ(errors.size(), 1u) << log;
    EXPECT_NE(errors[0].find(file), std::string::npos) << log;
    EXPECT_EQ(ReadFile(file).size(), 200u);  // what was read stays
}

// A load that fails leaves no file behind that it wrote for a main shape
// before the one it could not mend: no document names those.
TEST_F(GeometryFilesFixture, AFailedLoadTakesBackTheFilesItWrote) {
    const int second = model->AddFile("Second", model->AddContainer("More").GetInstanceID()).GetInstanceID();
    const GeometryInstance instance = model->AddGeometry(second, Wrap(BoxAndFace()), false, false, {});
    ASSERT_TRUE(instance.IsValid());
    const int secondMain = instance.GetActiveShapeIDs().at(0);
    ASSERT_GT(secondMain, mainId);  // checked after the first
    const std::string secondFile = model->GetGeometryAssetDirectory() + "/" + instance.GetCurrentT2GFileName();
    model->GetGeometricShapeById(secondMain).GetShapeLabel().ForgetAttribute(TDataStd_Real::GetID());
    ASSERT_TRUE(model->SaveModel());
    WriteFile(file, ReadFile(file).substr(0, 200));
    WriteFile(secondFile, "damaged");
    std::set<std::string> before;
    for (const auto& entry : fs::directory_iterator(model->GetGeometryAssetDirectory())) {
        before.insert(entry.path().filename().string());
    }
    LogCapture capture;
    Model* loaded = Model::LoadModel(model->GetLastSaveLocation());
    const std::string log = capture.Text();
    EXPECT_EQ(loaded, nullptr);
    if (loaded) Model::CloseModel(loaded);
    const std::vector<std::string> errors = Lines(log, "[ERROR]");
    ASSERT_EQ(errors.size(), 1u) << log;
    EXPECT_NE(errors[0].find(secondFile), std::string::npos) << log;
    std::set<std::string> after;
    for (const auto& entry : fs::directory_iterator(model->GetGeometryAssetDirectory())) {
        after.insert(entry.path().filename().string());
    }
    EXPECT_EQ(after, before);
}

// No file a saved document names is written again: the deletion of a
// sub-shape and the repair of a damaged file each write a new file, which
// the model then names, and leave the old one as it was.
TEST_F(GeometryFilesFixture, AFileRewrittenByADeletionIsRecordedAndRebuiltWithoutTheDeletedShape) {
    // The loose face is the main shape's last recorded child.
    std::vector<int> children = model->GetGeometricShapeById(mainId).GetDirectlyNestedShapeIDs();
    ASSERT_EQ(children.size(), 2u);
    const int face = children.back();
    ASSERT_TRUE(model->SaveModel());
    const std::string saved = ReadFile(file);
    ASSERT_FALSE(model->DeleteGeometricShape(face).empty());
    const std::string directory = model->GetGeometryAssetDirectory() + "/";
    const std::string editedFile = directory + model->GetGeometricShapeById(mainId).GetT2GFileName();
    ASSERT_NE(editedFile, file);
    EXPECT_EQ(ReadFile(file), saved);  // the saved document's file as it was saved
    const std::string edited = ReadFile(editedFile);
    EXPECT_EQ(edited.find("$f\n" + std::to_string(face) + "\n"), std::string::npos);
    EXPECT_NE(saved.find("$f\n" + std::to_string(face) + "\n"), std::string::npos);
    // The display name and the owner stay in the name.
    const std::string editedName = editedFile.substr(directory.size());
    const std::string name = file.substr(directory.size());
    EXPECT_EQ(editedName.substr(0, editedName.find('-')), name.substr(0, name.find("_Part")));
    EXPECT_EQ(editedName.substr(editedName.find("_Part")), name.substr(name.find("_Part")));

    // The edited file is the recorded one: saved and loaded without a word;
    // the save's sweep removed the file no document names any more.
    ASSERT_TRUE(model->SaveModel());
    EXPECT_FALSE(fs::exists(file));
    {
        LogCapture log;
        Reload();
        EXPECT_EQ(Count(log.Text(), ".t2g"), 0) << log.Text();
    }
    // Damaged, it is written again from the shapes that remain, under a new
    // name; the damaged file stays as it is.
    file = editedFile;
    Model* loaded = nullptr;
    const std::string log = SaveDamageAndLoad(loaded);
    ASSERT_NE(loaded, nullptr) << log;
    const std::string rebuiltFile = directory + loaded->GetGeometricShapeById(mainId).GetT2GFileName();
    Model::CloseModel(loaded);
    EXPECT_TRUE(Lines(log, "[ERROR]").empty()) << log;
    // (Besides the WARN that the loaded model takes the master mesh; the
    // load's sweep tells in an INFO line that it keeps the damaged file for
    // the document on disk.)
    std::vector<std::string> warnings;
    for (const std::string& line : Lines(log, "[WARN]")) {
        if (line.find(".t2g") != std::string::npos) warnings.push_back(line);
    }
    ASSERT_EQ(warnings.size(), 1u) << log;
    EXPECT_NE(warnings[0].find(file), std::string::npos) << log;
    EXPECT_NE(warnings[0].find(rebuiltFile), std::string::npos) << log;
    EXPECT_NE(rebuiltFile, file);
    EXPECT_EQ(ReadFile(file).size(), 200u);
    const std::string rebuilt = ReadFile(rebuiltFile);
    EXPECT_NE(rebuilt.find("$s\n" + std::to_string(children.front()) + "\n"), std::string::npos) << rebuilt.substr(0, 300);
    EXPECT_EQ(rebuilt.find("$f\n" + std::to_string(face) + "\n"), std::string::npos);
}
