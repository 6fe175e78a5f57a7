// Mirroring, translating and merging nodes and elements of the master mesh,
// and the clustering grid behind merging by elements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <stdexcept>

#include "core/Diagnostics/LumarcException.h"
#include "core/Log/Log.h"
#include "mesh/Operations/SpatialClustering.h"
#include "mesh/tests/MeshTestSupport.h"

using namespace Vorn;
using namespace Vorn::Testing;

namespace {

// Builds the grid over the points and turns each returned cluster into a set, so results compare
// equal whatever order the clusters or their members come in. The expected values below hold only
// groups of two or more, so a point with no neighbour within the tolerance yields no cluster.
std::set<std::set<int>> Clusters(const std::vector<Node>& points, double tolerance)
{
    SpatialClustering grid(points, tolerance);
    std::set<std::set<int>> out;
    for (const auto& cluster : grid.Cluster()) out.insert(std::set<int>(cluster.begin(), cluster.end()));
    return out;
}

// The first argument marks the node active. y and z default to 0 so one-dimensional cases read as
// At(id, x); the "invalid references" case builds an inactive node with the Node constructor
// instead.
Node At(int id, double x, double y = 0.0, double z = 0.0) { return Node(true, static_cast<std::uint64_t>(id), XYZ(x, y, z)); }

// Round-trips a value as the edits do: single precision, then six decimals.
double Stored(double value)
{
    const double single = static_cast<float>(value);
    return std::round(single * 1e6) / 1e6;
}

// Gives every test component meshes 1 and 2, so Add and the edits have targets. The element
// records the edits return hold five ints each: new ID, component, element set, shape code, solver
// type. In them, lines and surfaces of component 1 land in sets 12 and 13, and surfaces and
// volumes of component 2 in 23 and 24.
class MasterMeshEditTest : public MasterMeshTest {
protected:
    // Component meshes 1 and 2 (sets 11..14 and 21..24).
    void SetUp() override {
        // The base SetUp must run first: it provides the master pointer that the insertions below
        // use.
        MasterMeshTest::SetUp();
        master->InsertMeshComponent(ComponentMesh(1, 11, 12, 13, 14));
        master->InsertMeshComponent(ComponentMesh(2, 21, 22, 23, 24));
    }
    // New nodes take consecutive IDs after the current largest, in the order given. The expected
    // node IDs throughout (e.g. mirrored copies 3, 4, 5 after two nodes) count on that.
    void AddNodes(std::vector<XYZ> positions) { master->AddNodes(positions, false); }
    // Adds one element of one shape and returns its ID, the first of its five-value record. It
    // returns 0 when nothing was added, so the calling test goes on and fails on the following
    // checks rather than here.
    int Add(int component, ElementShape shape, const std::vector<int>& nodes,
            SolverElementType model = SolverElementType::NOT_SPECIFIED,
            ElementAttributes attributes = ElementAttributes())
    {
        // One solver type per element in the flat node list; here the list describes exactly one
        // element.
        ElementData data(nodes, {model});
        MeshTransaction t = master->AddElements(component, {shape}, {}, {}, {data}, {}, attributes, false);
        // One element means exactly one five-value record.
        EXPECT_EQ(t.elements.size(), 5u);
        return t.elements.empty() ? 0 : t.elements[0];
    }
    XYZ Position(int node) { return master->GetNodeDefinition(node).Position; }
    std::vector<int> NodesOf(int element) { return master->GetElementDefinition(element).NodeIDs; }
    // A snapshot of node counts (all and active), the element count and the highest node and
    // element tags. Comparing the tags as well catches a refused edit that consumed an ID without
    // keeping the element or node.
    struct Counts {
        std::size_t nodes, active, elements, maxNode, maxElement;
        bool operator==(const Counts& o) const {
            return nodes == o.nodes && active == o.active && elements == o.elements && maxNode == o.maxNode &&
                   maxElement == o.maxElement;
        }
    };
    // All node IDs and active node IDs differ once a merge retires a node, so both are counted.
    Counts Count() {
        return {master->GetAllNodeIDs().size(), master->GetNodeRepositoryPtr()->GetActiveNodes()->NodeIds().size(),
                master->GetElementStoragePtr()->Size(), master->GetMaxNodeTag(), master->GetMaxElementTag()};
    }
    // Runs the body with the log going to a file and returns the log's lines.
    std::vector<std::string> Logged(const std::function<void()>& body) {
        // Every call reuses this path; the file is removed at the end, so each call reads only its
        // own body's output.
        const std::string path = directory + "/edit.log";
        // The log is redirected before the body so that warnings and refusal messages the edit
        // writes can be searched afterwards.
        Log::SetOutputFile(path);
        body();
        Log::SetOutputFile("");
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // Removing the file keeps the fixture directory clean and prevents a later call from
        // reading stale lines if its body logs nothing.
        std::filesystem::remove(path);
        return lines;
    }
    // Storage, node map and gmsh model agree.
    void ExpectConsistent() {
        // The engine must have the master mesh active before the query below, or getElements would
        // read whatever model was active last.
        MeshEngineWrapper::getInstance().ActivateMasterMesh();
        std::vector<int> types;
        std::vector<std::vector<std::size_t>> tags;
        std::vector<std::vector<std::size_t>> nodes;
        // A dimension and entity tag of -1 ask gmsh for the elements of all dimensions and
        // entities at once, grouped by element type.
        Gmsh::model::mesh::getElements(types, tags, nodes, -1, -1);
        std::map<std::size_t, std::vector<std::size_t>> model;
        for (std::size_t t = 0; t < types.size(); ++t) {
            // Nodes per element are the flat node count over the element count of that type, e.g.
            // 6 node tags for 2 triangles gives 3. The guard avoids dividing by zero for a type
            // with no elements.
            const std::size_t n = tags[t].empty() ? 0 : nodes[t].size() / tags[t].size();
            for (std::size_t k = 0; k < tags[t].size(); ++k) {
                // Slices the k-th element's node tags out of the flat list and keys them by
                // element tag, so lookups below go by the storage's element ID.
                model[tags[t][k]].assign(nodes[t].begin() + k * n, nodes[t].begin() + (k + 1) * n);
            }
        }
        // Equal sizes together with every stored element being found below mean gmsh holds no
        // element the storage lacks.
        EXPECT_EQ(model.size(), master->GetElementStoragePtr()->Size());
        master->GetElementStoragePtr()->ForEach([&](const Element& element) {
            auto it = model.find(static_cast<std::size_t>(element.ElementId));
            ASSERT_NE(it, model.end());
            // Compares the node lists in order, not as sets, so a reversed or rotated connectivity
            // in either place is caught.
            EXPECT_EQ(it->second, std::vector<std::size_t>(element.NodeIDs.begin(), element.NodeIDs.end()));
            for (int node : element.NodeIDs) {
                // The node-to-elements map must name the element under each of its nodes; a
                // rebuild that forgot to update the map fails here.
                const auto* users = master->GetNodeToElementsMap().Find(node);
                ASSERT_NE(users, nullptr);
                EXPECT_NE(std::find(users->begin(), users->end(), element.ElementId), users->end());
            }
        });
    }
};

bool Contains(const std::vector<std::string>& lines, const std::string& text)
{
    // A substring match on any line, since the logger adds its own prefix and refusals arrive
    // wrapped in the caller's message.
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

}  // namespace

// ---------------------------------------------------------------------------
// The clustering grid.

TEST(SpatialClusteringTest, ClustersByChainedDistance)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::vector<Node> points;
        double tolerance;
        std::set<std::set<int>> expected;
    };
    // Distance equal to the tolerance still joins, and joining chains through intermediate points.
    // One node listed twice, a negative or NaN tolerance, an inactive node, ID 0 and NaN or
    // infinite coordinates form no cluster; in "invalid references" only 2 and 5 remain. In
    // "largest tolerance" 1 and 2 are 3.4e308 apart, beyond the double range, so only 2 and 3
    // (0.7e308 apart) join. "keys beyond 64 bits" spans 1e30 / 1e-6 = 1e36 cells; 1 and 2 are 1e15
    // apart, far over the tolerance.
    const std::vector<Case> cases = {
        {"no points", {}, 1.0, {}},
        {"exactly the tolerance apart", {At(1, 0), At(2, 1.0)}, 1.0, {{1, 2}}},
        {"a little more apart", {At(1, 0), At(2, 1.0 + 1e-9)}, 1.0, {}},
        {"a chain", {At(1, 0), At(2, 0.6), At(3, 1.2)}, 1.0, {{1, 2, 3}}},
        {"one node twice", {At(1, 0.5), At(1, 0.5)}, 1.0, {}},
        {"across a cell border", {At(1, 0.99), At(2, 1.01)}, 1.0, {{1, 2}}},
        {"below zero", {At(1, -0.5), At(2, 0.4), At(3, -1.6)}, 1.0, {{1, 2}}},
        {"diagonal neighbours", {At(1, 0.9, 0.9, 0.9), At(2, 1.1, 1.1, 1.1)}, 1.0, {{1, 2}}},
        {"zero tolerance: coincident only", {At(1, 3), At(2, 3), At(3, 3.000001)}, 0.0, {{1, 2}}},
        {"negative tolerance", {At(1, 3), At(2, 3)}, -1.0, {}},
        {"NaN tolerance", {At(1, 3), At(2, 3)}, nan, {}},
        {"huge tolerance", {At(1, 0), At(2, 1e300), At(3, -1e300, 1e300), At(4, 5)}, 4.5e307, {{1, 2, 3, 4}}},
        {"largest tolerance, farther apart", {At(1, -1.7e308), At(2, 1.7e308), At(3, 1e308)}, 1.7e308, {{2, 3}}},
        {"infinite tolerance", {At(1, -1.7e308), At(2, 1.7e308), At(3, 0, 1e308)}, inf, {{1, 2, 3}}},
        {"invalid references", {Node(false, 1, XYZ(0, 0, 0)), At(2, 0), At(0, 0), At(3, nan), At(4, inf), At(5, 0)},
         1.0, {{2, 5}}},
        {"tiny tolerance, huge coordinates", {At(1, 1e300), At(2, 1e300), At(3, -1e300), At(4, 1e300, 1)}, 1e-300,
         {{1, 2}}},
        {"keys beyond 64 bits", {At(1, 1e30), At(2, 1e30 + 1e15), At(3, -1e30)}, 1e-6, {}},
        {"two groups", {At(1, 0), At(2, 10), At(3, 0.1), At(4, 10.1), At(5, 20)}, 0.5, {{1, 3}, {2, 4}}},
    };
    // The case description is printed on failure so the failing entry can be found among the many
    // in the table.
    for (const Case& c : cases) EXPECT_EQ(Clusters(c.points, c.tolerance), c.expected) << c.what;

    // Clusters come in the order of their first point.
    SpatialClustering grid({At(7, 5), At(1, 0), At(8, 5), At(2, 0)}, 0.1);
    // Point 7 comes first in the input, so its cluster comes first, although point 1 has the
    // smaller ID.
    const auto clusters = grid.Cluster();
    ASSERT_EQ(clusters.size(), 2u);
    EXPECT_EQ(clusters[0].count(7), 1u);
    EXPECT_EQ(clusters[1].count(1), 1u);
}

