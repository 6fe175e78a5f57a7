// A 3D fill of a surface of the master mesh, placed in a model: the volume
// and its skin are one body, a placed surface mesh is not, and a preview and
// a saved model say the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "mesh/Operations/Mesher3D.h"
#include "mesh/tests/MeshTestSupport.h"
#include "model/tests/ModelTestSupport.h"

using namespace Vorn;
using namespace VornModelTest;

namespace {

using Coordinates = std::map<int, std::array<double, 3>>;

// The box surface [0, nx] x [0, ny] x [0, nz] in coordinates that do not
// round to themselves (0.1 x + 1/3), as a standalone mesh.
Mesh SkinMesh(int nx, int ny, int nz)
{
    Testing::BoxSurface box = Testing::MakeBoxSurface(nx, ny, nz, true);
    for (double& c : box.coordinates) c = 0.1 * c + 1.0 / 3.0;
    return Testing::MakeStandalone(box.nodeTags, box.coordinates, {{2, 2, box.triangleTags, box.triangleNodes}});
}

// Every node of the master model with its coordinates.
Coordinates MasterNodes()
{
    MasterMesh& master = MasterMesh::getInstance();
    Gmsh::model::setCurrent(master.GetModelName());
    std::vector<std::size_t> tags;
    std::vector<double> coord, parametric;
    Gmsh::model::mesh::getNodes(tags, coord, parametric, -1, -1, false, false);
    Coordinates nodes;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        nodes[static_cast<int>(tags[i])] = {coord[3 * i], coord[3 * i + 1], coord[3 * i + 2]};
    }
    return nodes;
}

// A standalone copy of master elements (first-order triangles) under the
// master's element and node IDs and at the nodes' coordinates; the x of
// node nudged (if any) one bit larger.
Mesh MasterCopy(const std::set<int>& triangles, int nudged = 0)
{
    MasterMesh& master = MasterMesh::getInstance();
    const Coordinates nodes = MasterNodes();
    std::vector<std::size_t> tags, triangleTags, triangleNodes;
    std::vector<double> coordinates;
    std::set<int> used;
    for (int id : triangles) {
        triangleTags.push_back(static_cast<std::size_t>(id));
        for (int node : master.GetElementDefinition(id).NodeIDs) {
            triangleNodes.push_back(static_cast<std::size_t>(node));
            used.insert(node);
        }
    }
    for (int id : used) {
        tags.push_back(static_cast<std::size_t>(id));
        std::array<double, 3> xyz = nodes.at(id);
        if (id == nudged) xyz[0] = std::nextafter(xyz[0], 10.0);
        coordinates.insert(coordinates.end(), xyz.begin(), xyz.end());
    }
    return Testing::MakeStandalone(tags, coordinates, {{2, 2, triangleTags, triangleNodes}});
}

std::set<int> ActiveNodes()
{
    const auto ids = MasterMesh::getInstance().GetActiveNodeIDs();
    return std::set<int>(ids.begin(), ids.end());
}

std::map<int, std::vector<int>> Connectivity()
{
    std::map<int, std::vector<int>> elements;
    for (const Element& e : MasterMesh::getInstance().GetAllElements()) elements[e.ElementId] = e.NodeIDs;
    return elements;
}

std::set<int> ElementsOf(int componentId, ElementDimension dimension)
{
    const auto& ids =
        MasterMesh::getInstance().GetComponentMesh(componentId)->GetElementsByDimension(dimension)->ElementIds();
    return std::set<int>(ids.begin(), ids.end());
}

// Pairs of active nodes at the same place.
std::size_t CoincidentPairs(const Coordinates& nodes, const std::set<int>& active)
{
    std::map<std::array<double, 3>, std::size_t> at;
    for (int id : active) ++at[nodes.at(id)];
    std::size_t pairs = 0;
    for (const auto& [place, count] : at) pairs += count * (count - 1) / 2;
    return pairs;
}

