// Deleting items with everything nested in them and what they store.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <TDataStd_Integer.hxx>
#include <TDataStd_IntegerArray.hxx>

#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "model/ModelInstances/ModelItemInstance.h"
#include "model/tests/ModelTestSupport.h"

using namespace Vorn;
using namespace VornModelTest;

namespace {

bool Contains(const std::vector<int>& values, int value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

// Deleting folder A removes A and its two files but leaves the container and its other file b. The
// freed IDs are handed out again, and IDs that were never assigned delete nothing.
TEST_F(ModelFixture, DeletingAFolderRemovesItsSubtreeAndUnlinksIt) {
    const int container = model->AddContainer("C").GetInstanceID();
    const int A = model->AddFolder("A", container).GetInstanceID();
    const int a1 = model->AddFile("a1", A).GetInstanceID();
    const int a2 = model->AddFile("a2", A).GetInstanceID();
    const int b = model->AddFile("b", container).GetInstanceID();

    // The removed IDs come back with the folder first, then its files in the order they were
    // added.
    EXPECT_EQ(model->DeleteModelInstance(A), (std::vector<int>{A, a1, a2}));
    EXPECT_EQ(model->GetAddedItemIDs(), (std::vector<int>{container, b}));
    EXPECT_EQ(model->GetNestedComponentIDs(container), (std::vector<int>{b}));
    for (int id : {A, a1, a2}) {
        EXPECT_FALSE(model->GetModelItemInstance(id).IsValid()) << id;
        // Each removed ID is released in the ID container, so the next AddFile can take it back.
        EXPECT_FALSE(model->GetIDContainer()->IsInUse(static_cast<unsigned>(id))) << id;
    }
    // Freed IDs are handed out again, lowest first.
    EXPECT_EQ(model->AddFile("new", container).GetInstanceID(), A);
    // Neither 9999 nor A + 100 was ever assigned, so both calls return an empty list rather than
    // failing.
    EXPECT_TRUE(model->DeleteModelInstance(9999).empty());
    EXPECT_TRUE(model->DeleteModelInstance(A + 100).empty());
}

TEST_F(ModelFixture, DeletingATopLevelContainerRemovesEverything) {
    const int container = model->AddContainer("C").GetInstanceID();
    const int f = model->AddFolder("F", container).GetInstanceID();
    const int g = model->AddFolder("G", f).GetInstanceID();
    const int file = model->AddFile("x", g).GetInstanceID();
    const int other = model->AddContainer("D").GetInstanceID();
    LogCapture log;
    // The order is container, f, g, file: each item comes before the items nested in it, down to
    // the deepest file.
    EXPECT_EQ(model->DeleteModelInstance(container), (std::vector<int>{container, f, g, file}));
    // A top-level item has no parent to be unlinked from: no false alarm.
    EXPECT_FALSE(log.Has("[ERROR]")) << log.Text();
    EXPECT_FALSE(log.Has("nested under parent")) << log.Text();
    EXPECT_EQ(model->GetAddedItemIDs(), (std::vector<int>{other}));
    // Once the container is gone, looking up its name gives -1.
    EXPECT_EQ(model->GetContainerIdByName("C"), -1);
}

// 256 files fill the container's integer array of children. Removing the one at index 10 moves the
// 245 after it down by one, and the order of those that stay is unchanged.
TEST_F(ModelFixture, RemovingOneChildOfAFullFolderShiftsTheRest) {
    const int container = model->AddContainer("C").GetInstanceID();
    std::vector<int> files;
    for (int i = 0; i < 256; ++i) files.push_back(model->AddFile("f", container).GetInstanceID());
    model->DeleteModelInstance(files[10]);
    std::vector<int> expected = files;
    expected.erase(expected.begin() + 10);
    EXPECT_EQ(model->GetNestedComponentIDs(container), expected);
    Handle(TDataStd_IntegerArray) array;
    ASSERT_TRUE(model->GetModelItemInstance(container).GetLabel().FindAttribute(
        TDataStd_IntegerArray::GetID(), array));
    // After the shift, the slot read at 256 holds 0.
    EXPECT_EQ(array->Value(256), 0);
    // The freed slot can be used again.
    EXPECT_NO_THROW(model->AddFile("again", container));
}

// Deleting a folder also deletes the mesh sets of its files. The file whose set the master mesh
// lacks gives a log line, not an ERROR.
TEST_F(ModelFixture, DeletingAFolderDeletesTheMeshSetsOfItsFiles) {
    MasterMesh::deleteInstance();
    const int container = model->AddContainer("Set").GetInstanceID();
    const int folder = model->AddFolder("F", container).GetInstanceID();
    ModelItemInstance file = model->AddFile("s", folder);
    ModelItemInstance missing = model->AddFile("gone", folder);
    // Bind both files as mesh sets by hand; the master mesh holds only the
    // first one.
    for (ModelItemInstance* item : {&file, &missing}) {
        // Each file is rebuilt on its own label and ID as a MESH_SET_ENTITY, so the delete treats
        // it as a mesh set.
        ModelItemInstance(item->GetLabel(), item->GetInstanceID(), ITEM_TYPE_FILE, MESH_SET_ENTITY,
                          item->GetItemDisplayName(), true);
        TDataStd_Integer::Set(model->GetMeshRootLabel().FindChild(item->GetInstanceID(), Standard_True), 1);
    }
    MasterMesh::getInstance().CreateElementSet(file.GetInstanceID(), {});
    ASSERT_NE(MasterMesh::getInstance().GetMeshSet(file.GetInstanceID()), nullptr);

    LogCapture log;
    const std::vector<int> removed = model->DeleteModelInstance(folder);
    EXPECT_TRUE(log.Has("The master mesh holds no mesh set " + std::to_string(missing.GetInstanceID()))) << log.Text();
    EXPECT_FALSE(log.Has("[ERROR]")) << log.Text();
    EXPECT_TRUE(Contains(removed, file.GetInstanceID()));
    EXPECT_TRUE(Contains(removed, missing.GetInstanceID()));
    EXPECT_EQ(MasterMesh::getInstance().GetMeshSet(file.GetInstanceID()), nullptr);
    EXPECT_FALSE(model->GetMeshRootLabel().FindChild(file.GetInstanceID(), Standard_False).HasAttribute());
    // The next file takes the set's old ID and meets no stale set.
    const int reused = model->AddFile("next", container).GetInstanceID();
    // The folder had the lowest of the freed IDs, and the lowest free ID is handed out first.
    EXPECT_EQ(reused, folder);
    EXPECT_EQ(MasterMesh::getInstance().GetMeshSet(file.GetInstanceID()), nullptr);
    // The singleton is reset so that the next test starts with an empty master mesh.
    MasterMesh::deleteInstance();
}