// Single linkage by brute force over every pair is the reference. A union-find joins each pair
// within the tolerance, and the resulting groups must equal the grid's clusters exactly.
TEST(SpatialClusteringTest, AgreesWithComparingEveryPair)
{
    // Random points (some on round coordinates, some exactly one tolerance
    // apart along an axis) against single linkage over all pairs.
    std::uint64_t state = 12345;
    // A 64-bit linear congruential step with a fixed seed, so every run sees the same points. The
    // top 53 bits divided by 2^53 (9007199254740992) give a double in [0, 1).
    const auto random = [&state]() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    // 1e-9 and 0 make merging depend on exact or nearly exact coincidence, where rounding in a
    // grid's cell keys would show.
    for (double tolerance : {0.05, 0.25, 1e-9, 0.0}) {
        std::vector<Node> points;
        for (int i = 0; i < 1500; ++i) {
            // Kind 0 lies on multiples of the tolerance along x, on cell borders. Kind 1 sits
            // exactly one tolerance above the previous point in z, at its x and y. Kind 2 is
            // random. Index 0 is kind 0, so points.back() is never read on an empty vector.
            const int kind = i % 3;
            const double x = kind == 0 ? std::round(random() * 8) * tolerance : random();
            const double y = kind == 0 ? 0.0 : random();
            const double z = kind == 1 ? points.back().Position.z + tolerance : random() * 0.2;
            points.push_back(At(i + 1, kind == 1 ? points.back().Position.x : x,
                                kind == 1 ? points.back().Position.y : y, z));
        }
        // Each point starts as its own root; indices here are the node ID minus 1.
        std::vector<int> parent(points.size());
        for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<int>(i);
        // Finds the root and compresses the path on the way back, so later lookups are short.
        std::function<int(int)> root = [&](int i) { return parent[i] == i ? i : parent[i] = root(parent[i]); };
        for (std::size_t i = 0; i < points.size(); ++i) {
            for (std::size_t j = i + 1; j < points.size(); ++j) {
                const XYZ d = points[i].Position - points[j].Position;
                // The same rule as the clustering under test: Euclidean distance not above the
                // tolerance. About 1.1 million pairs are checked for 1500 points.
                if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) <= tolerance) parent[root(int(i))] = root(int(j));
            }
        }
        std::map<int, std::set<int>> groups;
        // IDs are stored as index + 1 to match the IDs given to At.
        for (std::size_t i = 0; i < points.size(); ++i) groups[root(int(i))].insert(int(i) + 1);
        std::set<std::set<int>> expected;
        for (const auto& group : groups) {
            // Groups of one are left out, as the grid reports only points with a neighbour.
            if (group.second.size() > 1) expected.insert(group.second);
        }
        EXPECT_EQ(Clusters(points, tolerance), expected) << tolerance;
    }
}

TEST(SpatialClusteringTest, CrowdedCellsAreTakenOnce)
{
    // 200,000 points in one cell, all one cluster, and 50,000 coincident
    // pairs: the taken points leave their cells, so this stays fast.
    std::vector<Node> points;
    // A 1000 by 200 lattice with spacing 1e-7: every point is within about 1e-4 of every other,
    // far below tolerance 1, so all fall in one cell and one cluster.
    for (int i = 0; i < 200000; ++i) points.push_back(At(i + 1, 1e-7 * (i % 1000), 1e-7 * (i / 1000)));
    // The single expected cluster must hold all 200,000 points.
    const auto crowded = SpatialClustering(points, 1.0).Cluster();
    ASSERT_EQ(crowded.size(), 1u);
    EXPECT_EQ(crowded[0].size(), 200000u);
    points.clear();
    // Each pair shares one position, and pairs are 0.01 apart. Tolerance 0 then joins only the two
    // points of a pair, giving 50,000 clusters of two.
    for (int i = 0; i < 50000; ++i) {
        points.push_back(At(2 * i + 1, i * 0.01, 0.5, 0.25));
        points.push_back(At(2 * i + 2, i * 0.01, 0.5, 0.25));
    }
    EXPECT_EQ(SpatialClustering(points, 0.0).Cluster().size(), 50000u);
}

// ---------------------------------------------------------------------------
// Mirroring.

TEST_F(MasterMeshEditTest, MirrorNodesRoundsThroughSinglePrecisionAndPreviewsChangeNothing)
{
    // y of node 1 becomes 1000.123474 after mirroring, as the checks below show: the image goes
    // through single precision before it is rounded to six decimals.
    AddNodes({XYZ(1, 1000.123456, 0), XYZ(0.5, 2.25, -3.125)});
    // An empty map of solver types; mirroring nodes needs no element types.
    ShapeModelMap models;
    const Counts before = Count();
    // A preview returns the nodes the edit would create, with the IDs they would get, yet Count
    // stays the same.
    const std::vector<Node> preview = master->MirrorNodes({1, 2, 1}, {0, 0, 0}, {1, 0, 0}, models, true);
    EXPECT_EQ(Count(), before);
    // Each entry, the repeated ID 1 included, gets a new node, so the list {1, 2, 1} yields IDs 3,
    // 4, 5.
    const std::vector<Node> nodes = master->MirrorNodes({1, 2, 1}, {0, 0, 0}, {1, 0, 0}, models, false);
    ASSERT_EQ(nodes.size(), 3u);
    ASSERT_EQ(preview.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(preview[i].NodeId, nodes[i].NodeId);
        EXPECT_EQ(preview[i].Position, nodes[i].Position);
    }
    EXPECT_EQ(nodes[0].NodeId, 3u);
    EXPECT_EQ(nodes[2].NodeId, 5u);  // a repeated ID is mirrored again
    // The plane through the origin with normal x maps x to -x; the other coordinates change only
    // by rounding.
    EXPECT_EQ(nodes[0].Position, XYZ(-1, 1000.123474, 0));
    EXPECT_EQ(Position(3), XYZ(-1, 1000.123474, 0));
    EXPECT_EQ(Position(4), XYZ(-0.5, 2.25, -3.125));
    EXPECT_EQ(master->GetAllNodeIDs().size(), 5u);

    // A normal's length does not matter; a node on the plane gets a new node
    // at its own position.
    const auto unit = master->MirrorNodes({2}, {0, 0, 1}, {0, 0, 1}, models, true);
    const auto longer = master->MirrorNodes({2}, {0, 0, 1}, {0, 0, 2}, models, true);
    EXPECT_EQ(unit[0].Position, longer[0].Position);
    EXPECT_EQ(unit[0].Position, XYZ(0.5, 2.25, 5.125));
    // Node 4 is node 2's earlier image at x = -0.5; across x = 9 it goes to 2 * 9 + 0.5 = 18.5.
    EXPECT_EQ(master->MirrorNodes({4}, {9, -0.5, 2}, {1, 0, 0}, models, true)[0].Position, XYZ(18.5, 2.25, -3.125));
    // Node 6 at x = 2 lies on the plane x = 2, so its image keeps the position exactly.
    AddNodes({XYZ(2, 7, 1)});
    EXPECT_EQ(master->MirrorNodes({6}, {2, 0, 0}, {1, 0, 0}, models, true)[0].Position, XYZ(2, 7, 1));
    // An empty node list gives an empty result even outside preview.
    EXPECT_TRUE(master->MirrorNodes({}, {0, 0, 0}, {1, 0, 0}, models, false).empty());
}

TEST_F(MasterMeshEditTest, MirroringTwiceRestoresPositions)
{
    // Values with many decimals, a tiny one and a large one, so the rounding of each pass shows in
    // the round trip.
    AddNodes({XYZ(0.5, 2.25, -3.125), XYZ(12.345678, -0.000125, 3), XYZ(-7, 1e-3, 250.5)});
    ShapeModelMap models;
    struct Plane {
        std::vector<float> point, normal;
    };
    // A coordinate plane, an offset plane with a non-unit normal, and an oblique plane; their
    // values are floats, as MirrorNodes takes them.
    for (const Plane& plane : {Plane{{0, 0, 0}, {1, 0, 0}}, Plane{{1.5f, -2, 0.25f}, {0, 3, 0}},
                               Plane{{0.3f, 0.7f, -1}, {1, 2, -0.5f}}}) {
        // The copies of nodes 1, 2, 3 take the next three IDs in order, so they can be named
        // without reading the result.
        const std::size_t first = master->GetMaxNodeTag() + 1;
        const auto once = master->MirrorNodes({1, 2, 3}, plane.point, plane.normal, models, false);
        ASSERT_EQ(once.size(), 3u);
        // Mirrors the copies back across the same plane; the second result's order matches the
        // originals 1, 2, 3.
        const auto twice = master->MirrorNodes({int(first), int(first + 1), int(first + 2)}, plane.point,
                                               plane.normal, models, false);
        ASSERT_EQ(twice.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            // The originals themselves are never moved, so they serve as the reference after every
            // plane.
            const XYZ original = Position(i + 1);
            // Each pass rounds to single precision and six decimals.
            EXPECT_NEAR(twice[i].Position.x, original.x, 1e-4) << i;
            EXPECT_NEAR(twice[i].Position.y, original.y, 1e-4) << i;
            EXPECT_NEAR(twice[i].Position.z, original.z, 1e-4) << i;
        }
    }
    // Across a coordinate plane the values come back exactly.
    const auto back = master->MirrorNodes({1}, {0, 0, 0}, {0, 1, 0}, models, false);
    const auto again = master->MirrorNodes({int(back[0].NodeId)}, {0, 0, 0}, {0, 1, 0}, models, false);
    EXPECT_EQ(again[0].Position, Position(1));
}