// A second fill of a skin whose numbering lines up with a first fill's
// placed nodes: the fill's tetrahedra over its nodes, each node off the skin
// renamed to the master node at its place (if any; count tells how many),
// as a standalone mesh with the fill's mark.
Mesh LinedUp(const Mesh& fill, const std::set<int>& skinNodes, std::size_t& count)
{
    std::map<std::array<double, 3>, int> masterAt;
    for (const auto& [id, xyz] : MasterNodes()) {
        if (skinNodes.count(id) == 0) masterAt.emplace(xyz, id);
    }
    Gmsh::model::setCurrent(fill.GetModelName());
    std::vector<std::size_t> tags;
    std::vector<double> coord, parametric;
    Gmsh::model::mesh::getNodes(tags, coord, parametric, -1, -1, true, false);
    std::vector<int> types;
    std::vector<std::vector<std::size_t>> elementTags, elementNodes;
    Gmsh::model::mesh::getElements(types, elementTags, elementNodes, 3, -1);
    std::map<std::size_t, std::size_t> renamed;
    std::vector<std::size_t> newTags;
    std::vector<double> newCoord;
    count = 0;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (renamed.count(tags[i])) continue;
        const std::array<double, 3> xyz{coord[3 * i], coord[3 * i + 1], coord[3 * i + 2]};
        const bool onSkin = skinNodes.count(static_cast<int>(tags[i])) > 0;
        const auto it = onSkin ? masterAt.end() : masterAt.find(xyz);
        const bool lined = it != masterAt.end();
        count += lined ? 1 : 0;
        renamed[tags[i]] = onSkin ? tags[i] : lined ? static_cast<std::size_t>(it->second) : tags[i] + 1000000;
        newTags.push_back(renamed[tags[i]]);
        newCoord.insert(newCoord.end(), xyz.begin(), xyz.end());
    }
    std::vector<Testing::MeshPart> parts;
    for (std::size_t t = 0; t < types.size(); ++t) {
        for (std::size_t& node : elementNodes[t]) node = renamed.at(node);
        parts.push_back(Testing::MeshPart{3, types[t], elementTags[t], elementNodes[t]});
    }
    Mesh copy = Testing::MakeStandalone(newTags, newCoord, parts);
    copy.SetMeshAdditionElementFilter(3);
    copy.SetFillSkinNodes(fill.GetFillSkinNodes());
    return copy;
}

class SurfaceFillTest : public SavedModelFixture {
protected:
    SurfaceFillTest() : SavedModelFixture("vorn_surface_fill", "Fill") {}
    void SetUp() override {
        SavedModelFixture::SetUp();
        const int container = model->AddContainer("Mesh").GetInstanceID();
        skin = model->AddFile("Skin", container).GetInstanceID();
        volume = model->AddFile("Volume", container).GetInstanceID();
        again = model->AddFile("Skin again", container).GetInstanceID();
    }
    void TearDown() override {
        SavedModelFixture::TearDown();
        MasterMesh::deleteInstance();
    }

    static Mesh Fill(const std::set<int>& boundary, MeshElementOrder order = MeshElementOrder::FIRST)
    {
        Mesh target(true);
        Mesher3D::Generate3DMesh(target, std::unordered_set<int>(boundary.begin(), boundary.end()),
                                 Mesh3DSettings(0.1, Target3DMeshType::TETRA,
                                                Mesh3DAlgorithmChoice::BASE_TETRAHEDRALIZATION, order));
        return target;
    }

    // Places a fill after a preview of it: the preview lists what the
    // placement does, and `unchanged` checks it changed nothing.
    MeshTransaction PlaceAsPreviewed(int item, Mesh& fill, const std::function<void()>& unchanged)
    {
        const MeshTransaction preview = model->AddMesh(item, fill, solids, true);
        unchanged();
        const MeshTransaction placed = model->AddMesh(item, fill, solids, false);
        EXPECT_EQ(preview.existingNodes, placed.existingNodes);
        EXPECT_EQ(preview.movedNodes, placed.movedNodes);
        EXPECT_EQ(preview.addedNodes, placed.addedNodes);
        EXPECT_EQ(preview.connectivity, placed.connectivity);
        return placed;
    }

