// Saving, loading, clearing and closing a model.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include <BRepPrimAPI_MakeBox.hxx>
#include <TDataStd_Name.hxx>

#include "core/Diagnostics/LumarcException.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "mesh/tests/MeshTestSupport.h"
#include "model/ModelInstances/ModelItemInstance.h"
#include "model/tests/ModelTestSupport.h"

using namespace Vorn;
using namespace VornModelTest;
namespace fs = std::filesystem;

namespace {

// A fresh master mesh holding an n x n triangle grid as component
// componentId.
void FillMasterMesh(int n, int componentId) {
    MasterMesh& master = MasterMesh::getInstance();
    ComponentMesh component(componentId, componentId + 1, componentId + 2, componentId + 3, componentId + 4);
    Mesh grid = Vorn::Testing::MakeTriangleGrid(n);
    master.ExtendComponentMesh(component, grid, {}, false);
}

int MasterMeshDirectories(const std::string& meshDirectory) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(meshDirectory)) {
        count += entry.path().filename().string().rfind("master-", 0) == 0 ? 1 : 0;
    }
    return count;
}

class PersistenceFixture : public SavedModelFixture {
protected:
    PersistenceFixture() : SavedModelFixture("vorn_model_persist", "Plate") {}
    void TearDown() override {
        if (loaded) Model::CloseModel(loaded);
        SavedModelFixture::TearDown();
    }
    Model* loaded = nullptr;
};

}  // namespace

TEST_F(PersistenceFixture, EmptyModelSavesAndReloads) {
    ASSERT_TRUE(model->SaveModel());
    EXPECT_EQ(model->GetLastSaveLocation(), base + "/Plate.cbf");
    EXPECT_TRUE(fs::is_regular_file(base + "/Plate.cbf"));
    EXPECT_TRUE(fs::is_regular_file(SavedMeshFile(base + "/Plate.cbf")));
    // Nothing temporary stays behind.
    for (const std::string& dir : {base, base + "/mesh"}) {
        for (const auto& entry : fs::directory_iterator(dir)) {
            EXPECT_EQ(entry.path().filename().string().find(".saving"), std::string::npos) << entry.path();
        }
    }
    Reload();
    EXPECT_EQ(model->GetModelName(), "Plate");
    EXPECT_EQ(model->GetModelVersion(), "25.04.21");
    EXPECT_TRUE(model->GetAddedItemIDs().empty());
    EXPECT_EQ(model->GetModelDirectory(), base);
    EXPECT_EQ(model->AddContainer("first").GetInstanceID(), 1);
    // A loaded model saves again.
    EXPECT_TRUE(model->SaveModel());
}

TEST_F(PersistenceFixture, TreeAndItemAttributesSurviveAReload) {
    const int geometry = model->AddContainer("Geometry").GetInstanceID();
    const int folder = model->AddFolder("Träger", geometry).GetInstanceID();
    ModelItemInstance file = model->AddFile("Ω-Blech ✓", folder);
    ASSERT_TRUE(file.SetItemColor(Palette::GetSpecificColor(10, 20, 30)));
    ASSERT_TRUE(file.SetItemOpacity(0.25));
    ASSERT_TRUE(file.SetItemVisibility(false));
    const int mesh = model->AddContainer("Mesh").GetInstanceID();
    const int removed = model->AddFile("removed", mesh).GetInstanceID();
    model->DeleteModelInstance(removed);
    model->SetSolverProfile(SolverProfile::ABAQUS);
    const std::vector<int> added = model->GetAddedItemIDs();
    ASSERT_TRUE(model->SaveModel());

    Reload();
    EXPECT_EQ(model->GetAddedItemIDs(), added);
    EXPECT_EQ(model->GetNestedComponentIDs(geometry), (std::vector<int>{folder}));
    EXPECT_TRUE(model->GetNestedComponentIDs(mesh).empty());
    const ModelItemInstance read = model->GetModelItemInstance(file.GetInstanceID());
    EXPECT_EQ(read.GetItemDisplayName(), "Ω-Blech ✓");
    EXPECT_EQ(model->GetModelItemInstance(folder).GetItemDisplayName(), "Träger");
    EXPECT_TRUE(Palette::AreSame(read.GetItemColor(), Palette::GetSpecificColor(10, 20, 30)));
    EXPECT_DOUBLE_EQ(read.GetItemOpacity(), 0.25);
    EXPECT_FALSE(read.GetIsVisible());
    EXPECT_EQ(model->GetAllAncestors(file.GetInstanceID()), (std::vector<int>{folder, geometry}));
    EXPECT_FALSE(model->GetModelItemInstance(removed).IsValid());
    EXPECT_EQ(model->GetSolverProfile(), SolverProfile::ABAQUS);
    // The deleted item's ID is free again, the others are not.
    EXPECT_EQ(model->AddFile("next", mesh).GetInstanceID(), removed);
    EXPECT_EQ(model->AddFile("after", mesh).GetInstanceID(), removed + 1);
}

