// Mesh component and mesh set instances: placing meshes and making sets on
// file items, refusals that change nothing, lookups and the asset labels.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include <TDF_ChildIterator.hxx>
#include <TDataStd_Integer.hxx>
#include <TDataStd_IntegerArray.hxx>
#include <TDataStd_Name.hxx>

#include "core/Diagnostics/LumarcException.h"
#include "geometry/Common/LabelHandler.h"
#include "mesh/tests/MeshTestSupport.h"
#include "model/tests/ModelTestSupport.h"

using namespace Vorn;
using namespace VornModelTest;

namespace {

// Turns an unordered ID set into a std::set, so that EXPECT_EQ compares contents without regard to
// hash order and prints the IDs in ascending order when it fails.
std::set<int> Sorted(const std::unordered_set<int>& ids) { return std::set<int>(ids.begin(), ids.end()); }

std::vector<int> StoredArray(const TDF_Label& label)
{
    std::vector<int> values;
    // The result of GetIntegerArray is not checked here. Tests that must tell a missing array from
    // an empty one call HasArray as well.
    Core::LabelHandler::GetIntegerArray(label, values);
    return values;
}

// Tells a label with no integer array apart from one with an empty array. The emptied-set tests
// expect the array to be removed, not just emptied.
bool HasArray(const TDF_Label& label) { return label.IsAttribute(TDataStd_IntegerArray::GetID()); }

// A model with the containers "Mesh" and "Set" and a file in each, over a
// fresh master mesh.
class MeshInstancesTest : public ModelFixture {
protected:
    void SetUp() override {
        // The master mesh is a singleton shared by every test. It is dropped before the fixture
        // builds the model, so each model starts over an empty master mesh. TearDown drops it
        // again after the model is gone.
        MasterMesh::deleteInstance();
        ModelFixture::SetUp();
        // Four item IDs are taken here: two containers, the mesh file "Plate" and the set file
        // "Corners". The tests read them back through these fields.
        meshContainer = model->AddContainer("Mesh").GetInstanceID();
        setContainer = model->AddContainer("Set").GetInstanceID();
        plate = model->AddFile("Plate", meshContainer).GetInstanceID();
        setFile = model->AddFile("Corners", setContainer).GetInstanceID();
        master = &MasterMesh::getInstance();
    }
    void TearDown() override {
        ModelFixture::TearDown();
        MasterMesh::deleteInstance();
    }

    // The ID the next new item would get (taken and given back).
    int NextFreeId() {
        // Takes an ID and gives it straight back. The tests assume the returned ID is handed out
        // again next, so comparing NextFreeId before and after a call shows whether that call kept
        // an ID.
        const int id = static_cast<int>(model->GetIDContainer()->AddNewInstanceId());
        model->GetIDContainer()->ReleaseInstanceId(static_cast<unsigned int>(id));
        return id;
    }

    // FindChild with false does not create the child. An item that never got a mesh asset yields a
    // null label, which the preview test checks with IsNull.
    TDF_Label AssetLabel(int id) { return model->GetMeshRootLabel().FindChild(id, false); }