    std::unordered_map<std::string, int> shells{{"2", static_cast<int>(SolverElementType::S3)}};
    std::unordered_map<std::string, int> solids{{"4", static_cast<int>(SolverElementType::C3D4)}};
    int skin = -1, volume = -1, again = -1;
};

TEST_F(SurfaceFillTest, FillSharesItsSkinsNodesAndSurfaceMeshesStayApart)
{
    Mesh surface = SkinMesh(4, 3, 2);
    EXPECT_FALSE(surface.IsSurfaceFill());
    model->AddMesh(skin, surface, shells, false);
    const std::set<int> skinNodes = ActiveNodes();
    const std::set<int> triangles = ElementsOf(skin, ElementDimension::TWO);

    Mesh fill = Fill(triangles);
    ASSERT_TRUE(fill.IsValid()) << fill.GetErrorMessage();
    EXPECT_TRUE(fill.IsSurfaceFill());
    EXPECT_TRUE(Mesh(fill).IsSurfaceFill());  // a copy shares the model, and the mark

    // The preview lists what the placement does, and changes nothing.
    const MeshTransaction placed = PlaceAsPreviewed(volume, fill, [&]() { EXPECT_EQ(ActiveNodes(), skinNodes); });

    // Every skin node is an existing node of the fill, and the tetrahedra
    // stand on them; the new nodes lie inside the box.
    EXPECT_EQ(std::set<int>(placed.existingNodes.begin(), placed.existingNodes.end()), skinNodes);
    EXPECT_EQ(placed.existingNodes.size(), skinNodes.size());
    std::set<int> added;
    for (std::size_t i = 0; i < placed.addedNodes.size(); i += 4) added.insert(static_cast<int>(placed.addedNodes[i]));
    ASSERT_FALSE(added.empty());
    const Coordinates nodes = MasterNodes();
    const std::array<double, 3> low{1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0};
    const std::array<double, 3> high{0.4 + 1.0 / 3.0, 0.3 + 1.0 / 3.0, 0.2 + 1.0 / 3.0};
    for (int id : added) {
        EXPECT_EQ(skinNodes.count(id), 0u);
        for (int c = 0; c < 3; ++c) {
            EXPECT_GT(nodes.at(id)[c], low[c] + 1e-6) << "node " << id;
            EXPECT_LT(nodes.at(id)[c], high[c] - 1e-6) << "node " << id;
        }
    }
    const std::set<int> tetrahedra = ElementsOf(volume, ElementDimension::THREE);
    ASSERT_FALSE(tetrahedra.empty());
    const auto elements = Connectivity();
    std::set<int> used;
    for (int id : tetrahedra) used.insert(elements.at(id).begin(), elements.at(id).end());
    std::set<int> expected = skinNodes;
    expected.insert(added.begin(), added.end());
    EXPECT_EQ(used, expected);
    EXPECT_EQ(ActiveNodes(), expected);
    EXPECT_EQ(CoincidentPairs(nodes, ActiveNodes()), 0u);
    // The skin's nodes know the tetrahedra that use them.
    for (int id : skinNodes) {
        const auto* users = MasterMesh::getInstance().GetNodeToElementsMap().Find(id);
        ASSERT_NE(users, nullptr) << "node " << id;
        EXPECT_TRUE(std::any_of(users->begin(), users->end(), [&](int e) { return tetrahedra.count(e) > 0; }))
            << "node " << id;
    }

    // The same surface placed once more is a mesh of its own, though its
    // node tags name the skin's nodes at their places: every node is new.
    Mesh second = MasterCopy(triangles);
    const MeshTransaction apart = model->AddMesh(again, second, shells, false);
    EXPECT_TRUE(apart.existingNodes.empty());
    EXPECT_EQ(apart.addedNodes.size(), 4 * skinNodes.size());
    EXPECT_EQ(CoincidentPairs(MasterNodes(), ActiveNodes()), skinNodes.size());

    // A saved model loads with the same nodes, bit for bit, and elements.
    const Coordinates before = MasterNodes();
    const std::set<int> activeBefore = ActiveNodes();
    const auto elementsBefore = Connectivity();
    ASSERT_TRUE(model->SaveModel());
    Reload();
    EXPECT_EQ(ActiveNodes(), activeBefore);
    const Coordinates after = MasterNodes();
    for (int id : activeBefore) EXPECT_EQ(after.at(id), before.at(id)) << "node " << id;
    EXPECT_EQ(Connectivity(), elementsBefore);
    EXPECT_EQ(ElementsOf(volume, ElementDimension::THREE), tetrahedra);
}