TEST_F(MasterMeshEditTest, MirrorElementsCopiesWithNodeOrderPerShape)
{
    // Nodes 1..8: the unit cube's corners.
    AddNodes({XYZ(0, 0, 0), XYZ(1, 0, 0), XYZ(1, 1, 0), XYZ(0, 1, 0), XYZ(0, 0, 1), XYZ(1, 0, 1), XYZ(1, 1, 1),
              XYZ(0, 1, 1)});
    // Non-default attributes (zero DOFs, weight 4). The copy checked further down has six DOFs of
    // 1 and weight -1, so mirroring does not carry these over.
    const int triangle = Add(1, ElementShape::TRIANGLE_3NODE, {1, 2, 3}, SolverElementType::S3,
                             ElementAttributes({0, 0, 0, 1, 1, 1}, 4.0, GenericElementType::STRUCTURAL));
    const int tetra = Add(1, ElementShape::TETRAHEDRON_4NODE, {1, 2, 3, 5}, SolverElementType::C3D4);
    const int hexa = Add(1, ElementShape::HEXAHEDRON_8NODE, {1, 2, 3, 4, 5, 6, 7, 8}, SolverElementType::C3D8);
    ShapeModelMap models;
    const Counts before = Count();
    // The triangle is listed twice; each listing is copied.
    const auto preview = master->MirrorElements(2, {triangle, tetra, triangle, hexa}, {0, 0, 0}, {0, 0, 1}, models, true);
    EXPECT_EQ(Count(), before);
    // The preview already filled the map with the eight first-order shapes, though it changed no
    // mesh data.
    EXPECT_EQ(models.size(), 8u);  // the map received the eight first-order shapes
    // Run again without preview; the result must match the preview record for record.
    const auto result = master->MirrorElements(2, {triangle, tetra, triangle, hexa}, {0, 0, 0}, {0, 0, 1}, models, false);
    ASSERT_EQ(result.size(), 1u);
    ASSERT_EQ(preview.size(), 1u);
    EXPECT_EQ(preview[0].elements, result[0].elements);
    EXPECT_EQ(preview[0].connectivity, result[0].connectivity);
    EXPECT_EQ(preview[0].addedNodes, result[0].addedNodes);

    // Distinct nodes in order of first use: 1,2,3,5,4,6,7,8 -> 9..16.
    const MeshTransaction& t = result[0];
    // All copies go to the target component 2, whatever component the originals are in.
    EXPECT_EQ(t.meshComponentId, 2);
    EXPECT_TRUE(t.existingNodes.empty());
    // Eight new nodes, four values each (ID, x, y, z).
    ASSERT_EQ(t.addedNodes.size(), 32u);
    // Node 9 is node 1's image at (0, 0, -0.0): negating z = 0 gives negative zero, which compares
    // equal to 0 here.
    EXPECT_EQ(std::vector<double>(t.addedNodes.begin(), t.addedNodes.begin() + 8),
              (std::vector<double>{9, 0, 0, -0.0, 10, 1, 0, -0.0}));
    // Values 12 to 15 are the fourth new node, 12, the image of node 5 at (0, 0, 1), since 5 is
    // the fourth node met after 1, 2, 3.
    EXPECT_EQ(std::vector<double>(t.addedNodes.begin() + 12, t.addedNodes.begin() + 16),
              (std::vector<double>{12, 0, 0, -1}));
    // Elements in batch order (triangles, then tetrahedra, then hexahedra),
    // IDs from 4, in component 2's sets; the triangle given twice is copied
    // twice over the same new nodes.
    EXPECT_EQ(t.elements, (std::vector<int>{4, 2, 23, 2, int(SolverElementType::S3), 5, 2, 23, 2,
                                            int(SolverElementType::S3), 6, 2, 24, 4, int(SolverElementType::C3D4), 7,
                                            2, 24, 5, int(SolverElementType::C3D8)}));
    // Images 1→9, 2→10, 3→11, 5→12, 4→13, 6→14, 7→15, 8→16. The triangle is written reversed (11,
    // 10, 9); the tetrahedron swaps its second and third nodes; the hexahedron swaps the second
    // and fourth node of each face. Each shape thus gets its own reordering of the reflected
    // nodes.
    EXPECT_EQ(t.connectivity, (std::vector<std::vector<int>>{
                                  {11, 10, 9}, {11, 10, 9}, {9, 11, 10, 12}, {9, 13, 11, 10, 12, 16, 15, 14}}));
    // Node 12's position confirms the reflection of (0, 0, 1) to (0, 0, -1).
    EXPECT_EQ(Position(12), XYZ(0, 0, -1));
    // Element 4 is the first copy, the triangle's.
    const Element copy = master->GetElementDefinition(4);
    EXPECT_EQ(copy.ElementReferences.ComponentMeshId, 2);
    EXPECT_EQ(copy.attributes.degreesOfFreedom, std::vector<double>(6, 1.0));
    EXPECT_EQ(copy.attributes.weight, -1.0);
    // The originals keep their component and node lists: mirroring elements copies, it does not
    // move.
    EXPECT_EQ(master->GetElementDefinition(triangle).ElementReferences.ComponentMeshId, 1);
    EXPECT_EQ(NodesOf(triangle), (std::vector<int>{1, 2, 3}));
    // Storage, node map and gmsh must also agree after mirroring.
    ExpectConsistent();
    // An empty element list gives an empty result.
    EXPECT_TRUE(master->MirrorElements(2, {}, {0, 0, 0}, {0, 0, 1}, models, false).empty());
}

// ---------------------------------------------------------------------------
// Translating.

TEST_F(MasterMeshEditTest, TranslateRebuildsTheElementsOverNewNodes)
{
    // Two triangles (1,2,3) and (3,2,4) of component 1 over the unit square.
    AddNodes({XYZ(0, 0, 0), XYZ(1, 0, 0), XYZ(0, 1000.123456, 0), XYZ(1, 1, 0), XYZ(5, 5, 5)});
    // Non-default attributes; the rebuilt triangle is checked further down to carry the defaults
    // instead.
    const int a = Add(1, ElementShape::TRIANGLE_3NODE, {1, 2, 3}, SolverElementType::S3,
                      ElementAttributes({0, 0, 0, 0, 0, 0}, 3.0, GenericElementType::STRUCTURAL));
    const int b = Add(1, ElementShape::TRIANGLE_3NODE, {3, 2, 4}, SolverElementType::DKT);
    ShapeModelMap models;
    const Counts before = Count();
    // A preview must report exactly what the real edit then does, down to element IDs and
    // removals.
    const auto preview = master->TranslateNodes({3}, {1, 0, 0}, models, true);
    EXPECT_EQ(Count(), before);
    const auto result = master->TranslateNodes({3}, {1, 0, 0}, models, false);
    // Two transactions: the rebuilt elements of component 1, then the removals.
    ASSERT_EQ(result.size(), 2u);
    ASSERT_EQ(preview.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(preview[i].elements, result[i].elements);
        EXPECT_EQ(preview[i].connectivity, result[i].connectivity);
        EXPECT_EQ(preview[i].addedNodes, result[i].addedNodes);
        EXPECT_EQ(preview[i].existingNodes, result[i].existingNodes);
        EXPECT_EQ(preview[i].removedElementIds, result[i].removedElementIds);
    }
    // Node 6 at (1, 1000.123474, 0): the coordinates pass through single
    // precision before the six decimals.
    EXPECT_EQ(Position(6), XYZ(1, 1000.123474, 0));
    // The first transaction carries the additions.
    const MeshTransaction& add = result[0];
    EXPECT_EQ(add.meshComponentId, 1);
    // New IDs 3 and 4 follow the largest element tag 2; both go to set 13 with shape code 2 and
    // keep their own solver types.
    EXPECT_EQ(add.elements, (std::vector<int>{3, 1, 13, 2, int(SolverElementType::S3), 4, 1, 13, 2,
                                              int(SolverElementType::DKT)}));
    // New node 6 takes node 3's place in both triangles, at the same position in each list.
    EXPECT_EQ(add.connectivity, (std::vector<std::vector<int>>{{1, 2, 6}, {6, 2, 4}}));
    // Holds the two elements' old node lists back to back.
    EXPECT_EQ(add.existingNodes, (std::vector<int>{1, 2, 3, 3, 2, 4}));
    // Node 6 is listed once per element that uses it.
    EXPECT_EQ(add.addedNodes, (std::vector<double>{6, 1, 1000.123474, 0, 6, 1, 1000.123474, 0}));
    EXPECT_EQ(result[1].meshComponentId, 1);
    // Removals come in a transaction of their own, listing the replaced elements in the order they
    // were given.
    EXPECT_EQ(result[1].removedElementIds, (std::vector<int>{a, b}));
    EXPECT_TRUE(result[1].elements.empty());
    // The old triangles are gone; node 3 stays, used by nothing.
    EXPECT_FALSE(master->GetElementStoragePtr()->HasElement(a));
    EXPECT_FALSE(master->GetElementStoragePtr()->HasElement(b));
    // Translating copies the node: node 3 keeps its position and no element uses it any more.
    EXPECT_TRUE(master->IsNodeOrphan(3));
    // Five original nodes plus node 6.
    EXPECT_EQ(master->GetAllNodeIDs().size(), 6u);
    const Element rebuilt = master->GetElementDefinition(3);
    EXPECT_EQ(rebuilt.attributes.degreesOfFreedom, std::vector<double>(6, 1.0));
    EXPECT_EQ(rebuilt.attributes.weight, -1.0);
    ExpectConsistent();

    // A node no element uses is copied; a repeated ID gets a node of its own.
    // Both are reported.
    const auto lone = master->TranslateNodes({5, 5}, {0, 0, -5}, models, false);
    ASSERT_EQ(lone.size(), 1u);
    EXPECT_EQ(lone[0].addedNodes, (std::vector<double>{7, 5, 5, 0, 8, 5, 5, 0}));
    EXPECT_EQ(Position(7), XYZ(5, 5, 0));
    EXPECT_EQ(Position(8), XYZ(5, 5, 0));
    // An empty node list gives an empty result.
    EXPECT_TRUE(master->TranslateNodes({}, {1, 0, 0}, models, false).empty());
}