    // Keys are shape numbers written as decimal strings, and values are SolverElementType numbers.
    // Only key "2" is given, so every element of the triangle grids gets S3.
    std::unordered_map<std::string, int> solverTypes{{"2", static_cast<int>(SolverElementType::S3)}};
    int meshContainer = -1, setContainer = -1, plate = -1, setFile = -1;
    MasterMesh* master = nullptr;
};

TEST_F(MeshInstancesTest, AddMeshBindsTheFileAndExtendsItsComponent)
{
    // The colour is read before the file becomes a mesh component, to show that binding the mesh
    // keeps it.
    const Color colour = model->GetModelItemInstance(plate).GetItemColor();
    // AddMesh takes four fresh IDs, one per dimension 0 to 3. The loop below expects them to be
    // consecutive, starting at the ID that is free now.
    const int firstSetId = NextFreeId();
    Mesh grid = Testing::MakeTriangleGrid(2);
    // The last argument false places the mesh. True only previews it, as the next test shows.
    // MakeTriangleGrid(2) yields 8 triangles, and MakeTriangleGrid(1) yields 2.
    const MeshTransaction first = model->AddMesh(plate, grid, solverTypes, false);
    EXPECT_EQ(first.meshComponentId, plate);
    EXPECT_EQ(first.connectivity.size(), 8u);

    const ModelItemInstance item = model->GetModelItemInstance(plate);
    EXPECT_EQ(item.GetStoredEntityType(), MESH_COMPONENT_ENTITY);
    EXPECT_EQ(item.GetItemColor().R, colour.R);
    EXPECT_EQ(item.GetItemColor().G, colour.G);
    EXPECT_EQ(item.GetItemColor().B, colour.B);

    // Asset label: the file name, per dimension the set ID, and an element
    // array only where there are elements.
    const TDF_Label asset = AssetLabel(plate);
    std::string name;
    ASSERT_TRUE(Core::LabelHandler::GetName(asset, name));
    EXPECT_EQ(name, std::to_string(plate) + "_Plate");
    // Each of the four dimension children holds its set ID. Only child 2 gets an element array,
    // because the triangle grid has elements in dimension 2 alone.
    for (int d = 0; d < 4; ++d) {
        int setId = 0;
        ASSERT_TRUE(Core::LabelHandler::GetInteger(asset.FindChild(d, false), setId));
        EXPECT_EQ(setId, firstSetId + d);
        EXPECT_EQ(HasArray(asset.FindChild(d, false)), d == 2) << d;
    }
    EXPECT_EQ(StoredArray(asset.FindChild(2, false)).size(), 8u);

    MeshComponentInstance instance = model->GetMeshComponentInstance(plate);
    ASSERT_TRUE(instance.IsValid()) << instance.GetErrorMessage();
    ComponentMesh component = instance.GetComponentMesh();
    EXPECT_EQ(component.GetElementsByDimension(ElementDimension::TWO)->GetElementCount(), 8u);
    // first.elements[0] is the ID of the first placed element. Its solver model comes from the "2"
    // entry of solverTypes.
    EXPECT_EQ(master->GetElementStoragePtr()->GetElement(first.elements[0]).ElementModel, SolverElementType::S3);

    // A second mesh extends the same component and takes no new IDs.
    const int next = NextFreeId();
    Mesh more = Testing::MakeTriangleGrid(1);
    const MeshTransaction second = model->AddMesh(plate, more, solverTypes, false);
    EXPECT_EQ(second.connectivity.size(), 2u);
    // Extending the component reuses its four set IDs. The free ID is unchanged, and the
    // dimension-2 array grows from 8 to 10 entries.
    EXPECT_EQ(NextFreeId(), next);
    EXPECT_EQ(StoredArray(AssetLabel(plate).FindChild(2, false)).size(), 10u);
    EXPECT_EQ(master->GetComponentMesh(plate)->GetElementsByDimension(ElementDimension::TWO)->GetElementCount(), 10u);
    EXPECT_EQ(model->GetMeshComponentInstance(plate).GetComponentMesh().GetFileName(), std::to_string(plate) + "_Plate");
}

TEST_F(MeshInstancesTest, PreviewReturnsTheTransactionAndChangesNothing)
{
    const int next = NextFreeId();
    Mesh grid = Testing::MakeTriangleGrid(2);
    // Preview mode returns the full transaction: 8 connectivity entries for the 2x2 grid. It
    // leaves the item storage-only, the master mesh without a component or elements, no asset
    // label and no ID taken.
    const MeshTransaction preview = model->AddMesh(plate, grid, solverTypes, true);
    EXPECT_EQ(preview.connectivity.size(), 8u);
    EXPECT_EQ(model->GetModelItemInstance(plate).GetStoredEntityType(), STORAGE_ONLY_ENTITY);
    EXPECT_EQ(master->GetComponentMesh(plate), nullptr);
    EXPECT_EQ(master->GetElementStoragePtr()->Size(), 0u);
    EXPECT_TRUE(AssetLabel(plate).IsNull());
    EXPECT_EQ(NextFreeId(), next);
    // The previewed mesh itself can still be placed.
    EXPECT_TRUE(MeshEngineWrapper::getInstance().DoesMeshExist(grid));
    const MeshTransaction placedAfterPreview = model->AddMesh(plate, grid, solverTypes, false);
    EXPECT_EQ(placedAfterPreview.elements, preview.elements);
    EXPECT_EQ(placedAfterPreview.connectivity, preview.connectivity);
    EXPECT_FALSE(MeshEngineWrapper::getInstance().DoesMeshExist(grid));
    // Deleting the item also removes its elements from the master mesh. That is why only 8
    // elements are counted further down, after the new grid is placed on the recreated file.
    ASSERT_TRUE(model->DeleteModelInstance(plate).size() == 1u);
    plate = model->AddFile("Plate", meshContainer).GetInstanceID();

    // On an existing component: its sets and last transaction stay.
    Mesh real = Testing::MakeTriangleGrid(2);
    const MeshTransaction placed = model->AddMesh(plate, real, solverTypes, false);
    Mesh again = Testing::MakeTriangleGrid(1);
    // A preview on a component that already exists still returns its own transaction (2 entries
    // for one grid cell). The stored last transaction, the element count of 8 and the array of 8
    // all stay as they were.
    EXPECT_EQ(model->AddMesh(plate, again, solverTypes, true).connectivity.size(), 2u);
    const ComponentMesh* stored = master->GetComponentMesh(plate);
    EXPECT_EQ(stored->GetLastMeshTransaction().elements, placed.elements);
    EXPECT_EQ(master->GetElementStoragePtr()->Size(), 8u);
    EXPECT_EQ(StoredArray(AssetLabel(plate).FindChild(2, false)).size(), 8u);
}

TEST_F(MeshInstancesTest, RefusedAddMeshLeavesNoComponentSetOrId)
{
    // The folder and the node set give the cases a folder item and a file that already holds a
    // set. Both must be refused as mesh targets.
    const int folder = model->AddFolder("Parts", meshContainer).GetInstanceID();
    const Node node = master->AddNode(XYZ(0, 0, 0), false);
    model->AddMeshSet(setFile, {}, {static_cast<int>(node.NodeId)});
    struct Case {
        const char* name;
        int item;
        std::unordered_map<std::string, int> types;
        bool badArgument;  // std::invalid_argument rather than LumarcException
    };
    const int s3 = static_cast<int>(SolverElementType::S3);
    // The first six cases are refused with LumarcException: a wrong target item, or a solver
    // number that names no type. The last four are refused with std::invalid_argument, for keys
    // that are not plain decimal numbers of a known non-zero shape. A bad key is refused even next
    // to a valid "2".
    const Case cases[] = {
        {"unknown item", 4242, solverTypes, false},
        {"folder", folder, solverTypes, false},
        {"container", meshContainer, solverTypes, false},
        {"file holding a set", setFile, solverTypes, false},
        {"unknown solver type", plate, {{"2", 9999}}, false},
        {"negative solver type", plate, {{"3", -1}}, false},
        {"shape name as key", plate, {{"2", s3}, {"TRIANGLE_3NODE", s3}}, true},
        {"no shape's number", plate, {{"19", s3}}, true},
        {"shape 0", plate, {{"0", s3}}, true},
        {"number not in decimal", plate, {{"02", s3}}, true},
    };
    // The free ID is read once. Every refusal must leave it, the element storage and the component
    // map as they were before any call.
    const int next = NextFreeId();
    for (const Case& c : cases) {
        // A fresh grid is made on each pass, so IsUsedUp shows that this case's refused call did
        // not consume its mesh.
        Mesh grid = Testing::MakeTriangleGrid(1);
        std::unordered_map<std::string, int> types = c.types;
        if (c.badArgument) {
            EXPECT_THROW(model->AddMesh(c.item, grid, types, false), std::invalid_argument) << c.name;
        } else {
            EXPECT_THROW(model->AddMesh(c.item, grid, types, false), LumarcException) << c.name;
        }
        // The mesh is not taken: it can still be placed.
        EXPECT_FALSE(grid.IsUsedUp()) << c.name;
        EXPECT_EQ(NextFreeId(), next) << c.name;
        EXPECT_EQ(master->GetElementStoragePtr()->Size(), 0u) << c.name;
        EXPECT_TRUE(master->GetComponentMeshes().empty()) << c.name;
    }
    // After all the refusals, the mesh file is still storage-only and the set file still holds its
    // set.
    EXPECT_EQ(model->GetModelItemInstance(plate).GetStoredEntityType(), STORAGE_ONLY_ENTITY);
    EXPECT_EQ(model->GetModelItemInstance(setFile).GetStoredEntityType(), MESH_SET_ENTITY);
}

TEST_F(MeshInstancesTest, FirstOrderSolverTypesReachTheirFamiliesSecondOrderShapes)
{
    using S = SolverElementType;
    // Solver types are written as their integer values, because the keys map to SolverElementType
    // numbers.
    auto number = [](S type) { return static_cast<int>(type); };
    // No key for triangles; the 20-node hexahedron's own key wins over "5".
    std::unordered_map<std::string, int> types{
        {"15", number(S::MASS)}, {"1", number(S::B31)},  {"3", number(S::S4R5)}, {"4", number(S::C3D4)},
        {"5", number(S::C3D8R)}, {"6", number(S::C3D6)}, {"7", number(S::C3D5)}, {"17", number(S::C3D8)}};
    // Shapes with no key of their own take the type of a keyed shape. For example, 8 gets B31 from
    // "1", 10 and 16 get S4R5 from "3", and 12 gets C3D8R from "5". 17 keeps its own C3D8. 9 is
    // reached by no key and stays NOT_SPECIFIED.
    const std::map<int, S> expected{
        {15, S::MASS},  {1, S::B31},   {8, S::B31},   {9, S::NOT_SPECIFIED}, {3, S::S4R5},  {16, S::S4R5},
        {10, S::S4R5},  {4, S::C3D4},  {11, S::C3D4}, {5, S::C3D8R},         {12, S::C3D8R}, {17, S::C3D8},
        {6, S::C3D6},   {18, S::C3D6}, {13, S::C3D6}, {7, S::C3D5},          {14, S::C3D5}};
    Mesh mixed = Testing::MakeMixedMesh();
    const MeshTransaction placed = model->AddMesh(plate, mixed, types, false);
    std::map<int, S> got;
    // placed.elements is read as records of five ints, with the element ID first and its solver
    // type number fifth. With 10 entries, k takes the values 0 and 1. The check 5k+4 < size
    // ensures that only complete records are read.
    for (std::size_t k = 0; 5 * k + 4 < placed.elements.size(); ++k) {
        const Element element = master->GetElementDefinition(placed.elements[5 * k]);
        // Each shape is recorded once. If several elements share a shape, the last one read is
        // kept, and the map is compared whole against the expected one.
        got[static_cast<int>(element.ElementShape)] = element.ElementModel;
        EXPECT_EQ(placed.elements[5 * k + 4], static_cast<int>(element.ElementModel));
    }
    EXPECT_EQ(got, expected);
}

TEST_F(MeshInstancesTest, AddMeshSetMakesElementOrNodeSets)
{
    Mesh grid = Testing::MakeTriangleGrid(1);
    const MeshTransaction placed = model->AddMesh(plate, grid, solverTypes, false);
    // Index 5 starts the second five-int record, so e1 and e2 are the IDs of the first two placed
    // elements.
    const int e1 = placed.elements[0], e2 = placed.elements[5];

    MeshSetInstance elements = model->AddMeshSet(setFile, {e1, e2}, {});
    ASSERT_TRUE(elements.IsValid());
    EXPECT_EQ(model->GetModelItemInstance(setFile).GetStoredEntityType(), MESH_SET_ENTITY);
    const MeshReference* set = master->GetMeshSet(setFile);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetMeshReferenceType(), MeshReferenceType::ELEMENT_SET);
    EXPECT_EQ(Sorted(set->GetElementIds()), (std::set<int>{e1, e2}));
    // The set's asset label holds an integer kind, 1 for this element set, and an array with one
    // entry per member.
    int type = 0;
    ASSERT_TRUE(Core::LabelHandler::GetInteger(AssetLabel(setFile), type));
    EXPECT_EQ(type, 1);
    EXPECT_EQ(StoredArray(AssetLabel(setFile)).size(), 2u);
    // The reference read back through the instance is element-only. Its node list is empty.
    const MeshReference loaded = model->GetMeshSetInstance(setFile).GetMeshReference();
    EXPECT_EQ(Sorted(loaded.GetElementIds()), (std::set<int>{e1, e2}));
    EXPECT_TRUE(loaded.GetNodeIds().empty());