TEST_F(SurfaceFillTest, OnlyActiveMasterNodesAtTheSamePlaceAreShared)
{
    Mesh surface = SkinMesh(2, 2, 2);
    model->AddMesh(skin, surface, shells, false);
    const std::set<int> skinNodes = ActiveNodes();
    Mesh fill = Fill(ElementsOf(skin, ElementDimension::TWO));
    ASSERT_TRUE(fill.IsValid()) << fill.GetErrorMessage();

    // Before the fill is placed, one skin node is deleted with the
    // triangles that use it (its coordinates stay in the master model): the
    // fill's copy of it is a new node.
    MasterMesh& master = MasterMesh::getInstance();
    const int deleted = *skinNodes.begin();
    std::vector<Element> affected;
    std::unordered_set<int> orphaned;
    ASSERT_TRUE(master.DeleteNodes({deleted}, affected, orphaned, false));
    EXPECT_EQ(ActiveNodes().count(deleted), 0u);

    const MeshTransaction placed = model->AddMesh(volume, fill, solids, false);
    std::set<int> shared(placed.existingNodes.begin(), placed.existingNodes.end());
    std::set<int> expected = skinNodes;
    expected.erase(deleted);
    EXPECT_EQ(shared, expected);
    for (int id : ElementsOf(volume, ElementDimension::THREE)) {
        for (int node : master.GetElementDefinition(id).NodeIDs) {
            EXPECT_NE(node, deleted) << "element " << id;
        }
    }

    // A standalone copy of the skin's triangles over the master's node IDs
    // is no fill: the mark alone makes one, and then its nodes are the
    // master's, except one whose x differs in the last bit.
    const int nudged = *expected.rbegin();
    Mesh copy = MasterCopy(ElementsOf(skin, ElementDimension::TWO), nudged);
    EXPECT_FALSE(copy.IsSurfaceFill());
    copy.SetFillSkinNodes(std::make_shared<const std::unordered_set<int>>(skinNodes.begin(), skinNodes.end()));
    const MeshTransaction marked = model->AddMesh(again, copy, shells, false);
    std::set<int> sharedAgain(marked.existingNodes.begin(), marked.existingNodes.end());
    std::set<int> expectedAgain = expected;
    expectedAgain.erase(nudged);
    EXPECT_EQ(sharedAgain, expectedAgain);
    EXPECT_EQ(marked.existingNodes.size(), expectedAgain.size());
    ASSERT_EQ(marked.addedNodes.size(), 4u);
    EXPECT_NE(static_cast<int>(marked.addedNodes[0]), nudged);
}