TEST_F(PersistenceFixture, SavingTwiceGivesTheSameResult) {
    model->AddFile("f", model->AddContainer("C").GetInstanceID());
    FillMasterMesh(2, 100);
    ASSERT_TRUE(model->SaveModel());
    const std::string firstMesh = SavedMeshFile(base + "/Plate.cbf");
    const std::string document = ReadFile(base + "/Plate.cbf");
    const std::string mesh = ReadFile(firstMesh);
    ASSERT_TRUE(model->SaveModel());
    // Each save has its own master mesh directory, named in the document;
    // the previous one is gone once the new document is in place.
    const std::string secondMesh = SavedMeshFile(base + "/Plate.cbf");
    EXPECT_NE(secondMesh, firstMesh);
    EXPECT_FALSE(fs::exists(fs::path(firstMesh).parent_path()));
    EXPECT_EQ(ReadFile(secondMesh), mesh);
    EXPECT_EQ(ReadFile(base + "/Plate.cbf").size(), document.size());
    EXPECT_EQ(MasterMeshDirectories(base + "/mesh"), 1);
    EXPECT_EQ(model->GetLastSaveLocation(), base + "/Plate.cbf");
}

TEST_F(PersistenceFixture, FailedSaveLeavesTheEarlierFilesAlone) {
    model->AddContainer("C");
    FillMasterMesh(2, 100);
    ASSERT_TRUE(model->SaveModel());
    const std::string location = model->GetLastSaveLocation();
    const std::string document = ReadFile(base + "/Plate.cbf");
    const std::string meshFile = SavedMeshFile(base + "/Plate.cbf");
    const std::string mesh = ReadFile(meshFile);
    ASSERT_FALSE(mesh.empty());

    // The mesh asset directory cannot be written: it is a file now.
    model->AddContainer("D");
    fs::rename(base + "/mesh", base + "/mesh.kept");
    WriteFile(base + "/mesh", "not a directory");
    EXPECT_FALSE(model->SaveModel());
    EXPECT_EQ(ReadFile(base + "/Plate.cbf"), document);
    EXPECT_EQ(model->GetLastSaveLocation(), location);
    fs::remove(base + "/mesh");
    fs::rename(base + "/mesh.kept", base + "/mesh");

    // The document cannot be moved into place: a directory holds its name.
    // The master mesh file written on the way must not replace the old one.
    model->SetModelName("Blocked");
    fs::create_directory(base + "/Blocked.cbf");
    WriteFile(base + "/Blocked.cbf/inside", "x");
    FillMasterMesh(3, 200);
    EXPECT_FALSE(model->SaveModel());
    EXPECT_EQ(ReadFile(meshFile), mesh);
    EXPECT_EQ(MasterMeshDirectories(base + "/mesh"), 1);
    EXPECT_EQ(ReadFile(base + "/Plate.cbf"), document);
    EXPECT_EQ(model->GetLastSaveLocation(), location);
    for (const std::string& dir : {base, base + "/mesh"}) {
        for (const auto& entry : fs::directory_iterator(dir)) {
            EXPECT_EQ(entry.path().filename().string().find(".saving"), std::string::npos) << entry.path();
        }
    }
}