TEST_F(MasterMeshEditTest, PreviewsAcrossComponentsNeverShareAnElementId)
{
    // Node 2 is shared by a line of component 1 and a quadrangle of
    // component 2 whose corner 3 repeats (a, b, b, c).
    AddNodes({XYZ(0, 0, 0), XYZ(1, 0, 0), XYZ(1, 1, 0), XYZ(0, 1, 0)});
    // The line is element 1 in component 1.
    const int line = Add(1, ElementShape::LINE_2NODE, {1, 2}, SolverElementType::B31);
    // The quadrangle repeats corner 3, so the rebuild degrades it to a triangle.
    const int quad = Add(2, ElementShape::QUADRANGLE_4NODE, {2, 3, 3, 4}, SolverElementType::S4);
    // The map supplies the solver type used for triangles that come out of degraded elements.
    ShapeModelMap models{{ElementShape::TRIANGLE_3NODE, SolverElementType::DKT}};
    const auto preview = master->TranslateNodes({2}, {0, 0, 1}, models, true);
    const auto result = master->TranslateNodes({2}, {0, 0, 1}, models, false);
    ASSERT_EQ(result.size(), 3u);
    ASSERT_EQ(preview.size(), 3u);
    // The additions of components 1 and 2 are separate transactions, yet their IDs 3 and 4 do not
    // clash.
    EXPECT_EQ(preview[0].elements[0], 3);
    EXPECT_EQ(preview[1].elements[0], 4);  // its own ID, as without preview
    // Besides the IDs, the whole records of preview and real run agree.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(preview[i].elements, result[i].elements);
    // The quadrangle (2', 3, 3, 4) comes back as a triangle with the map's
    // type for triangles.
    EXPECT_EQ(result[1].meshComponentId, 2);
    // (5, 3, 3, 4) drops the repeated corner to (5, 3, 4), shape code 2, with DKT from the map.
    EXPECT_EQ(result[1].elements, (std::vector<int>{4, 2, 23, 2, int(SolverElementType::DKT)}));
    EXPECT_EQ(result[1].connectivity, (std::vector<std::vector<int>>{{5, 3, 4}}));
    // Both component transactions carry the same node lists, since node 5 is shared by the line
    // and the quadrangle.
    EXPECT_EQ(result[0].existingNodes, result[1].existingNodes);
    EXPECT_EQ(result[0].addedNodes, result[1].addedNodes);
    // Both originals are removed in the third transaction.
    EXPECT_EQ(std::set<int>(result[2].removedElementIds.begin(), result[2].removedElementIds.end()),
              (std::set<int>{line, quad}));
    ExpectConsistent();

    // Merging onto a target across both components: distinct IDs as well.
    const auto merged = master->MergeNodes({5}, 1, models, true);
    ASSERT_EQ(merged.size(), 2u);  // the line collapses; one triangle and the removal
    // Elements 3 and 4 are the line and triangle made by the translation, one in each component;
    // tolerance 0 merges only coincident nodes.
    const auto mergedAll = master->MergeByElements({3, 4}, 0.0, models, true);
    ASSERT_EQ(mergedAll.size(), 3u);
    std::set<int> ids;
    std::size_t count = 0;
    for (const auto& t : mergedAll) {
        // Gathers every added element ID across all transactions; the set being as large as the
        // count means no two additions share an ID.
        for (std::size_t k = 0; k < t.elements.size(); k += 5, ++count) ids.insert(t.elements[k]);
    }
    EXPECT_EQ(ids.size(), count);
}

// ---------------------------------------------------------------------------
// Merging onto a target node.