TEST_F(SurfaceFillTest, TwoFillsOfOneSkinShareOnlyTheSkinsNodes)
{
    Mesh surface = SkinMesh(3, 2, 2);
    model->AddMesh(skin, surface, shells, false);
    const std::set<int> skinNodes = ActiveNodes();
    const std::set<int> triangles = ElementsOf(skin, ElementDimension::TWO);
    Mesh first = Fill(triangles);
    ASSERT_TRUE(first.IsValid()) << first.GetErrorMessage();
    ASSERT_TRUE(first.GetFillSkinNodes());
    EXPECT_EQ(std::set<int>(first.GetFillSkinNodes()->begin(), first.GetFillSkinNodes()->end()), skinNodes);
    const MeshTransaction placed = model->AddMesh(volume, first, solids, false);
    EXPECT_EQ(std::set<int>(placed.existingNodes.begin(), placed.existingNodes.end()), skinNodes);
    const std::set<int> firstInterior = ActiveNodes();

    // The second fill of the skin, its interior nodes carrying the IDs the
    // first fill's got at the same places: only the skin's nodes are shared.
    Mesh second = Fill(triangles);
    ASSERT_TRUE(second.IsValid()) << second.GetErrorMessage();
    std::size_t lined = 0;
    Mesh linedUp = LinedUp(second, skinNodes, lined);
    ASSERT_EQ(lined, firstInterior.size() - skinNodes.size());
    const MeshTransaction placedAgain = model->AddMesh(again, linedUp, solids, false);
    EXPECT_EQ(std::set<int>(placedAgain.existingNodes.begin(), placedAgain.existingNodes.end()), skinNodes);
    EXPECT_EQ(placedAgain.addedNodes.size(), 4 * lined);
    // Two bodies on one skin: each interior node of one lies where one of
    // the other does.
    EXPECT_EQ(CoincidentPairs(MasterNodes(), ActiveNodes()), lined);
    std::set<int> secondNodes;
    for (int id : ElementsOf(again, ElementDimension::THREE)) {
        for (int node : MasterMesh::getInstance().GetElementDefinition(id).NodeIDs) secondNodes.insert(node);
    }
    for (int id : firstInterior) {
        if (skinNodes.count(id) == 0) EXPECT_EQ(secondNodes.count(id), 0u) << "node " << id;
    }
}

TEST_F(SurfaceFillTest, AFillThatKeptItsOwnNodesLoadsAsItWasSaved)
{
    // Models saved before fills shared their skin's nodes hold a volume over
    // nodes of its own; loading one changes nothing.
    Mesh surface = SkinMesh(2, 2, 2);
    model->AddMesh(skin, surface, shells, false);
    const std::set<int> skinNodes = ActiveNodes();
    Mesh fill = Fill(ElementsOf(skin, ElementDimension::TWO));
    ASSERT_TRUE(fill.IsValid()) << fill.GetErrorMessage();
    fill.SetFillSkinNodes(nullptr);
    const MeshTransaction placed = model->AddMesh(volume, fill, solids, false);
    EXPECT_TRUE(placed.existingNodes.empty());
    EXPECT_EQ(CoincidentPairs(MasterNodes(), ActiveNodes()), skinNodes.size());
    const auto elements = Connectivity();

    ASSERT_TRUE(model->SaveModel());
    Reload();
    EXPECT_EQ(Connectivity(), elements);
    EXPECT_EQ(CoincidentPairs(MasterNodes(), ActiveNodes()), skinNodes.size());
    for (int id : ElementsOf(volume, ElementDimension::THREE)) {
        for (int node : elements.at(id)) EXPECT_EQ(skinNodes.count(node), 0u) << "element " << id;
    }
}

// The skin of one second-order tetrahedron, its corners (0, 0, 0), (1, 0, 0),
// (0, 1, 0) and (0, 0, 1) shifted along x by `shift`: four 6-node triangles
// over the node tags 1 to 4 (corners) and 5 to 10 (the midside nodes of the
// edges 1-2, 2-3, 3-1, 4-1, 4-3 and 4-2), the midside node 6 bulging away
// from corner 1 in the plane z = 0.
const std::vector<std::array<double, 3>> kCurvedSkin{
    {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5, 0, 0}, {0.6, 0.6, 0}, {0, 0.5, 0}, {0, 0, 0.5},
    {0, 0.5, 0.5}, {0.5, 0, 0.5}};