    // A node set on another file; the same item given a new set of the other
    // kind holds only that one.
    const int nodesFile = model->AddFile("Nodes", setContainer).GetInstanceID();
    model->AddMeshSet(nodesFile, {}, {2, 4});
    EXPECT_EQ(master->GetMeshSet(nodesFile)->GetMeshReferenceType(), MeshReferenceType::NODE_SET);
    // Giving setFile a node set replaces its element set. It then holds only the node set, and the
    // element-set map no longer lists it.
    model->AddMeshSet(setFile, {}, {3});
    EXPECT_EQ(master->GetMeshSet(setFile)->GetMeshReferenceType(), MeshReferenceType::NODE_SET);
    EXPECT_EQ(master->GetElementSets().count(setFile), 0u);

    // Refusals change nothing.
    const int next = NextFreeId();
    // An empty set, a mesh file, a container and an unknown ID are refused with LumarcException.
    // Each refusal happens before any ID is taken, which is checked by NextFreeId below.
    EXPECT_THROW(model->AddMeshSet(nodesFile, {}, {}), LumarcException);
    EXPECT_THROW(model->AddMeshSet(plate, {e1}, {}), LumarcException);
    EXPECT_THROW(model->AddMeshSet(setContainer, {e1}, {}), LumarcException);
    EXPECT_THROW(model->AddMeshSet(999, {e1}, {}), LumarcException);
    // A set holds what the master mesh holds, of one kind.
    EXPECT_THROW(model->AddMeshSet(nodesFile, {e1}, {1}), std::invalid_argument);
    EXPECT_THROW(model->AddMeshSet(nodesFile, {e1, 987654}, {}), std::invalid_argument);
    EXPECT_THROW(model->AddMeshSet(nodesFile, {}, {1, 5}), std::invalid_argument);
    EXPECT_EQ(Sorted(master->GetMeshSet(nodesFile)->GetNodeIds()), (std::set<int>{2, 4}));
    EXPECT_EQ(master->GetMeshSet(999), nullptr);
    EXPECT_EQ(master->GetMeshSet(plate), nullptr);
    EXPECT_EQ(NextFreeId(), next);
}