TEST_F(MasterMeshEditTest, MergeNodesRebuildsDegradesAndRetires)
{
    // Triangle (1,2,3), quadrangles (1,2,4,5) and (6,2,4,7), line (2,8).
    AddNodes({XYZ(0, 0, 0), XYZ(1, 0, 0), XYZ(1, 1, 0), XYZ(2, 1, 0), XYZ(2, 0, 0), XYZ(3, 0, 0), XYZ(3, 1, 0),
              XYZ(9, 9, 9), XYZ(4, 4, 4)});
    // Element IDs 1 to 4 in the order added; the far quadrangle is in component 2.
    const int tri = Add(1, ElementShape::TRIANGLE_3NODE, {1, 2, 3}, SolverElementType::S3);
    const int quad = Add(1, ElementShape::QUADRANGLE_4NODE, {1, 2, 4, 5}, SolverElementType::S4);
    const int far = Add(2, ElementShape::QUADRANGLE_4NODE, {6, 2, 4, 7}, SolverElementType::S4R);
    const int line = Add(1, ElementShape::LINE_2NODE, {2, 8}, SolverElementType::B31);
    // Only triangles have a map entry, so a quadrangle that degrades takes DKT.
    ShapeModelMap models{{ElementShape::TRIANGLE_3NODE, SolverElementType::DKT}};
    const Counts before = Count();
    std::vector<std::string> log;
    std::vector<MeshTransaction> preview;
    // With 2 merged onto 1 the triangle (1, 2, 3) would become (1, 1, 3), so even the preview logs
    // that it is skipped.
    log = Logged([&]() { preview = master->MergeNodes({2}, 1, models, true); });
    EXPECT_EQ(Count(), before);
    EXPECT_TRUE(Contains(log, "Skipping the reconstruction of original element with ID=" + std::to_string(tri) +
                                  " because it would result in an INVALID element!"));
    // The real edit must agree with the preview, element records included.
    const auto result = master->MergeNodes({2}, 1, models, false);
    ASSERT_EQ(result.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(preview[i].elements, result[i].elements);
    // Component 1: the quadrangle (1,1,4,5) becomes the triangle (1,4,5)
    // with the map's type, the line (1,8) stays a line; the triangle
    // (1,1,3) is dropped.
    EXPECT_EQ(result[0].meshComponentId, 1);
    // The line is rebuilt first (set 12, ID 5), then the degraded quadrangle as a DKT triangle
    // (set 13, ID 6).
    EXPECT_EQ(result[0].elements, (std::vector<int>{5, 1, 12, 1, int(SolverElementType::B31), 6, 1, 13, 2,
                                                    int(SolverElementType::DKT)}));
    // The dropped triangle leaves no record; the line's node 2 became 1.
    EXPECT_EQ(result[0].connectivity, (std::vector<std::vector<int>>{{1, 8}, {1, 4, 5}}));
    // Component 2: the quadrangle (6,1,4,7) keeps its shape and type.
    EXPECT_EQ(result[1].meshComponentId, 2);
    // The far quadrangle only gets node 1 in place of 2, so it keeps its shape code 3 and S4R.
    EXPECT_EQ(result[1].elements, (std::vector<int>{7, 2, 23, 3, int(SolverElementType::S4R)}));
    EXPECT_EQ(result[1].connectivity, (std::vector<std::vector<int>>{{6, 1, 4, 7}}));
    // Holds the rebuilt lists of the degraded quadrangle, the far quadrangle and the line, across
    // both components; merging adds no nodes.
    EXPECT_EQ(result[0].existingNodes, (std::vector<int>{1, 4, 5, 6, 1, 4, 7, 1, 8}));
    // All four originals are removed, including the triangle that was not rebuilt.
    EXPECT_EQ(result[2].removedElementIds, (std::vector<int>{tri, quad, far, line}));
    EXPECT_TRUE(result[2].elements.empty());
    // Node 2 is retired, the target stays; positions do not move.
    const auto active = master->GetActiveNodeIDs();
    // The merged node leaves the active set; the target stays, unmoved.
    EXPECT_EQ(std::count(active.begin(), active.end(), 2u), 0);
    EXPECT_EQ(std::count(active.begin(), active.end(), 1u), 1);
    EXPECT_EQ(Position(1), XYZ(0, 0, 0));
    // Three elements remain of the four: the dropped triangle is gone.
    EXPECT_EQ(master->GetElementStoragePtr()->Size(), 3u);
    ExpectConsistent();

    // Nodes that no element uses: nothing to do.
    EXPECT_TRUE(master->MergeNodes({9}, 1, models, false).empty());
    EXPECT_TRUE(master->MergeNodes({}, 1, models, false).empty());
}

// ---------------------------------------------------------------------------
// Merging coincident nodes of elements.

TEST_F(MasterMeshEditTest, MergeByElementsWeldsTwoMeshesThatShareABoundary)
{
    // Two 2 x 2 triangle grids, components 1 and 2, side by side: the second
    // one's left column of nodes coincides with the first one's right column.
    ComponentMesh first(1, 11, 12, 13, 14);
    // The second component's element sets are 21 to 24, as in the fixture.
    ComponentMesh second(2, 21, 22, 23, 24);
    // The left grid spans x from 0 to 2, so its right column is at x = 2.
    Mesh left = MakeTriangleGrid(2);
    master->ExtendComponentMesh(first, left, Models(), false);
    // The same grid two units to the right.
    std::vector<double> coords;
    for (int j = 0; j <= 2; ++j) {
        for (int i = 0; i <= 2; ++i) coords.insert(coords.end(), {double(i + 2), double(j), 0.0});
    }
    // Eight triangles over nodes 1 to 9, three node IDs each, 24 in all.
    Mesh right = MakeStandalone({1, 2, 3, 4, 5, 6, 7, 8, 9}, coords,
                                {{2, 2, {1, 2, 3, 4, 5, 6, 7, 8},
                                  {1, 2, 5, 1, 5, 4, 2, 3, 6, 2, 6, 5, 4, 5, 8, 4, 8, 7, 5, 6, 9, 5, 9, 8}}});
    master->ExtendComponentMesh(second, right, Models(), false);
    // 9 + 9 nodes and 8 + 8 triangles before the weld.
    ASSERT_EQ(master->GetAllNodeIDs().size(), 18u);
    ASSERT_EQ(master->GetElementStoragePtr()->Size(), 16u);

    // Element IDs 1 to 16: every triangle of both grids is selected.
    std::vector<int> all;
    for (int id = 1; id <= 16; ++id) all.push_back(id);
    // The coincident pairs (smaller ID first).
    std::map<std::pair<double, double>, std::vector<int>> byPosition;
    // All z are 0, so grouping by (x, y) finds coincident nodes.
    for (std::uint64_t node : master->GetAllNodeIDs()) {
        const XYZ p = Position(static_cast<int>(node));
        byPosition[{p.x, p.y}].push_back(static_cast<int>(node));
    }
    std::vector<std::pair<int, int>> coincident;
    for (auto& entry : byPosition) {
        // Only positions held by two nodes: the three points of the shared column.
        if (entry.second.size() != 2) continue;
        std::sort(entry.second.begin(), entry.second.end());
        coincident.emplace_back(entry.second[0], entry.second[1]);
    }
    ASSERT_EQ(coincident.size(), 3u);
    ShapeModelMap models;
    const Counts before = Count();
    std::vector<MeshTransaction> preview;
    // The preview's last log line must say that nothing was deleted.
    std::vector<std::string> log = Logged([&]() { preview = master->MergeByElements(all, 1e-6, models, true); });
    EXPECT_EQ(Count(), before);
    EXPECT_EQ(log.back().find("DONE: preview mode, no elements deleted") != std::string::npos, true) << log.back();
    std::vector<MeshTransaction> result;
    log = Logged([&]() { result = master->MergeByElements(all, 1e-6, models, false); });
    // The tolerance is logged with six decimals, and the preview flag as 0.
    EXPECT_TRUE(Contains(log, "START input: 16 element(s), tolerance=0.000001, isPreview=0"));
    // All 16 are rebuilt and none degrades: the welded nodes are never two corners of one
    // triangle.
    EXPECT_TRUE(Contains(log, "Step 4: 16 element(s) reconstructed, 0 element(s) degraded to INVALID (dropped), 2 "
                              "component mesh(es) affected"));
    EXPECT_TRUE(Contains(log, "Step 5: 3 transaction(s) produced, 16 element(s) marked for removal from viewer"));
    EXPECT_TRUE(Contains(log, "DONE: merge complete"));
    ASSERT_EQ(result.size(), 3u);
    ASSERT_EQ(preview.size(), 3u);
    // The additions of preview and real run must agree.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(preview[i].elements, result[i].elements);
    // The preview reports existing nodes for the first transaction, but the real run reports none.
    EXPECT_FALSE(preview[0].existingNodes.empty());
    EXPECT_TRUE(result[0].existingNodes.empty());
    // The removal transaction lists every selected triangle.
    EXPECT_EQ(result[2].removedElementIds.size(), 16u);

    // One node per position, every element rewired, none lost.
    EXPECT_EQ(master->GetElementStoragePtr()->Size(), 16u);
    // Each node still used must have a position of its own: no coincident pair survives.
    std::set<std::pair<double, double>> positions;
    std::set<int> used;
    master->GetElementStoragePtr()->ForEach([&](const Element& element) {
        for (int node : element.NodeIDs) used.insert(node);
    });
    for (int node : used) {
        const XYZ p = Position(node);
        EXPECT_TRUE(positions.insert({p.x, p.y}).second) << "two nodes at " << p.x << ", " << p.y;
    }
    // 18 nodes less the 3 merged ones.
    EXPECT_EQ(used.size(), 15u);
    // Of each coincident pair the smaller ID stays; the other is retired.
    EXPECT_EQ(master->GetActiveNodeIDs().size(), 15u);
    // The smaller ID of each pair stays in use and the larger is gone from every element.
    for (const auto& pair : coincident) {
        EXPECT_EQ(used.count(pair.first), 1u) << pair.first;
        EXPECT_EQ(used.count(pair.second), 0u) << pair.second;
    }
    // The rebuild left storage, node map and gmsh in agreement.
    ExpectConsistent();
}

TEST_F(MasterMeshEditTest, MergeByElementsChainsAndCollapses)
{
    // Triangles (1,2,3) and (4,5,6): node 4 is 0.5 from node 2, node 5 0.5
    // from node 3; a quadrangle (7,8,9,10) whose corners 7 and 8 lie 0.9
    // apart; a triangle (11,12,13) with 12 and 13 at the same place.
    AddNodes({XYZ(0, 0, 0), XYZ(1, 0, 0), XYZ(0, 1, 0), XYZ(1.5, 0, 0), XYZ(0, 1.5, 0), XYZ(3, 3, 0),
              XYZ(10, 0, 0), XYZ(10.9, 0, 0), XYZ(12.5, 1.5, 0), XYZ(10, 1.5, 0), XYZ(20, 0, 0), XYZ(21.5, 0, 0),
              XYZ(21.5, 0, 0)});
    // Element IDs 1 to 4 in the order added.
    Add(1, ElementShape::TRIANGLE_3NODE, {1, 2, 3}, SolverElementType::S3);
    Add(1, ElementShape::TRIANGLE_3NODE, {4, 5, 6}, SolverElementType::S3);
    Add(2, ElementShape::QUADRANGLE_4NODE, {7, 8, 9, 10}, SolverElementType::S4);
    Add(2, ElementShape::TRIANGLE_3NODE, {11, 12, 13}, SolverElementType::S3);
    ShapeModelMap models;

    // Below the gaps: nothing merges, but the selection is still rebuilt.
    auto result = master->MergeByElements({1, 2}, 0.4, models, true);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].connectivity, (std::vector<std::vector<int>>{{1, 2, 3}, {4, 5, 6}}));
    // A tolerance of 0 merges only nodes at one position: none here.
    result = master->MergeByElements({1, 2}, 0.0, models, true);
    EXPECT_EQ(result[0].connectivity, (std::vector<std::vector<int>>{{1, 2, 3}, {4, 5, 6}}));

    // Exactly at the gap: 4 onto 2 and 5 onto 3.
    result = master->MergeByElements({1, 2}, 0.5, models, true);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].connectivity, (std::vector<std::vector<int>>{{1, 2, 3}, {2, 3, 6}}));

    // The quadrangle loses an edge and becomes a triangle; the triangle with
    // two coincident nodes is dropped with its warning.
    std::vector<std::string> log = Logged([&]() { result = master->MergeByElements({3, 4}, 1.0, models, false); });
    EXPECT_TRUE(Contains(log, "Step 4: skipping element ID=4 (componentMesh=2): would degrade to INVALID shape after merge"));
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].meshComponentId, 2);
    // ID 5 in set 23 with shape code 2; its solver type is NOT_SPECIFIED.
    EXPECT_EQ(result[0].elements, (std::vector<int>{5, 2, 23, 2, int(SolverElementType::NOT_SPECIFIED)}));
    EXPECT_EQ(result[0].connectivity, (std::vector<std::vector<int>>{{7, 9, 10}}));
    // Both originals are removed, the dropped triangle included.
    EXPECT_EQ(result[1].removedElementIds, (std::vector<int>{3, 4}));
    // The edit added a triangle entry to the map, which started empty.
    EXPECT_EQ(models.count(ElementShape::TRIANGLE_3NODE), 1u);
    EXPECT_FALSE(master->GetElementStoragePtr()->HasElement(4));
    ExpectConsistent();

    // A chain 0, 0.9, 1.8 with tolerance 1.0 is one cluster.
    AddNodes({XYZ(0, 50, 0), XYZ(0.9, 50, 0), XYZ(1.8, 50, 0)});
    const int l1 = Add(1, ElementShape::LINE_2NODE, {14, 15}, SolverElementType::B31);
    // The second line joins 16 to node 1, fifty units away, so node 1 takes no part in the
    // cluster.
    const int l2 = Add(1, ElementShape::LINE_2NODE, {16, 1}, SolverElementType::B31);
    // The cluster keeps its smallest ID, 14: (14, 15) collapses, and (16, 1) becomes (14, 1).
    result = master->MergeByElements({l1, l2}, 1.0, models, true);
    // The first line collapses (14 and 15 merge); the second becomes (14, 1).
    bool found = false;
    for (const auto& t : result) {
        // Any transaction may hold the rebuilt line, so all are searched.
        for (const auto& nodes : t.connectivity) found = found || nodes == std::vector<int>{14, 1};
    }
    EXPECT_TRUE(found);
    // An empty selection gives an empty result.
    EXPECT_TRUE(master->MergeByElements({}, 1.0, models, false).empty());
}

// ---------------------------------------------------------------------------
// Refusals.

