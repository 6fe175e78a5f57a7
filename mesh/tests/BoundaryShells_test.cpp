// The shells of a fill's boundary: which facets belong together and how
// the shells nest, told by rays that may run through edges of the grids the
// boxes are meshed on.
#include <string>
#include <vector>

#include "mesh/Operations/BoundaryShells.h"
#include "mesh/tests/MeshTestSupport.h"

namespace Vorn::Testing {
namespace {

// Facets over positions, built box by box.
struct Arrangement {
    std::vector<double> xyz;
    std::vector<ShellFacet> facets;

    // The surface of an n x n x n box of unit squares at the offset, as
    // triangles or, with quads, as quadrangles (the triangle pairs joined).
    void AddBox(int n, double x, double y, double z, bool quads = false)
    {
        const BoxSurface box = MakeBoxSurface(n, n, n);
        const int first = static_cast<int>(xyz.size() / 3);
        const double offset[3] = {x, y, z};
        for (std::size_t i = 0; i < box.coordinates.size(); ++i) xyz.push_back(box.coordinates[i] + offset[i % 3]);
        const auto& k = box.triangleNodes;
        for (std::size_t t = 0; t < box.triangleTags.size(); t += quads ? 2 : 1) {
            ShellFacet facet;
            facet.count = quads ? 4 : 3;
            for (int c = 0; c < 3; ++c) facet.corners[c] = first + static_cast<int>(k[3 * t + c]) - 1;
            if (quads) facet.corners[3] = first + static_cast<int>(k[3 * t + 5]) - 1;
            facets.push_back(facet);
        }
    }
};

TEST(BoundaryShellsTest, ShellsNestByTheBoxesAroundThem)
{
    struct Case {
        std::string name;
        std::vector<std::vector<double>> boxes;  // side, x, y, z
        bool quads;
        std::vector<int> depth;
        std::vector<int> parent;
    };
    const Case cases[] = {
        {"one box", {{2, 0, 0, 0}}, false, {0}, {-1}},
        // The inner box's grid lines lie on the outer box's: rays from its
        // facets run through the outer box's edges until one does not.
        {"box with a box cavity", {{4, 0, 0, 0}, {2, 1, 1, 1}}, false, {0, 1}, {-1, 0}},
        {"box with a box cavity, as quadrangles", {{4, 0, 0, 0}, {2, 1, 1, 1}}, true, {0, 1}, {-1, 0}},
        {"cavity listed first", {{2, 1, 1, 1}, {4, 0, 0, 0}}, false, {1, 0}, {1, -1}},
        {"boxes side by side", {{2, 0, 0, 0}, {2, 5, 0, 0}, {2, 0, 0, 5}}, false, {0, 0, 0}, {-1, -1, -1}},
        // A solid inside the cavity, a second cavity beside the first and a
        // box outside, beside the first.
        {"solid inside a cavity",
         {{8, 0, 0, 0}, {4, 1, 1, 1}, {2, 2, 2, 2}, {1, 6, 6, 6}, {2, 10, 0, 0}},
         false,
         {0, 1, 2, 1, 0},
         {-1, 0, 1, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arrangement arrangement;
        std::vector<std::size_t> firstFacet;
        for (const auto& box : c.boxes) {
            firstFacet.push_back(arrangement.facets.size());
            arrangement.AddBox(static_cast<int>(box[0]), box[1], box[2], box[3], c.quads);
        }
        const BoundaryShells shells = FindBoundaryShells(arrangement.xyz, arrangement.facets);
        ASSERT_EQ(shells.Count(), c.boxes.size());
        EXPECT_EQ(shells.overlapping, std::make_pair(-1, -1));
        // Shells are numbered by their first facet: box b is shell b, and
        // every facet of a box is in its shell.
        for (std::size_t b = 0; b < c.boxes.size(); ++b) {
            const std::size_t end = b + 1 < c.boxes.size() ? firstFacet[b + 1] : arrangement.facets.size();
            for (std::size_t f = firstFacet[b]; f < end; ++f) ASSERT_EQ(shells.shellOf[f], static_cast<int>(b));
        }
        EXPECT_EQ(shells.depth, c.depth);
        EXPECT_EQ(shells.parent, c.parent);
    }
}

TEST(BoundaryShellsTest, ShellsOnOneAnotherAreNamed)
{
    // A box and a copy of it on nodes of its own, inside a larger box.
    Arrangement arrangement;
    arrangement.AddBox(4, 0, 0, 0);
    arrangement.AddBox(2, 1, 1, 1);
    arrangement.AddBox(2, 1, 1, 1);
    const BoundaryShells shells = FindBoundaryShells(arrangement.xyz, arrangement.facets);
    ASSERT_EQ(shells.Count(), 3u);
    EXPECT_EQ(shells.overlapping, std::make_pair(1, 2));
}

}  // namespace
}  // namespace Vorn::Testing
