// The shells of a fill's boundary: which facets belong together and how
// the shells nest, told by rays that may run through edges of the grids the
// boxes are meshed on.
#include <algorithm>
#include <array>
#include <cmath>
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

    // The surface of an nx x ny x nz box of unit squares at the offset, as
    // triangles or, with quads, as quadrangles (the triangle pairs joined),
    // facing outward or, turned, inward; scaled along x, y and z.
    void AddBox(int nx, int ny, int nz, double x, double y, double z, bool quads = false, bool turned = false,
                std::array<double, 3> scale = {1.0, 1.0, 1.0})
    {
        const BoxSurface box = MakeBoxSurface(nx, ny, nz);
        const int first = static_cast<int>(xyz.size() / 3);
        const double offset[3] = {x, y, z};
        for (std::size_t i = 0; i < box.coordinates.size(); ++i) {
            xyz.push_back(box.coordinates[i] * scale[i % 3] + offset[i % 3]);
        }
        const auto& k = box.triangleNodes;
        for (std::size_t t = 0; t < box.triangleTags.size(); t += quads ? 2 : 1) {
            ShellFacet facet;
            facet.count = quads ? 4 : 3;
            for (int c = 0; c < 3; ++c) facet.corners[c] = first + static_cast<int>(k[3 * t + c]) - 1;
            if (quads) facet.corners[3] = first + static_cast<int>(k[3 * t + 5]) - 1;
            if (turned) std::reverse(facet.corners.begin(), facet.corners.begin() + facet.count);
            facets.push_back(facet);
        }
    }
    void AddBox(int n, double x, double y, double z, bool quads = false, bool turned = false)
    {
        AddBox(n, n, n, x, y, z, quads, turned);
    }

    // A triangle facing along the direction.
    void AddTriangle(int a, int b, int c, const std::array<double, 3>& direction)
    {
        const double* p[3] = {&xyz[3 * a], &xyz[3 * b], &xyz[3 * c]};
        double normal = 0.0;
        for (int x = 0; x < 3; ++x) {
            const int y = (x + 1) % 3, z = (x + 2) % 3;
            normal += direction[x] * ((p[1][y] - p[0][y]) * (p[2][z] - p[0][z]) - (p[1][z] - p[0][z]) * (p[2][y] - p[0][y]));
        }
        ShellFacet facet;
        facet.corners = {a, normal > 0.0 ? b : c, normal > 0.0 ? c : b, 0};
        facets.push_back(facet);
    }

    // The part of a sphere from its lowest point up to the ring `rings` of
    // `latitudes` (rings evenly spaced in the angle from that point, each
    // of `segments` nodes starting at the turn), all of it at `latitudes`;
    // facing outward or, turned, inward. Gives the nodes of the last ring
    // (none for the whole sphere).
    std::vector<int> AddSphere(const std::array<double, 3>& centre, double radius, int latitudes, int rings,
                               int segments, double turn = 0.0, bool turned = false)
    {
        auto node = [&](double polar, double around) {
            xyz.push_back(centre[0] + radius * std::sin(polar) * std::cos(around));
            xyz.push_back(centre[1] + radius * std::sin(polar) * std::sin(around));
            xyz.push_back(centre[2] - radius * std::cos(polar));
            return static_cast<int>(xyz.size() / 3 - 1);
        };
        auto triangle = [&](int a, int b, int c) {
            std::array<double, 3> out{};
            for (int x = 0; x < 3; ++x) {
                out[x] = (xyz[3 * a + x] + xyz[3 * b + x] + xyz[3 * c + x]) / 3.0 - centre[x];
                if (turned) out[x] = -out[x];
            }
            AddTriangle(a, b, c, out);
        };
        const double pi = std::acos(-1.0);
        const int pole = node(0.0, 0.0);
        std::vector<int> previous(segments, pole);
        for (int i = 1; i <= std::min(rings, latitudes - 1); ++i) {
            std::vector<int> ring;
            for (int j = 0; j < segments; ++j) ring.push_back(node(pi * i / latitudes, turn + 2.0 * pi * j / segments));
            for (int j = 0; j < segments; ++j) {
                const int next = (j + 1) % segments;
                if (i > 1) triangle(previous[j], previous[next], ring[next]);
                triangle(previous[j], ring[next], ring[j]);
            }
            previous = ring;
        }
        if (rings < latitudes) return previous;
        const int top = node(pi, 0.0);
        for (int j = 0; j < segments; ++j) triangle(previous[j], previous[(j + 1) % segments], top);
        return {};
    }

    // A cup around a ball of the radius at the centre: the solid between
    // the lower halves of spheres of the radius and of one half as large
    // again, closed by a ring at the height of the centre; its inner face
    // meshed with the latitudes and segments.
    void AddSocket(const std::array<double, 3>& centre, double radius, int latitudes, int segments)
    {
        const std::vector<int> inner = AddSphere(centre, radius, latitudes, latitudes / 2, segments, 0.0, true);
        const std::vector<int> outer = AddSphere(centre, 1.5 * radius, latitudes, latitudes / 2, segments);
        for (int j = 0; j < segments; ++j) {
            const int next = (j + 1) % segments;
            AddTriangle(inner[j], inner[next], outer[next], {0.0, 0.0, 1.0});
            AddTriangle(inner[j], outer[next], outer[j], {0.0, 0.0, 1.0});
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
            // A cavity's facets face into the void, a solid's outward.
            const bool cavity = c.depth[firstFacet.size() - 1] % 2 == 1;
            arrangement.AddBox(static_cast<int>(box[0]), box[1], box[2], box[3], c.quads, cavity);
        }
        const BoundaryShells shells = FindBoundaryShells(arrangement.xyz, arrangement.facets);
        ASSERT_EQ(shells.Count(), c.boxes.size());
        EXPECT_EQ(shells.overlapping, std::make_pair(-1, -1));
        EXPECT_EQ(shells.crossing, std::make_pair(-1, -1));
        EXPECT_EQ(shells.facingAlike, std::make_pair(-1, -1));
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

// Boxes of unit squares: nx, ny, nz, then the offset, and scales along x,
// y and z (none given, 1).
using Boxes = std::vector<std::array<double, 9>>;

Arrangement Arrange(const Boxes& boxes, bool quads = false)
{
    Arrangement arrangement;
    for (const auto& b : boxes) {
        const std::array<double, 3> scale = {b[6] > 0.0 ? b[6] : 1.0, b[7] > 0.0 ? b[7] : 1.0, b[8] > 0.0 ? b[8] : 1.0};
        arrangement.AddBox(static_cast<int>(b[0]), static_cast<int>(b[1]), static_cast<int>(b[2]), b[3], b[4], b[5],
                           quads, false, scale);
    }
    return arrangement;
}

TEST(BoundaryShellsTest, ShellsThatCrossAreNamedAndShellsThatTouchAreNot)
{
    struct Case {
        std::string name;
        Boxes boxes;
        bool quads;
        bool cross;
    };
    const Case cases[] = {
        // The second box's faces pass through the first's face between its
        // nodes ...
        {"overlapping boxes", {{4, 4, 4, 0, 0, 0}, {4, 2, 2, 2.5, 1.3, 1.6}}, false, true},
        // ... or only at its own nodes, which lie inside the first's
        // triangles: no two triangles cross each other's planes properly.
        {"overlapping boxes, crossing at nodes", {{4, 4, 4, 0, 0, 0}, {4, 2, 2, 2, 1.35, 1.65}}, false, true},
        {"a rod through a plate", {{6, 6, 1, 0, 0, 2.5}, {1, 1, 5, 2.3, 2.6, 0}}, false, true},
        {"a rod through a plate, as quadrangles", {{6, 6, 1, 0, 0, 2.5}, {1, 1, 5, 2.3, 2.6, 0}}, true, true},
        {"a rod through a plate, crossing at nodes", {{6, 6, 1, 0, 0, 2}, {1, 1, 5, 2.35, 2.65, 0}}, false, true},
        // ... or near them, at a tenth of an element. A pin inside one
        // triangle of a plate a fifth of an element thick: no point inside
        // a facet of either lies deeper in the other than a graze.
        {"a rod through a plate, crossing near nodes", {{6, 6, 1, 0, 0, 2.1}, {1, 1, 5, 2.35, 2.65, 0}}, false, true},
        {"a pin through a thin plate, crossing near nodes",
         {{6, 6, 1, 0, 0, 1.95, 1, 1, 0.2}, {1, 1, 5, 2.52, 2.18, 0, 0.3, 0.3, 1}},
         false,
         true},
        {"a box half through another's corner", {{3, 3, 3, 0, 0, 0}, {2, 2, 2, 2.4, 2.3, 2.2}}, false, true},
        // ... or only along their edges, both on one grid: nodes of the
        // second lie deep inside the first, others outside it.
        {"overlapping boxes on one grid", {{4, 4, 4, 0, 0, 0}, {4, 2, 2, 2, 1, 1}}, false, true},
        {"a rod through a plate on one grid", {{6, 6, 1, 0, 0, 2}, {1, 1, 5, 2, 2, 0}}, true, true},
        // ... or by less than a fifth of an element, at coarse sizes: boxes
        // of elements 9 overlapping by 1, a rod through a plate 1 thick, a
        // box of elements 5 sunk 0.5 into a plate.
        {"boxes overlapping by a ninth of an element",
         {{3, 3, 3, 0, 0, 0, 9, 9, 9}, {2, 2, 2, 4.5, 4.5, 26, 9, 9, 9}},
         false,
         true},
        {"boxes overlapping by a ninth of an element, crossing at nodes",
         {{3, 3, 3, 0, 0, 0, 9, 9, 9}, {2, 2, 2, 9, 9, 26, 9, 9, 9}},
         false,
         true},
        {"a rod through a plate a ninth of an element thick",
         {{4, 4, 1, 0, 0, 20, 9, 9, 1}, {1, 1, 5, 13.1, 12.7, 0, 9, 9, 9}},
         false,
         true},
        {"a box sunk a tenth of an element into a plate",
         {{6, 6, 1, 0, 0, 0, 5, 5, 5}, {2, 2, 2, 7.3, 8.1, 4.5, 5, 5, 5}},
         false,
         true},
        {"a box sunk a tenth of an element into a plate, as quadrangles",
         {{6, 6, 1, 0, 0, 0, 5, 5, 5}, {2, 2, 2, 7.3, 8.1, 4.5, 5, 5, 5}},
         true,
         true},
        // Touching: a stiffener standing on a plate, its nodes inside the
        // plate's triangles, or hanging from its underside; boxes side by
        // side on a part of a face, or at an edge; a box on a box's corner.
        {"a stiffener standing on a plate", {{6, 6, 1, 0, 0, 0}, {1, 4, 2, 2.3, 1.4, 1}}, false, false},
        {"a stiffener under a plate", {{6, 6, 1, 0, 0, 2}, {1, 4, 2, 2.3, 1.4, 0}}, false, false},
        {"boxes side by side on part of a face", {{2, 2, 2, 0, 0, 0}, {2, 2, 2, 2, 0.5, 0.3}}, false, false},
        {"boxes side by side, as quadrangles", {{2, 2, 2, 0, 0, 0}, {2, 2, 2, 2, 0.5, 0.3}}, true, false},
        {"boxes at an edge", {{2, 2, 2, 0, 0, 0}, {2, 2, 2, 2, 0.5, 2}}, false, false},
        {"a box on a box's corner", {{2, 2, 2, 0, 0, 0}, {2, 2, 2, 2, 2, 2}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Arrangement arrangement = Arrange(c.boxes, c.quads);
        const BoundaryShells shells = FindBoundaryShells(arrangement.xyz, arrangement.facets);
        ASSERT_EQ(shells.Count(), 2u);
        if (!c.cross) {
            EXPECT_EQ(shells.crossing, std::make_pair(-1, -1));
            EXPECT_EQ(shells.depth, std::vector<int>({0, 0}));
            continue;
        }
        // One facet of each box, within an element (the largest) of one
        // another.
        double element = 1.0;
        for (const auto& b : c.boxes) element = std::max({element, b[6], b[7], b[8]});
        ASSERT_GE(shells.crossing.first, 0);
        ASSERT_GE(shells.crossing.second, 0);
        EXPECT_NE(shells.shellOf[shells.crossing.first], shells.shellOf[shells.crossing.second]);
        for (int c = 0; c < 3; ++c) {
            double low[2] = {HUGE_VAL, HUGE_VAL}, high[2] = {-HUGE_VAL, -HUGE_VAL};
            const int named[2] = {shells.crossing.first, shells.crossing.second};
            for (int n = 0; n < 2; ++n) {
                const ShellFacet& facet = arrangement.facets[named[n]];
                for (int k = 0; k < facet.count; ++k) {
                    low[n] = std::min(low[n], arrangement.xyz[3 * facet.corners[k] + c]);
                    high[n] = std::max(high[n], arrangement.xyz[3 * facet.corners[k] + c]);
                }
            }
            EXPECT_LE(std::max(low[0], low[1]), std::min(high[0], high[1]) + element);
        }
    }
}

// Solids that touch along a curved face, each meshed on its own, and the
// same pressed into one another: a ball of radius 8 meshed at about 1.6 in
// a socket whose face is meshed as fine, or coarser (edges of 4.1, nearly
// three times the ball's, whose triangles stand off the sphere into the
// ball by up to 0.5), or pressed into it; a ball resting on a plate or
// pressed 0.3 into it, meshed at about 1.6 or 4 (its lowest node inside
// the plate, its triangles around it reaching past the plate's face by
// less than their graze). A ball filling the hollow of a hollow sphere
// whose skins, outside and in, are meshed like the socket's: of the ball's
// radius (each of the two meshes of the sphere within a graze of the other
// everywhere, on either side of it: the way they face tells which is the
// cavity), 0.3 larger, or 1 smaller (the hollow's skin inside the ball, a
// solid inside a solid); and the same with the skins turned as a whole.
TEST(BoundaryShellsTest, BallsInSocketsAndOnPlatesTouchAndBallsPressedInCross)
{
    struct Case {
        std::string name;
        double sink;          // below the socket's centre, or below resting on the plate
        int socketLatitudes;  // 0 for a plate
        int socketSegments;
        int ballLatitudes;
        bool cross;
        double hollow = 0.0;  // the radius of the hollow sphere's hollow, 0 for a socket or a plate
        bool turned = false;  // every skin facing inward
    };
    const Case cases[] = {
        {"a ball in a socket meshed as fine", 0.0, 16, 32, 16, false},
        {"a ball in a socket meshed three times as coarse", 0.0, 6, 12, 16, false},
        {"a ball in a socket meshed twice as coarse", 0.0, 8, 16, 16, false},
        {"a coarse ball in a fine socket", 0.0, 16, 32, 6, false},
        {"a ball pressed 2 into a coarse socket", 2.0, 6, 12, 16, true},
        {"a ball resting on a plate", 0.0, 0, 0, 16, false},
        {"a coarse ball resting on a plate", 0.0, 0, 0, 6, false},
        {"a ball pressed 0.3 into a plate", 0.3, 0, 0, 16, true},
        {"a coarse ball pressed 0.3 into a plate", 0.3, 0, 0, 6, true},
        {"a ball filling a hollow meshed as fine", 0.0, 16, 32, 16, false, 8.0},
        {"a ball filling a hollow meshed three times as coarse", 0.0, 6, 12, 16, false, 8.0},
        {"a coarse ball filling a fine hollow", 0.0, 16, 32, 6, false, 8.0},
        {"a ball filling a hollow, turned", 0.0, 6, 12, 16, false, 8.0, true},
        {"a ball in a hollow 0.3 larger", 0.0, 6, 12, 16, false, 8.3},
        {"a ball in a hollow 1 smaller", 0.0, 16, 32, 16, true, 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arrangement arrangement;
        // The ball's centre: the socket's or the hollow's, or above the
        // plate's top (z = 0) off its nodes; then sunk.
        std::array<double, 3> centre = {0.0, 0.0, -c.sink};
        if (c.hollow > 0.0) {
            arrangement.AddSphere({0.0, 0.0, 0.0}, 12.0, c.socketLatitudes, c.socketLatitudes, c.socketSegments,
                                  0.0, c.turned);
            arrangement.AddSphere({0.0, 0.0, 0.0}, c.hollow, c.socketLatitudes, c.socketLatitudes, c.socketSegments,
                                  0.0, !c.turned);
        } else if (c.socketLatitudes > 0) {
            arrangement.AddSocket({0.0, 0.0, 0.0}, 8.0, c.socketLatitudes, c.socketSegments);
        } else {
            arrangement.AddBox(8, 8, 1, -16.0, -16.0, -4.0, false, false, {4.0, 4.0, 4.0});
            centre = {0.1, -0.2, 8.0 - c.sink};
        }
        const int ball = static_cast<int>(arrangement.facets.size());
        arrangement.AddSphere(centre, 8.0, c.ballLatitudes, c.ballLatitudes, 2 * c.ballLatitudes, 0.1, c.turned);
        const BoundaryShells shells = FindBoundaryShells(arrangement.xyz, arrangement.facets);
        if (c.hollow > 0.0) {
            // The outer skin, the hollow's, the ball's.
            ASSERT_EQ(shells.Count(), 3u);
            const int sense = c.turned ? -1 : 1;
            EXPECT_EQ(shells.facing, std::vector<int>({sense, -sense, sense}));
            EXPECT_EQ(shells.crossing, std::make_pair(-1, -1));
            EXPECT_EQ(shells.overlapping, std::make_pair(-1, -1));
            if (c.cross) {
                EXPECT_NE(shells.facingAlike, std::make_pair(-1, -1));
                continue;
            }
            EXPECT_EQ(shells.facingAlike, std::make_pair(-1, -1));
            EXPECT_EQ(shells.depth, std::vector<int>({0, 1, 2}));
            EXPECT_EQ(shells.parent, std::vector<int>({-1, 0, 1}));
            continue;
        }
        ASSERT_EQ(shells.Count(), 2u);
        EXPECT_EQ(shells.facing, std::vector<int>({1, 1}));
        if (!c.cross) {
            EXPECT_EQ(shells.crossing, std::make_pair(-1, -1));
            EXPECT_EQ(shells.depth, std::vector<int>({0, 0}));
            continue;
        }
        // A facet of each, with a corner near the bottom of the ball.
        ASSERT_GE(shells.crossing.first, 0);
        const int named[2] = {shells.crossing.first, shells.crossing.second};
        EXPECT_NE(named[0] >= ball, named[1] >= ball);
        for (int facet : named) {
            double nearest = HUGE_VAL;
            for (int k = 0; k < 3; ++k) {
                const double* p = &arrangement.xyz[3 * arrangement.facets[facet].corners[k]];
                nearest = std::min(nearest, std::hypot(p[0] - centre[0], p[1] - centre[1], p[2] - (centre[2] - 8.0)));
            }
            EXPECT_LT(nearest, 6.0);
        }
    }
}

TEST(BoundaryShellsTest, ASolidInsideASolidIsToldFromACavityByTheWayItFaces)
{
    struct Case {
        std::string name;
        std::vector<std::array<double, 4>> boxes;  // side, x, y, z
        std::vector<bool> turned;                  // per box, facing inward
        bool oneFacetTurned;                       // in the last box
        std::vector<int> facing;
        std::pair<int, int> alike;
    };
    const Case cases[] = {
        {"a cavity facing into the void", {{4, 0, 0, 0}, {2, 1, 1, 1}}, {false, true}, false, {1, -1}, {-1, -1}},
        {"a box inside a box", {{4, 0, 0, 0}, {2, 1, 1, 1}}, {false, false}, false, {1, 1}, {1, 0}},
        {"a box inside a box, listed first", {{2, 1, 1, 1}, {4, 0, 0, 0}}, {false, false}, false, {1, 1}, {0, 1}},
        // The sense is read relative to the shell around: a skin turned
        // inward as a whole keeps its cavity.
        {"a cavity in a skin facing inward", {{4, 0, 0, 0}, {2, 1, 1, 1}}, {true, false}, false, {-1, 1}, {-1, -1}},
        {"a solid inside a cavity", {{8, 0, 0, 0}, {4, 1, 1, 1}, {2, 2, 2, 2}}, {false, true, false}, false,
         {1, -1, 1}, {-1, -1}},
        {"a cavity inside a cavity", {{8, 0, 0, 0}, {4, 1, 1, 1}, {2, 2, 2, 2}}, {false, true, true}, false,
         {1, -1, -1}, {2, 1}},
        // Facets that disagree tell nothing: the parity alone reads a cavity.
        {"a box inside a box, a facet turned", {{4, 0, 0, 0}, {2, 1, 1, 1}}, {false, false}, true, {1, 0}, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arrangement arrangement;
        for (std::size_t b = 0; b < c.boxes.size(); ++b) {
            const auto& box = c.boxes[b];
            arrangement.AddBox(static_cast<int>(box[0]), box[1], box[2], box[3], false, c.turned[b]);
        }
        if (c.oneFacetTurned) std::swap(arrangement.facets.back().corners[0], arrangement.facets.back().corners[1]);
        const BoundaryShells shells = FindBoundaryShells(arrangement.xyz, arrangement.facets);
        ASSERT_EQ(shells.Count(), c.boxes.size());
        EXPECT_EQ(shells.crossing, std::make_pair(-1, -1));
        EXPECT_EQ(shells.facing, c.facing);
        EXPECT_EQ(shells.facingAlike, c.alike);
    }
}

}  // namespace
}  // namespace Vorn::Testing
