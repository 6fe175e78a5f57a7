// Rounding of node coordinates when the master mesh creates nodes: six
// decimals, and never a non-finite coordinate, however large the input.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "mesh/tests/MeshTestSupport.h"

using namespace Vorn;
using namespace Vorn::Testing;

namespace {
// Adds nothing to MasterMeshTest; the test works through the master pointer that fixture supplies.
class NodeRoundingTest : public MasterMeshTest {};
}  // namespace

TEST_F(NodeRoundingTest, HugeCoordinatesKeepTheirValueAndSmallOnesRoundToSixDecimals)
{
    struct Case {
        double given;
        double stored;
    };
    // Expected values follow rounding to six decimals: 1.23456789 times 10^6 is 1234567.89, which
    // rounds to 1234568, giving 1.234568; -2.5e-7 scales to -0.25 and rounds to zero. At 1.8e302
    // the scaled value passes DBL_MAX, about 1.797e308, so huge inputs must come back unchanged
    // rather than infinite.
    const std::vector<Case> cases{
        {1.23456789, 1.234568},
        {-2.5e-7, 0.0},
        {123456.1234564, 123456.123456},
        {1.8e302, 1.8e302},  // scaling by 10^6 overflows from about here
        {1e303, 1e303},
        {-DBL_MAX, -DBL_MAX},
        {4503599627370497.0, 4503599627370497.0},  // 2^52 + 1: whole already
    };
    for (bool preview : {true, false}) {
        SCOPED_TRACE(preview ? "preview" : "added");
        std::vector<XYZ> positions;
        // y carries the negated value so each case is also checked below zero; z stays at 0.5,
        // already exact to six decimals.
        for (const Case& c : cases) positions.emplace_back(c.given, -c.given, 0.5);
        const std::vector<Node> nodes = master->AddNodes(positions, preview);
        ASSERT_EQ(nodes.size(), cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].given);
            // AddNodes is expected to write the rounded values back into the vector it was given,
            // as well as into the returned nodes.
            EXPECT_DOUBLE_EQ(positions[i].x, cases[i].stored);
            EXPECT_DOUBLE_EQ(positions[i].y, -cases[i].stored);
            EXPECT_DOUBLE_EQ(nodes[i].Position.x, cases[i].stored);
            // Only added nodes are looked up in gmsh; preview nodes are checked just through their
            // returned positions.
            if (preview) continue;
            std::vector<double> coord, parametric;
            Gmsh::model::mesh::getNode(nodes[i].NodeId, coord, parametric);
            ASSERT_EQ(coord.size(), 3u);
            for (double value : coord) EXPECT_TRUE(std::isfinite(value));
            EXPECT_DOUBLE_EQ(coord[0], cases[i].stored);
            EXPECT_DOUBLE_EQ(coord[1], -cases[i].stored);
        }
    }
    // Non-finite input is refused, adding nothing.
    std::vector<XYZ> bad{XYZ(INFINITY, 0, 0)};
    // A single infinite coordinate must make the call throw std::invalid_argument.
    EXPECT_THROW(master->AddNodes(bad, false), std::invalid_argument);
}