TEST_F(MeshInstancesTest, EmptiedSetsAndDimensionsAreStoredEmpty)
{
    Mesh grid = Testing::MakeTriangleGrid(1);
    model->AddMesh(plate, grid, solverTypes, false);
    MeshSetInstance set = model->AddMeshSet(setFile, {}, {1, 2, 3});

    // An emptied set: no array left behind, and it reads back empty.
    set.SaveUpdatedMeshReference(NodeSet(setFile));
    EXPECT_FALSE(HasArray(AssetLabel(setFile)));
    MeshSetInstance reread = model->GetMeshSetInstance(setFile);
    ASSERT_TRUE(reread.IsValid()) << reread.GetErrorMessage();
    EXPECT_TRUE(reread.GetMeshReference().GetNodeIds().empty());
    EXPECT_TRUE(master->GetMeshSet(setFile)->GetNodeIds().empty());

    // A component whose 2D elements were deleted. A copy taken before the
    // deletion no longer describes it: saving that copy is refused and
    // writes nothing; the component itself is stored without an array and
    // reads back empty, from the label as from the master mesh.
    MeshComponentInstance instance = model->GetMeshComponentInstance(plate);
    // A copy of the component taken before its two triangles are deleted. It is later offered as a
    // stale description of the component.
    ComponentMesh before = instance.GetComponentMesh();
    const std::unordered_set<int> triangles = before.GetElementsByDimension(ElementDimension::TWO)->GetElementIds();
    ASSERT_EQ(triangles.size(), 2u);
    std::unordered_set<int> orphans;
    ASSERT_TRUE(master->DeleteElements(triangles, orphans, true));
    // The stale copy names deleted elements, so the save is refused with invalid_argument and the
    // old dimension-2 array stays. The save that follows uses the master mesh's current component
    // and drops that array.
    EXPECT_THROW(instance.SaveUpdatedComponentMesh(before), std::invalid_argument);
    EXPECT_TRUE(HasArray(AssetLabel(plate).FindChild(2, false)));
    ASSERT_TRUE(instance.SaveUpdatedComponentMesh(*master->GetComponentMesh(plate)));
    EXPECT_FALSE(HasArray(AssetLabel(plate).FindChild(2, false)));
    const TDF_Label item = model->GetModelItemInstance(plate).GetLabel();
    const TDF_Label meshRoot = model->GetMeshRootLabel();
    // The component is read twice, through the loader directly from the item label and through the
    // model lookup. Both must report no 2D elements.
    for (MeshComponentInstance read :
         {MeshComponentInstanceLoader::GetMeshComponentInstance(item, meshRoot), model->GetMeshComponentInstance(plate)}) {
        EXPECT_EQ(read.GetComponentMesh().GetElementsByDimension(ElementDimension::TWO)->GetElementCount(), 0u);
    }
}

