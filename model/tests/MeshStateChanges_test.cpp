// The master mesh's bookkeeping (node repository, element storage, deck
// settings, couplings) written into a binary OCAF document, saved to disk,
// reopened and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <BinDrivers.hxx>
#include <TDF_ChildIterator.hxx>
#include <TDataStd_Integer.hxx>
#include <TDataStd_IntegerArray.hxx>
#include <TDataStd_Name.hxx>
#include <TDataStd_RealArray.hxx>
#include <TDocStd_Application.hxx>
#include <TDocStd_Document.hxx>

#include "core/tests/CoreTestSupport.h"
#include "mesh/tests/MeshTestSupport.h"
#include "model/ModelOperations/MeshStateChanges.h"
#include "model/ModelOperations/OcafArrays.h"

using namespace Vorn;
using namespace Vorn::Testing;

namespace {

Handle(TDocStd_Application) Application()
{
    static Handle(TDocStd_Application) app = [] {
        Handle(TDocStd_Application) created = new TDocStd_Application();
        BinDrivers::DefineFormat(created);
        return created;
    }();
    return app;
}

bool IsValidUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

std::set<int> Sorted(const std::unordered_set<int>& ids) { return std::set<int>(ids.begin(), ids.end()); }

void ExpectSameElements(const ElementStorage& saved, const ElementStorage& loaded)
{
    std::vector<int> savedIds = saved.GetIds();
    std::vector<int> loadedIds = loaded.GetIds();
    std::sort(savedIds.begin(), savedIds.end());
    std::sort(loadedIds.begin(), loadedIds.end());
    ASSERT_EQ(savedIds, loadedIds);
    for (int id : savedIds) {
        const Element a = saved.GetElement(id);
        const Element b = loaded.GetElement(id);
        EXPECT_EQ(a.NodeIDs, b.NodeIDs) << id;
        EXPECT_EQ(a.ElementShape, b.ElementShape) << id;
        EXPECT_EQ(a.ElementModel, b.ElementModel) << id;
        EXPECT_EQ(a.ElementReferences.ComponentMeshId, b.ElementReferences.ComponentMeshId) << id;
        EXPECT_EQ(a.ElementReferences.ElementSetStorageID, b.ElementReferences.ElementSetStorageID) << id;
        EXPECT_EQ(a.ElementReferences.AdditionalElementSetIds, b.ElementReferences.AdditionalElementSetIds) << id;
        EXPECT_EQ(a.attributes.degreesOfFreedom, b.attributes.degreesOfFreedom) << id;
        EXPECT_EQ(a.attributes.genericElementType, b.attributes.genericElementType) << id;
        // Not stored: a loaded element is not found, weighs nothing and has
        // dimension 0.
        EXPECT_FALSE(b.ElementReferences.WasFound);
        EXPECT_EQ(b.attributes.weight, 0.0);
        EXPECT_EQ(b.attributes.dimension, 0);
    }
}

// A master mesh with a real meshed component, and a bare binary OCAF
// document whose Main:3 stands for a model's mesh label.
class MeshStateTest : public MasterMeshTest {
protected:
    void SetUp() override {
        MasterMeshTest::SetUp();
        Application()->NewDocument("BinOcaf", document);
        ASSERT_FALSE(document.IsNull());
        // A document without any attribute is refused by the writer
        // ("no object to store"); a model's document always has its name.
        TDataStd_Name::Set(document->Main().FindChild(0, true), "state");
        meshLabel = document->Main().FindChild(3, true);
    }
    void TearDown() override {
        if (!document.IsNull() && Application()->CanClose(document) == CDM_CCS_OK) Application()->Close(document);
        MasterMeshTest::TearDown();
    }

    // Eight triangles over nine nodes in component 100 (element sets 101..104).
    void MeshComponent() {
        ComponentMesh component(100, 101, 102, 103, 104);
        Mesh grid = MakeTriangleGrid(2, 50);
        ASSERT_NE(master->ExtendComponentMesh(component, grid, Models(), false), nullptr);
        ASSERT_EQ(master->GetElementStoragePtr()->Size(), 8u);
    }

