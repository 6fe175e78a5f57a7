// The model document, its items and the item tree.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <TDF_ChildIterator.hxx>
#include <TDataStd_Integer.hxx>
#include <TDataStd_IntegerArray.hxx>
#include <TDataStd_Real.hxx>

#include "core/Diagnostics/LumarcException.h"
#include "model/ModelInstances/ModelInstanceLoader.h"
#include "model/ModelInstances/ModelItemInstance.h"
#include "model/tests/ModelTestSupport.h"

using namespace Vorn;
using namespace VornModelTest;
namespace fs = std::filesystem;

namespace {

// A label without an integer array gives the empty range {1, 0}, which compares unequal to any
// real bounds instead of failing.
std::pair<int, int> ArrayBounds(const TDF_Label& label) {
    Handle(TDataStd_IntegerArray) array;
    if (!label.FindAttribute(TDataStd_IntegerArray::GetID(), array)) return {1, 0};
    return {array->Lower(), array->Upper()};
}

}  // namespace

TEST_F(ModelFixture, NewModelHasNameVersionDirectoriesAndNoItems) {
    EXPECT_EQ(model->GetModelName(), "Plate");
    EXPECT_EQ(model->GetModelVersion(), "25.04.21");
    EXPECT_TRUE(model->GetAddedItemIDs().empty());
    // A model never saved has no save location; the asset directories already exist from
    // construction.
    EXPECT_EQ(model->GetLastSaveLocation(), "");
    EXPECT_EQ(model->GetDocumentPath(), base + "/Plate.cbf");
    EXPECT_EQ(model->GetGeometryAssetDirectory(), base + "/geo");
    EXPECT_EQ(model->GetMeshAssetDirectory(), base + "/mesh");
    EXPECT_TRUE(fs::is_directory(base + "/geo"));
    EXPECT_TRUE(fs::is_directory(base + "/mesh"));
    model->SetModelName("Other");
    EXPECT_EQ(model->GetModelName(), "Other");
}

TEST_F(ModelFixture, ConstructionRemovesNothingAndASaveSweepsNoFileOfAnotherModel) {
    // Files placed before a second model is built in the same base: a T2G file with no owner
    // identity in its name, and two unrelated files.
    WriteFile(base + "/geo/old.t2g", "x");
    WriteFile(base + "/geo/notes.txt", "keep");
    WriteFile(base + "/keep.txt", "keep");
    Model second(Configuration(base, "Second"));
    EXPECT_EQ(ReadFile(base + "/geo/old.t2g"), "x");
    ASSERT_TRUE(second.SaveModel());
    // The name of old.t2g carries no model's owner identity, so the save's sweep treats it as no
    // file of this model and leaves it.
    EXPECT_TRUE(fs::exists(base + "/geo/old.t2g"));  // no model's own: the sweep leaves it
    EXPECT_TRUE(fs::is_directory(base + "/geo"));
    EXPECT_EQ(ReadFile(base + "/geo/notes.txt"), "keep");
    EXPECT_EQ(ReadFile(base + "/keep.txt"), "keep");
}

TEST_F(ModelFixture, ModelNameNeverLeavesTheModelDirectory) {
    // Path parts in the model name must not move the document out of the base directory.
    ModelConfiguration configuration = Configuration(base, "../../evil/name");
    Model named(configuration);
    EXPECT_EQ(fs::path(named.GetDocumentPath()).parent_path(), fs::path(base));
    // A name of 10,000 characters: the file name is cut to 255 bytes at a
    // character boundary and ends in the whole name's checksum, and the
    // model saves.
    std::string longName(250, 'x');
    while (longName.size() < 250 + 2 * 9750) longName += "\xC3\xA4";
    Model shortened(Configuration(base, longName));
    const std::string fileName = fs::path(shortened.GetDocumentPath()).filename().string();
    EXPECT_EQ(fileName.size(), 255u);
    // The first 233 bytes (251 − 18) are kept x characters, followed by "%%"; the remaining 20
    // bytes hold the checksum and extension, so the name is exactly 255 bytes.
    EXPECT_EQ(fileName.substr(0, 251 - 18), std::string(251 - 18, 'x'));
    EXPECT_EQ(fileName.substr(251 - 18, 2), "%%");
    EXPECT_TRUE(shortened.SaveModel());
    EXPECT_TRUE(fs::is_regular_file(shortened.GetDocumentPath()));
    // An empty base path is the current directory.
    const fs::path previous = fs::current_path();
    // The working directory is switched to the temporary base because an empty base path resolves
    // to "."; the inner block destroys the model before it is restored.
    fs::current_path(base);
    {
        Model empty(Configuration("", "Rel"));
        EXPECT_EQ(empty.GetDocumentPath(), "./Rel.cbf");
        EXPECT_EQ(empty.GetMeshAssetDirectory(), "./mesh");
    }
    fs::current_path(previous);
}