TEST_F(MeshInstancesTest, LookupsAndInvalidInstancesAnswerWithErrors)
{
    Mesh grid = Testing::MakeTriangleGrid(1);
    model->AddMesh(plate, grid, solverTypes, false);
    model->AddMeshSet(setFile, {}, {1});

    MeshComponentInstance unknown = model->GetMeshComponentInstance(4242);
    EXPECT_FALSE(unknown.IsValid());
    // An unknown ID gives an invalid instance whose message names the ID. The set file, the
    // container and a mesh file asked for as a set are also answered with invalid instances.
    EXPECT_EQ(unknown.GetErrorMessage(), "No item instance label found under 4242");
    EXPECT_FALSE(model->GetMeshComponentInstance(setFile).IsValid());
    EXPECT_FALSE(model->GetMeshComponentInstance(meshContainer).IsValid());
    MeshSetInstance noSet = model->GetMeshSetInstance(plate);
    EXPECT_FALSE(noSet.IsValid());
    EXPECT_EQ(model->GetMeshSetInstance(4242).GetErrorMessage(), "No item instance label found under 4242");

    // Saving through an invalid instance is a LumarcException, not a failure
    // of the document framework.
    ComponentMesh component(5, 6, 7, 8, 9);
    EXPECT_THROW(unknown.SaveUpdatedComponentMesh(component), LumarcException);
    EXPECT_THROW(noSet.SaveUpdatedMeshReference(NodeSet(plate)), LumarcException);
    // Nor is another item's component written under this item.
    EXPECT_THROW(model->GetMeshComponentInstance(plate).SaveUpdatedComponentMesh(component), LumarcException);

    // A set whose master-mesh counterpart is of the other kind, or gone.
    MeshSetInstance set = model->GetMeshSetInstance(setFile);
    try {
        ElementSet wrongKind(setFile);
        set.SaveUpdatedMeshReference(wrongKind);
        ADD_FAILURE() << "type mismatch accepted";
    } catch (const LumarcException& e) {
        // rfind with position 0 checks that the message begins with this prefix. The next check
        // looks for "type mismatch" anywhere in it.
        EXPECT_EQ(std::string(e.what()).rfind("Failed to save mesh set" + std::to_string(setFile) + ", error: ", 0), 0u)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("type mismatch"), std::string::npos) << e.what();
    }
    // Once the master mesh no longer holds the set, saving through the instance is refused as
    // well.
    master->DeleteMeshSet(setFile);
    EXPECT_THROW(set.SaveUpdatedMeshReference(NodeSet(setFile)), LumarcException);
}

TEST_F(MeshInstancesTest, FileNamesFromDisplayNamesStayInTheirDirectory)
{
    // The display name contains parent-directory steps and slashes. The file name made from it
    // must have no separator of either kind, so the written .mshp lands inside the asset
    // directory.
    const int evil = model->AddFile("../../escape/x", meshContainer).GetInstanceID();
    Mesh grid = Testing::MakeTriangleGrid(1);
    model->AddMesh(evil, grid, solverTypes, false);
    const std::string fileName = master->GetComponentMesh(evil)->GetFileName();
    EXPECT_EQ(fileName.find('/'), std::string::npos) << fileName;
    EXPECT_EQ(fileName.find('\\'), std::string::npos) << fileName;
    ASSERT_TRUE(master->GetComponentMesh(evil)->WriteMeshAssetFile());
    EXPECT_TRUE(std::filesystem::exists(model->GetMeshAssetDirectory() + "/" + fileName + ".mshp"));
}