TEST_F(PersistenceFixture, UnsafeAssetPathsInADocumentAreRefused) {
    const std::string root = base + "/inner";
    fs::create_directory(root);
    Model::CloseModel(model);
    model = new Model(Configuration(root));
    WriteFile(base + "/sentinel", "parent");
    WriteFile(root + "/sentinel", "base");
    for (const std::string& bad : {std::string("../escaped"), std::string("/abs"), std::string(""),
                                   std::string(".")}) {
        // Forge the stored mesh path, then save (the save writes into the
        // model's own directories, which are fine).
        TDataStd_Name::Set(model->GetDocument()->Main().FindChild(0).FindChild(2), ToStoredName(bad));
        ASSERT_TRUE(model->SaveModel()) << bad;
        EXPECT_EQ(Model::LoadModel(model->GetLastSaveLocation()), nullptr) << bad;
    }
    EXPECT_FALSE(fs::exists(base + "/escaped"));
    EXPECT_EQ(ReadFile(base + "/sentinel"), "parent");
    EXPECT_EQ(ReadFile(root + "/sentinel"), "base");
}

TEST_F(PersistenceFixture, FailedLoadsLeaveTheEngineUsable) {
    ASSERT_TRUE(model->SaveModel());
    const std::string good = model->GetLastSaveLocation();
    ASSERT_TRUE(Model::CloseModel(model));
    model = nullptr;

    WriteFile(base + "/garbage.cbf", "this is not a document");
    EXPECT_EQ(Model::LoadModel(base + "/missing.cbf"), nullptr);
    EXPECT_EQ(Model::LoadModel(base + "/garbage.cbf"), nullptr);
    EXPECT_EQ(Model::LoadModel(""), nullptr);
    // A document whose master mesh file is gone.
    const std::string meshFile = SavedMeshFile(good);
    fs::rename(meshFile, base + "/kept.msh");
    EXPECT_EQ(Model::LoadModel(good), nullptr);
    EXPECT_EQ(MasterMesh::getInstance().GetElementStoragePtr()->Size(), 0u);
    fs::rename(base + "/kept.msh", meshFile);
    // The same document loads afterwards (the failed attempt closed it).
    model = Model::LoadModel(good);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetModelName(), "Plate");
}

TEST_F(PersistenceFixture, OneModelHoldsTheMasterMeshAtATime) {
    const std::string otherBase = MakeTempDirectory("vorn_model_persist_other");
    FillMasterMesh(2, 100);  // 8 triangles
    ASSERT_TRUE(model->SaveModel());
    const std::string first = model->GetLastSaveLocation();
    const std::string firstBytes = ReadFile(first);
    // The second model takes the master mesh, emptied; it hands its own mesh
    // directory to the mesh library.
    Model* other = new Model(Configuration(otherBase, "Other"));
    EXPECT_TRUE(other->HoldsMasterMesh());
    EXPECT_FALSE(model->HoldsMasterMesh());
    EXPECT_EQ(MasterMesh::getInstance().GetElementStoragePtr()->Size(), 0u);

    // The first model refuses every call that would read or write the other
    // model's mesh, naming the holder; its files stay as they were.
    const std::vector<std::pair<const char*, std::function<void()>>> refused = {
        {"save", [&] { model->SaveModel(); }},
        {"clear", [&] { model->ClearModel(); }},
        {"delete", [&] { model->DeleteModelInstance(1); }},
        {"set", [&] { model->AddMeshSet(1, {1}, {}); }},
        {"profile", [&] { model->GetSolverProfile(); }},
    };
    for (const auto& [name, call] : refused) {
        try {
            call();
            ADD_FAILURE() << name << " was not refused";
        } catch (const LumarcException& e) {
            EXPECT_NE(std::string(e.what()).find("model 'Other' (" + otherBase + "/Other.cbf) holds it now"),
                      std::string::npos)
                << name << ": " << e.what();
        }
    }
    EXPECT_EQ(ReadFile(first), firstBytes);

    // A load that fails before it reaches the master mesh leaves the holder's
    // mesh where it is; so does closing the model that lost it.
    FillMasterMesh(3, 100);  // 18 triangles
    EXPECT_EQ(Model::LoadModel(otherBase + "/missing.cbf"), nullptr);
    EXPECT_TRUE(other->HoldsMasterMesh());
    ASSERT_TRUE(Model::CloseModel(model));
    model = nullptr;
    EXPECT_EQ(MasterMesh::getInstance().GetElementStoragePtr()->Size(), 18u);
    ASSERT_TRUE(other->SaveModel());
    const std::string second = other->GetLastSaveLocation();
    ASSERT_TRUE(Model::CloseModel(other));

    // Each document reloads with its own mesh.
    model = Model::LoadModel(second);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(MasterMesh::getInstance().GetElementStoragePtr()->Size(), 18u);
    ASSERT_TRUE(Model::CloseModel(model));
    model = Model::LoadModel(first);
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->HoldsMasterMesh());
    EXPECT_EQ(MasterMesh::getInstance().GetElementStoragePtr()->Size(), 8u);
    EXPECT_EQ(MasterMesh::getInstance().GetActiveNodeIDs().size(), 9u);
    fs::remove_all(otherBase);
}

