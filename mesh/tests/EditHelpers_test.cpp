// The pure helpers of the master-mesh edits: which couplings follow a pasted
// selection, and the 2D quality measures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "mesh/Operations/CouplingMigration.h"
#include "mesh/Operations/ElementQuality.h"
#include "mesh/tests/MeshTestSupport.h"

using namespace Vorn;
using namespace Vorn::Testing;

namespace {

Element Line(int id) { return Element(id, {1, 2}, ElementShape::LINE_2NODE, SolverElementType::B31, {}, {}); }

ElementCoupling Coupling(int master, std::set<int> beams)
{
    ElementCoupling coupling(3, master);
    coupling.SetRepresentationBeamIds(beams);
    coupling.SetSlaveNodes({master + 1});
    return coupling;
}

}  // namespace

TEST(CouplingMigration, OnlyFullySelectedCouplingsFollow)
{
    const std::vector<ElementCoupling> kinematic{Coupling(12, {10, 11}), Coupling(20, {30, 31, 32}),
                                                 Coupling(40, {})};
    const std::vector<ElementCoupling> distributing{Coupling(50, {60}), Coupling(70, {10})};

    LogCapture log;
    // Beams in selection order; a triangle with a beam's ID does not count.
    Element triangle(30, {1, 2, 3}, ElementShape::TRIANGLE_3NODE, SolverElementType::S3, {}, {});
    const auto found = FindFullySelectedCouplings({Line(11), triangle, Line(10), Line(60), Line(99)}, kinematic,
                                                  distributing);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(found[0].isKinematic);
    EXPECT_EQ(found[0].coupling.GetMasterNodeId(), 12);
    EXPECT_EQ(found[0].selectedBeamIds, (std::vector<int>{11, 10}));
    EXPECT_FALSE(found[1].isKinematic);
    EXPECT_EQ(found[1].coupling.GetMasterNodeId(), 50);
    // Beam 10 also belongs to the distributing coupling 70: it counts for the
    // kinematic one only, so 70 is not even partly selected.
    EXPECT_FALSE(log.Has("master node ID 70"));
    EXPECT_FALSE(log.Has("WARN"));

    // Two of three beams: a WARN naming the master node, no record.
    const auto partial = FindFullySelectedCouplings({Line(30), Line(31)}, kinematic, distributing);
    EXPECT_TRUE(partial.empty());
    EXPECT_TRUE(log.Has("Kinematic coupling with master node ID 20 is only partially selected for copy/cut-paste; "
                        "its coupling definition will not migrate."));

    // A beam listed twice never stands in for the missing one.
    const auto twice = FindFullySelectedCouplings({Line(30), Line(30), Line(31)}, kinematic, distributing);
    EXPECT_TRUE(twice.empty());

    const auto distributingPartial = FindFullySelectedCouplings({Line(70)}, {}, {Coupling(71, {70, 72})});
    EXPECT_TRUE(distributingPartial.empty());
    EXPECT_TRUE(log.Has("Distributing coupling with master node ID 71 is only partially selected"));

    LogCapture quiet;
    EXPECT_TRUE(FindFullySelectedCouplings({}, kinematic, distributing).empty());
    EXPECT_TRUE(FindFullySelectedCouplings({triangle}, kinematic, distributing).empty());
    EXPECT_EQ(quiet.Text(), "");
}

