/*
 * GoogleTest cases that fix how XYZ behaves: its constructors and validity flag, arithmetic and
 * products, magnitude and normalisation, angles, exact equality, rounding to n decimal places at
 * overflow and NaN edges, and its two text forms. Most tests feed literal inputs and compare
 * against hand-computed results; the table-driven ones loop over a Case vector and print the
 * operands when an expectation fails. ExpectCoordinates checks all three coordinates and the flag
 * in one call. Only the locale test touches global state, and it restores that state before
 * asserting.
 */
#include "geometry/Common/XYZ.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

using Vorn::XYZ;

namespace {

// Pi from acos(-1), so the expected angles use the same double a library computation would give.
const double kPi = std::acos(-1.0);

// EXPECT_DOUBLE_EQ allows a few ULPs, so an expected 0.6 still matches 3/5 computed in doubles;
// `valid` defaults to true, so most calls only check coordinates.
void ExpectCoordinates(const XYZ& p, double x, double y, double z, bool valid = true) {
    EXPECT_DOUBLE_EQ(p.X(), x);
    EXPECT_DOUBLE_EQ(p.Y(), y);
    EXPECT_DOUBLE_EQ(p.Z(), z);
    EXPECT_EQ(p.IsValid(), valid);
}

}  // namespace

TEST(XYZTest, ConstructionAndValidity) {
    ExpectCoordinates(XYZ(), 0, 0, 0, true);
    ExpectCoordinates(XYZ(1.5), 1.5, 0, 0, true);
    ExpectCoordinates(XYZ(1, 2), 1, 2, 0, true);
    ExpectCoordinates(XYZ(-1, 2, -3), -1, 2, -3, true);
    // An invalid value still reads as zeros; only IsValid tells it apart.
    ExpectCoordinates(XYZ::ConstructInvalid(), 0, 0, 0, false);
    // Equality ignores the validity flag.
    EXPECT_TRUE(XYZ() == XYZ::ConstructInvalid());
    EXPECT_FALSE(XYZ() != XYZ::ConstructInvalid());
}

TEST(XYZTest, ArithmeticResultsAreValidAndLeaveOperandsAlone) {
    const XYZ invalid = XYZ::ConstructInvalid();
    const XYZ a(1, 2, 3);
    const XYZ b(-4, 5, 0.5);
    ExpectCoordinates(a + b, -3, 7, 3.5);
    ExpectCoordinates(a - b, 5, -3, 2.5);
    ExpectCoordinates(a * 2.0, 2, 4, 6);
    ExpectCoordinates(a * -0.5, -0.5, -1, -1.5);
    // XYZ * XYZ is the dot product while XYZ * double scales: 1*-4 + 2*5 + 3*0.5 = 7.5.
    EXPECT_DOUBLE_EQ(a * b, -4 + 10 + 1.5);
    EXPECT_DOUBLE_EQ(a.DotProduct(b), -4 + 10 + 1.5);
    ExpectCoordinates(a.negate(), -1, -2, -3);
    // Results from invalid operands are valid: only ConstructInvalid and a
    // failed Normalize produce invalid values.
    EXPECT_TRUE((invalid + invalid).IsValid());
    EXPECT_TRUE((invalid * 3.0).IsValid());
    EXPECT_TRUE(invalid.negate().IsValid());
    EXPECT_TRUE(invalid.CrossProduct(a).IsValid());
    // Both operands must be unchanged after every operation above, negate included.
    ExpectCoordinates(a, 1, 2, 3);
    ExpectCoordinates(b, -4, 5, 0.5);
}

TEST(XYZTest, CrossProductFollowsRightHandRule) {
    struct Case { XYZ a, b, expected; };
    // For example, (1,2,3) x (4,5,6) = (2*6-3*5, 3*1... wait, see below.
    const std::vector<Case> cases = {
        {XYZ(1, 0, 0), XYZ(0, 1, 0), XYZ(0, 0, 1)},
        {XYZ(0, 1, 0), XYZ(1, 0, 0), XYZ(0, 0, -1)},
        {XYZ(0, 1, 0), XYZ(0, 0, 1), XYZ(1, 0, 0)},
        {XYZ(1, 2, 3), XYZ(4, 5, 6), XYZ(-3, 6, -3)},
        {XYZ(2, 2, 2), XYZ(1, 1, 1), XYZ(0, 0, 0)},
    };
    for (const auto& c : cases) {
        const XYZ r = c.a.CrossProduct(c.b);
        // Exact equality is fine here because integer inputs give exact products; the failure
        // message relies on the XYZ stream operator tested at the end.
        EXPECT_EQ(r, c.expected) << c.a << " x " << c.b << " gave " << r;
        EXPECT_TRUE(r.IsValid());
    }
}

