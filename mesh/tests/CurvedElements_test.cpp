// The soundness check of 10-node tetrahedra and 6-node triangles on
// hand-made elements (sound and inverted, at the nodes or only at a Gauss
// point), and the mend.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/GmshApi.h"
#include "mesh/MeshEngineWrapper.h"
#include "mesh/Operations/CurvedElements.h"
#include "mesh/tests/MeshTestSupport.h"

namespace Vorn::Testing {
namespace {

// The corners of the unit tetrahedron and the edges of the midside nodes.
const double kCorners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const int kEdges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 0}, {3, 2}, {3, 1}};

// The unit tetrahedron with straight edges (10 nodes, gmsh's order).
std::vector<double> Straight()
{
    std::vector<double> xyz(kCorners[0], kCorners[0] + 12);
    for (const auto& edge : kEdges) {
        for (int c = 0; c < 3; ++c) xyz.push_back(0.5 * (kCorners[edge[0]][c] + kCorners[edge[1]][c]));
    }
    return xyz;
}

const QuadraticTetrahedron kFirstTen{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

struct Case {
    const char* name;
    std::vector<double> xyz;
    bool sound;
};

// Moves node k of the element to the position.
std::vector<double> With(std::vector<double> xyz, std::size_t k, std::array<double, 3> at)
{
    for (int c = 0; c < 3; ++c) xyz[3 * k + c] = at[c];
    return xyz;
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    cases.push_back({"straight", Straight(), true});
    // The midside node of the edge 0-1 off its edge: curved, sound.
    cases.push_back({"curved edge", With(Straight(), 4, {0.5, -0.15, -0.1}), true});
    // The face 1-2-3 bulging towards corner 0 by a tenth of the corner's
    // distance from it, and by a quarter (its Jacobian turns at the nodes).
    std::vector<double> bulge = Straight(), deep = Straight();
    for (int k : {5, 8, 9}) {
        for (int c = 0; c < 3; ++c) {
            bulge[3 * k + c] -= 0.1 / std::sqrt(3.0);
            deep[3 * k + c] -= 0.25 / std::sqrt(3.0);
        }
    }
    cases.push_back({"face bulging a little", bulge, true});
    cases.push_back({"face bulging past the Jacobian's zero", deep, false});
    // The midside node of the edge 0-1 at the quarter point: the Jacobian
    // vanishes at corner 0; nearer corner 0 it turns negative there.
    cases.push_back({"midside node at the quarter point", With(Straight(), 4, {0.25, 0, 0}), false});
    cases.push_back({"midside node beyond the quarter point", With(Straight(), 4, {0.1, 0, 0}), false});
    // Positive at all ten nodes (at least 0.21 of the straight value), negative
    // at a Gauss point (-0.16): only the Gauss rule finds it.
    std::vector<double> gauss = Straight();
    const double moved[6][3] = {{0.73, -0.03, 0.17}, {0.27, 0.13, -0.61}, {0.06, 0.15, 0.29},
                                {0.0, 0.0, 0.03},    {0.17, 0.64, 0.84},  {0.4, 0.06, 0.59}};
    for (int k = 0; k < 6; ++k) gauss = With(gauss, 4 + k, {moved[k][0], moved[k][1], moved[k][2]});
    cases.push_back({"inverted at a Gauss point only", gauss, false});
    // Corners turned the other way, and corners on one plane.
    std::vector<double> turned = Straight();
    std::swap(turned[3], turned[6]);
    std::swap(turned[4], turned[7]);
    cases.push_back({"corners inverted", turned, false});
    cases.push_back({"flat corners", With(Straight(), 3, {0.3, 0.3, 0.0}), false});
    return cases;
}

TEST(CurvedElements, TheCheckTellsSoundFromInvertedElements)
{
    for (const Case& c : Cases()) {
        const double share = SmallestJacobianShare(c.xyz, kFirstTen);
        EXPECT_EQ(share > kSoundJacobianShare, c.sound) << c.name << ": smallest share " << share;
        EXPECT_EQ(UnsoundTetrahedra(c.xyz, {kFirstTen}).size(), c.sound ? 0u : 1u) << c.name;
        // Far from the origin and a thousand times larger: the same share.
        std::vector<double> moved = c.xyz;
        for (std::size_t i = 0; i < moved.size(); ++i) moved[i] = 1e3 * moved[i] + (i % 3 == 0 ? 1e6 : -2e5);
        EXPECT_NEAR(SmallestJacobianShare(moved, kFirstTen), share, 1e-6) << c.name;
    }
    EXPECT_DOUBLE_EQ(SmallestJacobianShare(Straight(), kFirstTen), 1.0);
}

// Two tetrahedra on the face 1-2-3: the unit one and its mirror image
// through that face, (1, 1, 1) as its fourth corner.
struct Pair {
    std::vector<double> xyz = Straight();
    std::vector<QuadraticTetrahedron> elements{kFirstTen};
    Pair()
    {
        // Node 10 is the new corner; 11 to 13 the midside nodes of its
        // edges to the corners 1, 2 and 3; the face's own midside nodes
        // (5, 8, 9) are shared; the corners 1, 2, 3, 10 in gmsh's order.
        for (double c : {1.0, 1.0, 1.0}) xyz.push_back(c);
        for (int corner : {1, 2, 3}) {
            for (int c = 0; c < 3; ++c) xyz.push_back(0.5 * (kCorners[corner][c] + 1.0));
        }
        elements.push_back({1, 2, 3, 10, 5, 8, 9, 11, 13, 12});
    }
};

TEST(CurvedElements, TheMendMovesInnerMidsideNodesBeforeTheSkinsAndSpoilsNoSoundElement)
{
    // An inner midside node turning the first element over: moved, the
    // skin untouched.
    {
        Pair pair;
        pair.xyz = With(pair.xyz, 4, {0.1, 0, 0});
        std::vector<char> onSkin(pair.xyz.size() / 3, 0);
        const std::vector<std::size_t> unsound = UnsoundTetrahedra(pair.xyz, pair.elements);
        ASSERT_EQ(unsound, std::vector<std::size_t>{0});
        const CurvedMend mend = MendTetrahedra(pair.xyz, pair.elements, onSkin, unsound);
        EXPECT_TRUE(mend.unsound.empty());
        EXPECT_EQ(mend.innerNodesMoved, 1u);
        EXPECT_TRUE(mend.skinNodesMoved.empty());
        EXPECT_TRUE(UnsoundTetrahedra(pair.xyz, pair.elements).empty());
    }
    // The shared face bulging deep into the first element, its midside
    // nodes on the skin and every corner on it: only the last resort mends
    // it, and the mirror element stays sound.
    {
        Pair pair;
        for (int k : {5, 8, 9}) {
            for (int c = 0; c < 3; ++c) pair.xyz[3 * k + c] -= 0.25 / std::sqrt(3.0);
        }
        std::vector<char> onSkin(pair.xyz.size() / 3, 1);
        const std::vector<std::size_t> unsound = UnsoundTetrahedra(pair.xyz, pair.elements);
        ASSERT_EQ(unsound, std::vector<std::size_t>{0});
        const CurvedMend mend = MendTetrahedra(pair.xyz, pair.elements, onSkin, unsound);
        EXPECT_TRUE(mend.unsound.empty());
        EXPECT_FALSE(mend.skinNodesMoved.empty());
        EXPECT_TRUE(UnsoundTetrahedra(pair.xyz, pair.elements).empty());
    }
    // Corners that span no volume: nothing a midside node does mends it.
    {
        std::vector<double> xyz = With(Straight(), 3, {0.3, 0.3, 0.0});
        const std::vector<double> before = xyz;
        const CurvedMend mend = MendTetrahedra(xyz, {kFirstTen}, std::vector<char>(10, 0), {0});
        EXPECT_EQ(mend.unsound, std::vector<std::size_t>{0});
        EXPECT_EQ(xyz, before);
    }
    // Nothing unsound: nothing moves.
    {
        std::vector<double> xyz = With(Straight(), 4, {0.5, -0.15, -0.1});
        const std::vector<double> before = xyz;
        const CurvedMend mend = MendTetrahedra(xyz, {kFirstTen}, std::vector<char>(10, 0), {});
        EXPECT_TRUE(mend.unsound.empty());
        EXPECT_EQ(xyz, before);
    }
}

// 6-node triangles in the plane z = 0 and on a cylinder: the corners and
// midside nodes of the edges 0-1, 1-2, 2-0.
TEST(CurvedElements, TheTriangleCheckTellsSoundFromTurnedOverTriangles)
{
    const std::vector<double> straight{0, 0, 0, 1, 0, 0, 0, 1, 0, 0.5, 0, 0, 0.5, 0.5, 0, 0, 0.5, 0};
    const QuadraticTriangle first{0, 1, 2, 3, 4, 5};
    auto with = [&](std::size_t k, std::array<double, 3> at) {
        std::vector<double> xyz = straight;
        for (int c = 0; c < 3; ++c) xyz[3 * k + c] = at[c];
        return xyz;
    };
    // A cylinder of radius 1 around the x axis: three points on it and the
    // midside nodes on it too (sound), or the one of the edge 1-2 pushed
    // back past the chord's far side (turned over).
    const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    const std::vector<double> cylinder{0, 1, 0, 1, 1, 0, 0, c30, s30, 0.5, 1, 0,
                                       0.5, std::cos(M_PI / 12), std::sin(M_PI / 12), 0, std::cos(M_PI / 12),
                                       std::sin(M_PI / 12)};
    struct TriangleCase {
        const char* name;
        std::vector<double> xyz;
        bool sound;
    };
    const std::vector<TriangleCase> cases{
        {"straight", straight, true},
        {"curved in its plane", with(3, {0.5, -0.15, 0}), true},
        {"curved out of its plane", with(4, {0.5, 0.5, 0.3}), true},
        {"on a cylinder", cylinder, true},
        {"midside node at the quarter point", with(3, {0.25, 0, 0}), false},
        {"midside node past the opposite corner", with(4, {-0.1, -0.1, 0}), false},
        {"corners on one line", with(2, {2, 0, 0}), false},
    };
    for (const TriangleCase& c : cases) {
        const double share = SmallestJacobianShare(c.xyz, first);
        EXPECT_EQ(share > kSoundJacobianShare, c.sound) << c.name << ": smallest share " << share;
        EXPECT_EQ(UnsoundTriangles(c.xyz, {first}).size(), c.sound ? 0u : 1u) << c.name;
    }
    EXPECT_DOUBLE_EQ(SmallestJacobianShare(straight, first), 1.0);

    // The mend straightens the midside node that turned it over; a sound
    // neighbour on the edge 1-2 stays sound.
    std::vector<double> xyz = with(4, {-0.1, -0.1, 0});
    xyz.insert(xyz.end(), {1, 1, 0, 1, 0.5, 0, 0.5, 1, 0});  // nodes 6 to 8
    const std::vector<QuadraticTriangle> pair{first, {1, 6, 2, 7, 8, 4}};
    const std::vector<std::size_t> unsound = UnsoundTriangles(xyz, pair);
    ASSERT_FALSE(unsound.empty());
    const CurvedMend mend = MendTriangles(xyz, pair, unsound);
    EXPECT_TRUE(mend.unsound.empty());
    EXPECT_EQ(mend.skinNodesMoved, std::vector<std::size_t>{4});
    EXPECT_TRUE(UnsoundTriangles(xyz, pair).empty());
}

// The mend of a gmsh model's 6-node triangles: two on the unit square (a
// plane face), the first turned over by the midside node of its edge 1-2
// near corner 1 (x = 0.1, past the quarter point), the second sound; the
// mend moves that node in gmsh's model halfway to its edge's midpoint (x =
// 0.3, the first move that makes the triangle sound) and nothing else.
TEST(CurvedElements, TheMendOfAModelsTrianglesMovesItsNodesInGmsh)
{
    const std::vector<double> at{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0.1, 0, 0,
                                 0.5, 0.5, 0, 0, 0.5, 0, 1, 0.5, 0, 0.5, 1, 0};
    for (const bool turned : {true, false}) {
        std::vector<double> coordinates = at;
        if (!turned) coordinates[12] = 0.5;
        Mesh mesh = MakeStandalone(FirstNodes(9), coordinates,
                                   {{2, 9, {1, 2}, {1, 2, 3, 5, 6, 7, 3, 2, 4, 6, 8, 9}}});
        EXPECT_EQ(MendCurrentCurvedTriangles(), "") << turned;
        std::vector<std::size_t> tags;
        std::vector<double> after, parametric;
        Gmsh::model::mesh::getNodes(tags, after, parametric, -1, -1, true, false);
        ASSERT_EQ(tags.size(), 9u);
        for (std::size_t i = 0; i < tags.size(); ++i) {
            for (int c = 0; c < 3; ++c) {
                const double expected = turned && tags[i] == 5 && c == 0 ? 0.3 : coordinates[3 * (tags[i] - 1) + c];
                EXPECT_EQ(after[3 * i + c], expected) << "node " << tags[i] << (turned ? " (turned)" : " (sound)");
            }
        }
        MeshEngineWrapper::getInstance().RemoveMesh(mesh);
    }
}

}  // namespace
}  // namespace Vorn::Testing