TEST(ModelPaths, UnsafeAssetPathsAreRefusedBeforeTheDiskIsTouched) {
    const std::string root = MakeTempDirectory("vorn_model_paths");
    const std::string base = root + "/base";
    fs::create_directory(base);
    WriteFile(root + "/sentinel", "parent");
    WriteFile(base + "/sentinel", "base");
    // Each entry is empty, absolute, climbs out with "..", names the base itself, or is a
    // Windows-style path; "./geo" is accepted while "." and "geo/.." are not, because only the
    // latter resolve to the base itself.
    const std::vector<std::string> unsafe = {"", "/abs", "../up", "a/../../up", ".", "./", "geo/..",
                                             "..\\up", "C:\\x"};
    for (const std::string& path : unsafe) {
        for (int which = 0; which < 2; ++which) {
            ModelConfiguration configuration = Configuration(base);
            (which == 0 ? configuration.GeometryAssetExportsPath : configuration.MeshAssetExportsPath) = path;
            EXPECT_THROW(Model model(configuration), LumarcException) << "'" << path << "'";
        }
        EXPECT_FALSE(Model::IsSafeAssetPath(path)) << path;
    }
    EXPECT_TRUE(Model::IsSafeAssetPath("assets/geo"));
    EXPECT_TRUE(Model::IsSafeAssetPath("./geo"));
    EXPECT_EQ(ReadFile(root + "/sentinel"), "parent");
    EXPECT_EQ(ReadFile(base + "/sentinel"), "base");
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(base)) entries.push_back(entry.path().filename());
    // The base holds only its sentinel afterwards, so no refused construction created a directory.
    EXPECT_EQ(entries, std::vector<std::string>{"sentinel"});
    fs::remove_all(root);
}

TEST(ModelPaths, AssetDirectoriesAreCheckedWithTheirLinksResolved) {
    const std::string root = MakeTempDirectory("vorn_model_links");
    const std::string base = root + "/base";
    fs::create_directories(base + "/real");
    fs::create_directories(root + "/outside/geo");
    WriteFile(root + "/outside/geo/sentinel", "keep");
    // Links out of the base, to a folder inside it, to the base itself, to nothing, and to
    // themselves.
    fs::create_directory_symlink(root + "/outside", base + "/out");
    fs::create_directory_symlink(base + "/real", base + "/in");
    fs::create_directory_symlink(base, base + "/self");
    fs::create_directory_symlink(root + "/nowhere", base + "/dangling");
    fs::create_directory_symlink(base + "/loop", base + "/loop");
    // A base reached through a link resolves too.
    fs::create_directory_symlink(base, root + "/baselink");
    const std::string resolvedBase = fs::canonical(base).string();

    // Accepted paths resolve through their links to canonical directories inside the base;
    // "self/geo" lands back at base/geo.
    const std::vector<std::pair<std::string, std::string>> accepted = {
        {"geo", resolvedBase + "/geo"},
        {"in/geo", resolvedBase + "/real/geo"},
        {"./real", resolvedBase + "/real"},
        {"self/geo", resolvedBase + "/geo"},
    };
    for (const auto& [path, expected] : accepted) {
        EXPECT_EQ(Model::ResolveAssetDirectory(base, path), expected) << path;
        // The same results must come from a base that is itself reached through a link.
        EXPECT_EQ(Model::ResolveAssetDirectory(root + "/baselink", path), expected) << path;
    }
    // Refused: paths leading outside, paths equal to the base ("self", "self/."), dangling and
    // looping links, and "..".
    for (const std::string& path : {"out/geo", "out", "self", "self/.", "dangling/geo", "loop/geo", "../x"}) {
        EXPECT_THROW(Model::ResolveAssetDirectory(base, path), LumarcException) << path;
        ModelConfiguration configuration = Configuration(base);
        configuration.GeometryAssetExportsPath = path;
        EXPECT_THROW(Model model(configuration), LumarcException) << path;
    }
    EXPECT_EQ(ReadFile(root + "/outside/geo/sentinel"), "keep");
    EXPECT_FALSE(fs::exists(base + "/mesh"));  // refused before anything was made
    fs::remove_all(root);
}