Mesh CurvedSkinMesh(double shift)
{
    std::vector<std::size_t> tags;
    std::vector<double> coordinates;
    for (std::size_t i = 0; i < kCurvedSkin.size(); ++i) {
        tags.push_back(i + 1);
        coordinates.insert(coordinates.end(), {kCurvedSkin[i][0] + shift, kCurvedSkin[i][1], kCurvedSkin[i][2]});
    }
    return Testing::MakeStandalone(tags, coordinates,
                                   {{2, 9, {1, 2, 3, 4},
                                     {1, 2, 3, 5, 6, 7, 1, 2, 4, 5, 10, 8, 1, 3, 4, 7, 9, 8, 2, 3, 4, 6, 9, 10}}});
}

TEST_F(SurfaceFillTest, ASkinNodeTheFillAndTheMasterHoldApartIsSharedWhereBothStaySound)
{
    // A fill of such a skin whose mend moved the bulging midside node: the
    // placement moves the master's node with it while the master holds it
    // where the skin had it and the move turns none of its elements over;
    // where the master's node moved since, or the move would turn the
    // skin's triangle over, the fill takes the master's node where it is.
    // Either way the tetrahedron and the skin share the node.
    struct Case {
        const char* what;
        std::array<double, 3> to;  // the node's place in the fill, before the shift
        bool nudged;               // the master's node moved off the skin's place since
        bool moved;                // the master's node moves to the fill's place
    };
    const std::vector<Case> cases{{"straightened", {0.5, 0.5, 0}, false, true},
                                  {"moved in the master since", {0.5, 0.5, 0}, true, false},
                                  {"turning the skin's triangle over", {-0.5, -0.5, 0}, false, false}};
    const int container = model->AddContainer("Curved").GetInstanceID();
    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(cases[c].what);
        const double shift = 10.0 * static_cast<double>(c);
        const int item = model->AddFile("Skin " + std::to_string(c), container).GetInstanceID();
        const int body = model->AddFile("Body " + std::to_string(c), container).GetInstanceID();
        Mesh surface = CurvedSkinMesh(shift);
        model->AddMesh(item, surface, shells, false);
        // The skin's master IDs, by the tags above.
        std::map<std::array<double, 3>, int> at;
        for (const auto& [id, xyz] : MasterNodes()) at[xyz] = id;
        std::vector<int> ids;
        for (const auto& p : kCurvedSkin) ids.push_back(at.at({p[0] + shift, p[1], p[2]}));
        const int bulge = ids[5];
        const std::array<double, 3> from{0.6 + shift, 0.6, 0};
        const std::array<double, 3> to{cases[c].to[0] + shift, cases[c].to[1], cases[c].to[2]};
        if (cases[c].nudged) {
            MasterMesh& master = MasterMesh::getInstance();
            Gmsh::model::setCurrent(master.GetModelName());
            Gmsh::model::mesh::setNode(static_cast<std::size_t>(bulge), {std::nextafter(from[0], 100.0), from[1], 0},
                                       {});
        }
        const Coordinates before = MasterNodes();

        std::vector<std::size_t> tags;
        std::vector<double> coordinates;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            tags.push_back(static_cast<std::size_t>(ids[i]));
            const std::array<double, 3> xyz = ids[i] == bulge ? to : before.at(ids[i]);
            coordinates.insert(coordinates.end(), xyz.begin(), xyz.end());
        }
        Mesh fill = Testing::MakeStandalone(tags, coordinates, {{3, 11, {1}, tags}});
        fill.SetMeshAdditionElementFilter(3);
        fill.SetFillSkinNodes(std::make_shared<const std::unordered_set<int>>(ids.begin(), ids.end()));
        fill.SetFillMovedSkinNodes(std::make_shared<const Mesh::MovedSkinNodes>(Mesh::MovedSkinNodes{{bulge, from}}));

        // The preview says what the placement does and moves nothing.
        const MeshTransaction placed = PlaceAsPreviewed(body, fill, [&]() { EXPECT_EQ(MasterNodes(), before); });

        const Coordinates after = MasterNodes();
        EXPECT_EQ(placed.connectivity.at(0), ids);
        EXPECT_EQ(placed.existingNodes.size(), ids.size());
        EXPECT_TRUE(placed.addedNodes.empty());
        if (cases[c].moved) {
            EXPECT_EQ(placed.movedNodes, (std::vector<double>{static_cast<double>(bulge), to[0], to[1], to[2]}));
            EXPECT_EQ(after.at(bulge), to);
        } else {
            EXPECT_TRUE(placed.movedNodes.empty());
        }
        // Every other node stays where it was.
        for (const auto& [id, xyz] : before) {
            if (id != bulge || !cases[c].moved) EXPECT_EQ(after.at(id), xyz) << "node " << id;
        }
    }
}

