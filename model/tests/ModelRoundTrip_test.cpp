// The big round trip: a model with the three containers, nested folders, box
// and cylinder geometry, a 2D-meshed component, element and node sets,
// kinematic and distributing couplings, the ABAQUS profile, colours,
// visibility, opacity and a UTF-8 item name is saved, loaded and found equal.
// Also: deletions survive a reload, and IDs come back only after their stores
// are gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <gp_Pln.hxx>

#include "geomkit/GEOMImpl_CopyDriver.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOM_Object.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "mesh/MeshFactory/MeshFactory.h"
#include "mesh/tests/MeshTestSupport.h"
#include "model/ModelOperations/MeshStateChanges.h"
#include "model/tests/ModelTestSupport.h"

using namespace Vorn;
using namespace VornModelTest;
namespace fs = std::filesystem;

namespace {

// The display name mixes ASCII with multi-byte UTF-8 sequences, and the test compares it byte for
// byte with the name read back after the reload, so any change in encoding on save or load shows
// up.
const std::string kUtf8Name = "Zylinder \xC3\xB8 5 \xE2\x80\x93 \xC3\xA4\xC3\xB6\xC3\xBC \xE6\xBC\xA2";

// Each value is written followed by a comma, so {1, 2} gives "1,2," and an empty container gives
// "". The text follows iteration order, so callers sort first or pass a std::set to keep snapshots
// comparable.
template <typename Container>
std::string Join(const Container& values) {
    std::ostringstream out;
    for (const auto& v : values) out << v << ",";
    return out.str();
}

// Returns an empty vector when the component is missing, so a comparison still works after a
// delete or reload. Otherwise it returns the component's element IDs of one dimension in ascending
// order.
std::vector<int> SortedElements(MasterMesh& master, int componentId, ElementDimension dimension) {
    ComponentMesh* component = master.GetComponentMesh(componentId);
    if (component == nullptr) return {};
    const auto& ids = component->GetElementsByDimension(dimension)->ElementIds();
    std::vector<int> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Everything a reload must keep, as comparable text per topic.
std::map<std::string, std::string> Snapshot(Model& model) {
    // Keys sit in a std::map, so two snapshots compare with == regardless of the order in which
    // topics were filled in.
    std::map<std::string, std::string> s;
    s["name"] = model.GetModelName();
    s["version"] = model.GetModelVersion();
    s["profile"] = std::to_string(static_cast<int>(model.GetSolverProfile()));
    s["added"] = Join(model.GetAddedItemIDs());
    // Copying the container lets AddNewInstanceId draw the next ID without using one up in the
    // model. The snapshot therefore also checks that a reload keeps the ID counter where it was.
    Core::IDContainer ids = *model.GetIDContainer();
    s["next id"] = std::to_string(ids.AddNewInstanceId());

    for (int id : model.GetAddedItemIDs()) {
        ModelItemInstance item = model.GetModelItemInstance(id);
        std::ostringstream out;
        // int() makes each colour channel print as a number even if it is a character type. Parent
        // and nested IDs are part of the line, so a reload must keep the folder tree as well.
        out << item.GetItemDisplayName() << "|" << item.GetItemType() << "|" << item.GetStoredEntityType() << "|"
            << int(item.GetItemColor().R) << "," << int(item.GetItemColor().G) << "," << int(item.GetItemColor().B)
            << "|" << item.GetItemOpacity() << "|" << item.GetIsVisible() << "|" << item.HasVisibilityControl()
            << "|parent " << model.GetItemParentID(id) << "|nested " << Join(item.GetDirectlyNestedItemIDs());
        s["item " + std::to_string(id)] = out.str();
        // Geometry items also record their main shape IDs and, per shape, its volume and its asset
        // file.
        if (item.GetStoredEntityType() == GEOMETRY_ENTITY) {
            GeometryInstance instance = model.GetGeometryInstance(id);
            s["shapes " + std::to_string(id)] = Join(instance.GetMainShapeIDs());
            for (int shapeId : instance.GetMainShapeIDs()) {
                const GeometricShape shape = model.GetGeometricShapeById(shapeId);
                GProp_GProps props;
                BRepGProp::VolumeProperties(shape.GetShape(), props);
                std::ostringstream volume;
                // Ten significant digits make the volume text comparable across loads. For
                // example, the 10 x 20 x 30 box gives "6000".
                volume.precision(10);
                volume << props.Mass();
                s["volume " + std::to_string(shapeId)] = volume.str();
                // The asset file's bytes are read as well as its name, so a reload must point at
                // the same file with unchanged content.
                const std::string file = model.GetGeometryAssetDirectory() + "/" + shape.GetT2GFileName();
                s["t2g " + std::to_string(shapeId)] = shape.GetT2GFileName() + "|" + ReadFile(file);
            }
        }
    }

    // The master mesh is a singleton, so this reads whatever mesh the model holds now, including
    // after a Reload.
    MasterMesh& master = MasterMesh::getInstance();
    std::vector<std::uint64_t> nodes = master.GetActiveNodeIDs();
    // Sorting makes the text independent of the order in which the active IDs are returned.
    std::sort(nodes.begin(), nodes.end());
    s["nodes"] = Join(nodes);
    std::ostringstream positions;
    for (std::uint64_t node : nodes) positions << master.GetNodeDefinition(static_cast<int>(node)).Position << ";";
    s["positions"] = positions.str();
    // Elements are sorted by ID. Each entry keeps shape, model, node IDs and both references, so
    // an element that changes component or set after a load breaks equality.
    std::vector<Element> elements = master.GetAllElements();
    std::sort(elements.begin(), elements.end(),
              [](const Element& a, const Element& b) { return a.ElementId < b.ElementId; });
    std::ostringstream connectivity;
    for (const Element& e : elements) {
        connectivity << e.ElementId << ":" << static_cast<int>(e.ElementShape) << ":"
                     << static_cast<int>(e.ElementModel) << ":" << Join(e.NodeIDs) << ":"
                     << e.ElementReferences.ComponentMeshId << ":" << e.ElementReferences.ElementSetStorageID << ";";
    }
    s["elements"] = connectivity.str();
    // Each component's sets for dimensions 0 to 3 are read from a copy. The set's own component ID
    // is stored too, so a set that points at the wrong component shows up.
    for (const auto& [id, component] : master.GetComponentMeshes()) {
        ComponentMesh copy = component;
        for (int d = 0; d <= 3; ++d) {
            ElementSet* set = copy.GetElementsByDimension(static_cast<ElementDimension>(d));
            // The std::set sorts the IDs and folds duplicates, so only membership is compared.
            const std::set<int> sorted(set->ElementIds().begin(), set->ElementIds().end());
            s["component " + std::to_string(id) + " dim " + std::to_string(d)] =
                std::to_string(set->GetComponentId()) + "|" + Join(sorted);
        }
    }
    for (const auto& [id, set] : master.GetElementSets()) {
        const std::set<int> sorted(set.ElementIds().begin(), set.ElementIds().end());
        s["element set " + std::to_string(id)] = Join(sorted);
    }
    for (const auto& [id, set] : master.GetNodeSets()) {
        const std::set<int> sorted(set.NodeIds().begin(), set.NodeIds().end());
        s["node set " + std::to_string(id)] = Join(sorted);
    }
    // Couplings are written in list order, with component, master node, slave nodes, beams and
    // weights. A reload must therefore keep the order of each coupling list.
    auto couplingText = [](const std::vector<ElementCoupling>& couplings) {
        std::ostringstream out;
        for (const ElementCoupling& c : couplings) {
            out << c.GetMeshComponentId() << "|" << c.GetMasterNodeId() << "|" << Join(c.GetNodeIDs()) << "|"
                << Join(c.GetRepresentationBeamIds()) << "|" << Join(c.GetWeights()) << ";";
        }
        return out.str();
    };
    s["kinematic"] = couplingText(master.GetKinematicCouplings());
    s["distributing"] = couplingText(master.GetDistributingCouplings());
    return s;
}

// Tests use the fixture's model pointer, its base directory and Reload, which saves nothing by
// itself; every test calls SaveModel first.
class RoundTripFixture : public SavedModelFixture {
protected:
    RoundTripFixture() : SavedModelFixture("vorn_model_roundtrip", "RoundTrip") {}
};

}  // namespace

// Builds one model that uses every kind of stored content, then saves, reloads and compares
// snapshots twice.
TEST_F(RoundTripFixture, EverythingSurvivesSaveAndLoad) {
    const int geometry = model->AddContainer("Geometry").GetInstanceID();
    const int meshContainer = model->AddContainer("Mesh").GetInstanceID();
    const int sets = model->AddContainer("Set").GetInstanceID();
    // The folder chain Geometry / Parts / Nested puts the cylinder two levels down, so parent and
    // nested IDs are exercised at depth.
    const int parts = model->AddFolder("Parts", geometry).GetInstanceID();
    ModelItemInstance nested = model->AddFolder("Nested", parts);
    const int boxItem = model->AddFile("Box", parts).GetInstanceID();
    const int cylinderItem = model->AddFile(kUtf8Name, nested.GetInstanceID()).GetInstanceID();

    // The two shapes differ in the fourth argument of AddGeometry (false for the box, true for the
    // cylinder), so both settings pass through the round trip.
    ASSERT_TRUE(model->AddGeometry(boxItem, Wrap(BRepPrimAPI_MakeBox(10.0, 20.0, 30.0).Shape()), false, false, {})
                    .IsValid());
    ASSERT_TRUE(model->AddGeometry(cylinderItem, Wrap(BRepPrimAPI_MakeCylinder(5.0, 10.0).Shape()), false, true, {})
                    .IsValid());

    // A 2D-meshed plate as a component, and three beam lines in it for the
    // couplings.
    const int plateItem = model->AddFile("Plate", meshContainer).GetInstanceID();
    // A 10 x 5 face on the default plane, tria-meshed at size 1.0, gives the component its
    // triangles.
    Handle(GEOM_Object) face = Wrap(BRepBuilderAPI_MakeFace(gp_Pln(), 0.0, 10.0, 0.0, 5.0).Shape());
    Mesh plate(true);
    MeshFactory().Create2DMesh(plate, face, Mesh2DSettings::GetDefaultTriaMeshSettings(1.0), false);
    std::unordered_map<std::string, int> solverTypes;
    model->AddMesh(plateItem, plate, solverTypes, false);
    MasterMesh& master = MasterMesh::getInstance();
    const std::vector<int> triangles = SortedElements(master, plateItem, ElementDimension::TWO);
    ASSERT_GE(triangles.size(), 2u);
    // Four nodes at x = 20..23 and three 2-node lines (gmsh type 1) tagged 1, 2, 3: the lines are
    // 1-2, 1-3 and 1-4. They go into the same plate component as its 1D elements.
    Mesh beams = Vorn::Testing::MakeStandalone({1, 2, 3, 4}, {20, 0, 0, 21, 0, 0, 22, 0, 0, 23, 0, 0},
                                               {{1, 1, {1, 2, 3}, {1, 2, 1, 3, 1, 4}}});
    model->AddMesh(plateItem, beams, solverTypes, false);
    const std::vector<int> lines = SortedElements(master, plateItem, ElementDimension::ONE);
    ASSERT_EQ(lines.size(), 3u);

    std::vector<std::uint64_t> nodeIds = master.GetActiveNodeIDs();
    std::sort(nodeIds.begin(), nodeIds.end());
    // At least eight nodes are required; the couplings below index up to nodeIds[5].
    ASSERT_GE(nodeIds.size(), 8u);
    // The master node is the first node of the lowest-numbered beam, and all three couplings share
    // it.
    const int masterNode = master.GetElementDefinition(lines[0]).NodeIDs[0];
    std::vector<ElementCoupling> kinematic;
    // Two kinematic couplings, with slaves (n0, n2) and (n1, n3) and one beam each. The last
    // weight is k, so the two differ (0 then 1) and a swap in order would be caught.
    for (int k = 0; k < 2; ++k) {
        ElementCoupling coupling(plateItem, masterNode);
        coupling.SetSlaveNodes({static_cast<int>(nodeIds[k]), static_cast<int>(nodeIds[k + 2])});
        coupling.SetRepresentationBeamIds({lines[k]});
        coupling.SetWeights({1, 1, 1, 0, 0, double(k)});
        kinematic.push_back(coupling);
    }
    ElementCoupling distributing(plateItem, masterNode);
    distributing.SetSlaveNodes({static_cast<int>(nodeIds[5])});
    distributing.SetRepresentationBeamIds({lines[2]});
    distributing.SetWeights({0.5, 0.25, 0.25});
    // Both setters replace the master's lists outright, so the sizes checked next are exactly what
    // was set here.
    master.SetKinematicCouplings(kinematic);
    master.SetDistributingCouplings({distributing});
    ASSERT_EQ(master.GetKinematicCouplings().size(), 2u);
    ASSERT_EQ(master.GetDistributingCouplings().size(), 1u);

    const int elementSetItem = model->AddFile("Elements", sets).GetInstanceID();
    const int nodeSetItem = model->AddFile("Nodes", sets).GetInstanceID();
    // AddMeshSet takes element IDs first and node IDs second. The first set holds the two lowest
    // triangles, the second the two lowest nodes.
    ASSERT_TRUE(model->AddMeshSet(elementSetItem, {triangles[0], triangles[1]}, {}).IsValid());
    ASSERT_TRUE(model->AddMeshSet(nodeSetItem, {}, {static_cast<int>(nodeIds[0]), static_cast<int>(nodeIds[1])})
                    .IsValid());

    model->SetSolverProfile(SolverProfile::ABAQUS);
    ModelItemInstance box = model->GetModelItemInstance(boxItem);
    ASSERT_TRUE(box.SetItemColor(Palette::GetSpecificColor(200, 100, 50)));
    ASSERT_TRUE(box.SetItemOpacity(0.35));
    // Hiding the nested folder also exercises visibility on a folder, not only on a file.
    ASSERT_TRUE(nested.SetItemVisibility(false));

    const auto before = Snapshot(*model);
    // The snapshot holds what was built.
    for (const char* key : {"kinematic", "distributing", "elements", "nodes"}) {
        // Checking that these topics are non-empty keeps the later equality from passing on two
        // empty snapshots.
        EXPECT_FALSE(before.at(key).empty()) << key;
    }
    // Exactly two asset entries are expected, one for each shape built above.
    EXPECT_EQ(std::count_if(before.begin(), before.end(), [](const auto& e) { return e.first.rfind("t2g ", 0) == 0; }),
              2);
    EXPECT_EQ(before.count("element set " + std::to_string(elementSetItem)), 1u);
    EXPECT_EQ(before.count("node set " + std::to_string(nodeSetItem)), 1u);
    EXPECT_EQ(before.count("component " + std::to_string(plateItem) + " dim 2"), 1u);
    ASSERT_TRUE(model->SaveModel());
    Reload();
    const auto after = Snapshot(*model);
    // Every key must come back with the same value. The size check after the loop catches keys
    // that appear only after the load.
    for (const auto& [key, value] : before) {
        auto it = after.find(key);
        ASSERT_NE(it, after.end()) << key;
        EXPECT_EQ(it->second, value) << key;
    }
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(model->GetModelItemInstance(cylinderItem).GetItemDisplayName(), kUtf8Name);
    EXPECT_EQ(after.at("profile"), std::to_string(static_cast<int>(SolverProfile::ABAQUS)));

    // A loaded model saves to the same result and loads again.
    ASSERT_TRUE(model->SaveModel());
    Reload();
    // Saving the loaded model and loading it again must give the same snapshot, so a load leaves
    // nothing a second save would change.
    EXPECT_EQ(Snapshot(*model), after);
}

TEST_F(RoundTripFixture, ALoadDropsACouplingItCannotAcceptAndKeepsItsBeams) {
    // The file an earlier cut of one of two coupled beams into another
    // component left: a coupling of component A naming a beam of A and a
    // beam of B.
    const int meshContainer = model->AddContainer("Mesh").GetInstanceID();
    const int a = model->AddFile("A", meshContainer).GetInstanceID();
    const int b = model->AddFile("B", meshContainer).GetInstanceID();
    std::unordered_map<std::string, int> solverTypes;
    // A gets three nodes and two lines (1-2 and 1-3); B gets a single line between nodes at x = 5
    // and x = 6.
    Mesh beamsA = Vorn::Testing::MakeStandalone({1, 2, 3}, {0, 0, 0, 1, 0, 0, 0, 1, 0},
                                                {{1, 1, {1, 2}, {1, 2, 1, 3}}});
    Mesh beamB = Vorn::Testing::MakeStandalone({1, 2}, {5, 0, 0, 6, 0, 0}, {{1, 1, {1}, {1, 2}}});
    model->AddMesh(a, beamsA, solverTypes, false);
    model->AddMesh(b, beamB, solverTypes, false);
    MasterMesh& master = MasterMesh::getInstance();
    const std::vector<int> linesA = SortedElements(master, a, ElementDimension::ONE);
    const std::vector<int> linesB = SortedElements(master, b, ElementDimension::ONE);
    ASSERT_EQ(linesA.size(), 2u);
    ASSERT_EQ(linesB.size(), 1u);
    // The coupling belongs to A but names A's first beam and B's only beam, so one of its beams is
    // not in A's 1D set.
    ElementCoupling split(a, master.GetElementDefinition(linesA[0]).NodeIDs[0]);
    split.SetRepresentationBeamIds({linesA[0], linesB[0]});
    split.SetSlaveNodes({master.GetElementDefinition(linesA[0]).NodeIDs[1]});
    split.SetWeights(std::vector<double>(6, 1.0));
    // The snapshot is taken before the coupling exists anywhere in the master, so after the load
    // it must match a model with the coupling dropped.
    const auto before = Snapshot(*model);
    ASSERT_TRUE(model->SaveModel());
    // Written as a document of before the master mesh record, which goes
    // with the master mesh file in its mesh directory.
    const std::string legacyDirectory = base + "/legacy";
    fs::create_directories(legacyDirectory + "/mesh");
    // The saved mesh file is copied under the fixed name DefaultMasterMesh.msh in the legacy
    // directory's mesh folder.
    fs::copy_file(SavedMeshFile(model->GetLastSaveLocation()), legacyDirectory + "/mesh/DefaultMasterMesh.msh");
    // The coupling is written straight into the document's mesh label, bypassing the master mesh,
    // which would otherwise hold it.
    ASSERT_TRUE(ElementCouplingChanges::SaveElementCouplings({split}, model->GetMeshRootLabel()));
    // Clearing every attribute of child 3 under child 0 of the main label removes that record from
    // the document before it is written out.
    model->GetDocument()->Main().FindChild(0).FindChild(3).ForgetAllAttributes();
    std::ostringstream legacy;
    // PCDM_SS_OK is the OCAF status for a successful store; the document is written to a string
    // stream, then to the .cbf file.
    ASSERT_EQ(Model::GetApplication()->SaveAs(model->GetDocument(), legacy), PCDM_SS_OK);
    WriteFile(legacyDirectory + "/RoundTrip.cbf", legacy.str());
    ASSERT_TRUE(Model::CloseModel(model));
    // The pointer is cleared once the model is closed, so nothing uses it before LoadModel assigns
    // the new one.
    model = nullptr;
    {
        // The capture covers only the load, so any warning it holds was logged while reading the
        // legacy file.
        LogCapture log;
        model = Model::LoadModel(legacyDirectory + "/RoundTrip.cbf");
        ASSERT_NE(model, nullptr);
        const std::string text = log.Text();
        // The text lists the beam IDs in the order they were set: A's beam, then B's.
        const std::string warning = "Kinematic coupling for component mesh ID " + std::to_string(a) +
                                    " has one or more beam element IDs not registered in the component's 1D "
                                    "element set -> discarding. Master node ID " +
                                    std::to_string(split.GetMasterNodeId()) + ", beam element IDs " +
                                    std::to_string(linesA[0]) + " " + std::to_string(linesB[0]) +
                                    "; the beam elements stay.";
        EXPECT_NE(text.find(warning), std::string::npos) << text;
        // find and rfind agree only when the warning occurs exactly once, so the coupling is
        // reported a single time.
        EXPECT_EQ(text.find(warning), text.rfind(warning));
    }
    // Every element read is still there, in its component; only the
    // coupling is gone.
    EXPECT_EQ(Snapshot(*model), before);
    // Both components keep their beams even though the coupling that named them is gone.
    EXPECT_TRUE(MasterMesh::getInstance().GetKinematicCouplings().empty());
    EXPECT_EQ(SortedElements(MasterMesh::getInstance(), a, ElementDimension::ONE), linesA);
    EXPECT_EQ(SortedElements(MasterMesh::getInstance(), b, ElementDimension::ONE), linesB);
}

TEST_F(RoundTripFixture, DeletionsSurviveAReloadAndIdsComeBackOnlyAfterTheirStores) {
    const int geometry = model->AddContainer("Geometry").GetInstanceID();
    const int meshContainer = model->AddContainer("Mesh").GetInstanceID();
    const int sets = model->AddContainer("Set").GetInstanceID();
    const int folder = model->AddFolder("Folder", geometry).GetInstanceID();
    const int boxItem = model->AddFile("Box", folder).GetInstanceID();
    const GeometryInstance box =
        model->AddGeometry(boxItem, Wrap(BRepPrimAPI_MakeBox(1.0, 2.0, 3.0).Shape()), false, false, {});
    ASSERT_TRUE(box.IsValid());
    // The asset path comes from the current file name, and the file must exist before anything is
    // deleted.
    const int boxShape = box.GetMainShapeIDs()[0];
    const std::string t2g = model->GetGeometryAssetDirectory() + "/" + box.GetCurrentT2GFileName();
    ASSERT_TRUE(fs::exists(t2g));

    const int componentFolder = model->AddFolder("Components", meshContainer).GetInstanceID();
    const int plateItem = model->AddFile("Plate", componentFolder).GetInstanceID();
    Mesh grid = Vorn::Testing::MakeTriangleGrid(2);
    std::unordered_map<std::string, int> solverTypes;
    model->AddMesh(plateItem, grid, solverTypes, false);
    const std::vector<int> triangles = SortedElements(MasterMesh::getInstance(), plateItem, ElementDimension::TWO);
    // MakeTriangleGrid(2) gives eight triangles here; the storage checks below rely on the plate
    // being the only mesh.
    ASSERT_EQ(triangles.size(), 8u);
    const int setItem = model->AddFile("S", sets).GetInstanceID();
    ASSERT_TRUE(model->AddMeshSet(setItem, {triangles[0]}, {}).IsValid());
    const int keptSetItem = model->AddFile("Kept", sets).GetInstanceID();
    ASSERT_TRUE(model->AddMeshSet(keptSetItem, {}, {1, 2}).IsValid());
    // This save makes the document name the asset file, which keeps the file on disk through the
    // delete below.
    ASSERT_TRUE(model->SaveModel());

    // Delete the folders holding the geometry and the component, and the set.
    const std::vector<int> removedGeometry = model->DeleteModelInstance(folder);
    EXPECT_EQ(removedGeometry[0], folder);
    EXPECT_NE(std::find(removedGeometry.begin(), removedGeometry.end(), boxItem), removedGeometry.end());
    EXPECT_NE(std::find(removedGeometry.begin(), removedGeometry.end(), boxShape), removedGeometry.end());
    EXPECT_TRUE(fs::exists(t2g));  // the saved document still names it
    model->DeleteModelInstance(componentFolder);
    model->DeleteModelInstance(setItem);
    EXPECT_EQ(MasterMesh::getInstance().GetComponentMesh(plateItem), nullptr);
    // The plate was the only component, so deleting its folder empties the element storage.
    EXPECT_EQ(MasterMesh::getInstance().GetElementStoragePtr()->Size(), 0u);
    EXPECT_EQ(MasterMesh::getInstance().GetMeshSet(setItem), nullptr);
    ASSERT_TRUE(model->SaveModel());
    EXPECT_FALSE(fs::exists(t2g));  // swept once no document names it
    Reload();

    // Only the three containers and the kept set remain, in the order they were added.
    EXPECT_EQ(model->GetAddedItemIDs(), (std::vector<int>{geometry, meshContainer, sets, keptSetItem}));
    for (int id : {folder, boxItem, componentFolder, plateItem, setItem}) {
        EXPECT_FALSE(model->GetModelItemInstance(id).IsValid()) << id;
    }
    MasterMesh& master = MasterMesh::getInstance();
    EXPECT_TRUE(master.GetComponentMeshes().empty());
    EXPECT_EQ(master.GetElementStoragePtr()->Size(), 0u);
    EXPECT_EQ(master.GetMeshSet(setItem), nullptr);
    ASSERT_NE(master.GetMeshSet(keptSetItem), nullptr);
    EXPECT_FALSE(model->GetGeometricShapeById(boxShape).IsValid());
    EXPECT_TRUE(model->GetNestedComponentIDs(geometry).empty());

    // Freed IDs are handed out again, and their new owners meet nothing of
    // the deleted stores.
    const int reused = model->AddFile("New", sets).GetInstanceID();
    EXPECT_EQ(reused, std::min({folder, boxItem, boxShape, componentFolder, plateItem, setItem}));
    EXPECT_FALSE(model->GetMeshSetInstance(reused).IsValid());
    EXPECT_FALSE(model->GetGeometryInstance(reused).IsValid());
    EXPECT_EQ(master.GetMeshSet(reused), nullptr);
    EXPECT_EQ(master.GetComponentMesh(reused), nullptr);
}

TEST_F(RoundTripFixture, RetiredNodeIdsStayRetiredWhenAnExportReplacedTheSavedMeshFile) {
    const int meshContainer = model->AddContainer("Mesh").GetInstanceID();
    const int plateItem = model->AddFile("Plate", meshContainer).GetInstanceID();
    Mesh grid = Vorn::Testing::MakeTriangleGrid(2);
    std::unordered_map<std::string, int> solverTypes;
    model->AddMesh(plateItem, grid, solverTypes, false);
    MasterMesh& master = MasterMesh::getInstance();
    // The triangles at the corner with the largest node ID go, and that node
    // is retired.
    const int top = static_cast<int>(master.GetMaxNodeTag());
    std::unordered_set<int> doomed;
    for (const Element& e : master.GetAllElements()) {
        if (std::find(e.NodeIDs.begin(), e.NodeIDs.end(), top) != e.NodeIDs.end()) doomed.insert(e.ElementId);
    }
    std::unordered_set<int> orphans;
    // The third argument is true, and the orphan output must contain the top node, which is no
    // longer used by any element.
    ASSERT_TRUE(master.DeleteElements(doomed, orphans, true));
    ASSERT_EQ(orphans.count(top), 1u);
    ASSERT_TRUE(model->SaveModel());
    auto sorted = [](std::vector<std::uint64_t> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    // Active and deleted node lists are captured after the save but before the export replaces the
    // mesh file.
    const std::vector<std::uint64_t> active = sorted(master.GetActiveNodeIDs());
    const std::vector<std::uint64_t> deleted = sorted(master.GetDeletedNodeIDs());
    // The export goes to the model's mesh directory, over the saved mesh
    // file, and leaves the retired node out.
    ASSERT_TRUE(master.ExportMeshFile(MeshFileFormat::MSH, -1));
    Reload();

    MasterMesh& loaded = MasterMesh::getInstance();
    EXPECT_EQ(sorted(loaded.GetActiveNodeIDs()), active);
    EXPECT_EQ(sorted(loaded.GetDeletedNodeIDs()), deleted);
    // Eight triangles minus the deleted ones; for example, two doomed triangles leave six.
    EXPECT_EQ(loaded.GetElementStoragePtr()->Size(), 8u - doomed.size());
    std::vector<XYZ> at{XYZ(5, 5, 0)};
    const std::vector<Node> added = loaded.AddNodes(at, false);
    ASSERT_EQ(added.size(), 1u);
    // A new node must be numbered above the retired top ID, so retired IDs are not handed out
    // again.
    EXPECT_GT(added[0].NodeId, static_cast<std::uint64_t>(top));  // never a retired ID again
}

namespace {

// The dimension-0 entities that hold elements, and those of them outside the
// node group.
std::pair<std::set<int>, std::set<int>> PointBlocks() {
    // The master mesh is made current in the mesher before its gmsh entities and groups are read.
    MeshEngineWrapper::getInstance().ActivateMasterMesh();
    const int group = MasterMesh::GetPhysicalGroupId("_CREATED_NODES", ElementDimension::ZERO);
    std::vector<int> members;
    // When the group does not exist (-1), members stay empty and every point entity with elements
    // counts as outside.
    if (group != -1) Gmsh::model::getEntitiesForPhysicalGroup(0, group, members);
    Gmsh::DimTags points;
    Gmsh::model::getEntities(points, 0);
    std::set<int> blocks, outside;
    for (const auto& point : points) {
        std::vector<int> types;
        Gmsh::model::mesh::getElementTypes(types, 0, point.second);
        // Point entities without elements, such as the one holding bare nodes, are skipped.
        if (types.empty()) continue;
        blocks.insert(point.second);
        if (std::find(members.begin(), members.end(), point.second) == members.end()) outside.insert(point.second);
    }
    return {blocks, outside};
}

}  // namespace

TEST_F(RoundTripFixture, PointElementsOfAnEarlierSaveOutsideTheNodeGroupJoinItOnLoad) {
    // Point elements lie in point entities of the node group, so that every
    // element block of an MSH file is in a group. A model saved while they
    // lay outside it loads whole, with them joined to it, and saves again.
    const int meshContainer = model->AddContainer("Mesh").GetInstanceID();
    const int item = model->AddFile("Masses", meshContainer).GetInstanceID();
    // One 3-node triangle (gmsh type 2) over nodes 1-2-3, and two 1-node point elements (type 15)
    // tagged 2 and 3 on nodes 4 and 1: three elements in all.
    Mesh mesh = Vorn::Testing::MakeStandalone({1, 2, 3, 4}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5},
                                              {{2, 2, {1}, {1, 2, 3}}, {0, 15, {2, 3}, {4, 1}}});
    std::unordered_map<std::string, int> solverTypes;
    model->AddMesh(item, mesh, solverTypes, false);
    MasterMesh& master = MasterMesh::getInstance();
    ASSERT_EQ(master.GetElementStoragePtr()->Size(), 3u);
    auto blocks = PointBlocks();
    ASSERT_EQ(blocks.first.size(), 1u);
    // Just after AddMesh, the single point block lies inside the node group.
    EXPECT_TRUE(blocks.second.empty());

    // The earlier layout: the node group holds the node entity alone.
    const int group = MasterMesh::GetPhysicalGroupId("_CREATED_NODES", ElementDimension::ZERO);
    // The group is rebuilt with the same tag and name but only the node entity, so the point block
    // now lies outside it.
    Gmsh::model::removePhysicalGroups({{0, group}});
    Gmsh::model::addPhysicalGroup(0, {master.GetDimensionEntityTag(0)}, group);
    Gmsh::model::setPhysicalName(0, group, "_CREATED_NODES");
    ASSERT_EQ(PointBlocks().second, blocks.first);
    const auto before = Snapshot(*model);
    ASSERT_TRUE(model->SaveModel());

    Reload();
    // The load rejoins the point block to the group without changing any snapshot topic.
    EXPECT_EQ(Snapshot(*model), before);
    blocks = PointBlocks();
    EXPECT_EQ(blocks.first.size(), 1u);
    EXPECT_TRUE(blocks.second.empty());
    // New nodes still go into the node entity, new point elements into the
    // group's point entities; the model saves and loads again as it was.
    MasterMesh& loaded = MasterMesh::getInstance();
    std::vector<XYZ> at{XYZ(7, 7, 7)};
    const std::vector<Node> added = loaded.AddNodes(at, false);
    ASSERT_EQ(added.size(), 1u);
    ElementData point({static_cast<int>(added[0].NodeId)}, {SolverElementType::MASS});
    // A mass element on the new node must land in a point entity of the group, which the next
    // PointBlocks check confirms.
    loaded.AddElement(item, ElementShape::POINT_1NODE, point);
    ASSERT_EQ(loaded.GetElementStoragePtr()->Size(), 4u);
    EXPECT_TRUE(PointBlocks().second.empty());
    const auto after = Snapshot(*model);
    ASSERT_TRUE(model->SaveModel());
    Reload();
    EXPECT_EQ(Snapshot(*model), after);
    EXPECT_TRUE(PointBlocks().second.empty());
    // The export must succeed with the layout produced by the load and the two saves.
    EXPECT_TRUE(MasterMesh::getInstance().ExportMeshFile(MeshFileFormat::MSH, -1));
}