TEST_F(ModelFixture, TreeIsBuiltNestedAndWalked) {
    const int container = model->AddContainer("Geometry").GetInstanceID();
    const ModelItemInstance folderA = model->AddFolder("A", container);
    const int a1 = model->AddFile("a1", folderA.GetInstanceID()).GetInstanceID();
    const int a2 = model->AddFile("a2", folderA.GetInstanceID()).GetInstanceID();
    const int b = model->AddFile("b", container).GetInstanceID();
    const int A = folderA.GetInstanceID();

    // Added IDs come in creation order; the full nested list is depth first, a folder before its
    // children, while the direct list holds only A and b.
    EXPECT_EQ(model->GetAddedItemIDs(), (std::vector<int>{container, A, a1, a2, b}));
    EXPECT_EQ(model->GetAllNestedComponentIDs(container), (std::vector<int>{A, a1, a2, b}));
    EXPECT_EQ(model->GetNestedComponentIDs(container), (std::vector<int>{A, b}));
    EXPECT_EQ(model->GetItemNestingLevel(a1), 2);
    // Ancestors run from the nearest parent up; a container's parent is 0 and its nesting level 0.
    EXPECT_EQ(model->GetAllAncestors(a1), (std::vector<int>{A, container}));
    EXPECT_EQ(model->GetItemParentID(container), 0);
    EXPECT_EQ(model->GetItemNestingLevel(container), 0);
    EXPECT_EQ(model->GetContainerIdByName("Geometry"), container);
    EXPECT_EQ(model->GetContainerIdByName("Nope"), -1);

    // Array bounds: folders and containers 0..256, files 0..2; element 0 is the parent.
    EXPECT_EQ(ArrayBounds(folderA.GetLabel()), std::make_pair(0, 256));
    EXPECT_EQ(ArrayBounds(model->GetModelItemInstance(a1).GetLabel()), std::make_pair(0, 2));
    EXPECT_EQ(model->GetModelItemInstance(a1).GetItemType(), ITEM_TYPE_FILE);
    EXPECT_EQ(model->GetModelItemInstance(A).GetItemType(), ITEM_TYPE_FOLDER);
    EXPECT_EQ(model->GetModelItemInstance(container).GetItemType(), ITEM_TYPE_CONTAINER);
    EXPECT_EQ(model->GetModelItemInstance(a1).GetStoredEntityType(), STORAGE_ONLY_ENTITY);
}

TEST_F(ModelFixture, RefusedAddsChangeNothing) {
    const int container = model->AddContainer("C").GetInstanceID();
    const int file = model->AddFile("f", container).GetInstanceID();
    const std::vector<int> before = model->GetAddedItemIDs();
    // A file as parent, an unknown ID, −1 and 0 are all refused for folders and files alike.
    for (int parent : {file, 9999, -1, 0}) {
        EXPECT_THROW(model->AddFolder("x", parent), LumarcException) << parent;
        EXPECT_THROW(model->AddFile("x", parent), LumarcException) << parent;
    }
    EXPECT_EQ(model->GetAddedItemIDs(), before);
    // The next item gets the next ID: no ID was lost on the refusals.
    EXPECT_EQ(model->AddFile("g", container).GetInstanceID(), file + 1);
}

TEST_F(ModelFixture, TwoHundredFiftySeventhChildIsRefusedBeforeAnythingIsCreated) {
    const int container = model->AddContainer("C").GetInstanceID();
    // Elements 1 to 256 of the container's array hold the children and element 0 the parent, so
    // 256 files fill it.
    for (int i = 0; i < 256; ++i) model->AddFile("f" + std::to_string(i), container);
    EXPECT_EQ(model->GetNestedComponentIDs(container).size(), 256u);
    const std::vector<int> before = model->GetAddedItemIDs();
    EXPECT_THROW(model->AddFile("one too many", container), LumarcException);
    EXPECT_THROW(model->AddFolder("one too many", container), LumarcException);
    EXPECT_EQ(model->GetAddedItemIDs(), before);
    // The refusals took no ID: the next container gets the last added ID plus one.
    EXPECT_EQ(model->AddContainer("D").GetInstanceID(), before.back() + 1);
}

TEST_F(ModelFixture, UnknownIdsGiveErrorsOrEmptyAnswers) {
    const ModelItemInstance missing = model->GetModelItemInstance(42);
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing.GetErrorMessage(), "No item instance label found under 42");
    EXPECT_THROW(model->GetItemParentID(42), LumarcException);
    EXPECT_THROW(model->GetAllAncestors(42), LumarcException);
    EXPECT_THROW(model->GetItemNestingLevel(42), LumarcException);
    // Nested-ID queries answer an unknown ID with an empty list, while parent, ancestor and level
    // queries throw.
    EXPECT_TRUE(model->GetNestedComponentIDs(42).empty());
    EXPECT_TRUE(model->GetAllNestedComponentIDs(42).empty());
}

