// Moving a skin node of a second-order mesh: the move holds where the
// elements around it stay sound, mended where the move alone spoils
// tetrahedra, and changes nothing where it does not hold.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mesh/Operations/CurvedElements.h"
#include "mesh/Operations/CurvedNodeMoves.h"

using namespace Vorn;

namespace {

using Place = CurvedNodeMoves::Place;

// The octahedron of the unit points on the axes around the origin, as eight
// 10-node tetrahedra (elements 0 to 7) with its eight faces as 6-node
// triangles (elements 8 to 15); node 0 is the origin, the inner corner.
struct Octahedron {
    std::vector<Place> places;
    std::vector<std::vector<std::size_t>> elements;
    std::map<std::set<std::size_t>, std::size_t> midside;
    std::set<std::size_t> inner;

    Octahedron()
    {
        places = {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        const int edges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 0}, {3, 2}, {3, 1}};
        std::vector<std::vector<std::size_t>> faces;
        for (std::size_t x : {1, 2}) {
            for (std::size_t y : {3, 4}) {
                for (std::size_t z : {5, 6}) {
                    // Corners ordered so that the origin sees the face turn
                    // positively.
                    const bool turned = (x == 2) != (y == 4) != (z == 6);
                    faces.push_back(turned ? std::vector<std::size_t>{y, x, z} : std::vector<std::size_t>{x, y, z});
                }
            }
        }
        for (const auto& face : faces) {
            std::vector<std::size_t> tetrahedron{0, face[0], face[1], face[2]};
            for (const auto& edge : edges) tetrahedron.push_back(Midside(tetrahedron[edge[0]], tetrahedron[edge[1]]));
            elements.push_back(tetrahedron);
        }
        for (const auto& face : faces) {
            elements.push_back({face[0], face[1], face[2], Midside(face[0], face[1]), Midside(face[1], face[2]),
                                Midside(face[2], face[0])});
        }
        inner = {0};
        for (std::size_t corner = 1; corner < 7; ++corner) inner.insert(Midside(0, corner));
    }
    std::size_t Midside(std::size_t a, std::size_t b)
    {
        const auto it = midside.emplace(std::set<std::size_t>{a, b}, places.size());
        if (it.second) {
            Place p;
            for (int c = 0; c < 3; ++c) p[c] = 0.5 * (places[a][c] + places[b][c]);
            places.push_back(p);
        }
        return it.first->second;
    }
    CurvedMeshReader Reader(bool everyNodeOnSkin)
    {
        CurvedMeshReader reader;
        reader.users = [this](std::size_t node, std::vector<std::size_t>& users) {
            users.clear();
            for (std::size_t e = 0; e < elements.size(); ++e) {
                for (std::size_t n : elements[e]) {
                    if (n == node) users.push_back(e);
                }
            }
        };
        reader.element = [this](std::size_t element, std::vector<std::size_t>& nodes) {
            nodes = elements[element];
            return nodes.size() == 10 ? CurvedMeshReader::Kind::Tetrahedron : CurvedMeshReader::Kind::Triangle;
        };
        reader.position = [this](std::size_t node) { return places[node]; };
        reader.onSkin = [this, everyNodeOnSkin](std::size_t node) { return everyNodeOnSkin || inner.count(node) == 0; };
        return reader;
    }
};

// The smallest Jacobian share of the elements with the moves made.
double Smallest(const Octahedron& mesh, const std::map<std::size_t, Place>& moves)
{
    double smallest = 1e300;
    for (const auto& element : mesh.elements) {
        std::vector<Place> at;
        for (std::size_t n : element) at.push_back(moves.count(n) ? moves.at(n) : mesh.places[n]);
        if (element.size() == 10) {
            std::array<const double*, 10> p;
            for (std::size_t k = 0; k < 10; ++k) p[k] = at[k].data();
            smallest = std::min(smallest, SmallestJacobianShare(p));
        } else {
            smallest = std::min(smallest, SmallestJacobianShare(std::array<const double*, 6>{
                                              at[0].data(), at[1].data(), at[2].data(), at[3].data(), at[4].data(),
                                              at[5].data()}));
        }
    }
    return smallest;
}

}  // namespace

TEST(CurvedNodeMoves, AMoveHoldsWhereTheElementsAroundStaySoundMendedIfNeededAndElseChangesNothing)
{
    // The skin midside node of the edge (1, 0, 0)-(0, 1, 0) moved in the
    // plane z = 0 towards the origin, the inner midside nodes of the edges
    // from the origin to (1, 0, 0) and (0, 1, 0) bulging towards each other
    // by `bulge`.
    struct Case {
        const char* what;
        double bulge;
        Place to;
        bool everyNodeOnSkin;
        bool holds;
        std::size_t innerMoved;  // inner nodes the mend moved
    };
    const std::vector<Case> cases{
        {"sound as it is", 0.0, {0.3, 0.3, 0}, false, true, 0},
        {"mended by straightening the inner midside nodes", 0.1, {0.3, 0.3, 0}, false, true, 2},
        {"nothing to mend with", 0.1, {0.3, 0.3, 0}, true, false, 0},
        {"turning a skin triangle over", 0.0, {0.2, 0.2, 0.6}, false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Octahedron mesh;
        const std::size_t toX = mesh.Midside(0, 1), toY = mesh.Midside(0, 3), node = mesh.Midside(1, 3);
        mesh.places[toX] = {0.5, c.bulge, 0};
        mesh.places[toY] = {c.bulge, 0.5, 0};
        ASSERT_GT(Smallest(mesh, {}), kSoundJacobianShare);
        CurvedNodeMoves moves(mesh.Reader(c.everyNodeOnSkin));
        std::size_t spoiled = 0;
        EXPECT_EQ(moves.Move(node, c.to, spoiled), c.holds);
        if (!c.holds) {
            EXPECT_TRUE(moves.Moves().empty());
            EXPECT_LT(spoiled, mesh.elements.size());
            continue;
        }
        ASSERT_EQ(moves.Moves().count(node), 1u);
        EXPECT_EQ(moves.Moves().at(node), c.to);
        EXPECT_EQ(moves.Moves().size(), 1 + c.innerMoved);
        for (const auto& move : moves.Moves()) {
            if (move.first != node) EXPECT_EQ(mesh.inner.count(move.first), 1u) << "node " << move.first;
        }
        EXPECT_GT(Smallest(mesh, moves.Moves()), kSoundJacobianShare);
        // Taken back, nothing is moved.
        moves.UndoLast();
        EXPECT_TRUE(moves.Moves().empty());
    }
}