TEST_F(MasterMeshEditTest, RefusedEditsChangeNothing)
{
    // Node 8 at x = 1e300 lies beyond the single-precision range of about 3.4e38, for the range
    // refusals.
    AddNodes({XYZ(0, 0, 0), XYZ(1, 0, 0), XYZ(0, 1, 0), XYZ(1, 1, 0), XYZ(0.5, 0, 0), XYZ(1, 0.5, 0),
              XYZ(0.5, 0.5, 0), XYZ(1e300, 0, 0)});
    const int tri = Add(1, ElementShape::TRIANGLE_3NODE, {1, 2, 3}, SolverElementType::S3);
    // A second-order triangle over nodes 2, 4, 3, 6, 7, 5. Translating node 2 or merging node 4
    // reaches it, which is how the shape refusals are triggered.
    const int second = Add(1, ElementShape::TRIANGLE_6NODE_SECOND_ORDER, {2, 4, 3, 6, 7, 5});
    (void)tri;
    // A float NaN, for the float plane and vector arguments; where a double is taken, the
    // conversion keeps it NaN.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ShapeModelMap models;
    struct Case {
        const char* what;
        // True when the edit returned its empty result, or for a number it
        // cannot use, threw std::invalid_argument.
        std::function<bool()> run;
        std::string message;
    };
    // True only when std::invalid_argument escapes the edit. Any other exception propagates and
    // fails the test, and a call that returns normally counts as not refused.
    const auto invalid = [](const std::function<void()>& edit) {
        try {
            edit();
        } catch (const std::invalid_argument&) {
            return true;
        }
        return false;
    };
    // A short alias used inside the case lambdas.
    MasterMesh& m = *master;
    // Messages are matched as substrings. Some carry the prefix of the caller that logged them,
    // e.g. "Error mirroring nodes!: ". A normal of length 1e-12 counts as zero. MirrorElements
    // reports a bad normal with the MirrorNodes text.
    const std::vector<Case> cases = {
        {"plane point of two values", [&] { return invalid([&] { m.MirrorNodes({1}, {0, 0}, {1, 0, 0}, models, false); }); },
         "Error mirroring nodes!: MirrorNodes: planePoint must contain exactly 3 values."},
        {"normal of four values", [&] { return invalid([&] { m.MirrorElements(1, {tri}, {0, 0, 0}, {1, 0, 0, 0}, models, false); }); },
         "Error mirroring nodes!: MirrorNodes: planeNormal must contain exactly 3 values."},
        {"zero normal", [&] { return invalid([&] { m.MirrorNodes({1}, {0, 0, 0}, {0, 0, 0}, models, false); }); },
         "MirrorNodes: plane normal must be non-zero."},
        {"normal of length 1e-12", [&] { return invalid([&] { m.MirrorNodes({1}, {0, 0, 0}, {1e-12f, 0, 0}, models, false); }); },
         "MirrorNodes: plane normal must be non-zero."},
        {"NaN plane point", [&] { return invalid([&] { m.MirrorNodes({1}, {0, nan, 0}, {1, 0, 0}, models, false); }); },
         "MirrorNodes: planePoint must hold finite values."},
        {"unknown node to mirror", [&] { return m.MirrorNodes({1, 77}, {0, 0, 0}, {1, 0, 0}, models, false).empty(); },
         "MirrorNodes: node ID 77 does not exist."},
        {"unknown target component", [&] { return m.MirrorElements(9, {tri}, {0, 0, 0}, {1, 0, 0}, models, false).empty(); },
         "MirrorElements: component mesh ID 9 does not exist."},
        {"unknown element to mirror", [&] { return m.MirrorElements(1, {tri, 99}, {0, 0, 0}, {1, 0, 0}, models, false).empty(); },
         "MirrorElements: element ID 99 does not exist."},
        {"second-order element to mirror",
         [&] { return m.MirrorElements(1, {tri, second}, {0, 0, 0}, {1, 0, 0}, models, false).empty(); },
         "Error mirroring nodes!: MirrorElements: Invalid element shape."},
        {"two-value vector", [&] { return invalid([&] { m.TranslateNodes({1}, {1, 0}, models, false); }); },
         "Error translating nodes!: TranslateNodes: translation must contain exactly 3 values."},
        {"NaN vector", [&] { return invalid([&] { m.TranslateNodes({1}, {1, nan, 0}, models, false); }); },
         "TranslateNodes: translation must hold finite values."},
        {"translated beyond single precision", [&] { return invalid([&] { m.TranslateNodes({8}, {1, 0, 0}, models, false); }); },
         "TranslateNodes: the translated position of node ID 8 lies outside the single-precision range."},
        {"mirrored beyond single precision", [&] { return invalid([&] { m.MirrorNodes({8}, {0, 0, 0}, {1, 0, 0}, models, false); }); },
         "MirrorNodes: the mirror image of node ID 8 lies outside the single-precision range."},
        {"unknown node to translate", [&] { return m.TranslateNodes({0}, {1, 0, 0}, models, false).empty(); },
         "TranslateNodes: node ID 0 does not exist."},
        {"second-order element to translate", [&] { return m.TranslateNodes({2}, {1, 0, 0}, models, false).empty(); },
         "Error translating nodes!: TranslateNodes: Invalid element shape."},
        {"unknown target node", [&] { return m.MergeNodes({1}, 4242, models, false).empty(); },
         "MergeNodes: target node ID 4242 does not exist."},
        {"unknown node to merge", [&] { return m.MergeNodes({1, -3}, 2, models, false).empty(); },
         "MergeNodes: node ID -3 does not exist."},
        {"second-order element to merge", [&] { return m.MergeNodes({4}, 1, models, false).empty(); },
         "Error merging nodes!: MergeNodes: Invalid element shape."},
        {"unknown element to merge by", [&] { return m.MergeByElements({tri, 31}, 1.0, models, false).empty(); },
         "MergeByElements failed: MergeByElements: element ID 31 does not exist."},
        {"second-order element to merge by", [&] { return m.MergeByElements({second}, 0.1, models, false).empty(); },
         "MergeByElements failed: MergeByElements: Invalid element shape."},
        {"negative tolerance", [&] { return invalid([&] { m.MergeByElements({tri}, -1.0, models, false); }); },
         "MergeByElements failed: MergeByElements: the tolerance must be a finite number not below 0, got -1."},
        {"NaN tolerance", [&] { return invalid([&] { m.MergeByElements({tri}, nan, models, true); }); },
         "MergeByElements: the tolerance must be a finite number not below 0, got nan."},
        {"infinite tolerance", [&] { return invalid([&] { m.MergeByElements({tri}, inf, models, false); }); },
         "MergeByElements: the tolerance must be a finite number not below 0, got inf."},
        {"infinite node position",
         [&] {
             // The first position is valid; the second has -inf, and Count is compared afterwards,
             // so neither may be added.
             std::vector<XYZ> positions{XYZ(0, 0, 0), XYZ(0, -inf, 0)};
             return invalid([&] { m.AddNodes(positions, false); });
         },
         "AddNode: Failed to add nodes.: AddNodes: a node position must hold finite coordinates."},
        {"NaN weight",
         [&] {
             return invalid([&] {
                 // A NaN weight on a KINCOUP line is refused before any coupling or element is
                 // made.
                 m.AddElements(1, {ElementShape::LINE_2NODE}, {}, {}, {ElementData({1, 2}, {SolverElementType::B31})},
                               {}, ElementAttributes(std::vector<double>(6, 1.0), nan, GenericElementType::KINCOUP),
                               false);
             });
         },
         "AddElements: the weight must be a finite number."},
    };
    // One snapshot for all cases: each refusal must leave it as it was, so the cases cannot affect
    // one another.
    const Counts before = Count();
    for (const Case& c : cases) {
        bool empty = false;
        // The case runs inside Logged so that its refusal message can be searched.
        const std::vector<std::string> log = Logged([&] { empty = c.run(); });
        EXPECT_TRUE(empty) << c.what;
        EXPECT_TRUE(Contains(log, c.message)) << c.what;
        // Counts and tags must match the snapshot after every refusal.
        EXPECT_EQ(Count(), before) << c.what;
        // Storage, node map and gmsh must still agree after every refusal.
        ExpectConsistent();
    }
    // A deleted node is unknown to the edits.
    std::unordered_set<int> orphans;
    std::vector<Element> affected;
    // With the last argument true, node 1 is deleted; afterwards the edits treat ID 1 as unknown.
    ASSERT_TRUE(master->DeleteNodes({1}, affected, orphans, true));
    // Mirroring the deleted node returns the empty result.
    EXPECT_TRUE(master->MirrorNodes({1}, {0, 0, 0}, {1, 0, 0}, models, false).empty());
    EXPECT_TRUE(master->TranslateNodes({1}, {0, 0, 1}, models, false).empty());
}

// ---------------------------------------------------------------------------
// Elements outside every component mesh, and couplings after rebuilding edits.

TEST_F(MasterMeshEditTest, AnElementInNoComponentIsRefusedUpFrontOrEditedWhole)
{
    // Two triangles over the unit square in component 1; the second is then
    // made to lie in no component, as an element of a model whose component
    // item is gone.
    AddNodes({XYZ(0, 0, 0), XYZ(1, 0, 0), XYZ(0, 1, 0), XYZ(1, 1, 0)});
    // Both triangles start in component 1 and share nodes 2 and 3.
    const int kept = Add(1, ElementShape::TRIANGLE_3NODE, {1, 2, 3}, SolverElementType::S3);
    const int stray = Add(1, ElementShape::TRIANGLE_3NODE, {3, 2, 4}, SolverElementType::S3);
    // The stray triangle is re-stored under references to the unregistered component 99 with set
    // -4. It is also taken out of component 1's surface set, so no component lists it.
    ElementStorage& storage = *master->GetElementStoragePtr();
    Element element = storage.GetElement(stray);
    // Replaces the element's references with component 99 and set -4.
    element.ElementReferences = ElementReferences(99, -4, {});
    storage.RemoveElement(stray);
    storage.AddElement(element);
    // Without this, component 1's surface set would still list the stray triangle.
    master->GetComponentMesh(1)->GetElementsByDimension(ElementDimension::TWO)->RemoveElementID(stray);
    ShapeModelMap models;
    MasterMesh& m = *master;

    // Every refusal below carries this text, after its own prefix.
    const std::string why = "element " + std::to_string(stray) + " is in no component mesh of the master mesh.";
    struct Case {
        const char* what;
        std::function<bool()> run;  // true when the edit returned its empty result
        std::string message;
    };
    // Edits are refused whenever the stray triangle would be rebuilt: through its own node 4, a
    // shared node, or a neighbour sharing nodes. Reversal signals the refusal with LumarcException
    // rather than an empty result.
    const std::vector<Case> refusals = {
        {"translate its own node", [&] { return m.TranslateNodes({4}, {1, 0, 0}, models, false).empty(); },
         "Error translating nodes!: TranslateNodes: " + why},
        {"translate a shared node", [&] { return m.TranslateNodes({2}, {1, 0, 0}, models, false).empty(); },
         "TranslateNodes: " + why},
        {"merge onto a target", [&] { return m.MergeNodes({4}, 1, models, false).empty(); }, "MergeNodes: " + why},
        {"merge by the element", [&] { return m.MergeByElements({stray}, 0.1, models, false).empty(); },
         "MergeByElements failed: MergeByElements: " + why},
        {"merge by a neighbour", [&] { return m.MergeByElements({kept}, 0.1, models, false).empty(); },
         "MergeByElements: " + why},
        {"reverse normals",
         [&] {
             std::vector<int> reversed;
             try {
                 // Both elements are listed, so the refusal must come before the valid one is
                 // reversed, as the checks of the node lists below confirm.
                 m.ReverseNormals({kept, stray}, reversed, models);
             } catch (const LumarcException&) {
                 return true;
             }
             return false;
         },
         "ReverseNormals: " + why},
    };
    // The snapshot is taken after the stray triangle was re-stored.
    const Counts before = Count();
    for (const Case& c : refusals) {
        bool empty = false;
        const std::vector<std::string> log = Logged([&] { empty = c.run(); });
        EXPECT_TRUE(empty) << c.what;
        EXPECT_TRUE(Contains(log, c.message)) << c.what;
        EXPECT_EQ(Count(), before) << c.what;
        // Neither element's node list changes: a refusal happens before any rebuild.
        EXPECT_EQ(NodesOf(kept), (std::vector<int>{1, 2, 3})) << c.what;
        EXPECT_EQ(NodesOf(stray), (std::vector<int>{3, 2, 4})) << c.what;
    }

    // Naming a registered component whose element set does not hold it
    // (the component was replaced) is no better.
    element.ElementReferences = ElementReferences(1, 13, {});
    storage.RemoveElement(stray);
    storage.AddElement(element);
    const std::vector<std::string> log =
        Logged([&] { EXPECT_TRUE(m.TranslateNodes({4}, {1, 0, 0}, models, false).empty()); });
    EXPECT_TRUE(Contains(log, "TranslateNodes: " + why));
    EXPECT_EQ(Count(), before);

    // Edits that put the element (or a copy) into a component take it.
    const auto mirrored = m.MirrorElements(2, {stray}, {0, 0, 0}, {1, 0, 0}, models, false);
    ASSERT_EQ(mirrored.size(), 1u);
    EXPECT_TRUE(storage.HasElement(stray));
    // A cut into component 2 removes the stray triangle and re-creates it there under a new ID.
    const MeshTransaction cut = m.CopyPaste_CutPaste_ElementsAndNodes({}, {stray}, 2, models, true);
    ASSERT_EQ(cut.meshComponentId, 2);
    EXPECT_FALSE(storage.HasElement(stray));
    // The first value of the first record is the new element's ID.
    const int moved = cut.elements.at(0);
    EXPECT_EQ(NodesOf(moved), (std::vector<int>{3, 2, 4}));
    // The moved triangle is listed in component 2's surface set.
    EXPECT_TRUE(master->GetComponentMesh(2)->GetElementsByDimension(ElementDimension::TWO)->HasElementID(moved));
    ExpectConsistent();
    // ... and then every edit works on it.
    EXPECT_EQ(m.TranslateNodes({4}, {0, 0, 1}, models, false).size(), 2u);
    ExpectConsistent();
}