    // Writes the document to disk, closes it and opens the file again.
    void Reopen() {
        const std::string path = directory + "/state.cbf";
        ASSERT_EQ(Application()->SaveAs(document, TCollection_ExtendedString(path.c_str(), Standard_True)),
                  PCDM_SS_OK);
        Application()->Close(document);
        document.Nullify();
        ASSERT_EQ(Application()->Open(TCollection_ExtendedString(path.c_str(), Standard_True), document),
                  PCDM_RS_OK);
        // Labels without attributes are not written, so an empty mesh state
        // comes back without Main:3; a model finds it with creation.
        meshLabel = document->Main().FindChild(3, true);
    }

    bool SaveMasterState() {
        bool ok = NodeRepositoryChanges::SaveNodeRepository(*master->GetNodeRepositoryPtr(), meshLabel);
        ok = ElementModelChanges::SaveElementData(*master->GetElementStoragePtr(), meshLabel) && ok;
        return ok;
    }

    Handle(TDocStd_Document) document;
    TDF_Label meshLabel;
};

TEST_F(MeshStateTest, NodesAndElementsOfARealMeshComeBack)
{
    MeshComponent();
    // Elements beyond what the mesher gives: more than six nodes, further
    // element sets, partial degrees of freedom, a generic type.
    ElementStorage& storage = *master->GetElementStoragePtr();
    Element tet10(9000, {1, 2, 3, 4, 5, 6, 7, 8, 9, 2}, ElementShape::TETRAHEDRON_10NODE_SECOND_ORDER,
                  SolverElementType::C3D4, ElementReferences(100, 104, {301, 302}),
                  ElementAttributes({1, 1, 1, 0, 0, 0}, 2.5, GenericElementType::CONTINUUM, 3));
    storage.AddElement(tet10);
    ASSERT_TRUE(SaveMasterState());
    Reopen();

    ElementStorage loaded = ElementModelChanges::LoadElementData(meshLabel);
    ExpectSameElements(storage, loaded);
    EXPECT_EQ(loaded.GetElement(9000).attributes.degreesOfFreedom, (std::vector<double>{1, 1, 1, 0, 0, 0}));

    std::unique_ptr<NodeRepository> nodes = NodeRepositoryChanges::LoadNodeRepository(meshLabel);
    EXPECT_EQ(Sorted(nodes->GetActiveNodes()->NodeIds()), Sorted(master->GetNodeRepositoryPtr()->GetActiveNodes()->NodeIds()));
    EXPECT_EQ(nodes->GetActiveNodes()->NodeIds().size(), 9u);
    EXPECT_TRUE(nodes->GetRemovedNodes()->NodeIds().empty());

    // Saving the same state again into the reopened document changes nothing.
    ASSERT_TRUE(SaveMasterState());
    ExpectSameElements(storage, ElementModelChanges::LoadElementData(meshLabel));
}

TEST_F(MeshStateTest, DeletedElementsAndNodesStayDeletedAfterReload)
{
    MeshComponent();
    ASSERT_TRUE(SaveMasterState());
    Reopen();

    // Delete two elements with the nodes they leave orphaned, save again.
    std::vector<int> ids = master->GetElementStoragePtr()->GetIds();
    std::sort(ids.begin(), ids.end());
    std::unordered_set<int> orphans;
    ASSERT_TRUE(master->DeleteElements({ids[0], ids[1]}, orphans, true));
    ASSERT_TRUE(SaveMasterState());
    Reopen();
    ElementStorage loaded = ElementModelChanges::LoadElementData(meshLabel);
    ExpectSameElements(*master->GetElementStoragePtr(), loaded);
    EXPECT_FALSE(loaded.HasElement(ids[0]));
    std::unique_ptr<NodeRepository> nodes = NodeRepositoryChanges::LoadNodeRepository(meshLabel);
    EXPECT_EQ(Sorted(nodes->GetRemovedNodes()->NodeIds()), Sorted(master->GetNodeRepositoryPtr()->GetRemovedNodes()->NodeIds()));
    EXPECT_EQ(Sorted(nodes->GetActiveNodes()->NodeIds()), Sorted(master->GetNodeRepositoryPtr()->GetActiveNodes()->NodeIds()));

    // Deleting every node empties the active list and the element storage;
    // both must reload empty, not as the previous save left them.
    std::unordered_set<int> all(master->GetNodeRepositoryPtr()->GetActiveNodes()->NodeIds());
    std::vector<Element> affected;
    ASSERT_TRUE(master->DeleteNodes(all, affected, orphans, true));
    ASSERT_EQ(master->GetElementStoragePtr()->Size(), 0u);
    ASSERT_TRUE(master->GetNodeRepositoryPtr()->GetActiveNodes()->NodeIds().empty());
    ASSERT_TRUE(SaveMasterState());
    Reopen();
    EXPECT_EQ(ElementModelChanges::LoadElementData(meshLabel).Size(), 0u);
    nodes = NodeRepositoryChanges::LoadNodeRepository(meshLabel);
    EXPECT_TRUE(nodes->GetActiveNodes()->NodeIds().empty());
    EXPECT_EQ(nodes->GetRemovedNodes()->NodeIds().size(), 9u);

    // An ID in both stored lists ends up removed.
    NodeRepository both("");
    both.ModifyNodeIds({1, 2}, {});
    ASSERT_TRUE(NodeRepositoryChanges::SaveNodeRepository(both, meshLabel));
    TDataStd_IntegerArray::Set(meshLabel.FindChild(0).FindChild(1, true), 1, 1)->SetValue(1, 2);
    NodeRepositoryChanges::LoadNodeRepository(meshLabel, both);
    EXPECT_EQ(Sorted(both.GetActiveNodes()->NodeIds()), (std::set<int>{1}));
    EXPECT_EQ(Sorted(both.GetRemovedNodes()->NodeIds()), (std::set<int>{2}));
}

TEST_F(MeshStateTest, RefusedElementSaveLeavesTheDocumentAsItWas)
{
    MeshComponent();
    ASSERT_TRUE(SaveMasterState());
    const ElementStorage before = *master->GetElementStoragePtr();

    struct Case {
        const char* name;
        Element element;
    };
    const Case cases[] = {
        {"no element set", Element(7000, {1, 2, 3}, ElementShape::TRIANGLE_3NODE, SolverElementType::S3,
                                   ElementReferences(100, -1, {}), ElementAttributes())},
        {"no degrees of freedom", Element(7000, {1, 2, 3}, ElementShape::TRIANGLE_3NODE, SolverElementType::S3,
                                          ElementReferences(100, 103, {}),
                                          ElementAttributes({}, 0.0, GenericElementType::NOT_SPECIFIED))},
    };
    for (const Case& c : cases) {
        ElementStorage broken;
        before.ForEach([&](const Element& e) {
            if (e.ElementId != before.GetIds().front()) broken.AddElement(e);
        });
        broken.AddElement(c.element);
        EXPECT_FALSE(ElementModelChanges::SaveElementData(broken, meshLabel)) << c.name;
    }
    Reopen();
    ExpectSameElements(before, ElementModelChanges::LoadElementData(meshLabel));
}

TEST_F(MeshStateTest, DamagedElementLabelsLoadWithDefaults)
{
    ElementStorage storage;
    storage.AddElement(Element(5, {1, 2, 3}, ElementShape::TRIANGLE_3NODE, SolverElementType::S3,
                               ElementReferences(100, 103, {}),
                               ElementAttributes({1, 1, 1, 0, 0, 0}, 0.0, GenericElementType::STRUCTURAL)));
    ASSERT_TRUE(ElementModelChanges::SaveElementData(storage, meshLabel));
    const TDF_Label element = meshLabel.FindChild(kElementModelTag).FindChild(5);
    element.FindChild(2).ForgetAllAttributes();                        // no component ID
    element.FindChild(3).ForgetAttribute(TDataStd_RealArray::GetID());  // no DoF weights
    Reopen();
    VornTest::StdoutCapture capture;
    const Element loaded = ElementModelChanges::LoadElementData(meshLabel).GetElement(5);
    const std::string log = capture.Take();
    EXPECT_EQ(loaded.ElementReferences.ComponentMeshId, -1);
    EXPECT_EQ(loaded.attributes.degreesOfFreedom, std::vector<double>(6, 1.0));
    EXPECT_EQ(loaded.attributes.genericElementType, GenericElementType::STRUCTURAL);
    EXPECT_EQ(loaded.NodeIDs, (std::vector<int>{1, 2, 3}));
    EXPECT_NE(log.find("Missing child 2 (mesh component ID) for element id 5"), std::string::npos) << log;
    EXPECT_NE(log.find("Missing element attributes (DoF weights) for element id 5"), std::string::npos) << log;
}

TEST_F(MeshStateTest, SolverProfile)
{
    // No element-model label yet: the default.
    EXPECT_EQ(AnalysisModelChanges::LoadAnalysisSettings(meshLabel).GetSolverProfile(), SolverProfile::CODE_ASTER);
    meshLabel.FindChild(kElementModelTag, true);  // label without a profile
    EXPECT_EQ(AnalysisModelChanges::LoadAnalysisSettings(meshLabel).GetSolverProfile(), SolverProfile::CODE_ASTER);

    AnalysisDeckSettings settings;
    settings.SetSolverProfile(SolverProfile::ABAQUS);
    ASSERT_TRUE(AnalysisModelChanges::SaveAnalysisSettings(settings, meshLabel));
    Reopen();
    EXPECT_EQ(AnalysisModelChanges::LoadAnalysisSettings(meshLabel).GetSolverProfile(), SolverProfile::ABAQUS);
}

ElementCoupling MakeCoupling(int component, int master, std::set<int> slaves, std::vector<double> weights,
                             std::set<int> beams)
{
    ElementCoupling coupling(component, master);
    coupling.SetSlaveNodes(slaves);
    coupling.SetWeights(weights);
    coupling.SetRepresentationBeamIds(beams);
    return coupling;
}

void ExpectSameCouplings(const std::vector<ElementCoupling>& a, const std::vector<ElementCoupling>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].GetMeshComponentId(), b[i].GetMeshComponentId()) << i;
        EXPECT_EQ(a[i].GetMasterNodeId(), b[i].GetMasterNodeId()) << i;
        EXPECT_EQ(a[i].GetNodeIDs(), b[i].GetNodeIDs()) << i;
        EXPECT_EQ(a[i].GetWeights(), b[i].GetWeights()) << i;
        EXPECT_EQ(a[i].GetRepresentationBeamIds(), b[i].GetRepresentationBeamIds()) << i;
    }
}