TEST_F(ModelFixture, SetContainerKeepsFileNamesUnique) {
    const int set = model->AddContainer("Set").GetInstanceID();
    const int other = model->AddContainer("Other").GetInstanceID();
    std::vector<std::string> setNames, otherNames;
    for (int i = 0; i < 3; ++i) {
        setNames.push_back(model->AddFile("part", set).GetItemDisplayName());
        otherNames.push_back(model->AddFile("part", other).GetItemDisplayName());
    }
    // In the container named Set a repeated name gets "_copy" once per existing duplicate; in
    // Other duplicates stay as given.
    EXPECT_EQ(setNames, (std::vector<std::string>{"part", "part_copy", "part_copy_copy"}));
    EXPECT_EQ(otherNames, (std::vector<std::string>{"part", "part", "part"}));
}

TEST_F(ModelFixture, VisibilityIsInheritedFromTheParent) {
    ModelItemInstance container = model->AddContainer("C");
    EXPECT_TRUE(container.GetIsVisible());
    ModelItemInstance folder = model->AddFolder("F", container.GetInstanceID());
    ASSERT_TRUE(folder.SetItemVisibility(false));
    // A new item takes its parent's visibility when it is created: G under the hidden F starts
    // hidden, H under the visible container visible.
    EXPECT_FALSE(model->AddFolder("G", folder.GetInstanceID()).GetIsVisible());
    EXPECT_TRUE(model->AddFolder("H", container.GetInstanceID()).GetIsVisible());
}

TEST_F(ModelFixture, ItemAttributesReadBack) {
    const int container = model->AddContainer("C").GetInstanceID();
    ModelItemInstance file = model->AddFile("Ω-Träger ✓", container);
    ASSERT_TRUE(file.SetItemColor(Palette::GetSpecificColor(1, 2, 3)));
    ASSERT_TRUE(file.SetItemVisibility(false));
    ASSERT_TRUE(file.SetItemOpacity(0.5));
    const ModelItemInstance read = model->GetModelItemInstance(file.GetInstanceID());
    // The multi-byte display name and every attribute set above read back from a fresh instance of
    // the same label.
    EXPECT_EQ(read.GetItemDisplayName(), "Ω-Träger ✓");
    EXPECT_TRUE(Palette::AreSame(read.GetItemColor(), Palette::GetSpecificColor(1, 2, 3)));
    EXPECT_FALSE(read.GetIsVisible());
    EXPECT_DOUBLE_EQ(read.GetItemOpacity(), 0.5);
    EXPECT_TRUE(read.HasVisibilityControl());
}