TEST_F(MasterMeshEditTest, CouplingsNameOnlyLiveBeamsAndNodesAfterEveryRebuild)
{
    // A kinematic coupling of master 1 over beams to 3 and 4, a distributing
    // one of master 5 over a beam to 6, a triangle (3,4,7) in component 1
    // and a triangle (2,8,9) in component 2 whose node 2 lies on node 3.
    AddNodes({XYZ(0, 0, 0), XYZ(1, 0, 0), XYZ(1, 0, 0), XYZ(0, 1, 0), XYZ(5, 0, 0), XYZ(6, 0, 0), XYZ(1, 1, 0),
              XYZ(2, 0, 0), XYZ(2, 1, 0)});
    // The generic type marks beams as coupling beams: kinematic with weight 0, distributing with
    // weight 0.5.
    const ElementAttributes kin(std::vector<double>(6, 1.0), 0.0, GenericElementType::KINCOUP);
    const ElementAttributes dist(std::vector<double>(6, 1.0), 0.5, GenericElementType::DISTCOUP);
    // Two beams from master 1, added in one call, form one kinematic coupling over slaves 3 and 4.
    master->AddElements(1, {ElementShape::LINE_2NODE}, {}, {},
                        {ElementData({1, 3, 1, 4}, {SolverElementType::B31, SolverElementType::B31})}, {}, kin, false);
    // The distributing coupling: master 5, slave 6, one beam.
    Add(1, ElementShape::LINE_2NODE, {5, 6}, SolverElementType::B31, dist);
    // Not const: a weld gives the triangle a new ID, which is stored back into this variable.
    int t1 = Add(1, ElementShape::TRIANGLE_3NODE, {3, 4, 7}, SolverElementType::S3);
    // Node 2 sits at (1, 0, 0) like node 3, so welding the two triangles merges slave 3 into node
    // 2.
    const int t2 = Add(2, ElementShape::TRIANGLE_3NODE, {2, 8, 9}, SolverElementType::S3);
    ShapeModelMap models;

    // Every coupling's beams are stored lines from its master to one of its
    // slaves, and its nodes are active.
    const auto expectLive = [&](const char* step) {
        // The active node IDs, looked up for the master and every slave of each coupling.
        const auto& active = master->GetNodeRepositoryPtr()->GetActiveNodes()->NodeIds();
        for (const auto& list : {master->GetKinematicCouplings(), master->GetDistributingCouplings()}) {
            for (const ElementCoupling& c : list) {
                EXPECT_EQ(active.count(c.GetMasterNodeId()), 1u) << step << ": master " << c.GetMasterNodeId();
                for (int slave : c.GetNodeIDs()) EXPECT_EQ(active.count(slave), 1u) << step << ": slave " << slave;
                EXPECT_FALSE(c.GetRepresentationBeamIds().empty()) << step;
                for (int beam : c.GetRepresentationBeamIds()) {
                    const Element e = master->GetElementDefinition(beam);
                    ASSERT_EQ(e.ElementShape, ElementShape::LINE_2NODE) << step << ": beam " << beam;
                    // A beam's first node is the master and its second is a slave.
                    EXPECT_EQ(e.NodeIDs[0], c.GetMasterNodeId()) << step << ": beam " << beam;
                    EXPECT_EQ(c.GetNodeIDs().count(e.NodeIDs[1]), 1u) << step << ": beam " << beam;
                }
            }
        }
        ExpectConsistent();
    };
    // Expects exactly one kinematic coupling throughout and returns a copy of it.
    const auto kinematic = [&]() {
        EXPECT_EQ(master->GetKinematicCouplings().size(), 1u);
        return master->GetKinematicCouplings().at(0);
    };
    // The new IDs of the lines among a result's additions.
    const auto newLines = [](const std::vector<MeshTransaction>& result) {
        std::set<int> lines;
        for (const MeshTransaction& t : result) {
            // Steps through the flat additions one five-value record at a time.
            for (std::size_t k = 0; 5 * k < t.elements.size(); ++k) {
                if (t.elements[5 * k + 3] == static_cast<int>(ElementShape::LINE_2NODE)) lines.insert(t.elements[5 * k]);
            }
        }
        return lines;
    };

    // Translating the master: the beams are rebuilt over its new node.
    const std::set<int> beamsBefore = kinematic().GetRepresentationBeamIds();
    // A preview must not touch the coupling's beam IDs.
    master->TranslateNodes({1}, {0, 0, 1}, models, true);
    EXPECT_EQ(kinematic().GetRepresentationBeamIds(), beamsBefore);  // a preview changes nothing
    const auto translated = master->TranslateNodes({1}, {0, 0, 1}, models, false);
    // The translated master's copy is the newest node, so it has the highest tag.
    const int moved = static_cast<int>(master->GetMaxNodeTag());
    EXPECT_EQ(kinematic().GetMasterNodeId(), moved);
    // The only lines rebuilt are the two beams, so their new IDs are exactly the coupling's beams.
    EXPECT_EQ(kinematic().GetRepresentationBeamIds(), newLines(translated));
    EXPECT_EQ(kinematic().GetNodeIDs(), (std::set<int>{3, 4}));
    expectLive("translate");

    // A weld that merges nothing still rebuilds the triangle's neighbours,
    // the beams among them.
    auto welded = master->MergeByElements({t1}, 1e-3, models, false);
    EXPECT_EQ(kinematic().GetRepresentationBeamIds(), newLines(welded));
    expectLive("weld merging nothing");
    // The triangle's new ID is the first value of the last five-value record among the additions.
    t1 = welded.front().elements.at(welded.front().elements.size() - 5);  // the last addition

    // A weld that merges slave 3 into node 2.
    welded = master->MergeByElements({t1, t2}, 1e-3, models, false);
    EXPECT_EQ(kinematic().GetNodeIDs(), (std::set<int>{2, 4}));
    EXPECT_EQ(kinematic().GetRepresentationBeamIds(), newLines(welded));
    expectLive("weld");

    // The distributing beam collapses: its coupling goes, with a warning.
    const auto log = Logged([&] { master->MergeNodes({6}, 5, models, false); });
    EXPECT_TRUE(master->GetDistributingCouplings().empty());
    EXPECT_TRUE(Contains(log, "Distributing coupling with master node ID 5 lost all its representation beams in the "
                              "edit; the coupling is removed."));
    // The other coupling remains consistent after the removal.
    expectLive("merge collapsing the only beam");

    // Merging slave 4 onto the master drops that beam; the other one stays
    // as it is.
    std::set<int> remaining;
    // The beam whose second node is not 4 is the one to slave 2.
    for (int beam : kinematic().GetRepresentationBeamIds()) {
        if (NodesOf(beam)[1] != 4) remaining.insert(beam);
    }
    ASSERT_EQ(remaining.size(), 1u);
    // Node 4 onto the master turns its beam into (master, master), which collapses; the beam to
    // slave 2 keeps its ID.
    master->MergeNodes({4}, moved, models, false);
    EXPECT_EQ(kinematic().GetNodeIDs(), (std::set<int>{2}));
    EXPECT_EQ(kinematic().GetRepresentationBeamIds(), remaining);
    expectLive("merge onto the master");
}

