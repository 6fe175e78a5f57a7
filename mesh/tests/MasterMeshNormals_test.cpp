// Reversing normals and measuring 2D quality on the master mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "core/Diagnostics/LumarcException.h"
#include "mesh/tests/MeshTestSupport.h"

using namespace Vorn;
using namespace Vorn::Testing;

namespace {

// Builds the attributes that AddShapes passes to every AddElements call: six entries of 1.0, then
// -1.0, NOT_SPECIFIED and -1.
ElementAttributes DefaultAttributes() { return ElementAttributes(std::vector<double>(6, 1.0), -1.0, GenericElementType::NOT_SPECIFIED, -1); }

// Adds elements of one component over existing nodes; returns their IDs in
// the order given (shape by shape).
std::vector<int> AddShapes(MasterMesh& master, int componentId, const std::vector<ElementShape>& shapes,
                           const std::vector<std::vector<int>>& nodes, SolverElementType model)
{
    std::vector<ElementData> data;
    for (const auto& list : nodes) {
        // data.size() is the index of the shape for this list, since each list adds exactly one
        // ElementData. The element count is the list length divided by the node count of that
        // shape, and each element gets one solver model. For example, {1, 2, 3, 8, 9, 10} as
        // TRIANGLE_3NODE gives 6 / 3 = 2 elements and two S3 entries.
        const std::size_t count = list.size() / GetElementNodeCount(shapes[data.size()]);
        data.emplace_back(list, std::vector<SolverElementType>(count, model));
    }
    // Preview is false, so the elements are stored in the master and not only reported in the
    // transaction.
    const MeshTransaction t = master.AddElements(componentId, shapes, {}, {}, data, {}, DefaultAttributes(), false);
    std::vector<int> ids;
    // The transaction holds five ints per element, and the first of the five is the element ID.
    // Stepping by 5 therefore yields one ID per element, in the order the connectivity lists gave
    // them.
    for (std::size_t i = 0; i < t.elements.size(); i += 5) ids.push_back(t.elements[i]);
    return ids;
}

// Fixture with one component holding a line, two triangles and a square. It builds on
// MasterMeshTest, which supplies the master instance.
class MasterMeshQuality : public MasterMeshTest {
protected:
    void SetUp() override {
        MasterMeshTest::SetUp();
        // On the fresh master these ten nodes get IDs 1 to 10 in this order, which the
        // connectivity below relies on. The sliver's apex lies only 0.02 above its base of length
        // 1.
        std::vector<XYZ> positions{
            XYZ(0, 0, 0), XYZ(1, 0, 0), XYZ(0.5, std::sqrt(3.0) / 2, 0),     // 1-3 equilateral
            XYZ(2, 0, 0), XYZ(3, 0, 0), XYZ(3, 1, 0), XYZ(2, 1, 0),         // 4-7 square
            XYZ(4, 0, 0), XYZ(5, 0, 0), XYZ(4.5, 0.02, 0),                  // 8-10 sliver
        };
        master->AddNodes(positions, false);
        // Registers component 4 with its own set IDs 40 to 43, one per dimension from 0D to 3D.
        // AddElements refuses a component that is not registered.
        master->InsertMeshComponent(ComponentMesh(4, 40, 41, 42, 43));
        // The second list holds two triangles, so the four IDs come back as line, equilateral
        // (nodes 1-3), sliver (nodes 8-10) and square. Each ID is assigned to its field from this
        // order.
        const auto ids = AddShapes(*master, 4,
                                   {ElementShape::LINE_2NODE, ElementShape::TRIANGLE_3NODE,
                                    ElementShape::QUADRANGLE_4NODE},
                                   {{1, 2}, {1, 2, 3, 8, 9, 10}, {4, 5, 6, 7}}, SolverElementType::S3);
        line = ids[0];
        equilateral = ids[1];
        sliver = ids[2];
        square = ids[3];
    }
    // CheckQuality2D takes 64-bit IDs. The line is included on purpose so that each test shows
    // non-2D elements being skipped.
    std::vector<std::uint64_t> All() const {
        return {std::uint64_t(line), std::uint64_t(equilateral), std::uint64_t(sliver), std::uint64_t(square)};
    }
    int line = 0, equilateral = 0, sliver = 0, square = 0;
};

}  // namespace