TEST_F(ModelFixture, OpacityRangeIsEnforced) {
    ModelItemInstance file = model->AddFile("f", model->AddContainer("C").GetInstanceID());
    // Both ends of the range 0 to 1 are accepted; values outside it, NaN and infinity are refused.
    EXPECT_TRUE(file.SetItemOpacity(1.0));
    EXPECT_TRUE(file.SetItemOpacity(0.0));
    for (double bad : {1.5, -0.1, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(file.SetItemOpacity(bad)) << bad;
    }
    // The refusals left the last accepted value, 0.0, in the instance and in the document.
    EXPECT_EQ(file.GetItemOpacity(), 0.0);
    EXPECT_DOUBLE_EQ(model->GetModelItemInstance(file.GetInstanceID()).GetItemOpacity(), 0.0);
}

TEST_F(ModelFixture, ItemSettersRefuseAnIdTakenAndAParentOutsideOrBelow) {
    const int g = model->AddContainer("G").GetInstanceID();
    ModelItemInstance f = model->AddFolder("F", g);
    ModelItemInstance a = model->AddFile("a", f.GetInstanceID());
    // An ID already taken, an unknown parent, the item itself and a descendant of the item (F
    // under a) are refused by exception.
    EXPECT_THROW(a.SetItemId(g), std::invalid_argument);
    EXPECT_THROW(a.SetParentId(9999), std::invalid_argument);
    EXPECT_THROW(a.SetParentId(a.GetInstanceID()), std::invalid_argument);
    EXPECT_THROW(f.SetParentId(a.GetInstanceID()), std::invalid_argument);
    EXPECT_EQ(model->GetModelItemInstance(g).GetItemDisplayName(), "G");
    EXPECT_EQ(model->GetModelItemInstance(a.GetInstanceID()).GetItemDisplayName(), "a");
    EXPECT_EQ(model->GetItemParentID(a.GetInstanceID()), f.GetInstanceID());
    EXPECT_EQ(model->GetItemParentID(f.GetInstanceID()), g);
    // Healthy values: the parent's nested IDs stay as they were.
    EXPECT_TRUE(a.SetParentId(g));
    EXPECT_EQ(model->GetNestedComponentIDs(g), std::vector<int>{f.GetInstanceID()});
    EXPECT_TRUE(a.SetItemId(1000));
    EXPECT_EQ(model->GetModelItemInstance(1000).GetItemDisplayName(), "a");
}

TEST_F(ModelFixture, AnAddThatCannotNestLeavesNoHalfItem) {
    // A container stored under ID 0, as a damaged document or an earlier
    // release's set_item_id left it: it is found under 0, but 0 is no
    // parent ID, so nesting the new item fails after it was written.
    ModelItemInstance container = model->AddContainer("C");
    const std::vector<int> added = model->GetAddedItemIDs();
    // Storing 0 as the container's ID makes it findable under 0, but 0 is no parent ID, so nesting
    // a new item fails after its label was written.
    TDataStd_Integer::Set(container.GetLabel(), 0);
    EXPECT_THROW(model->AddFile("f", 0), LumarcException);
    EXPECT_THROW(model->AddFolder("d", 0), LumarcException);
    EXPECT_EQ(model->GetAddedItemIDs(), added);
    EXPECT_TRUE(model->GetNestedComponentIDs(0).empty());
    // No child label under the container may keep an item ID attribute from the refused adds.
    for (TDF_ChildIterator it(container.GetLabel(), Standard_True); it.More(); it.Next()) {
        EXPECT_FALSE(it.Value().IsAttribute(TDataStd_Integer::GetID())) << it.Value().Tag();
    }
    // The IDs the refused items had taken are free again.
    EXPECT_EQ(model->AddContainer("next").GetInstanceID(), container.GetInstanceID() + 1);
}

TEST_F(ModelFixture, InvalidAndLabelLessInstancesAnswerWithoutFrameworkFailures) {
    ModelItemInstance invalid = model->GetModelItemInstance(77);
    // An unknown ID yields an invalid instance whose getters answer −1 or empty and whose setters
    // return false, while GetNewChildLabel and SetParentId(0) throw.
    EXPECT_EQ(invalid.GetParentID(), -1);
    EXPECT_TRUE(invalid.GetDirectlyNestedItemIDs().empty());
    EXPECT_FALSE(invalid.SetItemId(3));
    EXPECT_FALSE(invalid.SetParentId(3));
    EXPECT_FALSE(invalid.SetItemName("x"));
    EXPECT_FALSE(invalid.SetItemVisibility(true));
    EXPECT_FALSE(invalid.SetItemColor(Color()));
    EXPECT_FALSE(invalid.SetItemOpacity(0.5));
    EXPECT_THROW(invalid.GetNewChildLabel(), LumarcException);
    EXPECT_THROW(invalid.SetParentId(0), LumarcException);

    // A default-constructed instance counts as valid with ID −1 but has no label, so renaming it
    // fails.
    ModelItemInstance placeholder;
    EXPECT_TRUE(placeholder.IsValid());
    EXPECT_EQ(placeholder.GetInstanceID(), -1);
    EXPECT_FALSE(placeholder.SetItemName("x"));
}

TEST_F(ModelFixture, RewritingAFolderAsFileDropsItsNestingButAFileKeepsItsParent) {
    const int container = model->AddContainer("C").GetInstanceID();
    ModelItemInstance folder = model->AddFolder("F", container);
    model->AddFile("inner", folder.GetInstanceID());
    // Writing a folder's label again as a file shrinks its array to 0..2 and resets the parent
    // element to 0, so the nested children are dropped.
    ModelItemInstance rewritten(folder.GetLabel(), folder.GetInstanceID(), ITEM_TYPE_FILE,
                                GEOMETRY_ENTITY, "F", true);
    EXPECT_EQ(ArrayBounds(folder.GetLabel()), std::make_pair(0, 2));
    EXPECT_EQ(rewritten.GetParentID(), 0);
    EXPECT_TRUE(rewritten.GetDirectlyNestedItemIDs().empty());

    ModelItemInstance file = model->AddFile("file", container);
    // Rewriting a file as a file keeps its parent and stores the new entity type in the document.
    ModelItemInstance again(file.GetLabel(), file.GetInstanceID(), ITEM_TYPE_FILE, MESH_SET_ENTITY,
                            "file", true);
    EXPECT_EQ(again.GetParentID(), container);
    EXPECT_EQ(model->GetModelItemInstance(file.GetInstanceID()).GetStoredEntityType(), MESH_SET_ENTITY);
}