TEST(XYZTest, MagnitudeAndNormalize) {
    EXPECT_DOUBLE_EQ(XYZ(0, 3, 4).magnitude(), 5.0);
    EXPECT_DOUBLE_EQ(XYZ().magnitude(), 0.0);

    ExpectCoordinates(XYZ(0, 3, 4).Normalize(), 0, 0.6, 0.8, true);
    // A zero-length vector cannot be normalised, so the result is zeros flagged invalid; negative
    // zeros count as zero.
    ExpectCoordinates(XYZ(0, 0, 0).Normalize(), 0, 0, 0, false);
    ExpectCoordinates(XYZ(-0.0, 0, -0.0).Normalize(), 0, 0, 0, false);

    // No tolerance: a tiny but non-zero vector is still normalised.
    const XYZ tiny = XYZ(1e-150, 0, 0).Normalize();
    ExpectCoordinates(tiny, 1, 0, 0, true);

    // An invalid input of non-zero length normalises to a valid unit vector.
    XYZ flagged(2, 0, 0);
    // `valid` is public, so setting it directly gives an invalid vector of non-zero length, which
    // ConstructInvalid cannot produce.
    flagged.valid = false;
    ExpectCoordinates(flagged.Normalize(), 1, 0, 0, true);
}

TEST(XYZTest, AngleTo) {
    struct Case { XYZ a, b; double expected; };
    // Any pair containing a zero vector is expected to give angle 0, not NaN.
    const std::vector<Case> cases = {
        {XYZ(1, 0, 0), XYZ(-2, 0, 0), kPi},
        {XYZ(1, 0, 0), XYZ(3, 0, 0), 0.0},
        {XYZ(1, 0, 0), XYZ(0, 5, 0), kPi / 2},
        {XYZ(1, 1, 0), XYZ(1, 0, 0), kPi / 4},
        {XYZ(1, 0, 0), XYZ(), 0.0},
        {XYZ(), XYZ(0, 0, 7), 0.0},
        {XYZ(), XYZ(), 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.a.AngleTo(c.b), c.expected, 1e-12) << c.a << " to " << c.b;
    }
    // Rounding may push the cosine of (anti)parallel vectors past +-1; the
    // clamp keeps the result finite instead of NaN.
    const XYZ v(0.1, 0.2, 0.3);
    EXPECT_FALSE(std::isnan(v.AngleTo(v * 3.0)));
    // The looser 1e-7 is needed because acos is steep near 1: acos(1 - 1e-16) is about 1.4e-8.
    EXPECT_NEAR(v.AngleTo(v * 3.0), 0.0, 1e-7);
    EXPECT_NEAR(v.AngleTo(v * -7.0), kPi, 1e-7);
}

TEST(XYZTest, ExactEquality) {
    EXPECT_TRUE(XYZ(1, 2, 3) == XYZ(1, 2, 3));
    EXPECT_FALSE(XYZ(1, 2, 3) == XYZ(1, 2, 3.0000000001));
    EXPECT_TRUE(XYZ(1, 2, 3) != XYZ(1, 2, 3.0000000001));
    // 0.1 + 0.2 is not exactly 0.3 in double arithmetic, so exact comparison reports a difference.
    EXPECT_TRUE(XYZ(0.1 + 0.2, 0, 0) != XYZ(0.3, 0, 0));
}

TEST(XYZTest, RoundTo) {
    struct Case { XYZ in; int n; XYZ expected; };
    // A negative n rounds to tens or hundreds: with n = -2, 1234.5 becomes 1200, -1250 becomes
    // -1300 (half away from zero) and 49 becomes 0.
    const std::vector<Case> cases = {
        {XYZ(1.234, -5.678, 9.999), 2, XYZ(1.23, -5.68, 10.0)},
        {XYZ(2.5, -2.5, 0.4), 0, XYZ(3, -3, 0)},       // half away from zero
        {XYZ(1234.5, -1250, 49), -2, XYZ(1200, -1300, 0)},
        {XYZ(0.1234567, 1.0000004, -7.7777776), 6, XYZ(0.123457, 1.0, -7.777778)},
    };
    for (const auto& c : cases) {
        XYZ p = c.in;
        p.roundTo(c.n);
        // Compared with a tolerance because results such as 1.23 are not exactly representable.
        EXPECT_NEAR(p.X(), c.expected.X(), 1e-12) << c.in << " to " << c.n;
        EXPECT_NEAR(p.Y(), c.expected.Y(), 1e-12) << c.in << " to " << c.n;
        EXPECT_NEAR(p.Z(), c.expected.Z(), 1e-12) << c.in << " to " << c.n;
    }
}