TEST_F(PersistenceFixture, ClearReturnsToANewModel) {
    const int container = model->AddContainer("C").GetInstanceID();
    model->AddFile("f", container);
    const int part = model->AddFile("Part", container).GetInstanceID();
    const std::string own =
        base + "/geo/" +
        model->AddGeometry(part, Wrap(BRepPrimAPI_MakeBox(1.0, 2.0, 3.0).Shape()), false, false, {})
            .GetCurrentT2GFileName();
    FillMasterMesh(2, 100);
    WriteFile(base + "/geo/old.t2g", "x");
    ASSERT_TRUE(model->ClearModel());
    EXPECT_TRUE(model->GetAddedItemIDs().empty());
    EXPECT_FALSE(model->GetModelItemInstance(container).IsValid());
    EXPECT_TRUE(fs::exists(own));  // the disk is the next save's
    EXPECT_TRUE(fs::exists(base + "/geo/old.t2g"));
    EXPECT_EQ(MasterMesh::getInstance().GetElementStoragePtr()->Size(), 0u);
    EXPECT_EQ(model->GetModelName(), "Plate");
    EXPECT_EQ(model->GetModelVersion(), "25.04.21");
    EXPECT_EQ(model->AddContainer("again").GetInstanceID(), 1);
    ASSERT_TRUE(model->SaveModel());
    EXPECT_FALSE(fs::exists(own));  // its document no longer names it
    EXPECT_TRUE(fs::exists(base + "/geo/old.t2g"));  // no model's own: the sweep leaves it
    Reload();
    EXPECT_EQ(model->GetAddedItemIDs(), (std::vector<int>{1}));
}

TEST_F(PersistenceFixture, Utf8DirectoryAndModelNameKeepTheirBytes) {
    const std::string directory = base + "/Modell \xC3\xA4\xE2\x80\x93\xE6\xBC\xA2";
    fs::create_directory(directory);
    ASSERT_TRUE(Model::CloseModel(model));
    model = new Model(Configuration(directory, "Pl\xC3\xA4tte \xE2\x9C\x93"));
    model->AddContainer("Geometry \xC3\xB8");
    ASSERT_TRUE(model->SaveModel());
    EXPECT_EQ(model->GetLastSaveLocation(), directory + "/Pl\xC3\xA4tte \xE2\x9C\x93.cbf");
    EXPECT_TRUE(fs::is_regular_file(model->GetLastSaveLocation()));
    Reload();
    EXPECT_EQ(model->GetModelName(), "Pl\xC3\xA4tte \xE2\x9C\x93");
    EXPECT_EQ(model->GetModelDirectory(), directory);
    EXPECT_EQ(model->GetModelItemInstance(1).GetItemDisplayName(), "Geometry \xC3\xB8");
}

// The child of this test is a fresh run of the test binary that executes
// only this test: no model has been constructed in it when it loads.
TEST(ModelLoadFreshProcessDeathTest, LoadWorksBeforeAnyModelWasConstructed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool child = !GTEST_FLAG_GET(internal_run_death_test).empty();
    std::string base;
    if (!child) {
        base = MakeTempDirectory("vorn_model_fresh_load");
        Model* model = new Model(Configuration(base, "Fresh"));
        model->AddContainer("C");
        ASSERT_TRUE(model->SaveModel());
        ::setenv("VORN_MODEL_TEST_DOCUMENT", model->GetLastSaveLocation().c_str(), 1);
        Model::CloseModel(model);
    }
    EXPECT_EXIT(
        {
            Model* loaded = Model::LoadModel(std::getenv("VORN_MODEL_TEST_DOCUMENT"));
            const bool ok = loaded && loaded->GetModelName() == "Fresh" && loaded->GetAddedItemIDs().size() == 1;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    if (!child) fs::remove_all(base);
}