TEST_F(MeshStateTest, CouplingsAreReplacedAndClearedBySaving)
{
    const std::vector<double> six{1, 1, 1, 0, 0, 0};
    const ElementCoupling kin1 = MakeCoupling(100, 1, {2, 3, 4}, six, {11, 12, 13});
    const ElementCoupling kin2 = MakeCoupling(100, 5, {6}, six, {});
    const ElementCoupling dist = MakeCoupling(200, 7, {8, 9}, {0.25, 0.75}, {14, 15});
    // Distributing couplings come back after the kinematic ones.
    ASSERT_TRUE(ElementCouplingChanges::SaveElementCouplings({kin1, dist, kin2}, meshLabel));
    EXPECT_TRUE(meshLabel.FindChild(kKinematicCouplingsTag).FindChild(1, false).HasAttribute());
    EXPECT_TRUE(meshLabel.FindChild(kKinematicCouplingsTag).FindChild(2, false).HasAttribute());
    EXPECT_TRUE(meshLabel.FindChild(kDistributingCouplingsTag).FindChild(1, false).HasAttribute());
    Reopen();
    std::vector<ElementCoupling> loaded{MakeCoupling(1, 1, {}, {}, {})};  // emptied first
    {
        // Whole couplings load without a word of warning, their beam IDs too.
        VornTest::StdoutCapture capture;
        ASSERT_TRUE(ElementCouplingChanges::LoadElementCouplings(loaded, meshLabel));
        const std::string log = capture.Take();
        EXPECT_EQ(log.find("[WARN]"), std::string::npos) << log;
    }
    ExpectSameCouplings({kin1, kin2, dist}, loaded);

    // One coupling left: the other two are gone after a reload.
    ASSERT_TRUE(ElementCouplingChanges::SaveElementCouplings({kin2}, meshLabel));
    Reopen();
    ASSERT_TRUE(ElementCouplingChanges::LoadElementCouplings(loaded, meshLabel));
    ExpectSameCouplings({kin2}, loaded);

    // None left: an empty list clears what an earlier save stored.
    ASSERT_TRUE(ElementCouplingChanges::SaveElementCouplings({}, meshLabel));
    Reopen();
    ASSERT_TRUE(ElementCouplingChanges::LoadElementCouplings(loaded, meshLabel));
    EXPECT_TRUE(loaded.empty());

    // A coupling without weights is distributing and loads with one weight 1.0.
    ASSERT_TRUE(ElementCouplingChanges::SaveElementCouplings({MakeCoupling(3, 4, {5}, {}, {})}, meshLabel));
    Reopen();
    ASSERT_TRUE(ElementCouplingChanges::LoadElementCouplings(loaded, meshLabel));
    ExpectSameCouplings({MakeCoupling(3, 4, {5}, {1.0}, {})}, loaded);
}