TEST_F(MasterMeshEditTest, DeletionsTakeTheirBeamsAndSlavesOutOfCouplings)
{
    // A kinematic coupling of master 1 over beams to 2 and 3, beside a
    // triangle (2,3,4) of the same component.
    AddNodes({XYZ(0, 0, 0), XYZ(1, 0, 0), XYZ(0, 1, 0), XYZ(1, 1, 0)});
    // One call with two beams from master 1, to nodes 2 and 3, makes one kinematic coupling.
    const ElementAttributes kin(std::vector<double>(6, 1.0), 0.0, GenericElementType::KINCOUP);
    master->AddElements(1, {ElementShape::LINE_2NODE}, {}, {},
                        {ElementData({1, 2, 1, 3}, {SolverElementType::B31, SolverElementType::B31})}, {}, kin, false);
    // A triangle over both slaves and node 4, in the same component as the beams.
    Add(1, ElementShape::TRIANGLE_3NODE, {2, 3, 4}, SolverElementType::S3);
    ASSERT_EQ(master->GetKinematicCouplings().size(), 1u);
    int toSlave2 = 0;
    int toSlave3 = 0;
    // Sorts the two beams by their slave, the second node of each.
    for (int beam : master->GetKinematicCouplings().at(0).GetRepresentationBeamIds()) {
        (NodesOf(beam)[1] == 2 ? toSlave2 : toSlave3) = beam;
    }

    // Deleting one beam: the coupling keeps the other beam and its slave.
    std::unordered_set<int> orphaned;
    // Deleting one beam also removes its slave from the coupling; the master stays.
    ASSERT_TRUE(master->DeleteElements({toSlave2}, orphaned, false));
    ASSERT_EQ(master->GetKinematicCouplings().size(), 1u);
    EXPECT_EQ(master->GetKinematicCouplings().at(0).GetRepresentationBeamIds(), (std::set<int>{toSlave3}));
    EXPECT_EQ(master->GetKinematicCouplings().at(0).GetNodeIDs(), (std::set<int>{3}));
    EXPECT_EQ(master->GetKinematicCouplings().at(0).GetMasterNodeId(), 1);

    // Deleting the last beam's slave node takes the beam, and the coupling
    // left without beams goes with a warning.
    std::vector<Element> affected;
    // Deleting slave 3 removes the last beam, and the coupling goes with a warning.
    const auto log = Logged([&] { ASSERT_TRUE(master->DeleteNodes({3}, affected, orphaned, true)); });
    EXPECT_TRUE(master->GetKinematicCouplings().empty());
    EXPECT_TRUE(Contains(log, "Kinematic coupling with master node ID 1 lost all its representation beams"));
    // The deletions left storage, node map and gmsh in agreement.
    ExpectConsistent();
}

TEST_F(MasterMeshEditTest, SetsFollowEveryRebuildingEdit)
{
    // Quadrangle q (1,2,3,4) and triangle t (2,5,3) of component 1, triangle
    // v (7,8,9) of component 2 whose node 7 lies on node 5. Element set 100
    // holds q and t; node set 200 holds nodes 2, 4 and 7. Each edit runs on a
    // fresh scene; afterwards set 100 holds exactly the elements over the
    // expected node lists (those kept under their old IDs included), every
    // one stored and listing the set, and set 200 the expected nodes.
    struct Case {
        // Name of the edit, printed through SCOPED_TRACE on failure.
        const char* name;
        // The edit, given the IDs of q, t and v in the fresh scene.
        std::function<void(int q, int t, int v)> edit;
        // Compared as a set of node lists, since rebuilt elements get new IDs.
        std::set<std::vector<int>> elements;  // node lists; node 10 is the first new node
        std::set<std::string> kept;           // "q", "t": still held under the old ID
        std::set<int> nodes;
    };
    // The support's shape-to-type map, shared by all cases.
    ShapeModelMap models = Models();
    // translate: new node 10 replaces 2 and set 200 follows it. merge 4 onto 1: q becomes the
    // triangle (1, 2, 3), t is untouched. merge 5 onto 2 collapses t. Welding t and v merges 7
    // onto 5. Reversal reverses both lists. Copies stay out of set 100 while the originals remain.
    const std::vector<Case> cases = {
        {"translate", [&](int, int, int) { master->TranslateNodes({2}, {0, 0, 1}, models, false); },
         {{1, 10, 3, 4}, {10, 5, 3}}, {}, {10, 4, 7}},
        {"merge onto a target", [&](int, int, int) { master->MergeNodes({4}, 1, models, false); },
         {{1, 2, 3}, {2, 5, 3}}, {"t"}, {1, 2, 7}},
        {"merge collapsing t", [&](int, int, int) { master->MergeNodes({5}, 2, models, false); },
         {{1, 2, 3, 4}}, {"q"}, {2, 4, 7}},
        {"merge by elements merging nothing",
         [&](int q, int t, int) { master->MergeByElements({q, t}, 1e-6, models, false); },
         {{1, 2, 3, 4}, {2, 5, 3}}, {}, {2, 4, 7}},
        {"merge by elements", [&](int, int t, int v) { master->MergeByElements({t, v}, 1e-6, models, false); },
         {{1, 2, 3, 4}, {2, 5, 3}}, {}, {2, 4, 5}},
        {"reverse normals",
         [&](int q, int t, int) {
             std::vector<int> reversed;
             master->ReverseNormals({q, t}, reversed, models);
         },
         {{4, 3, 2, 1}, {3, 5, 2}}, {}, {2, 4, 7}},
        {"cut-paste", [&](int q, int t, int) { master->CopyPaste_CutPaste_ElementsAndNodes({}, {q, t}, 2, models, true); },
         {{1, 2, 3, 4}, {2, 5, 3}}, {}, {2, 4, 7}},
        {"copy-paste",
         [&](int q, int t, int) { master->CopyPaste_CutPaste_ElementsAndNodes({}, {q, t}, 2, models, false); },
         {{1, 2, 3, 4}, {2, 5, 3}}, {"q", "t"}, {2, 4, 7}},
    };
    // Each case starts from a new master, so IDs restart: q, t, v and nodes 1 to 9, with 10 as the
    // first new node.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Dropping the old instance discards every earlier case's nodes, elements and sets.
        MasterMesh::deleteInstance();
        master = &MasterMesh::getInstance();
        master->InsertMeshComponent(ComponentMesh(1, 11, 12, 13, 14));
        master->InsertMeshComponent(ComponentMesh(2, 21, 22, 23, 24));
        // Node 7 sits at (2, 0, 0) like node 5, which only the weld of t and v uses.
        AddNodes({XYZ(0, 0, 0), XYZ(1, 0, 0), XYZ(1, 1, 0), XYZ(0, 1, 0), XYZ(2, 0, 0), XYZ(5, 5, 0), XYZ(2, 0, 0),
                  XYZ(3, 0, 0), XYZ(3, 1, 0)});
        const int q = Add(1, ElementShape::QUADRANGLE_4NODE, {1, 2, 3, 4}, SolverElementType::S4);
        const int t = Add(1, ElementShape::TRIANGLE_3NODE, {2, 5, 3}, SolverElementType::S3);
        const int v = Add(2, ElementShape::TRIANGLE_3NODE, {7, 8, 9}, SolverElementType::S3);
        // Element set 100 holds q and t; node set 200 holds nodes 2, 4 and 7.
        master->CreateElementSet(100, {q, t});
        master->CreateNodeSet(200, {2, 4, 7});

        // Runs the case's edit on the fresh scene.
        c.edit(q, t, v);

        const ElementSet& set = master->GetElementSets().at(100);
        std::set<std::vector<int>> lists;
        std::set<std::string> kept;
        // Every member must be stored and list set 100 among its additional sets; members kept
        // under their old IDs are noted.
        for (int id : set.ElementIds()) {
            ASSERT_TRUE(master->GetElementStoragePtr()->HasElement(id)) << id;
            lists.insert(NodesOf(id));
            const std::vector<int> sets = master->GetElementStoragePtr()->GetAdditionalElementSetIds(id);
            EXPECT_NE(std::find(sets.begin(), sets.end(), 100), sets.end()) << id;
            if (id == q) kept.insert("q");
            if (id == t) kept.insert("t");
        }
        EXPECT_EQ(lists, c.elements);
        // Equal sizes rule out two members with the same node list, which the set of lists would
        // hide.
        EXPECT_EQ(set.ElementIds().size(), c.elements.size());
        EXPECT_EQ(kept, c.kept);
        // The node set is compared as a set, regardless of order.
        const auto& nodes = master->GetNodeSets().at(200).NodeIds();
        EXPECT_EQ(std::set<int>(nodes.begin(), nodes.end()), c.nodes);
        // The storage, node map and gmsh model agree for each case's edit.
        ExpectConsistent();
    }
}

TEST_F(MasterMeshEditTest, TranslateReportsEveryNodeItCreates)
{
    // Node 4 is used by no element, node 1 by the triangle; 1 is also given
    // twice. The added-node list holds the triangle's new node, then once
    // each the new nodes no element uses, in the order given.
    AddNodes({XYZ(0, 0, 0), XYZ(1, 0, 0), XYZ(0, 1, 0), XYZ(7, 7, 7)});
    Add(1, ElementShape::TRIANGLE_3NODE, {1, 2, 3}, SolverElementType::S3);
    master->CreateNodeSet(200, {4});
    ShapeModelMap models;
    // The preview's added nodes must match the real run's.
    const auto preview = master->TranslateNodes({4, 1, 1}, {0, 0, 1}, models, true);
    const auto result = master->TranslateNodes({4, 1, 1}, {0, 0, 1}, models, false);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(preview.front().addedNodes, result.front().addedNodes);
    // The triangle is rebuilt over node 6, the copy of node 1.
    EXPECT_EQ(result.front().connectivity, (std::vector<std::vector<int>>{{6, 2, 3}}));
    // Node 6 at (0, 0, 1) for the triangle; then, in the order given, node 5 at (7, 7, 8) for node
    // 4 and node 7 at (0, 0, 1) for the second mention of 1. IDs were handed out by list position:
    // 4→5, first 1→6, second 1→7.
    EXPECT_EQ(result.front().addedNodes, (std::vector<double>{6, 0, 0, 1, 5, 7, 7, 8, 7, 0, 0, 1}));
    // Three new nodes after the four originals.
    EXPECT_EQ(master->GetMaxNodeTag(), 7u);
    // The node set follows the free node to its new node.
    EXPECT_EQ(master->GetNodeSets().at(200).NodeIds(), (std::unordered_set<int>{5}));

    // With no element to rebuild, the new node comes in a transaction of
    // its own, without a component.
    const auto alone = master->TranslateNodes({4}, {1, 0, 0}, models, false);
    ASSERT_EQ(alone.size(), 1u);
    // The transaction names no component: no element was rebuilt.
    EXPECT_EQ(alone[0].meshComponentId, -1);
    EXPECT_EQ(alone[0].addedNodes, (std::vector<double>{8, 8, 7, 7}));
    EXPECT_TRUE(alone[0].elements.empty() && alone[0].removedElementIds.empty());
    EXPECT_EQ(Position(8).x, 8.0);
    // An empty node list gives an empty result.
    EXPECT_TRUE(master->TranslateNodes({}, {1, 0, 0}, models, false).empty());
}
