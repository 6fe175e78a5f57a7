// Whose assets a model's sweep removes: only those of its document's own
// identity. A document of before identities keeps its unmarked files, and a
// copied folder sweeps nothing of the identity it was saved under, also once
// its own save gives it another.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include <BRepPrimAPI_MakeBox.hxx>

#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "model/ModelOperations/ModelFiles.h"
#include "model/tests/ModelTestSupport.h"

using namespace Vorn;
using namespace VornModelTest;
namespace fs = std::filesystem;

namespace {

class OwnershipFixture : public SavedModelFixture {
protected:
    OwnershipFixture() : SavedModelFixture("vorn_model_owner", "Parts") {}
    // Adds a box item; its T2G file name.
    std::string AddBox(const std::string& name) {
        const int container = model->AddContainer("Geometry").GetInstanceID();
        const int item = model->AddFile(name, container).GetInstanceID();
        const GeometryInstance instance =
            model->AddGeometry(item, Wrap(BRepPrimAPI_MakeBox(10.0, 20.0, 30.0).Shape()), false, false, {});
        EXPECT_TRUE(instance.IsValid());
        mainId = instance.GetActiveShapeIDs().at(0);
        return instance.GetCurrentT2GFileName();
    }
    // The names in a folder below base.
    std::set<std::string> Names(const std::string& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(base + "/" + folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
    static int Masters(const std::set<std::string>& names) {
        int masters = 0;
        for (const std::string& name : names) masters += name.rfind("master-", 0) == 0 ? 1 : 0;
        return masters;
    }
    void LoadAndSave(const std::string& path) {
        ASSERT_TRUE(Model::CloseModel(model));
        model = Model::LoadModel(path);
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(model->SaveModel());
    }
    int mainId = -1;
};

}  // namespace

TEST_F(OwnershipFixture, TheUnmarkedAssetsOfAnOlderDocumentAreKept) {
    const std::string t2g = AddBox("Part");
    const int part = mainId;
    ASSERT_TRUE(model->SaveModel());
    // Written as a document of before identities and seals: no identity
    // record, no mesh record, its master mesh file in the mesh folder, a T2G
    // file without identity in its name; beside it the unmarked files of
    // earlier saves of such documents.
    const std::string mesh = ReadFile(SavedMeshFile(model->GetLastSaveLocation()));
    for (const auto& entry : fs::directory_iterator(base + "/mesh")) fs::remove_all(entry.path());
    WriteFile(base + "/mesh/DefaultMasterMesh.msh", mesh);
    fs::create_directories(base + "/mesh/master-0badcafe-7-1-1a2b");
    WriteFile(base + "/mesh/master-0badcafe-7-1-1a2b/DefaultMasterMesh.msh", mesh);
    WriteFile(base + "/geo/9_10_Gone.t2g", "an older document's");
    GeometricShape record = model->GetGeometricShapeById(part);
    ASSERT_TRUE(record.SetT2GFileName("1_2_Part.t2g"));
    fs::rename(base + "/geo/" + t2g, base + "/geo/1_2_Part.t2g");
    TDF_Label info = model->GetDocument()->Main().FindChild(0);
    info.FindChild(3).ForgetAllAttributes();
    info.FindChild(4).ForgetAllAttributes();
    std::ostringstream older;
    ASSERT_EQ(Model::GetApplication()->SaveAs(model->GetDocument(), older), PCDM_SS_OK);
    WriteFile(base + "/Parts.cbf", older.str());
    const std::set<std::string> unmarked = {"mesh/DefaultMasterMesh.msh", "mesh/master-0badcafe-7-1-1a2b",
                                            "geo/9_10_Gone.t2g", "geo/1_2_Part.t2g"};

    // Loaded, saved (now with an identity), changed and saved again, loaded.
    LoadAndSave(base + "/Parts.cbf");
    AddBox("Second");
    ASSERT_TRUE(model->SaveModel());
    ASSERT_TRUE(model->SaveModel());
    Reload();
    for (const std::string& name : unmarked) EXPECT_TRUE(fs::exists(base + "/" + name)) << name;
    EXPECT_EQ(Masters(Names("mesh")), 2);  // the unmarked one and the last save's
    EXPECT_EQ(model->GetGeometricShapeById(part).GetT2GFileName(), "1_2_Part.t2g");
}

TEST_F(OwnershipFixture, ACopiedFolderSweepsNothingOfTheIdentityItWasSavedUnder) {
    AddBox("Part");
    ASSERT_TRUE(model->SaveModel());
    const std::set<std::string> originalMesh = Names("mesh");
    const std::set<std::string> originalGeometry = Names("geo");
    const std::string original = base;
    base = base + "-copy";
    fs::copy(original, base, fs::copy_options::recursive);

    // The copy loads elsewhere than it was saved: its sweep leaves the
    // files of the identity it was saved under.
    ASSERT_TRUE(Model::CloseModel(model));
    model = Model::LoadModel(base + "/Parts.cbf");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(Names("mesh"), originalMesh);
    EXPECT_EQ(Names("geo"), originalGeometry);
    // Its save gives it an identity of its own: its T2G file is copied under
    // it. The document it replaces is not its identity's home (the folder
    // may hold more copies of it), so that identity's files stay; the copy's
    // own earlier saves go.
    AddBox("Second");
    ASSERT_TRUE(model->SaveModel());
    ASSERT_TRUE(model->SaveModel());
    const std::set<std::string> mesh = Names("mesh");
    const std::set<std::string> geometry = Names("geo");
    EXPECT_EQ(Masters(mesh), Masters(originalMesh) + 1);
    EXPECT_EQ(geometry.size(), originalGeometry.size() + 2);
    for (const std::string& name : originalMesh) EXPECT_EQ(mesh.count(name), 1u) << name;
    for (const std::string& name : originalGeometry) EXPECT_EQ(geometry.count(name), 1u) << name;
    Reload();
    // The original, untouched, still loads; its own saves sweep its own.
    ASSERT_TRUE(Model::CloseModel(model));
    model = Model::LoadModel(original + "/Parts.cbf");
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(model->SaveModel());
    fs::remove_all(base);
    base = original;
    EXPECT_EQ(Masters(Names("mesh")), 1);
    EXPECT_EQ(Names("geo"), originalGeometry);
}