TEST_F(MeshInstancesTest, InstancesComeBackFromTheSavedDocument)
{
    Mesh grid = Testing::MakeTriangleGrid(2);
    model->AddMesh(plate, grid, solverTypes, false);
    model->AddMeshSet(setFile, {}, {1, 2, 3});
    // A copy of the component is taken before saving, to compare its dimension sets after the
    // document is reopened.
    ComponentMesh before = *master->GetComponentMesh(plate);

    const std::string path = base + "/instances.cbf";
    Handle(TDocStd_Application) application = Model::GetApplication();
    Handle(TDocStd_Document) document = model->GetDocument();
    // The document is saved and opened directly through the OCAF application, not through Model,
    // so only what the labels hold comes back.
    ASSERT_EQ(application->SaveAs(document, TCollection_ExtendedString(path.c_str(), Standard_True)), PCDM_SS_OK);
    // The application refuses to open a file whose document is still open.
    application->Close(document);
    Handle(TDocStd_Document) reopened;
    ASSERT_EQ(application->Open(TCollection_ExtendedString(path.c_str(), Standard_True), reopened), PCDM_RS_OK);
    // The labels are looked up by position under Main.
    const TDF_Label meshRoot = reopened->Main().FindChild(3, false);
    // Item labels are found by the ID they carry.
    TDF_Label plateLabel, setLabel;
    // Standard_True makes the iterator walk every level below the label. Labels that carry no
    // integer are skipped, and item labels are matched by the ID they carry.
    for (TDF_ChildIterator it(reopened->Main().FindChild(1, false), Standard_True); it.More(); it.Next()) {
        int id = 0;
        if (!Core::LabelHandler::GetInteger(it.Value(), id)) continue;
        if (id == plate) plateLabel = it.Value();
        if (id == setFile) setLabel = it.Value();
    }
    // The component is rebuilt from the reopened labels alone. Its file name, and for each of the
    // four dimensions the component ID and element IDs, must match the copy.
    MeshComponentInstance component = MeshComponentInstanceLoader::GetMeshComponentInstance(plateLabel, meshRoot);
    ComponentMesh after = component.GetComponentMesh();
    EXPECT_EQ(after.GetFileName(), std::to_string(plate) + "_Plate");
    for (int d = 0; d < 4; ++d) {
        const auto dim = static_cast<ElementDimension>(d);
        EXPECT_EQ(after.GetElementsByDimension(dim)->GetComponentId(),
                  before.GetElementsByDimension(dim)->GetComponentId());
        EXPECT_EQ(Sorted(after.GetElementsByDimension(dim)->GetElementIds()),
                  Sorted(before.GetElementsByDimension(dim)->GetElementIds()));
    }
    const MeshReference set = MeshSetInstanceLoader::GetMeshSetInstance(setLabel, meshRoot).GetMeshReference();
    EXPECT_EQ(set.GetMeshReferenceType(), MeshReferenceType::NODE_SET);
    EXPECT_EQ(Sorted(set.GetNodeIds()), (std::set<int>{1, 2, 3}));
    // The reopened document is closed here because the fixture's model does not own it.
    application->Close(reopened);
}

// Components and sets through a real save and load of the model.
class MeshInstancesPersistenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        MasterMesh::deleteInstance();
        // Each test saves into its own temporary directory, and TearDown removes that directory
        // along with the model.
        base = MakeTempDirectory("vorn_mesh_instances");
        model = new Model(Configuration(base));
        const int meshContainer = model->AddContainer("Mesh").GetInstanceID();
        const int setContainer = model->AddContainer("Set").GetInstanceID();
        plate = model->AddFile("Plate", meshContainer).GetInstanceID();
        // A component that does not lie directly under "Mesh" is kept too.
        const int folder = model->AddFolder("Parts", meshContainer).GetInstanceID();
        bracket = model->AddFile("Bracket", folder).GetInstanceID();
        elementSet = model->AddFile("Loaded", setContainer).GetInstanceID();
        nodeSet = model->AddFile("Fixed", setContainer).GetInstanceID();
    }
    void TearDown() override {
        // model can be null if a reload failed, so CloseModel is called only when there is a model
        // to close.
        if (model) Model::CloseModel(model);
        // The error_code form of remove_all does not throw, so a failed cleanup cannot fail the
        // test in TearDown.
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
    }
    // Saves, closes and loads again through Model. The master mesh the tests read afterwards is
    // the one the load rebuilt.
    void SaveAndReload() {
        ASSERT_TRUE(model->SaveModel());
        const std::string path = model->GetLastSaveLocation();
        ASSERT_TRUE(Model::CloseModel(model));
        model = Model::LoadModel(path);
        ASSERT_NE(model, nullptr);
    }
    // Each of the four dimensions adds two entries: its component ID as a one-entry set, then its
    // sorted element IDs. That gives eight entries, or none when the master mesh has no such
    // component.
    static std::vector<std::set<int>> ComponentSets(int id) {
        std::vector<std::set<int>> sets;
        ComponentMesh* component = MasterMesh::getInstance().GetComponentMesh(id);
        if (!component) return sets;
        for (int d = 0; d < 4; ++d) {
            const ElementSet* set = component->GetElementsByDimension(static_cast<ElementDimension>(d));
            sets.push_back({set->GetComponentId()});
            sets.push_back(Sorted(set->GetElementIds()));
        }
        return sets;
    }

    std::unordered_map<std::string, int> solverTypes{{"2", static_cast<int>(SolverElementType::S3)}};
    std::string base;
    Model* model = nullptr;
    int plate = -1, bracket = -1, elementSet = -1, nodeSet = -1;
};