TEST_F(SurfaceFillTest, ASkinNodeNoPlaceKeepsSoundRefusesThePlacementWhichChangesNothing)
{
    // Two second-order tetrahedra on either side of the face (0, 0, 0),
    // (1, 0, 0), (0, 1, 0), their apexes at (0.3, 0.3, 1) and (0.3, 0.3, -1):
    // the master holds the upper one, a fill the lower one. The midside node
    // of the face's edge (1, 0, 0)-(0, 1, 0) lies `in` from the edge's
    // midpoint towards (0, 0, 0) and `off` below the face in the master, above
    // it in the fill: each tetrahedron is sound at its own place for it and
    // not at the other's. No node of either is off the skin and inside, so
    // nothing is mended: they are shared at a place between where both
    // stay sound, or the placement is refused.
    struct Case {
        const char* what;
        double in, off;
        bool mendMoved;  // the fill's mend moved the node from the master's place
        int expected;    // 0: the master's place, 1: the fill's, 2: between them, -1: refused
    };
    const std::vector<Case> cases{{"the fill's place keeps both sound, the mend moved it", 0.0, 0.5, true, 1},
                                  {"both keep both sound, the master's moved since", 0.0, 0.5, false, 0},
                                  {"only places between keep both sound", 0.1, 0.6, true, 2},
                                  {"no place keeps both sound", 0.25, 0.5, true, -1}};
    const int container = model->AddContainer("Two").GetInstanceID();
    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(cases[c].what);
        const double shift = 10.0 * static_cast<double>(c);
        const std::array<double, 3> mid{0.5 - cases[c].in + shift, 0.5 - cases[c].in, 0};
        const std::array<double, 3> inMaster{mid[0], mid[1], -cases[c].off};
        const std::array<double, 3> inFill{mid[0], mid[1], cases[c].off};
        // Corners, then the midside nodes in gmsh's order: a point each.
        auto tetrahedron = [&](const std::array<std::array<double, 3>, 4>& corners, const std::array<double, 3>& edge12) {
            const int edges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 0}, {3, 2}, {3, 1}};
            std::vector<std::array<double, 3>> points(corners.begin(), corners.end());
            for (int k = 0; k < 6; ++k) {
                std::array<double, 3> p;
                for (int i = 0; i < 3; ++i) p[i] = 0.5 * (corners[edges[k][0]][i] + corners[edges[k][1]][i]);
                points.push_back(k == 1 ? edge12 : p);
            }
            return points;
        };
        const std::array<double, 3> o{shift, 0, 0}, x{1 + shift, 0, 0}, y{shift, 1, 0};
        const auto upper = tetrahedron({o, x, y, {0.3 + shift, 0.3, 1}}, inMaster);
        const auto lower = tetrahedron({o, y, x, {0.3 + shift, 0.3, -1}}, inFill);
        std::vector<std::size_t> tags;
        std::vector<double> coordinates;
        for (std::size_t k = 0; k < upper.size(); ++k) {
            tags.push_back(k + 1);
            coordinates.insert(coordinates.end(), upper[k].begin(), upper[k].end());
        }
        const int item = model->AddFile("Upper " + std::to_string(c), container).GetInstanceID();
        Mesh master = Testing::MakeStandalone(tags, coordinates, {{3, 11, {1}, tags}});
        model->AddMesh(item, master, solids, false);
        std::map<std::array<double, 3>, int> at;
        for (const auto& [id, xyz] : MasterNodes()) at[xyz] = id;
        // The lower tetrahedron over the face's master nodes and new ones.
        std::vector<std::size_t> fillTags;
        std::vector<double> fillCoordinates;
        std::unordered_set<int> face;
        for (std::size_t k = 0; k < lower.size(); ++k) {
            const bool onFace = k < 3 || k == 4 || k == 5 || k == 6;
            const auto it = at.find(k == 5 ? inMaster : lower[k]);
            ASSERT_EQ(it != at.end(), onFace) << k;
            fillTags.push_back(onFace ? static_cast<std::size_t>(it->second) : 1000000 + k);
            if (onFace) face.insert(it->second);
            fillCoordinates.insert(fillCoordinates.end(), lower[k].begin(), lower[k].end());
        }
        const int node = at.at(inMaster);
        Mesh fill = Testing::MakeStandalone(fillTags, fillCoordinates, {{3, 11, {1}, fillTags}});
        fill.SetMeshAdditionElementFilter(3);
        fill.SetFillSkinNodes(std::make_shared<const std::unordered_set<int>>(face));
        if (cases[c].mendMoved) {
            fill.SetFillMovedSkinNodes(
                std::make_shared<const Mesh::MovedSkinNodes>(Mesh::MovedSkinNodes{{node, inMaster}}));
        }
        const Coordinates before = MasterNodes();
        const auto elements = Connectivity();
        const int body = model->AddFile("Lower " + std::to_string(c), container).GetInstanceID();
        if (cases[c].expected < 0) {
            for (const bool preview : {true, false}) {
                try {
                    model->AddMesh(body, fill, solids, preview);
                    ADD_FAILURE() << "placed";
                } catch (const std::exception& e) {
                    const std::string message = e.what();
                    EXPECT_NE(message.find("skin node " + std::to_string(node) + " lies at"), std::string::npos)
                        << message;
                    EXPECT_NE(message.find("Fill the region again against the current skin"), std::string::npos)
                        << message;
                }
                EXPECT_EQ(MasterNodes(), before);
                EXPECT_EQ(Connectivity(), elements);
                EXPECT_FALSE(fill.IsUsedUp());
            }
            continue;
        }
        const MeshTransaction placed = PlaceAsPreviewed(body, fill, [&]() { EXPECT_EQ(MasterNodes(), before); });
        ASSERT_EQ(placed.connectivity.size(), 1u);
        EXPECT_EQ(placed.connectivity[0][5], node);
        const std::array<double, 3> now = MasterNodes().at(node);
        if (cases[c].expected == 0) {
            EXPECT_EQ(now, inMaster);
            EXPECT_TRUE(placed.movedNodes.empty());
        } else if (cases[c].expected == 1) {
            EXPECT_EQ(now, inFill);
        } else {
            EXPECT_NEAR(now[2], 0.0, 0.1);  // near the face, where both are sound
            EXPECT_EQ(now[0], mid[0]);
        }
        if (cases[c].expected > 0) {
            EXPECT_EQ(placed.movedNodes, (std::vector<double>{static_cast<double>(node), now[0], now[1], now[2]}));
        }
    }
}

}  // namespace