TEST(XYZTest, RoundToLeavesCoordinatesThatWouldOverflowUnchanged) {
    // A quarter of the largest double times 10 overflows to infinity, so that coordinate must come
    // back unchanged rather than as infinity or NaN.
    const double big = std::numeric_limits<double>::max() / 4;
    XYZ p(big, 1.26, -big);
    p.roundTo(1);  // big * 10 overflows; 1.26 rounds normally
    EXPECT_EQ(p.X(), big);
    EXPECT_DOUBLE_EQ(p.Y(), 1.3);
    EXPECT_EQ(p.Z(), -big);

    // A precision so large that the factor itself is infinite.
    XYZ q(1.5, -2.25, 0.0);
    // 10^400 is infinite, and 0.0 times infinity is NaN, which is why Z is also checked for NaN.
    q.roundTo(400);
    EXPECT_EQ(q, XYZ(1.5, -2.25, 0.0));
    EXPECT_FALSE(std::isnan(q.Z()));

    // A precision so small that the factor underflows to zero.
    XYZ r(1.5, -2.25, 0.0);
    // 10^-400 underflows to zero, and dividing by it would give NaN or infinity.
    r.roundTo(-400);
    EXPECT_FALSE(std::isnan(r.X()) || std::isnan(r.Y()) || std::isnan(r.Z()));

    // Infinite coordinates stay infinite, NaN stays NaN, nothing else changes.
    const double inf = std::numeric_limits<double>::infinity();
    XYZ s(inf, std::nan(""), 0.44);
    // 0.44 to one place gives 0.4.
    s.roundTo(1);
    EXPECT_EQ(s.X(), inf);
    EXPECT_TRUE(std::isnan(s.Y()));
    EXPECT_DOUBLE_EQ(s.Z(), 0.4);
}

TEST(XYZTest, RoundToKeepsValidityFlag) {
    XYZ p = XYZ::ConstructInvalid();
    p.roundTo(3);
    EXPECT_FALSE(p.IsValid());
}

TEST(XYZTest, SpaceDelimitedString) {
    EXPECT_EQ(XYZ(1, 2.5, -3).GetAsSpaceDelimitedString(), "1.000000 2.500000 -3.000000");
    // Six fixed decimals: 4e-7 prints as 0.000000 and -6e-7 as -0.000001.
    EXPECT_EQ(XYZ(0.0000004, 1e6, -0.0000006).GetAsSpaceDelimitedString(),
              "0.000000 1000000.000000 -0.000001");
    EXPECT_EQ(XYZ::ConstructInvalid().GetAsSpaceDelimitedString(), "0.000000 0.000000 0.000000");
}

TEST(XYZTest, SpaceDelimitedStringIgnoresGlobalLocale) {
    // A locale with a decimal comma must not leak into the text that files and
    // logs receive.
    struct CommaPunct : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // locale::global returns the previous locale, which is restored before EXPECT_EQ so a failure
    // cannot leave the comma locale active for later tests; the std::locale takes ownership of the
    // facet allocated with new.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    const std::string text = XYZ(1, 2.5, -3).GetAsSpaceDelimitedString();
    std::locale::global(previous);
    EXPECT_EQ(text, "1.000000 2.500000 -3.000000");
}

TEST(XYZTest, StreamOutputUsesStreamFormat) {
    std::ostringstream plain;
    plain << XYZ(1, 2.5, -3);
    // With default stream settings the coordinates print in shortest general form: 1, 2.5, -3.
    EXPECT_EQ(plain.str(), "(1, 2.5, -3)");

    std::ostringstream fixed;
    fixed << std::fixed << std::setprecision(2) << XYZ(1, 2.5, -3);
    // Manipulators already set on the stream apply to each coordinate.
    EXPECT_EQ(fixed.str(), "(1.00, 2.50, -3.00)");
}