TEST_F(MeshStateTest, DamagedCouplingLabelsAreSkippedWithReadableWarnings)
{
    const TDF_Label root = meshLabel.FindChild(kKinematicCouplingsTag, true);
    TDataStd_Integer::Set(root.FindChild(1), 100);                          // no node array
    TDataStd_IntegerArray::Set(root.FindChild(2), 1, 2);                    // no component ID
    // Beside them a whole coupling with beam IDs, which loads.
    const ElementCoupling whole = MakeCoupling(100, 1, {2, 3}, {1, 1, 1, 0, 0, 0}, {11, 12});
    const TDF_Label third = root.FindChild(3);
    TDataStd_Integer::Set(third, 100);
    Ocaf::WriteIntegerArray(third, 1, std::vector<int>{1, 2, 3});
    Ocaf::WriteRealArray(third, 1, whole.GetWeights());
    Ocaf::WriteIntegerArray(third.FindChild(0), 1, std::vector<int>{11, 12});
    ASSERT_TRUE(NodeRepositoryChanges::SaveNodeRepository(*master->GetNodeRepositoryPtr(), meshLabel));
    Reopen();
    VornTest::StdoutCapture capture;
    std::vector<ElementCoupling> loaded;
    ASSERT_TRUE(ElementCouplingChanges::LoadElementCouplings(loaded, meshLabel));
    const std::string log = capture.Take();
    ExpectSameCouplings({whole}, loaded);
    // One WARN per coupling skipped, none for the whole one. The dash is an
    // en dash in UTF-8.
    auto count = [&log](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Coupling label without node array \xE2\x80\x93 skipped"), 1u) << log;
    EXPECT_EQ(count("Coupling label without mesh-component ID \xE2\x80\x93 skipped"), 1u) << log;
    EXPECT_EQ(count("[WARN]"), 2u) << log;
    EXPECT_TRUE(IsValidUtf8(log));
}

TEST_F(MeshStateTest, AnEmptyDocumentLoadsAnEmptyState)
{
    // Saving an empty master mesh stores no empty arrays (Open CASCADE
    // refuses those) and the document still writes and reads back.
    ASSERT_TRUE(SaveMasterState());
    ASSERT_TRUE(ElementCouplingChanges::SaveElementCouplings({}, meshLabel));
    Reopen();
    std::unique_ptr<NodeRepository> nodes = NodeRepositoryChanges::LoadNodeRepository(meshLabel);
    EXPECT_TRUE(nodes->GetActiveNodes()->NodeIds().empty());
    EXPECT_TRUE(nodes->GetRemovedNodes()->NodeIds().empty());
    EXPECT_EQ(ElementModelChanges::LoadElementData(meshLabel).Size(), 0u);
    std::vector<ElementCoupling> couplings;
    EXPECT_TRUE(ElementCouplingChanges::LoadElementCouplings(couplings, meshLabel));
    EXPECT_TRUE(couplings.empty());

    // No mesh label at all, or one without the mesh parts (a document saved
    // before any mesh existed): the loaders give the empty state.
    for (const TDF_Label& bare : {TDF_Label(), document->Main().FindChild(9, true)}) {
        EXPECT_EQ(ElementModelChanges::LoadElementData(bare).Size(), 0u);
        EXPECT_TRUE(NodeRepositoryChanges::LoadNodeRepository(bare)->GetActiveNodes()->NodeIds().empty());
        EXPECT_EQ(AnalysisModelChanges::LoadAnalysisSettings(bare).GetSolverProfile(), SolverProfile::CODE_ASTER);
        couplings.push_back(MakeCoupling(1, 2, {}, {}, {}));
        EXPECT_TRUE(ElementCouplingChanges::LoadElementCouplings(couplings, bare));
        EXPECT_TRUE(couplings.empty());
    }
    // Saving into no label fails cleanly.
    EXPECT_FALSE(ElementCouplingChanges::SaveElementCouplings({MakeCoupling(1, 2, {}, {}, {})}, TDF_Label()));
    EXPECT_FALSE(NodeRepositoryChanges::SaveNodeRepository(*master->GetNodeRepositoryPtr(), TDF_Label()));
    EXPECT_FALSE(ElementModelChanges::SaveElementData(*master->GetElementStoragePtr(), TDF_Label()));
}

}  // namespace
