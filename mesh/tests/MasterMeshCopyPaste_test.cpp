// Copy- and cut-paste of elements with their couplings, and the refusals of
// the editing operations that leave the master mesh as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "core/Diagnostics/LumarcException.h"
#include "mesh/tests/MeshTestSupport.h"

using namespace Vorn;
using namespace Vorn::Testing;

namespace {

ElementAttributes Plain() { return ElementAttributes(std::vector<double>(6, 1.0), 0.0, GenericElementType::NOT_SPECIFIED); }

std::vector<int> NewIds(const MeshTransaction& t)
{
    std::vector<int> ids;
    for (std::size_t i = 0; i < t.elements.size(); i += 5) ids.push_back(t.elements[i]);
    return ids;
}

// Component 2 holds two triangles over the unit square, the beams of a
// kinematic coupling (master 1, slaves 5 and 6), the beams of a second
// kinematic coupling (master 2, slaves 6 and 7) and a distributing coupling
// of one beam (master 3, slave 7); component 4 is empty.
class MasterMeshPaste : public MasterMeshTest {
protected:
    void SetUp() override {
        MasterMeshTest::SetUp();
        std::vector<XYZ> positions{XYZ(0, 0, 0), XYZ(1, 0, 0), XYZ(0, 1, 0), XYZ(1, 1, 0),
                                   XYZ(2, 0, 0), XYZ(3, 0, 0), XYZ(2.5, 1.25, 0)};
        master->AddNodes(positions, false);
        master->InsertMeshComponent(ComponentMesh(2, 20, 21, 22, 23));
        master->InsertMeshComponent(ComponentMesh(4, 40, 41, 42, 43));
        const auto triangles = NewIds(master->AddElements(
            2, {ElementShape::TRIANGLE_3NODE}, {}, {},
            {ElementData({1, 2, 3, 3, 2, 4}, {SolverElementType::S3, SolverElementType::DKT})}, {}, Plain(), false));
        t1 = triangles[0];
        t2 = triangles[1];
        const ElementAttributes kin(std::vector<double>(6, 1.0), 0.0, GenericElementType::KINCOUP);
        const auto beams = NewIds(master->AddElements(
            2, {ElementShape::LINE_2NODE}, {}, {},
            {ElementData({1, 5, 1, 6}, {SolverElementType::B31, SolverElementType::B31})}, {}, kin, false));
        b1 = beams[0];
        b2 = beams[1];
        const auto others = NewIds(master->AddElements(
            2, {ElementShape::LINE_2NODE}, {}, {},
            {ElementData({2, 6, 2, 7}, {SolverElementType::B31, SolverElementType::B31})}, {}, kin, false));
        b3 = others[0];
        b4 = others[1];
        const ElementAttributes dist(std::vector<double>(6, 1.0), 0.5, GenericElementType::DISTCOUP);
        b5 = NewIds(master->AddElements(2, {ElementShape::LINE_2NODE}, {}, {},
                                        {ElementData({3, 7}, {SolverElementType::B31})}, {}, dist, false))[0];
        ASSERT_EQ(master->GetKinematicCouplings().size(), 2u);
        ASSERT_EQ(master->GetDistributingCouplings().size(), 1u);
    }
    std::size_t Nodes() { return master->GetActiveNodeIDs().size(); }
    std::size_t Elements() { return master->GetElementStoragePtr()->Size(); }
    ShapeModelMap models = Models();
    int t1 = 0, t2 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0;
};

}  // namespace