TEST(ElementQuality, IdealElementsMeasureOneAndSliversLow)
{
    const double h = std::sqrt(3.0) / 2;
    // Ideal shapes, also scaled, moved and tilted out of the xy plane.
    const std::vector<std::vector<XYZ>> ideal{
        {XYZ(0, 0, 0), XYZ(1, 0, 0), XYZ(0.5, h, 0)},
        {XYZ(5, 5, 5), XYZ(5, 7, 5), XYZ(5, 6, 5 + 2 * h)},
        {XYZ(0, 0, 0), XYZ(1, 0, 0), XYZ(1, 1, 0), XYZ(0, 1, 0)},
        {XYZ(0, 0, 0), XYZ(0, 0, 3), XYZ(0, 3, 3), XYZ(0, 3, 0)},
    };
    const std::vector<std::vector<XYZ>> slivers{
        {XYZ(0, 0, 0), XYZ(1, 0, 0), XYZ(0.5, 0.02, 0)},
        {XYZ(0, 0, 0), XYZ(1, 0, 0), XYZ(1, 0.04, 0), XYZ(0.5, 0.03, 0)},
    };
    for (int m = 1; m <= 6; ++m) {
        const auto measure = static_cast<QualityMeasure>(m);
        for (const auto& element : ideal) {
            EXPECT_NEAR(ElementQuality(element, measure), 1.0, 1e-9) << QualityMeasureName(measure);
        }
        for (const auto& element : slivers) {
            const double q = ElementQuality(element, measure);
            EXPECT_LT(q, 0.2) << QualityMeasureName(measure) << " of a sliver";
            EXPECT_GE(q, 0.0) << QualityMeasureName(measure) << " of a sliver";
        }
        // A rectangle 2:1 lies between.
        const double rectangle = ElementQuality({XYZ(0, 0, 0), XYZ(2, 0, 0), XYZ(2, 1, 0), XYZ(0, 1, 0)}, measure);
        EXPECT_GT(rectangle, 0.2);
        EXPECT_LE(rectangle, 1.0 + 1e-12);
        // Collapsed elements measure 0, never NaN; a collapsed triangle has no
        // orientation, which angleShape marks as flipped.
        const double collapsedTriangle =
            measure == QualityMeasure::ANGLE_SHAPE ? std::numeric_limits<double>::lowest() : 0.0;
        EXPECT_EQ(ElementQuality({XYZ(0, 0, 0), XYZ(1, 0, 0), XYZ(2, 0, 0)}, measure), collapsedTriangle);
        EXPECT_EQ(ElementQuality({XYZ(1, 1, 1), XYZ(1, 1, 1), XYZ(1, 1, 1)}, measure), collapsedTriangle);
        EXPECT_EQ(ElementQuality({XYZ(1, 1, 1), XYZ(1, 1, 1), XYZ(1, 1, 1), XYZ(1, 1, 1)}, measure), 0.0);
        EXPECT_EQ(ElementQuality({XYZ(0, 0, 0), XYZ(1, 0, 0), XYZ(2, 0, 0), XYZ(3, 0, 0)}, measure), 0.0);
    }
    // A needle (one tiny angle, none large) keeps the gradient fairly
    // accurate but is a poor shape otherwise (gmsh: SIGE 0.788541).
    const std::vector<XYZ> needle{XYZ(0, 0, 0), XYZ(1, 0, 0), XYZ(0, 0.05, 0)};
    EXPECT_NEAR(ElementQuality(needle, QualityMeasure::MIN_SIGE), 0.788541, 1e-6);
    EXPECT_LT(ElementQuality(needle, QualityMeasure::GAMMA), 0.2);
    EXPECT_LT(ElementQuality(needle, QualityMeasure::MIN_SJ), 0.2);
    // A reflex corner or a crossing (bow-tie, whose centre has no normal)
    // makes the corner measures and gamma of a quadrangle negative.
    const std::vector<XYZ> dart{XYZ(0, 0, 0), XYZ(2, 0, 0), XYZ(0.5, 0.5, 0), XYZ(0, 2, 0)};
    const std::vector<XYZ> bowTie{XYZ(0, 0, 0), XYZ(1, 1, 0), XYZ(1, 0, 0), XYZ(0, 1, 0)};
    for (const auto& inverted : {dart, bowTie}) {
        for (QualityMeasure measure : {QualityMeasure::MIN_SJ, QualityMeasure::MIN_SICN, QualityMeasure::MIN_SIGE,
                                       QualityMeasure::GAMMA}) {
            EXPECT_LT(ElementQuality(inverted, measure), 0.0) << QualityMeasureName(measure);
        }
    }

    EXPECT_STREQ(QualityMeasureName(QualityMeasure::MIN_SIGE), "minSIGE");
    EXPECT_STREQ(QualityMeasureName(static_cast<QualityMeasure>(7)), "");
    EXPECT_THROW(ElementQuality(ideal[0], static_cast<QualityMeasure>(0)), std::invalid_argument);
    EXPECT_THROW(ElementQuality({XYZ(0, 0, 0), XYZ(1, 0, 0)}, QualityMeasure::GAMMA), std::invalid_argument);
}