TEST_F(MasterMeshQuality, LessThanHalfPicksExactlyTheSliverInEveryMeasure)
{
    // Measures 1 to 6 are the accepted range; 0 and 7 are refused in the next test.
    for (int m = 1; m <= 6; ++m) {
        const auto measure = static_cast<QualityMeasure>(m);
        // The result maps element ID to its measured value. Only the sliver falls below 0.5, and
        // its flatness keeps it under 0.1 in every measure.
        const auto low = master->CheckQuality2D(measure, ComparisonCondition::LESS_THAN, 0.5, All());
        ASSERT_EQ(low.size(), 1u) << m;
        EXPECT_EQ(low.begin()->first, sliver);
        EXPECT_LT(low.begin()->second, 0.1f);
        // The line is not measured, so only the two well-shaped faces, both at 1, pass the upper
        // threshold.
        const auto high = master->CheckQuality2D(measure, ComparisonCondition::GREATER_THAN, 0.5, All());
        ASSERT_EQ(high.size(), 2u) << m;
        EXPECT_NEAR(high.at(equilateral), 1.0f, 1e-5f);
        EXPECT_NEAR(high.at(square), 1.0f, 1e-6f);
        // Without IDs every 2D element of the master is measured.
        EXPECT_EQ(master->CheckQuality2D(measure, ComparisonCondition::LESS_THAN, 0.5, {}), low);
        EXPECT_EQ(master->CheckQuality2D(measure, ComparisonCondition::GREATER_THAN, 0.5, {}), high);
    }
}

TEST_F(MasterMeshQuality, ThresholdLinesUnknownIdsAndBadMeasures)
{
    // The square's scaled Jacobian is exactly 1: at the threshold it is in
    // neither result.
    const std::vector<std::uint64_t> squareOnly{std::uint64_t(square)};
    EXPECT_TRUE(master->CheckQuality2D(QualityMeasure::MIN_SJ, ComparisonCondition::LESS_THAN, 1.0, squareOnly).empty());
    EXPECT_TRUE(
        master->CheckQuality2D(QualityMeasure::MIN_SJ, ComparisonCondition::GREATER_THAN, 1.0, squareOnly).empty());
    // Lines, unknown IDs and IDs beyond int are left out without a failure.
    const std::vector<std::uint64_t> odd{std::uint64_t(line), 999, std::uint64_t(1) << 40};
    // Any measured element would exceed -10, so an empty result proves that none of the three IDs
    // was measured.
    EXPECT_TRUE(master->CheckQuality2D(QualityMeasure::GAMMA, ComparisonCondition::GREATER_THAN, -10, odd).empty());
    // NaN threshold selects nothing.
    EXPECT_TRUE(
        master->CheckQuality2D(QualityMeasure::GAMMA, ComparisonCondition::LESS_THAN, std::nan(""), All()).empty());
    // 0 is just below the accepted range of measures, and 7 is just above it.
    EXPECT_THROW(master->CheckQuality2D(static_cast<QualityMeasure>(0), ComparisonCondition::LESS_THAN, 0.5, All()),
                 std::invalid_argument);
    EXPECT_THROW(master->CheckQuality2D(static_cast<QualityMeasure>(7), ComparisonCondition::LESS_THAN, 0.5, All()),
                 std::invalid_argument);
    // A second-order triangle is left out of a list, but measured (by its
    // corners) when every 2D element is.
    std::vector<XYZ> midsides{XYZ(0.5, 0, 0), XYZ(0.75, 0.433013, 0), XYZ(0.25, 0.433013, 0)};
    // The three new nodes get IDs 11 to 13, after the ten from SetUp. They sit at the midpoints of
    // the equilateral triangle's edges.
    const auto mids = master->AddNodes(midsides, false);
    // Corners first, then the midside nodes, which is the node order of the six-node triangle.
    const std::vector<int> six{1, 2, 3, int(mids[0].NodeId), int(mids[1].NodeId), int(mids[2].NodeId)};
    const int curved = AddShapes(*master, 4, {ElementShape::TRIANGLE_6NODE_SECOND_ORDER}, {six},
                                 SolverElementType::NOT_SPECIFIED)[0];
    EXPECT_TRUE(master->CheckQuality2D(QualityMeasure::GAMMA, ComparisonCondition::GREATER_THAN, 0.5,
                                       {std::uint64_t(curved)})
                    .empty());
    // Equilateral, square and curved triangle each measure above 0.5; the sliver does not.
    const auto all = master->CheckQuality2D(QualityMeasure::GAMMA, ComparisonCondition::GREATER_THAN, 0.5, {});
    EXPECT_EQ(all.size(), 3u);
    EXPECT_NEAR(all.at(curved), 1.0f, 1e-5f);
    // Measured in the master model even when another model is current.
    Mesh other = MakeTwoTriangles();
    // Another model becomes current. The sliver is still the only low element, so the measurement
    // reads the master's own elements.
    MeshEngineWrapper::getInstance().ActivateMesh(other);
    EXPECT_EQ(master->CheckQuality2D(QualityMeasure::GAMMA, ComparisonCondition::LESS_THAN, 0.5, {}).size(), 1u);
}