TEST_F(MasterMeshPaste, CopyDuplicatesElementsNodesAndFullySelectedCouplings)
{
    LogCapture log;
    const std::size_t nodesBefore = Nodes();
    const MeshTransaction t =
        master->CopyPaste_CutPaste_ElementsAndNodes({}, {t1, t2, b1, b2, b5}, 4, models, false);
    ASSERT_EQ(t.meshComponentId, 4);
    // Distinct nodes 1, 2, 3, 4, 5, 6, 7 copied once each, in order of first use.
    ASSERT_EQ(t.addedNodes.size(), 4u * 7u);
    EXPECT_EQ(Nodes(), nodesBefore + 7);
    EXPECT_TRUE(t.existingNodes.empty());
    EXPECT_TRUE(t.removedElementIds.empty());
    std::map<int, int> copyOf;  // old node -> copy, by position
    for (std::size_t i = 0; i < t.addedNodes.size(); i += 4) {
        const int id = static_cast<int>(t.addedNodes[i]);
        const XYZ p = master->GetNodeDefinition(id).Position;
        EXPECT_EQ(p.x, t.addedNodes[i + 1]);
        EXPECT_EQ(p.y, t.addedNodes[i + 2]);
        for (int old = 1; old <= 7; ++old) {
            const XYZ q = master->GetNodeDefinition(old).Position;
            if (q.x == p.x && q.y == p.y && q.z == p.z) copyOf[old] = id;
        }
    }
    ASSERT_EQ(copyOf.size(), 7u);
    // Lines come before triangles (batch order); each copy keeps its solver
    // type and lies in component 4.
    ASSERT_EQ(t.elements.size(), 5u * 5u);
    ASSERT_EQ(t.connectivity.size(), 5u);
    EXPECT_EQ(t.connectivity[0], (std::vector<int>{copyOf[1], copyOf[5]}));
    EXPECT_EQ(t.connectivity[3], (std::vector<int>{copyOf[1], copyOf[2], copyOf[3]}));
    EXPECT_EQ(t.connectivity[4], (std::vector<int>{copyOf[3], copyOf[2], copyOf[4]}));  // shares the copied edge
    EXPECT_EQ(t.elements[3 * 5 + 4], static_cast<int>(SolverElementType::S3));
    EXPECT_EQ(t.elements[4 * 5 + 4], static_cast<int>(SolverElementType::DKT));
    for (int id : NewIds(t)) EXPECT_EQ(master->GetElementDefinition(id).ElementReferences.ComponentMeshId, 4);
    EXPECT_EQ(master->GetComponentMesh(4)->GetElementsByDimension(ElementDimension::TWO)->GetElementCount(), 2u);
    // The originals stay.
    EXPECT_EQ(master->GetElementDefinition(t1).NodeIDs, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(master->GetElementDefinition(b1).ElementReferences.ComponentMeshId, 2);

    // The coupling over b1 and b2 is duplicated over the copies; the one of b3
    // and b4 was not selected at all, the distributing one of b5 is copied.
    const auto kinematic = master->GetKinematicCouplings();
    ASSERT_EQ(kinematic.size(), 3u);
    const ElementCoupling& copy = kinematic.back();
    EXPECT_EQ(copy.GetMeshComponentId(), 4);
    EXPECT_EQ(copy.GetMasterNodeId(), copyOf[1]);
    EXPECT_EQ(copy.GetNodeIDs(), (std::set<int>{copyOf[5], copyOf[6]}));
    EXPECT_EQ(copy.GetRepresentationBeamIds(), (std::set<int>{NewIds(t)[0], NewIds(t)[1]}));
    EXPECT_EQ(copy.GetWeights(), kinematic.front().GetWeights());
    const auto distributing = master->GetDistributingCouplings();
    ASSERT_EQ(distributing.size(), 2u);
    EXPECT_EQ(distributing.back().GetRepresentationBeamIds(), (std::set<int>{NewIds(t)[2]}));
    EXPECT_EQ(distributing.back().GetMasterNodeId(), copyOf[3]);
    EXPECT_TRUE(log.Has("Duplicated kinematic coupling (master node " + std::to_string(copyOf[1]) +
                        ") into mesh component 4 after copy-paste."));
    EXPECT_TRUE(log.Has("Duplicated distributing coupling (master node " + std::to_string(copyOf[3]) + ")"));
}

TEST_F(MasterMeshPaste, CutMovesElementsAndMigratesCouplings)
{
    LogCapture log;
    const std::size_t nodesBefore = Nodes();
    const std::size_t elementsBefore = Elements();
    // b3 alone of the second coupling (component 2) would leave that
    // coupling naming a beam of component 4: the cut is refused and nothing
    // changes.
    const MeshTransaction refused =
        master->CopyPaste_CutPaste_ElementsAndNodes({7}, {t1, b1, b2, b3}, 4, models, true);
    EXPECT_EQ(refused.meshComponentId, -1);
    EXPECT_TRUE(log.Has("CopyPaste_CutPaste: cutting into component mesh 4 would split the kinematic coupling with "
                        "master node ID 2 of component mesh 2 (1 of its 2 beams selected) from its component mesh; "
                        "cut all the beams of a coupling or none of them."));
    EXPECT_EQ(Nodes(), nodesBefore);
    EXPECT_EQ(Elements(), elementsBefore);
    const auto ofMaster = [this](int node) {
        for (const ElementCoupling& c : master->GetKinematicCouplings()) {
            if (c.GetMasterNodeId() == node) return c;
        }
        ADD_FAILURE() << "no kinematic coupling with master node " << node;
        return ElementCoupling(-1, -1);
    };
    EXPECT_EQ(ofMaster(2).GetRepresentationBeamIds(), (std::set<int>{b3, b4}));

    // Node 7 is listed: it gets a duplicate that no element uses.
    const MeshTransaction t = master->CopyPaste_CutPaste_ElementsAndNodes({7}, {t1, b1, b2}, 4, models, true);
    ASSERT_EQ(t.meshComponentId, 4);
    EXPECT_EQ(Nodes(), nodesBefore + 1);
    EXPECT_EQ(Elements(), elementsBefore);
    std::vector<int> removed = t.removedElementIds;
    std::sort(removed.begin(), removed.end());
    std::vector<int> expected{t1, b1, b2};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    for (int id : expected) EXPECT_FALSE(master->GetElementStoragePtr()->HasElement(id));
    // The listed node's copy is reported.
    ASSERT_EQ(t.addedNodes.size(), 4u);
    EXPECT_EQ(t.addedNodes[1], 2.5);
    EXPECT_EQ(t.addedNodes[2], 1.25);
    EXPECT_EQ(std::set<int>(t.existingNodes.begin(), t.existingNodes.end()), (std::set<int>{1, 2, 3, 5, 6}));
    const auto ids = NewIds(t);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(t.connectivity.back(), (std::vector<int>{1, 2, 3}));  // over its own nodes
    EXPECT_EQ(master->GetElementDefinition(ids.back()).ElementReferences.ComponentMeshId, 4);
    for (int node : {1, 2, 3}) EXPECT_FALSE(master->IsNodeOrphan(node));

    // b1 and b2 carried their coupling along.
    const auto kinematic = master->GetKinematicCouplings();
    ASSERT_EQ(kinematic.size(), 2u);
    const ElementCoupling& migrated = kinematic.back();
    EXPECT_EQ(migrated.GetMeshComponentId(), 4);
    EXPECT_EQ(migrated.GetMasterNodeId(), 1);
    EXPECT_EQ(migrated.GetNodeIDs(), (std::set<int>{5, 6}));
    EXPECT_EQ(migrated.GetRepresentationBeamIds(), (std::set<int>{ids[0], ids[1]}));
    EXPECT_TRUE(log.Has("Migrated kinematic coupling (master node 1) to mesh component 4 after cut-paste."));

    // b3 cut within its own component: the coupling stays whole and names
    // b3's re-created beam instead of the cut one.
    const MeshTransaction within = master->CopyPaste_CutPaste_ElementsAndNodes({}, {b3}, 2, models, true);
    ASSERT_EQ(within.meshComponentId, 2);
    EXPECT_EQ(ofMaster(2).GetRepresentationBeamIds(), (std::set<int>{NewIds(within)[0], b4}));
    EXPECT_EQ(ofMaster(2).GetMeshComponentId(), 2);
    EXPECT_TRUE(log.Has("Kinematic coupling with master node ID 2 is only partially selected for copy/cut-paste; its "
                        "coupling definition will not migrate."));
}

TEST_F(MasterMeshPaste, CopyWithoutTheMasterNodeSkipsTheCoupling)
{
    LogCapture log;
    // The distributing beam b5 runs from its master 3 to 7: copying it alone
    // copies both; a coupling whose master is no node of the selection is
    // skipped. Make one: a kinematic coupling whose master is not on its beams.
    ElementCoupling loose(2, 4);
    loose.SetRepresentationBeamIds({b5});
    loose.SetSlaveNodes({7});
    loose.SetWeights(std::vector<double>(6, 1.0));
    master->SetKinematicCouplings({loose});
    ASSERT_EQ(master->GetKinematicCouplings().size(), 1u);
    const MeshTransaction t = master->CopyPaste_CutPaste_ElementsAndNodes({}, {b5}, 4, models, false);
    EXPECT_EQ(t.meshComponentId, 4);
    EXPECT_TRUE(log.Has("Could not remap master node ID 4 while copy-pasting its coupling; skipping coupling "
                        "duplication."));
    EXPECT_EQ(master->GetKinematicCouplings().size(), 1u);
}

TEST_F(MasterMeshPaste, RefusalsLeaveNodesAndElementsUnchanged)
{
    std::vector<XYZ> six;
    for (int i = 0; i < 3; ++i) six.push_back(XYZ(10 + i, 0, 0));
    for (int i = 0; i < 3; ++i) six.push_back(XYZ(10 + i, 1, 0));
    const auto nodes = master->AddNodes(six, false);
    std::vector<int> ids;
    for (const Node& n : nodes) ids.push_back(static_cast<int>(n.NodeId));
    const int secondOrder = NewIds(master->AddElements(2, {ElementShape::TRIANGLE_6NODE_SECOND_ORDER}, {}, {},
                                                       {ElementData(ids, {SolverElementType::NOT_SPECIFIED})}, {},
                                                       Plain(), false))[0];
    const double nan = std::nan("");
    const std::size_t nodesBefore = Nodes();
    const std::size_t elementsBefore = Elements();
    const auto kinematicBefore = master->GetKinematicCouplings().size();

    struct Case {
        const char* what;
        std::unordered_set<int> nodes;
        std::unordered_set<int> elements;
        int target;
        const char* message;
    };
    const std::vector<Case> cases{
        {"unknown node", {1, 999}, {t1}, 4, "CopyPaste_CutPaste: node ID 999 does not exist."},
        {"unknown target component", {1}, {t1}, 77, "CopyPaste_CutPaste: target component mesh 77 does not exist."},
        {"unknown element", {1}, {t1, 999}, 4, "Invalid element shape."},
        {"second-order element", {1}, {t1, secondOrder}, 4, "Invalid element shape."},
    };
    for (bool cut : {false, true}) {
        for (const Case& c : cases) {
            LogCapture log;
            const MeshTransaction t = master->CopyPaste_CutPaste_ElementsAndNodes(c.nodes, c.elements, c.target,
                                                                                  models, cut);
            EXPECT_EQ(t.meshComponentId, -1) << c.what;
            EXPECT_TRUE(t.elements.empty() && t.addedNodes.empty()) << c.what;
            EXPECT_TRUE(log.Has(std::string("CopyPaste_CutPaste Mesh Entities error: ") +
                                (c.message[0] == 'I' ? (cut ? "_moveElementsTo: " : "_copyElementsTo: ") : "") +
                                c.message))
                << c.what << "\n" << log.Text();
            EXPECT_EQ(Nodes(), nodesBefore) << c.what;
            EXPECT_EQ(Elements(), elementsBefore) << c.what;
        }
    }
    EXPECT_EQ(master->GetKinematicCouplings().size(), kinematicBefore);

    // Reversal refuses unknown IDs, other shapes and an empty list before it
    // changes anything.
    std::vector<int> reversed{42};
    EXPECT_THROW(master->ReverseNormals({}, reversed, models), std::invalid_argument);
    EXPECT_EQ(reversed, (std::vector<int>{42}));
    EXPECT_THROW(master->ReverseNormals({t1, 999}, reversed, models), LumarcException);
    EXPECT_THROW(master->ReverseNormals({t1, secondOrder}, reversed, models), LumarcException);
    EXPECT_THROW(master->ReverseNormals({t1, b1}, reversed, models), LumarcException);
    EXPECT_EQ(Nodes(), nodesBefore);
    EXPECT_EQ(Elements(), elementsBefore);
    EXPECT_EQ(master->GetElementDefinition(t1).NodeIDs, (std::vector<int>{1, 2, 3}));

    // Node creation refuses NaN; nothing is created.
    std::vector<XYZ> bad{XYZ(0, 0, 0), XYZ(nan, 0, 0)};
    EXPECT_THROW(master->AddNodes(bad, false), std::invalid_argument);
    EXPECT_EQ(Nodes(), nodesBefore);
}

TEST_F(MasterMeshPaste, ReversingNormalsTwiceRestoresTheNodeOrder)
{
    // A quadrangle in component 4 beside the triangles of component 2.
    const int quad = NewIds(master->AddElements(4, {ElementShape::QUADRANGLE_4NODE}, {}, {},
                                                {ElementData({1, 2, 4, 3}, {SolverElementType::S4})}, {}, Plain(),
                                                false))[0];
    std::vector<int> reversed;
    const auto first = master->ReverseNormals({t1, quad, t1}, reversed, models);
    EXPECT_EQ(reversed, (std::vector<int>{t1, quad}));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].meshComponentId, 2);
    EXPECT_EQ(first[1].meshComponentId, 4);
    EXPECT_TRUE(first[0].removedElementIds.empty());
    EXPECT_EQ(first[1].removedElementIds, (std::vector<int>{t1, quad}));
    ASSERT_EQ(first[0].connectivity.size(), 1u);
    EXPECT_EQ(first[0].connectivity[0], (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(first[1].connectivity[0], (std::vector<int>{3, 4, 2, 1}));
    EXPECT_EQ(first[0].elements[4], static_cast<int>(SolverElementType::S3));  // its own solver type
    EXPECT_FALSE(master->GetElementStoragePtr()->HasElement(t1));
    EXPECT_FALSE(master->GetElementStoragePtr()->HasElement(quad));
    for (int node : {1, 2, 3, 4}) EXPECT_FALSE(master->IsNodeOrphan(node));

    const int once = first[0].elements[0];
    const auto second = master->ReverseNormals({once}, reversed, models);
    ASSERT_EQ(second.size(), 1u);
    const int twice = second[0].elements[0];
    EXPECT_NE(twice, t1);
    EXPECT_NE(twice, once);
    EXPECT_EQ(master->GetElementDefinition(twice).NodeIDs, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(master->GetElementDefinition(twice).ElementReferences.ComponentMeshId, 2);
}

TEST_F(MasterMeshPaste, FreeEdgesSkipElementsTheStorageNoLongerHolds)
{
    // An element of the model that the storage does not hold (as one of a
    // loaded file that its element data lacks): node 1 still names b1.
    master->GetElementStoragePtr()->RemoveElement(b1);
    ASSERT_FALSE(master->GetElementStoragePtr()->HasElement(b1));
    const auto* users = master->GetNodeToElementsMap().Find(1);
    ASSERT_NE(users, nullptr);
    ASSERT_NE(std::find(users->begin(), users->end(), b1), users->end());

    const auto edges = master->GetFreeElementEdges({t1});
    const std::set<std::array<int, 2>> free(edges.begin(), edges.end());
    const std::set<std::array<int, 2>> expected{{1, 2}, {1, 3}};  // (2, 3) is shared with t2
    EXPECT_EQ(free, expected);
}