TEST_F(MeshInstancesPersistenceTest, ComponentsAndSetsComeBackAfterALoad)
{
    Mesh plateMesh = Testing::MakeTriangleGrid(2);
    const MeshTransaction placed = model->AddMesh(plate, plateMesh, solverTypes, false);
    Mesh bracketMesh = Testing::MakeTriangleGrid(1);
    model->AddMesh(bracket, bracketMesh, solverTypes, false);
    const int e1 = placed.elements[0], e2 = placed.elements[5];
    model->AddMeshSet(elementSet, {e1, e2}, {});
    model->AddMeshSet(nodeSet, {}, {1, 2});
    // The expected sets are captured before any save, so both rounds are compared against the
    // state before the first save.
    const auto plateSets = ComponentSets(plate);
    const auto bracketSets = ComponentSets(bracket);

    // Twice: what one load brings back, the next save keeps unchanged.
    for (int round = 0; round < 2; ++round) {
        SaveAndReload();
        MasterMesh& master = MasterMesh::getInstance();
        EXPECT_EQ(ComponentSets(plate), plateSets) << round;
        EXPECT_EQ(ComponentSets(bracket), bracketSets) << round;
        ASSERT_NE(master.GetMeshSet(elementSet), nullptr);
        EXPECT_EQ(Sorted(master.GetMeshSet(elementSet)->GetElementIds()), (std::set<int>{e1, e2}));
        ASSERT_NE(master.GetMeshSet(nodeSet), nullptr);
        EXPECT_EQ(master.GetMeshSet(nodeSet)->GetMeshReferenceType(), MeshReferenceType::NODE_SET);
        EXPECT_EQ(Sorted(master.GetMeshSet(nodeSet)->GetNodeIds()), (std::set<int>{1, 2}));
        // The element names its set once, however often it was loaded.
        EXPECT_EQ(master.GetElementStoragePtr()->GetElement(e1).ElementReferences.AdditionalElementSetIds,
                  std::vector<int>{elementSet});
        EXPECT_EQ(model->GetMeshComponentInstance(plate).GetComponentMesh().GetFileName(),
                  std::to_string(plate) + "_Plate");
        EXPECT_TRUE(model->GetMeshSetInstance(nodeSet).IsValid());
    }

    // A loaded component is extended like a new one.
    Mesh more = Testing::MakeTriangleGrid(1);
    // The loaded plate component takes two more triangles, so its dimension-2 set goes from 8 to
    // 10.
    EXPECT_EQ(model->AddMesh(plate, more, solverTypes, false).connectivity.size(), 2u);
    EXPECT_EQ(MasterMesh::getInstance().GetComponentMesh(plate)->GetElementsByDimension(ElementDimension::TWO)
                  ->GetElementCount(),
              10u);
}

TEST_F(MeshInstancesPersistenceTest, ASaveWithAMissingStoreFailsNamingTheItem)
{
    Mesh plateMesh = Testing::MakeTriangleGrid(2);
    const MeshTransaction placed = model->AddMesh(plate, plateMesh, solverTypes, false);
    model->AddMeshSet(elementSet, {placed.elements[0]}, {});
    // The saved document's bytes are kept. A refused save below must leave the file byte for byte
    // as it was.
    ASSERT_TRUE(model->SaveModel());
    const std::string document = model->GetLastSaveLocation();
    const std::string saved = ReadFile(document);

    struct Case {
        std::string expected;
        std::function<void()> removeStore;
    };
    // Each case removes one store from the master mesh while the item still claims it. The save
    // must then fail and log a message naming the item's ID and display name.
    const Case cases[] = {
        {"item " + std::to_string(elementSet) + " 'Loaded' stores a mesh set that the master mesh does not hold",
         [&] { MasterMesh::getInstance().DeleteMeshSet(elementSet); }},
        {"item " + std::to_string(plate) + " 'Plate' stores a mesh component that the master mesh does not hold",
         [&] { MasterMesh::getInstance().DeleteMeshComponent(plate); }},
    };
    for (const Case& c : cases) {
        c.removeStore();
        LogCapture log;
        EXPECT_FALSE(model->SaveModel()) << c.expected;
        EXPECT_TRUE(log.Has(c.expected)) << log.Text();
        EXPECT_EQ(ReadFile(document), saved) << c.expected;
        // A removed set is made again, so that the next case finds only its
        // own store missing.
        if (!MasterMesh::getInstance().GetMeshSet(elementSet)) {
            model->AddMeshSet(elementSet, {placed.elements[0]}, {});
        }
    }
}

