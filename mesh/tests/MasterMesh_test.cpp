/*
 * Tests the master mesh's bookkeeping: placing standalone meshes into component meshes, adding and
 * deleting nodes, elements and sets, couplings, free edges and faces, saving, reloading and gmsh
 * session resets. ModelElements reads the master's gmsh model back. ExpectConsistent checks that
 * model against the element storage and the node-to-element map, and tests call it after each
 * change. The MasterMeshTest fixture and helpers such as MakeTriangleGrid, MakeStandalone, Models
 * and RegisterComponent come from MeshTestSupport. They supply the master pointer and a scratch
 * directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <stdexcept>

#include "core/Diagnostics/LumarcException.h"
#include "core/Log/Log.h"
#include "mesh/tests/MeshTestSupport.h"

using namespace Vorn;
using namespace Vorn::Testing;

namespace {

// The master model's elements by tag: type and nodes.
std::map<std::size_t, std::pair<int, std::vector<std::size_t>>> ModelElements()
{
    // getElements reads whichever model is current, so the master must be activated first.
    MeshEngineWrapper::getInstance().ActivateMasterMesh();
    std::vector<int> types;
    std::vector<std::vector<std::size_t>> tags;
    std::vector<std::vector<std::size_t>> nodes;
    // -1, -1 asks for all dimensions and all entities. The result is grouped by element type, with
    // one flat node list per type.
    Gmsh::model::mesh::getElements(types, tags, nodes, -1, -1);
    std::map<std::size_t, std::pair<int, std::vector<std::size_t>>> out;
    for (std::size_t t = 0; t < types.size(); ++t) {
        // Nodes per element are the flat list length divided by the tag count; the empty check
        // avoids a division by zero. For example, 8 triangles with 24 node tags give 3.
        const std::size_t n = tags[t].empty() ? 0 : nodes[t].size() / tags[t].size();
        for (std::size_t k = 0; k < tags[t].size(); ++k) {
            // Slices element k's nodes out of the flat list. A tag seen twice would keep only its
            // last entry.
            out[tags[t][k]] = {types[t], std::vector<std::size_t>(nodes[t].begin() + k * n, nodes[t].begin() + (k + 1) * n)};
        }
    }
    return out;
}

// Checks that the storage, the node map and the gmsh model tell the same story.
void ExpectConsistent(MasterMesh& master)
{
    const auto model = ModelElements();
    const ElementStorage& storage = *master.GetElementStoragePtr();
    // The counts must match, and every stored element must appear in the model. Together these
    // rule out extra elements on either side.
    EXPECT_EQ(model.size(), storage.Size());
    storage.ForEach([&](const Element& element) {
        auto it = model.find(static_cast<std::size_t>(element.ElementId));
        ASSERT_NE(it, model.end()) << "element " << element.ElementId << " missing in gmsh";
        // The stored shape is compared directly with the gmsh type number.
        EXPECT_EQ(it->second.first, static_cast<int>(element.ElementShape));
        std::vector<std::size_t> nodes(element.NodeIDs.begin(), element.NodeIDs.end());
        EXPECT_EQ(it->second.second, nodes);
        // Every node of every element must list that element among its users in the
        // node-to-element map.
        for (int node : element.NodeIDs) {
            const auto* users = master.GetNodeToElementsMap().Find(node);
            ASSERT_NE(users, nullptr);
            EXPECT_NE(std::find(users->begin(), users->end(), element.ElementId), users->end());
        }
    });
}

// Copies into an ordered set, so comparisons do not depend on hash order.
std::set<int> SetOf(const std::unordered_set<int>& s) { return std::set<int>(s.begin(), s.end()); }

}  // namespace

TEST_F(MasterMeshTest, FreshMasterHoldsFourNamedGroups)
{
    MeshEngineWrapper::getInstance().ActivateMasterMesh();
    // One group per dimension, indexed by d from 0 (nodes) to 3.
    const char* names[] = {"_CREATED_NODES", "_CREATED_1D_ELEMENTS", "_CREATED_2D_ELEMENTS", "_CREATED_3D_ELEMENTS"};
    for (int d = 0; d <= 3; ++d) {
        EXPECT_NE(MasterMesh::GetPhysicalGroupId(names[d], static_cast<ElementDimension>(d)), -1) << names[d];
        EXPECT_NE(master->GetDimensionEntityTag(d), -1);
    }
    // The lookup matches names case-sensitively.
    EXPECT_EQ(MasterMesh::GetPhysicalGroupId("_created_nodes", ElementDimension::ZERO), -1);
    EXPECT_EQ(&MasterMesh::getInstance(), master);
}

TEST_F(MasterMeshTest, ExtendPlacesAStandaloneMeshAndRecordsTheTransaction)
{
    ComponentMesh component(100, 101, 102, 103, 104);
    Mesh first = MakeTriangleGrid(2, 50);  // 9 nodes, 8 triangles tagged 50..57
    // The non-preview call returns the component it was given and removes the standalone mesh from
    // the engine.
    ComponentMesh* result = master->ExtendComponentMesh(component, first, Models(), false);
    EXPECT_EQ(result, &component);
    EXPECT_FALSE(MeshEngineWrapper::getInstance().DoesMeshExist(first));

    const MeshTransaction t1 = component.GetLastMeshTransaction();
    EXPECT_EQ(t1.meshComponentId, 100);
    // There are five ints per element and four doubles per node: the ID followed by x, y and z.
    ASSERT_EQ(t1.elements.size(), 5u * 8u);
    ASSERT_EQ(t1.addedNodes.size(), 4u * 9u);
    EXPECT_EQ(t1.elements[0], 1);      // master IDs start after the largest tag (0)
    EXPECT_EQ(t1.elements[1], 100);
    // The third field of each element record is the component's 2D set, the fourth ID given to the
    // component.
    EXPECT_EQ(t1.elements[2], 103);    // the 2D set
    EXPECT_EQ(t1.elements[3], 2);
    // The fifth field is the solver model.
    EXPECT_EQ(t1.elements[4], static_cast<int>(SolverElementType::S3));
    EXPECT_EQ(master->GetMaxNodeTag(), 9u);
    EXPECT_EQ(master->GetMaxElementTag(), 8u);
    ExpectConsistent(*master);

    ComponentMesh* stored = master->GetComponentMesh(100);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetElementsByDimension(ElementDimension::TWO)->GetElementCount(), 8u);
    EXPECT_TRUE(stored->GetElementsByDimension(ElementDimension::ONE)->ElementIds().empty());

    // A second mesh continues after the largest tags; shared nodes placed once.
    Mesh second = MakeTriangleGrid(1);
    // The second grid's four nodes are all reported, numbered from 10. The master ends with 9 + 4
    // = 13 active nodes, and the new elements are numbered 9 and 10.
    master->ExtendComponentMesh(*stored, second, Models(), false);
    const MeshTransaction t2 = stored->GetLastMeshTransaction();
    EXPECT_EQ(t2.addedNodes.size(), 4u * 4u);
    EXPECT_EQ(t2.addedNodes[0], 10.0);
    EXPECT_EQ(t2.elements[0], 9);
    EXPECT_EQ(t2.elements[5], 10);
    EXPECT_EQ(master->GetComponentMesh(100)->GetElementsByDimension(ElementDimension::TWO)->GetElementCount(), 10u);
    EXPECT_EQ(master->GetActiveNodeIDs().size(), 13u);
    ExpectConsistent(*master);
    for (std::size_t i = 0; i < t2.connectivity.size(); ++i) {
        // 5 * i picks element i's ID out of the five-field records. Each element's connectivity
        // must equal its stored definition.
        const Element e = master->GetElementDefinition(t2.elements[5 * i]);
        EXPECT_EQ(e.NodeIDs, t2.connectivity[i]);
    }

    // The placement took the mesh: a copy made before, or the mesh once an
    // activation made its model again empty, brings nothing and is refused
    // naming where it went; meshed again, it is placed again.
    Mesh copy = second;
    // The copy shares the used-up state and remembers the component it went into.
    EXPECT_TRUE(copy.IsUsedUp());
    EXPECT_EQ(copy.GetPlacedComponentId(), 100);
    // Activation empties the mesh's model again, but the mesh stays used up.
    MeshEngineWrapper::getInstance().ActivateMesh(second);
    EXPECT_TRUE(second.IsUsedUp());
    try {
        master->ExtendComponentMesh(*stored, copy, Models(), false);
        ADD_FAILURE() << "a used-up mesh was placed";
    } catch (const LumarcException& e) {
        EXPECT_NE(std::string(e.what()).find("placed already (into component mesh 100)"), std::string::npos)
            << e.what();
    }
    // The refused placement added nothing.
    EXPECT_EQ(master->GetMaxElementTag(), 10u);
    // Adds two nodes and one line element to the model that is now current. IsUsedUp turning false
    // shows the copy refers to that model, so it can be placed again, as element 11.
    Gmsh::model::mesh::addNodes(0, Gmsh::model::addDiscreteEntity(0), {1, 2}, {0, 0, 0, 1, 0, 0});
    Gmsh::model::mesh::addElementsByType(Gmsh::model::addDiscreteEntity(1), 1, {1}, {1, 2});
    EXPECT_FALSE(copy.IsUsedUp());
    master->ExtendComponentMesh(*stored, copy, Models(), false);
    EXPECT_EQ(master->GetMaxElementTag(), 11u);
    ExpectConsistent(*master);

    // An empty mesh brought nothing and may be placed again.
    Mesh empty(true);
    // Placing an empty mesh leaves it not used up, so a second placement is not refused.
    master->ExtendComponentMesh(*stored, empty, Models(), false);
    EXPECT_FALSE(empty.IsUsedUp());
    master->ExtendComponentMesh(*stored, empty, Models(), false);
}

TEST_F(MasterMeshTest, PreviewFillsOnlyTheTransaction)
{
    ComponentMesh component(1, 2, 3, 4, 5);
    Mesh grid = MakeTriangleGrid(1, 70);
    master->ExtendComponentMesh(component, grid, Models(), true);
    const MeshTransaction t = component.GetLastMeshTransaction();
    // Two triangles at five fields each. In preview the fields carry the standalone tags (70) and
    // node IDs (1) as given, not master numbering.
    EXPECT_EQ(t.elements.size(), 10u);
    EXPECT_EQ(t.elements[0], 70);  // the standalone tag
    EXPECT_EQ(t.addedNodes[0], 1.0);
    EXPECT_EQ(master->GetElementStoragePtr()->Size(), 0u);
    EXPECT_EQ(master->GetComponentMesh(1), nullptr);
    EXPECT_EQ(master->GetMaxNodeTag(), 0u);
    EXPECT_TRUE(ModelElements().empty());
}

TEST_F(MasterMeshTest, ElementFilterKeepsOneDimensionAndEmptyMeshesAreDiscarded)
{
    ComponentMesh component(1, 2, 3, 4, 5);
    // Blocks are given as dimension, type, tags and flat nodes: one triangle, two lines and one
    // point element.
    Mesh mixed = MakeStandalone({1, 2, 3}, {0, 0, 0, 1, 0, 0, 0, 1, 0},
                                {{2, 2, {1}, {1, 2, 3}}, {1, 1, {2, 3}, {1, 2, 2, 3}}, {0, 15, {4}, {1}}});
    // Only dimension 2 is kept, so of the four elements only the triangle is placed.
    mixed.SetMeshAdditionElementFilter(2);
    master->ExtendComponentMesh(component, mixed, Models(), false);
    EXPECT_EQ(master->GetElementStoragePtr()->Size(), 1u);

    ComponentMesh empty(9, 10, 11, 12, 13);
    Mesh nothing(true);
    // Even an empty mesh registers the component and records a transaction naming it, with no
    // elements.
    master->ExtendComponentMesh(empty, nothing, Models(), false);
    EXPECT_EQ(empty.GetLastMeshTransaction().meshComponentId, 9);
    EXPECT_TRUE(empty.GetLastMeshTransaction().elements.empty());
    EXPECT_NE(master->GetComponentMesh(9), nullptr);
    EXPECT_FALSE(MeshEngineWrapper::getInstance().DoesMeshExist(nothing));
}

TEST_F(MasterMeshTest, DirectLoadKeepsTheFileTags)
{
    Mesh grid = MakeTriangleGrid(2, 500);
    grid.SetFileName("part");
    // Written out and loaded back, so the master takes the file's own tags 500 to 507 instead of
    // renumbering from 1.
    grid.WriteMesh(directory, MeshFileFormat::MSH);
    Mesh loaded(true);
    loaded.SetFileName("part");
    ASSERT_TRUE(loaded.LoadMesh(directory, MeshFileFormat::MSH));
    ComponentMesh component(1, 2, 3, 4, 5);
    master->ExtendComponentMesh(component, loaded, Models(), false);
    EXPECT_TRUE(master->GetElementStoragePtr()->HasElement(500));
    EXPECT_TRUE(master->GetElementStoragePtr()->HasElement(507));
    EXPECT_EQ(master->GetMaxElementTag(), 507u);
    // Loading the component writes no master mesh file into the directory.
    EXPECT_FALSE(std::filesystem::exists(directory + "/DefaultMasterMesh.msh"));
    ExpectConsistent(*master);
    // grid was only written, not placed, so it is still registered with the engine and is removed
    // here.
    MeshEngineWrapper::getInstance().RemoveMesh(grid);
}

TEST_F(MasterMeshTest, DeletingElementsAndNodesUpdatesEveryTable)
{
    ComponentMesh component(1, 2, 3, 4, 5);
    Mesh grid = MakeTriangleGrid(2);  // elements 1..8, nodes 1..9
    master->ExtendComponentMesh(component, grid, Models(), false);
    // Node and element sets are created over master IDs so the deletions below can be traced
    // through them.
    master->CreateNodeSet(20, {1, 3, 5});  // master IDs
    master->CreateElementSet(21, {1, 2, 3});

    // Master nodes are numbered in order of appearance, so the elements are
    // 1 (1,2,3) 2 (1,3,4) 3 (2,5,6) 4 (2,6,3) 5 (4,3,7) 6 (4,7,8) 7 (3,6,9)
    // 8 (3,9,7). Deleting 1 and 3 leaves only node 5 unused.
    EXPECT_EQ(master->GetElementDefinition(3).NodeIDs, (std::vector<int>{2, 5, 6}));
    std::unordered_set<int> orphans;
    // With remove-orphans set, nodes left without elements are deleted and reported; here only
    // node 5, used only by element 3, is.
    ASSERT_TRUE(master->DeleteElements({1, 3}, orphans, true));
    EXPECT_EQ(SetOf(orphans), (std::set<int>{5}));
    EXPECT_FALSE(master->GetElementStoragePtr()->HasElement(1));
    EXPECT_FALSE(master->GetComponentMesh(1)->GetElementsByDimension(ElementDimension::TWO)->HasElementID(1));
    EXPECT_FALSE(master->GetMeshSet(21)->HasElementID(1));
    EXPECT_TRUE(master->GetMeshSet(21)->HasElementID(2));
    // A deleted node also leaves every node set that held it.
    EXPECT_FALSE(master->GetMeshSet(20)->HasNodeID(5));
    EXPECT_TRUE(master->GetMeshSet(20)->HasNodeID(1));
    EXPECT_TRUE(master->IsNodeOrphan(5));
    EXPECT_FALSE(master->IsNodeOrphan(2));
    const auto deleted = master->GetDeletedNodeIDs();
    EXPECT_EQ(deleted, (std::vector<std::uint64_t>{5}));
    ExpectConsistent(*master);

    // Without remove-orphans the caller's set stays as given.
    std::unordered_set<int> untouched{77};
    ASSERT_TRUE(master->DeleteElements({8}, untouched, false));
    EXPECT_EQ(SetOf(untouched), (std::set<int>{77}));

    // Node 3 is still used by elements 2, 4, 5 and 7; only element 6 survives.
    std::vector<Element> affected;
    std::unordered_set<int> nodeOrphans;
    // Remaining elements 2 (1,3,4), 4 (2,6,3), 5 (4,3,7) and 7 (3,6,9) are all removed. Element 6
    // (4,7,8) keeps nodes 4 and 7. Orphans are therefore node 3 itself and nodes 1, 2, 6 and 9.
    ASSERT_TRUE(master->DeleteNodes({3}, affected, nodeOrphans, true));
    std::set<int> affectedIds;
    for (const Element& e : affected) affectedIds.insert(e.ElementId);
    EXPECT_EQ(affectedIds, (std::set<int>{2, 4, 5, 7}));
    EXPECT_EQ(SetOf(nodeOrphans), (std::set<int>{1, 2, 3, 6, 9}));
    EXPECT_EQ(master->GetElementStoragePtr()->Size(), 1u);
    ExpectConsistent(*master);
    EXPECT_EQ(master->GetComponentMesh(1)->GetElementsByDimension(ElementDimension::TWO)->GetElementCount(), 1u);

    // New elements never reuse deleted tags.
    std::vector<XYZ> positions{XYZ(5, 5, 0)};
    // The new node gets ID 10, after the largest tag 9.
    master->AddNodes(positions, false);
    ElementData deletedNode({1, 4, 10}, {SolverElementType::S3});
    // Node 1 was deleted above as an orphan, so an element over it is refused.
    EXPECT_THROW(master->AddElement(1, ElementShape::TRIANGLE_3NODE, deletedNode), LumarcException);
    ElementData data({4, 7, 10}, {SolverElementType::S3});
    // Elements 1 to 8 existed before, so the new one is 9 even though 8 was deleted.
    MeshTransaction added = master->AddElement(1, ElementShape::TRIANGLE_3NODE, data);
    EXPECT_EQ(added.elements.at(0), 9);
}

TEST_F(MasterMeshTest, FailedEditsLeaveTheMasterUnchanged)
{
    ComponentMesh component(1, 2, 3, 4, 5);
    Mesh grid = MakeTriangleGrid(1);  // 4 nodes, 2 triangles
    master->ExtendComponentMesh(component, grid, Models(), false);

    ElementData unknownNode({1, 2, 4242}, {SolverElementType::S3});
    EXPECT_THROW(master->AddElement(1, ElementShape::TRIANGLE_3NODE, unknownNode), LumarcException);
    // Six node IDs make two triangles, but only one solver model is given, so the request is
    // refused.
    ElementData tooFewModels({1, 2, 3, 1, 3, 4}, {SolverElementType::S3});
    EXPECT_THROW(master->AddElements(1, {ElementShape::TRIANGLE_3NODE}, {}, {}, {tooFewModels}, {},
                                     ElementAttributes(), false),
                 LumarcException);
    ElementData ok({1, 2, 3}, {SolverElementType::S3});
    // A refused request creates no component for an unknown component ID.
    EXPECT_THROW(master->AddElement(77, ElementShape::TRIANGLE_3NODE, unknownNode), LumarcException);
    EXPECT_EQ(master->GetComponentMesh(77), nullptr);
    // Shape 0 is refused.
    EXPECT_THROW(master->AddElements(1, {static_cast<ElementShape>(0)}, {}, {}, {ok}, {}, ElementAttributes(), false),
                 LumarcException);
    // Still the two original triangles, and the largest tag did not move.
    EXPECT_EQ(master->GetElementStoragePtr()->Size(), 2u);
    EXPECT_EQ(master->GetMaxElementTag(), 2u);
    ExpectConsistent(*master);
    EXPECT_FALSE(master->DeleteMeshComponent(12345));
    EXPECT_EQ(master->GetComponentMesh(-1), nullptr);
}

TEST_F(MasterMeshTest, BulkDeletesSkipUnknownIdsInOneWarning)
{
    ComponentMesh component(1, 2, 3, 4, 5);
    Mesh grid = MakeTriangleGrid(2);  // elements 1..8, nodes 1..9 (see above)
    master->ExtendComponentMesh(component, grid, Models(), false);
    const std::string logPath = directory + "/delete.log";
    // Redirects logging away from the file before reading it, collects the WARN lines, then
    // deletes the file so the next check starts empty.
    auto loggedWarnings = [&]() {
        Log::SetOutputFile("");
        std::ifstream in(logPath);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            if (line.find("[WARN]") != std::string::npos) lines.push_back(line);
        }
        std::filesystem::remove(logPath);
        return lines;
    };

    // Known IDs go, unknown ones (also many of them) are named in one line.
    std::unordered_set<int> elementIds{1, 999, -4};
    for (int id = 1000; id < 1030; ++id) elementIds.insert(id);
    std::unordered_set<int> orphans;
    Log::SetOutputFile(logPath);
    EXPECT_TRUE(master->DeleteElements(elementIds, orphans, true));
    std::vector<std::string> warnings = loggedWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("DeleteElements: 32 unknown element ID(s) skipped: -4 999 1000 1001"),
              std::string::npos)
        << warnings[0];
    EXPECT_FALSE(master->GetElementStoragePtr()->HasElement(1));
    EXPECT_EQ(master->GetElementStoragePtr()->Size(), 7u);
    // Element 1's nodes 1, 2 and 3 are still used by other elements.
    EXPECT_TRUE(orphans.empty());  // nodes 1, 2 and 3 are still used
    ExpectConsistent(*master);

    // Only unknown IDs: nothing changes, the call still succeeds.
    Log::SetOutputFile(logPath);
    // An unknown-only request changes nothing but still returns true and logs one warning.
    EXPECT_TRUE(master->DeleteElements({4242}, orphans, true));
    EXPECT_EQ(loggedWarnings().size(), 1u);
    EXPECT_EQ(master->GetElementStoragePtr()->Size(), 7u);

    // Nodes: node 5 takes element 3 (2, 5, 6); 4242 and -1 are unknown.
    std::vector<Element> affected;
    std::unordered_set<int> nodeOrphans;
    Log::SetOutputFile(logPath);
    // Node 5 is used only by element 3 (2, 5, 6); the two unknown node IDs are named in one
    // warning.
    EXPECT_TRUE(master->DeleteNodes({5, 4242, -1}, affected, nodeOrphans, true));
    warnings = loggedWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("DeleteNodes: 2 unknown node ID(s) skipped: -1 4242"), std::string::npos)
        << warnings[0];
    ASSERT_EQ(affected.size(), 1u);
    EXPECT_EQ(affected[0].ElementId, 3);
    EXPECT_EQ(master->GetDeletedNodeIDs(), (std::vector<std::uint64_t>{5}));
    ExpectConsistent(*master);

    // A deleted node is unknown to a second deletion.
    Log::SetOutputFile(logPath);
    // affected comes back empty, so the call resets the vector instead of appending to it.
    EXPECT_TRUE(master->DeleteNodes({5}, affected, nodeOrphans, true));
    EXPECT_EQ(loggedWarnings().size(), 1u);
    EXPECT_TRUE(affected.empty());
}

TEST_F(MasterMeshTest, ElementsGoOnlyIntoRegisteredComponentsEachWithItsOwnAssetFile)
{
    std::vector<XYZ> positions{XYZ(0, 0, 0), XYZ(1, 0, 0), XYZ(0, 1, 0)};
    master->AddNodes(positions, false);
    ElementData data({1, 2, 3}, {SolverElementType::S3});
    // Runs a call that must throw a LumarcException containing text, and checks that no element
    // was stored and the largest tag stayed 0.
    const auto refused = [&](const std::function<void()>& call, const std::string& text) {
        try {
            call();
            ADD_FAILURE() << "not refused: " << text;
        } catch (const LumarcException& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
        EXPECT_EQ(master->GetElementStoragePtr()->Size(), 0u) << text;
        EXPECT_EQ(master->GetMaxElementTag(), 0u) << text;
    };

    // An unknown component is refused, with preview too, and not created.
    for (bool preview : {true, false}) {
        refused([&] { master->AddElements(77, {ElementShape::TRIANGLE_3NODE}, {1, 2, 3}, {}, {data}, {},
                                          ElementAttributes(), preview); },
                "AddElements: component mesh 77 does not exist in the master mesh");
    }
    refused([&] { master->AddElement(77, ElementShape::TRIANGLE_3NODE, data); }, "component mesh 77 does not exist");
    EXPECT_EQ(master->GetComponentMesh(77), nullptr);
    // A component without element sets of its own is not registered, nor
    // placed into.
    EXPECT_FALSE(master->InsertMeshComponent(ComponentMesh(78, -2, -3, -4, -5)));
    refused([&] { master->AddElement(78, ElementShape::TRIANGLE_3NODE, data); }, "component mesh 78 does not exist");
    // A default-constructed component has ID -1, as the expected message shows.
    ComponentMesh unnamed;
    Mesh grid = MakeTriangleGrid(1);
    refused([&] { master->ExtendComponentMesh(unnamed, grid, Models(), false); },
            "ExtendComponentMesh: component mesh -1 has no element set for 0D elements.");
    EXPECT_EQ(master->GetComponentMesh(-1), nullptr);

    // Two registered components: their elements are valid, and each writes
    // an asset file of its own.
    RegisterComponent(77);
    RegisterComponent(79);
    ComponentMesh sameFile(80, 801, 802, 803, 804);
    sameFile.SetFileName("ComponentMesh_79");
    // A second component with a file name already in use is refused.
    EXPECT_FALSE(master->InsertMeshComponent(sameFile));
    const int first = master->AddElement(77, ElementShape::TRIANGLE_3NODE, data).elements.at(0);
    const int second = master->AddElement(79, ElementShape::TRIANGLE_3NODE, data).elements.at(0);
    EXPECT_TRUE(master->GetElementDefinition(first).IsValid());
    EXPECT_TRUE(master->GetComponentMesh(77)->GetElementsByDimension(ElementDimension::TWO)->HasElementID(first));
    EXPECT_NE(master->GetComponentMesh(77)->GetFileName(), master->GetComponentMesh(79)->GetFileName());
    for (int id : {77, 79}) ASSERT_TRUE(master->GetComponentMesh(id)->WriteMeshAssetFile());
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        // Collects the component asset files and skips the shared node file.
        if (entry.path().extension() == ".mshp" && name != "AllActiveNodes.mshp") files.insert(name);
    }
    EXPECT_EQ(files, (std::set<std::string>{"ComponentMesh_77.mshp", "ComponentMesh_79.mshp"}));
    std::ifstream in(directory + "/ComponentMesh_79.mshp");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each component's asset file lists only its own element: "ID 1 2 3".
    EXPECT_NE(text.find("\n" + std::to_string(second) + " 1 2 3\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\n" + std::to_string(first) + " 1 2 3\n"), std::string::npos) << text;
    ExpectConsistent(*master);
}

TEST_F(MasterMeshTest, AddNodesRoundsAndNumbersAfterTheLargestTag)
{
    std::vector<XYZ> positions{XYZ(1.23456789, 0, 0), XYZ(2, 2, 2)};
    // Preview returns numbered nodes but does not raise the largest tag. The coordinates are
    // rounded in place to six decimals, 1.23456789 to 1.234568.
    std::vector<Node> preview = master->AddNodes(positions, true);
    ASSERT_EQ(preview.size(), 2u);
    EXPECT_EQ(preview[0].NodeId, 1u);
    EXPECT_DOUBLE_EQ(positions[0].x, 1.234568);
    EXPECT_EQ(master->GetMaxNodeTag(), 0u);
    std::vector<Node> nodes = master->AddNodes(positions, false);
    EXPECT_EQ(nodes[1].NodeId, 2u);
    EXPECT_EQ(master->GetAllNodeIDs().size(), 2u);
    // A NaN coordinate throws, and no node is added.
    EXPECT_THROW(master->AddNode(XYZ(std::nan(""), 0, 0), false), std::invalid_argument);
    EXPECT_EQ(master->GetAllNodeIDs().size(), 2u);
}

TEST_F(MasterMeshTest, AddElementsPreviewCouplingsAndPointElements)
{
    ComponentMesh component(1, 2, 3, 4, 5);
    master->InsertMeshComponent(component);
    std::vector<XYZ> positions{XYZ(0, 0, 0), XYZ(1, 0, 0), XYZ(0, 1, 0), XYZ(1, 1, 0)};
    master->AddNodes(positions, false);

    ElementData triangles({1, 2, 3, 2, 4, 3, 9}, {SolverElementType::S3, SolverElementType::S3});
    // The third argument lists existing nodes; the real call echoes it back as existingNodes.
    // Preview and real calls produce the same element records.
    MeshTransaction preview = master->AddElements(1, {ElementShape::TRIANGLE_3NODE}, {1, 2}, {}, {triangles}, {},
                                                  ElementAttributes(), true);
    EXPECT_EQ(preview.elements.size(), 10u);
    EXPECT_EQ(master->GetElementStoragePtr()->Size(), 0u);
    MeshTransaction real = master->AddElements(1, {ElementShape::TRIANGLE_3NODE}, {1, 2}, {}, {triangles}, {},
                                               ElementAttributes(), false);
    EXPECT_EQ(real.elements, preview.elements);
    EXPECT_EQ(real.existingNodes, (std::vector<int>{1, 2}));

    ElementData lines({1, 2, 1, 3}, {SolverElementType::B31, SolverElementType::B31});
    // Two lines from node 1 to nodes 2 and 3, with DISTCOUP and 2.5 in the attributes, become one
    // distributing coupling. Its master node is 1, its nodes are {2, 3} and its representation
    // beams are elements 3 and 4.
    MeshTransaction coupling = master->AddElements(
        1, {ElementShape::LINE_2NODE}, {}, {}, {lines}, {},
        ElementAttributes({1, 1, 1, 1, 1, 1}, 2.5, GenericElementType::DISTCOUP), false);
    const auto distributing = master->GetDistributingCouplings();
    ASSERT_EQ(distributing.size(), 1u);
    EXPECT_EQ(distributing[0].GetMasterNodeId(), 1);
    EXPECT_EQ(distributing[0].GetNodeIDs(), (std::set<int>{2, 3}));
    EXPECT_EQ(distributing[0].GetWeights(), (std::vector<double>{2.5}));
    EXPECT_EQ(distributing[0].GetRepresentationBeamIds(), (std::set<int>{3, 4}));
    // Triangles with KINCOUP are refused by returning an empty transaction rather than by
    // throwing.
    MeshTransaction refused = master->AddElements(1, {ElementShape::TRIANGLE_3NODE}, {}, {}, {triangles}, {},
                                                  ElementAttributes({}, 0, GenericElementType::KINCOUP), false);
    EXPECT_TRUE(refused.elements.empty());

    ElementData points({4}, {SolverElementType::MASS});
    // The point element becomes element 5. Its empty degree-of-freedom list is read back as six
    // zeros.
    master->AddElements(1, {ElementShape::POINT_1NODE}, {}, {}, {points}, {}, ElementAttributes({}, 0, GenericElementType::MASS),
                        false);
    const Element point = master->GetElementDefinition(5);
    EXPECT_EQ(point.attributes.degreesOfFreedom, std::vector<double>(6, 0.0));
    ExpectConsistent(*master);
    std::unordered_set<int> orphans;
    ASSERT_TRUE(master->DeleteElements({5}, orphans, true));
    // Deleting the point element leaves the nodes in the model.
    EXPECT_EQ(master->GetAllNodeIDs().size(), 4u);
    ExpectConsistent(*master);

    // Deleting the component takes its elements and couplings.
    ASSERT_TRUE(master->DeleteMeshComponent(1));
    EXPECT_EQ(master->GetElementStoragePtr()->Size(), 0u);
    EXPECT_TRUE(master->GetDistributingCouplings().empty());
    EXPECT_TRUE(ModelElements().empty());
}

TEST_F(MasterMeshTest, SetsAndLookupsWithoutPhantoms)
{
    ComponentMesh component(1, 2, 3, 4, 5);
    Mesh grid = MakeTriangleGrid(1);
    master->ExtendComponentMesh(component, grid, Models(), false);
    // Element set creation keeps unknown ID 99. Each existing member lists the set among its
    // additional sets.
    ElementSet* set = master->CreateElementSet(7, {1, 2, 99});
    EXPECT_EQ(SetOf(set->ElementIds()), (std::set<int>{1, 2, 99}));
    EXPECT_EQ(master->GetElementDefinition(1).ElementReferences.AdditionalElementSetIds, (std::vector<int>{7}));
    NodeSet* nodes = master->CreateNodeSet(8, {1});
    // Creating a node set under an existing ID returns the same set with its members replaced.
    EXPECT_EQ(master->CreateNodeSet(8, {2}), nodes);
    EXPECT_EQ(SetOf(nodes->NodeIds()), (std::set<int>{2}));

    MeshReference duplicate(7, MeshReferenceType::ELEMENT_SET);
    duplicate.SetElementIds({1});
    // A reference whose ID is already used, or whose type is UNDETERMINED, is not inserted.
    EXPECT_FALSE(master->InsertMeshReference(duplicate));
    EXPECT_FALSE(master->InsertMeshReference(MeshReference(30, MeshReferenceType::UNDETERMINED)));
    EXPECT_EQ(master->GetMeshSet(8)->GetMeshReferenceType(), MeshReferenceType::NODE_SET);
    EXPECT_EQ(master->GetMeshSet(12345), nullptr);
    // Deleting a set that does not exist still reports success.
    EXPECT_TRUE(master->DeleteMeshSet(12345));
    EXPECT_TRUE(master->DeleteMeshSet(8));
    EXPECT_EQ(master->GetMeshSet(8), nullptr);

    // Deleting an element whose extra set is gone inserts no phantom set.
    EXPECT_TRUE(master->DeleteMeshSet(7));
    std::unordered_set<int> orphans;
    EXPECT_TRUE(master->DeleteElements({1}, orphans, true));
    EXPECT_EQ(master->GetMeshSet(7), nullptr);
    EXPECT_TRUE(master->GetElementSets().empty());
}

TEST_F(MasterMeshTest, HandEditedSetsRegisterTheirMembersAndRefuseWhatIsNot)
{
    ComponentMesh component(1, 2, 3, 4, 5);
    Mesh grid = MakeTriangleGrid(1);  // triangles 1 and 2 over nodes 1 to 4
    master->ExtendComponentMesh(component, grid, Models(), false);
    master->CreateElementSet(7, {1});
    master->CreateNodeSet(8, {1});
    const auto setsOf = [&](int element) {
        return master->GetElementStoragePtr()->GetAdditionalElementSetIds(element);
    };
    const auto elements = [&] { return SetOf(master->GetMeshSet(7)->ElementIds()); };
    const auto nodes = [&] { return SetOf(master->GetMeshSet(8)->NodeIds()); };

    // Refusals change nothing: no such set, the other kind, an added ID
    // that names nothing (an unknown one beside a known one included).
    struct Refusal {
        int set;
        MeshReferenceType type;
        std::unordered_set<int> ids;
        // Records whether a refusal throws std::invalid_argument (an added ID names nothing) or
        // LumarcException (a wrong set or type).
        bool argument;  // std::invalid_argument, else LumarcException
    };
    const Refusal refusals[] = {
        {55, MeshReferenceType::ELEMENT_SET, {1}, false},      {7, MeshReferenceType::NODE_SET, {1}, false},
        {7, MeshReferenceType::UNDETERMINED, {1}, false},      {7, MeshReferenceType::ELEMENT_SET, {1, 2, 99}, true},
        {8, MeshReferenceType::NODE_SET, {1, 2, 987654}, true},
    };
    for (const Refusal& r : refusals) {
        if (r.argument) {
            EXPECT_THROW(master->ReplaceMeshSetMembers(r.set, r.type, r.ids), std::invalid_argument) << r.set;
        } else {
            EXPECT_THROW(master->ReplaceMeshSetMembers(r.set, r.type, r.ids), LumarcException) << r.set;
        }
        EXPECT_EQ(elements(), (std::set<int>{1})) << r.set;
        EXPECT_EQ(nodes(), (std::set<int>{1})) << r.set;
        // After each refusal, both sets and element 2's set list are unchanged.
        EXPECT_TRUE(setsOf(2).empty()) << r.set;
    }

    // An added element lists the set as a created one does; a removed one
    // no longer does.
    ASSERT_TRUE(master->ReplaceMeshSetMembers(7, MeshReferenceType::ELEMENT_SET, {1, 2}));
    EXPECT_EQ(setsOf(2), std::vector<int>{7});
    ASSERT_TRUE(master->ReplaceMeshSetMembers(7, MeshReferenceType::ELEMENT_SET, {2}));
    EXPECT_TRUE(setsOf(1).empty());
    EXPECT_EQ(elements(), (std::set<int>{2}));
    ASSERT_TRUE(master->ReplaceMeshSetMembers(8, MeshReferenceType::NODE_SET, {2, 3}));
    EXPECT_EQ(nodes(), (std::set<int>{2, 3}));

    // What a set names already may stay (a loaded set keeps what its file
    // named); only what is added must exist.
    master->CreateElementSet(7, {2, 99});
    // 99 is already a member, so it may stay; only the added element 1 must exist.
    ASSERT_TRUE(master->ReplaceMeshSetMembers(7, MeshReferenceType::ELEMENT_SET, {1, 2, 99}));
    EXPECT_EQ(elements(), (std::set<int>{1, 2, 99}));

    // The deletion takes the hand-added element out through its listing.
    std::unordered_set<int> orphans;
    // Element 1 was added by hand, yet deletion still takes it out of set 7 through the element's
    // set list.
    ASSERT_TRUE(master->DeleteElements({1}, orphans, false));
    EXPECT_EQ(elements(), (std::set<int>{2, 99}));
}

TEST_F(MasterMeshTest, FreeEdgesAndFaces)
{
    ComponentMesh component(1, 2, 3, 4, 5);
    Mesh two = MakeTwoTriangles();
    master->ExtendComponentMesh(component, two, Models(), false);
    // The two triangles share edge 2-3. The four outer edges are free and are given with the
    // smaller node first.
    const auto edges = master->GetFreeElementEdges({1, 2});
    std::set<std::array<int, 2>> free(edges.begin(), edges.end());
    EXPECT_EQ(free, (std::set<std::array<int, 2>>{{1, 2}, {1, 3}, {2, 4}, {3, 4}}));

    // Two tetrahedra sharing face 2-3-4, placed after the two triangles as elements 3 and 4.
    Mesh tets = MakeStandalone({1, 2, 3, 4, 5}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1},
                               {{3, 4, {1, 2}, {1, 2, 3, 4, 2, 3, 4, 5}}});
    ComponentMesh solid(10, 11, 12, 13, 14);
    master->ExtendComponentMesh(solid, tets, {}, false);
    const auto faces = master->GetFreeElementFaces({3, 4});
    ASSERT_EQ(faces.size(), 2u);
    // Eight faces minus the two copies of the shared face leave six free faces of three nodes
    // each.
    EXPECT_EQ(faces[0].nodeIds.size(), 6u * 3u);
    EXPECT_TRUE(faces[1].nodeIds.empty());
    // Element 1 is a triangle, which has no faces, so the request is refused.
    EXPECT_THROW(master->GetFreeElementFaces({1}), LumarcException);
}

TEST_F(MasterMeshTest, LargeMeshesAreKeptInBlocksThatSurviveARestart)
{
    ComponentMesh component(1, 2, 3, 4, 5);
    // 190 x 190 squares times 2 triangles gives 72,200. The 2D group ends up with two entities.
    Mesh grid = MakeTriangleGrid(190);  // 72,200 triangles: two blocks
    master->ExtendComponentMesh(component, grid, Models(), false);
    MeshEngineWrapper::getInstance().ActivateMasterMesh();
    const int group = MasterMesh::GetPhysicalGroupId("_CREATED_2D_ELEMENTS", ElementDimension::TWO);
    ASSERT_NE(group, -1);
    std::vector<int> members;
    Gmsh::model::getEntitiesForPhysicalGroup(2, group, members);
    EXPECT_EQ(members.size(), 2u);

    std::unordered_set<int> orphans;
    // Deletes one element from each block, before and after a session reset, which must rebuild
    // the groups.
    ASSERT_TRUE(master->DeleteElements({5, 70000}, orphans, true));
    ExpectConsistent(*master);
    MeshEngineWrapper::getInstance().ResetGmshSession();
    EXPECT_NE(MasterMesh::GetPhysicalGroupId("_CREATED_2D_ELEMENTS", ElementDimension::TWO), -1);
    ASSERT_TRUE(master->DeleteElements({6, 70001}, orphans, true));
    ExpectConsistent(*master);
    // 72,200 minus the four deleted elements.
    EXPECT_EQ(ModelElements().size(), 72196u);
}

TEST_F(MasterMeshTest, ForeignModelsAreRearrangedOnTheFirstDeletion)
{
    ComponentMesh component(1, 2, 3, 4, 5);
    Mesh grid = MakeTriangleGrid(2);  // nodes 1..9, elements 1..8
    master->ExtendComponentMesh(component, grid, Models(), false);
    // Rebuild the master model the way a file written elsewhere lays it out:
    // some nodes on the surface entity that holds the elements.
    MeshEngineWrapper::getInstance().ActivateMasterMesh();
    std::vector<std::size_t> nodeTags;
    std::vector<double> coords, parametric;
    Gmsh::model::mesh::getNodes(nodeTags, coords, parametric, -1, -1, true, false);
    std::vector<std::size_t> tags, nodes;
    master->GetElementStoragePtr()->ForEach([&](const Element& element) {
        tags.push_back(element.ElementId);
        for (int n : element.NodeIDs) nodes.push_back(n);
    });
    Gmsh::model::mesh::clear();
    const int points = Gmsh::model::addDiscreteEntity(0);
    const int surface = Gmsh::model::addDiscreteEntity(2);
    // The first four nodes go onto the surface entity that also holds the elements; the other five
    // go onto a separate point entity.
    Gmsh::model::mesh::addNodes(2, surface, std::vector<std::size_t>(nodeTags.begin(), nodeTags.begin() + 4),
                                std::vector<double>(coords.begin(), coords.begin() + 12));
    Gmsh::model::mesh::addNodes(0, points, std::vector<std::size_t>(nodeTags.begin() + 4, nodeTags.end()),
                                std::vector<double>(coords.begin() + 12, coords.end()));
    Gmsh::model::mesh::addElementsByType(surface, 2, tags, nodes);
    // Adopts the rearranged model as if a session reset had loaded it.
    master->AfterSessionReset(true);

    std::unordered_set<int> orphans;
    ASSERT_TRUE(master->DeleteElements({1}, orphans, true));
    ExpectConsistent(*master);
    std::vector<std::size_t> inNodeEntity;
    // After the first deletion, all nine nodes sit in the master's own node entity. None was
    // orphaned, because elements 2 to 8 still use them.
    Gmsh::model::mesh::getNodes(inNodeEntity, coords, parametric, 0, master->GetNodesEntityTag(), false, false);
    EXPECT_EQ(inNodeEntity.size(), 9u);
    ASSERT_TRUE(master->DeleteElements({2}, orphans, true));
    ExpectConsistent(*master);
}

TEST_F(MasterMeshTest, CouplingsAreFilteredAgainstTheComponentsLines)
{
    ComponentMesh component(1, 2, 3, 4, 5);
    Mesh lines = MakeStandalone({1, 2, 3}, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {{1, 1, {1, 2}, {1, 2, 1, 3}}});
    master->ExtendComponentMesh(component, lines, Models(), false);  // lines 1 and 2

    // Valid, since both beams are the component's lines. The other three name an unknown beam,
    // have no beams, or name a missing component.
    ElementCoupling good(1, 1);
    good.SetRepresentationBeamIds({1, 2});
    good.SetWeights(std::vector<double>(6, 1.0));
    ElementCoupling missingBeam(1, 1);
    missingBeam.SetRepresentationBeamIds({2, 77});
    ElementCoupling noBeams(1, 1);
    ElementCoupling goneComponent(5, 1);
    goneComponent.SetRepresentationBeamIds({1});
    master->SetKinematicCouplings({good});
    ASSERT_EQ(master->GetKinematicCouplings().size(), 1u);
    LogCapture log;
    master->SetDistributingCouplings({noBeams, missingBeam, goneComponent});
    // All three distributing couplings are dropped, each with its own warning.
    EXPECT_TRUE(master->GetDistributingCouplings().empty());
    // One WARN each, naming the coupling; the dropped couplings' beams stay
    // as plain elements, in the storage and the model, also when their block
    // is rebuilt by a later deletion.
    EXPECT_EQ(log.Count("WARN"), 3u);
    EXPECT_TRUE(log.Has("Distributing coupling for component mesh ID 1 has one or more beam element IDs not registered "
                        "in the component's 1D element set -> discarding. Master node ID 1, beam element IDs 2 77; "
                        "the beam elements stay."));
    EXPECT_TRUE(log.Has("Distributing coupling references component mesh ID 5 which no longer exists -> discarding. "
                        "Master node ID 1, beam element IDs 1; the beam elements stay."));
    EXPECT_TRUE(log.Has("has no representation beam IDs and will be discarded. Master node ID 1."));
    EXPECT_TRUE(master->GetElementStoragePtr()->HasElement(1));
    EXPECT_TRUE(master->GetElementStoragePtr()->HasElement(2));
    EXPECT_TRUE(master->GetComponentMesh(1)->GetElementsByDimension(ElementDimension::ONE)->HasElementID(2));
    std::unordered_set<int> orphans;
    ASSERT_TRUE(master->DeleteElements({1}, orphans, false));
    // Deleting element 1 rebuilds its block, and the dropped coupling's beam, element 2, is still
    // written into the model.
    const auto model = ModelElements();
    EXPECT_EQ(model.size(), 1u);
    EXPECT_EQ(model.count(2), 1u);
    EXPECT_TRUE(master->DeleteMeshComponent(1));
    // Deleting the component also removes the kinematic coupling that referred to it.
    EXPECT_TRUE(master->GetKinematicCouplings().empty());
}

TEST_F(MasterMeshTest, SavedMasterLoadsBackAndSyncs)
{
    ComponentMesh component(1, 2, 3, 4, 5);
    Mesh grid = MakeTriangleGrid(2);
    master->ExtendComponentMesh(component, grid, Models(), false);
    ASSERT_FALSE(master->WriteMesh(directory, MeshFileFormat::MSH).empty());
    ElementStorage saved;
    // Moves the elements out so they survive deleting the instance, then moves them back after the
    // reload.
    saved.TransferContents(*master->GetElementStoragePtr());

    MasterMesh::deleteInstance();
    master = &MasterMesh::getInstance();
    ASSERT_TRUE(master->LoadMesh(directory, MeshFileFormat::MSH));
    std::vector<std::string> names;
    Gmsh::model::list(names);
    // The reload leaves exactly one model under the master's name.
    EXPECT_EQ(std::count(names.begin(), names.end(), "DefaultMasterMesh"), 1);
    master->GetElementStoragePtr()->TransferContents(saved);
    EXPECT_TRUE(master->InsertMeshComponent(component));
    master->SyncNodeIdToElementConnections();
    // The second sync is refused.
    EXPECT_THROW(master->SyncNodeIdToElementConnections(), LumarcException);
    EXPECT_EQ(master->GetMaxElementTag(), 8u);
    ExpectConsistent(*master);
    std::unordered_set<int> orphans;
    ASSERT_TRUE(master->DeleteElements({1}, orphans, true));
    ExpectConsistent(*master);
    std::vector<XYZ> positions{XYZ(9, 9, 9)};
    // The reloaded master numbers new nodes after the largest tag, 9.
    EXPECT_EQ(master->AddNodes(positions, false).at(0).NodeId, 10u);
}

TEST_F(MasterMeshTest, ResetKeepsABackupThatCannotBeReadAndRebuildsTheModel)
{
    ComponentMesh component(1, 2, 3, 4, 5);
    Mesh grid = MakeTriangleGrid(2);  // 8 triangles
    master->ExtendComponentMesh(component, grid, Models(), false);
    std::vector<XYZ> positions{XYZ(0, 0, 5), XYZ(2, 0, 5), XYZ(0, 2, 5), XYZ(1, 0, 5), XYZ(1, 1, 5), XYZ(0, 1, 5)};
    std::vector<int> ids;
    // 9 grid nodes plus these 6 make 15. The six-node triangle becomes element 9.
    for (const Node& node : master->AddNodes(positions, false)) ids.push_back(static_cast<int>(node.NodeId));
    master->AddElement(1, ElementShape::TRIANGLE_6NODE_SECOND_ORDER, ElementData(ids, {SolverElementType::S3}));

    // A backup gmsh cannot read, one it reads only in part, and a readable
    // file of another mesh.
    const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> damages{
        {"garbage", [](const std::string& path) { std::ofstream(path, std::ios::trunc) << "$MeshFormat\nnonsense\n"; }},
        {"cut in half",
         [](const std::string& path) { std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2); }},
        {"another mesh", [](const std::string& path) {
             // A small, well-formed file for a different mesh.
             std::ofstream(path, std::ios::trunc) << "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n3\n1 0 0 0\n2 1 0 0\n"
                                                     "3 0 1 0\n$EndNodes\n$Elements\n1\n1 2 2 0 1 1 2 3\n$EndElements\n";
         }}};
    int nextToDelete = 1;
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.first);
        std::string backup;
        // The hook receives the backup path during the reset and damages the file before the
        // master tries to reload it.
        MeshEngineWrapper::SetBackupHookForTesting([&](const std::string& path) {
            backup = path;
            damage.second(path);
        });
        const std::string logPath = directory + "/reset.log";
        Log::SetOutputFile(logPath);
        MeshEngineWrapper::getInstance().ResetGmshSession();
        Log::SetOutputFile("");
        MeshEngineWrapper::SetBackupHookForTesting(nullptr);
        std::ifstream logFile(logPath);
        const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());

        // The backup stays where the log says, and the model is whole again.
        ASSERT_FALSE(backup.empty());
        EXPECT_TRUE(std::filesystem::exists(backup));
        EXPECT_NE(log.find("[ERROR]"), std::string::npos);
        // Each kind of damage must fail the reload, keep the backup, and rebuild the model from
        // memory.
        EXPECT_NE(log.find("GMSH reset: could not reload the master mesh from " + backup), std::string::npos) << log;
        EXPECT_NE(log.find("the backup is kept there."), std::string::npos);
        EXPECT_NE(log.find("GMSH reset: rebuilt the master mesh model from memory"), std::string::npos);
        EXPECT_TRUE(MeshEngineWrapper::getInstance().IsMeshActive(*master));
        EXPECT_EQ(master->GetAllNodeIDs().size(), 15u);
        ExpectConsistent(*master);
        EXPECT_EQ(ModelElements().size(), master->GetElementStoragePtr()->Size());

        // And it keeps working.
        std::unordered_set<int> orphans;
        // Deletes elements 1, 2 and 3 over the three rounds. This shows the rebuilt model still
        // accepts edits and exports.
        ASSERT_TRUE(master->DeleteElements({nextToDelete++}, orphans, false));
        ExpectConsistent(*master);
        ASSERT_TRUE(master->ExportMeshFile(MeshFileFormat::MSH, -1));
    }
    // The six-node triangle survived all three rebuilds.
    EXPECT_EQ(ModelElements().count(9), 1u);  // the 6-node triangle
}