TEST_F(MeshInstancesPersistenceTest, DeletionsAndEmptiedSetsStayAfterALoad)
{
    // The bracket gets 8 triangles. Deleting one after the first reload should leave 7 after the
    // second.
    Mesh bracketMesh = Testing::MakeTriangleGrid(2);
    const MeshTransaction placed = model->AddMesh(bracket, bracketMesh, solverTypes, false);
    const int gone = placed.elements[0];
    model->AddMeshSet(elementSet, {gone, placed.elements[5]}, {});
    model->AddMeshSet(nodeSet, {}, {1, 2});
    SaveAndReload();

    // Elements deleted in the master mesh, a set emptied, a set item deleted.
    MasterMesh& master = MasterMesh::getInstance();
    std::unordered_set<int> orphans;
    ASSERT_TRUE(master.DeleteElements({gone}, orphans, false));
    MeshSetInstance nodes = model->GetMeshSetInstance(nodeSet);
    // Saving an empty NodeSet empties the node set. After the reload the set must still exist, but
    // hold no node.
    ASSERT_TRUE(nodes.SaveUpdatedMeshReference(NodeSet(nodeSet)));
    // Deleting the element-set item must also remove its set from the master mesh. After reload,
    // GetMeshSet answers null for it.
    EXPECT_FALSE(model->DeleteModelInstance(elementSet).empty());
    SaveAndReload();

    MasterMesh& reloaded = MasterMesh::getInstance();
    EXPECT_FALSE(reloaded.GetElementStoragePtr()->HasElement(gone));
    const ElementSet* triangles =
        reloaded.GetComponentMesh(bracket)->GetElementsByDimension(ElementDimension::TWO);
    EXPECT_EQ(triangles->GetElementCount(), 7u);
    EXPECT_FALSE(triangles->ElementIds().count(gone));
    ASSERT_NE(reloaded.GetMeshSet(nodeSet), nullptr);
    EXPECT_TRUE(reloaded.GetMeshSet(nodeSet)->GetNodeIds().empty());
    EXPECT_EQ(reloaded.GetMeshSet(elementSet), nullptr);
    EXPECT_TRUE(model->GetModelItemInstance(elementSet).GetErrorMessage().find("No item") != std::string::npos);

    // The deleted set item's ID is free again, with nothing of the old set on it.
    const int reused = model->AddFile("Again", model->GetContainerIdByName("Set")).GetInstanceID();
    EXPECT_EQ(reused, elementSet);
    EXPECT_EQ(model->GetModelItemInstance(reused).GetStoredEntityType(), STORAGE_ONLY_ENTITY);
    EXPECT_FALSE(model->GetMeshSetInstance(reused).IsValid());
    Mesh placedAgain = Testing::MakeTriangleGrid(1);
    EXPECT_EQ(model->AddMesh(reused, placedAgain, solverTypes, false).connectivity.size(), 2u);
}

TEST_F(MeshInstancesPersistenceTest, AnOlderDocumentsSetNamingWhatIsGoneLoadsWithOneWarningAndTakesHandEdits)
{
    // Documents written before sets were checked may name elements or nodes
    // the mesh does not hold. The mesh library's own set makers do not check
    // (only the calls on an item do), so they write one here.
    Mesh plateMesh = Testing::MakeTriangleGrid(2);
    const MeshTransaction placed = model->AddMesh(plate, plateMesh, solverTypes, false);
    const int e1 = placed.elements[0], e2 = placed.elements[5];
    model->AddMeshSet(elementSet, {e1}, {});
    model->AddMeshSet(nodeSet, {}, {1});
    // These calls go around the item checks and put unheld IDs into the sets, as an older document
    // could hold them.
    MasterMesh::getInstance().CreateElementSet(elementSet, {e1, 987654, 987655});
    MasterMesh::getInstance().CreateNodeSet(nodeSet, {1, 987656});
    // Counts every occurrence of part in text, moving one character on after each match. It is
    // used to require exactly one warning per set over one save and load.
    const auto count = [](const std::string& text, const std::string& part) {
        std::size_t found = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
        return found;
    };
    {
        LogCapture log;
        SaveAndReload();
        const std::string text = log.Text();
        EXPECT_EQ(count(text, "Mesh set " + std::to_string(elementSet) +
                                  " names 2 element ID(s) the master mesh does not hold: 987654 987655; they "
                                  "stay in the set."),
                  1u)
            << text;
        EXPECT_EQ(count(text, "Mesh set " + std::to_string(nodeSet) +
                                  " names 1 node ID(s) the master mesh does not hold: 987656;"),
                  1u)
            << text;
        // Apart from the two warnings, no message about IDs missing from the master mesh may
        // appear.
        EXPECT_EQ(text.find("not found in the master mesh"), std::string::npos) << text;
    }
    const auto elements = [&] { return Sorted(MasterMesh::getInstance().GetMeshSet(elementSet)->GetElementIds()); };
    const auto nodes = [&] { return Sorted(MasterMesh::getInstance().GetMeshSet(nodeSet)->GetNodeIds()); };
    EXPECT_EQ(elements(), (std::set<int>{e1, 987654, 987655}));
    EXPECT_EQ(nodes(), (std::set<int>{1, 987656}));

    // A hand edit adds what the mesh holds beside the IDs the set names
    // already; an added ID that names nothing is refused.
    for (const bool elementKind : {true, false}) {
        const int id = elementKind ? elementSet : nodeSet;
        MeshSetInstance instance = model->GetMeshSetInstance(id);
        MeshReference refused = instance.GetMeshReference();
        elementKind ? refused.AddElementID(987000) : refused.AddNodeID(987000);
        const std::set<int> before = elementKind ? elements() : nodes();
        EXPECT_THROW(instance.SaveUpdatedMeshReference(refused), std::invalid_argument) << id;
        EXPECT_EQ(elementKind ? elements() : nodes(), before) << id;
        MeshReference taken = instance.GetMeshReference();
        elementKind ? taken.AddElementID(e2) : taken.AddNodeID(2);
        EXPECT_TRUE(instance.SaveUpdatedMeshReference(taken)) << id;
    }
    SaveAndReload();
    // The accepted additions survive the reload, and the unheld IDs remain in the sets beside
    // them.
    EXPECT_EQ(elements(), (std::set<int>{e1, e2, 987654, 987655}));
    EXPECT_EQ(nodes(), (std::set<int>{1, 2, 987656}));
}

}  // namespace
