#include "mesh/Operations/ElementQuality.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace Vorn {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Unsigned angle between two vectors, 0 to pi; 0 when either has no length.
double Angle(const XYZ& u, const XYZ& v) { return std::atan2(u.CrossProduct(v).magnitude(), u.DotProduct(v)); }

// gmsh's smooth step of a corner angle's deviation x from the ideal angle:
// S(x) = (atan(a (x + w)) + atan(a (w - x))) / (2 atan(a w)).
double AngleStep(double x, double a, double w)
{
    return (std::atan(a * (x + w)) + std::atan(a * (w - x))) / (2 * std::atan(a * w));
}

// sigma_min / sigma_max of the corner Jacobian [e1 e2] in the plane of the
// unit normal, mapped from the ideal corner W (edges of unit length at
// refAngle): M = J W^-1, signed by det M. 0 for an edge without length.
double CornerIsotropy(const XYZ& e1, const XYZ& e2, const XYZ& normal, double refAngle)
{
    const double len1 = e1.magnitude();
    if (!(len1 > 0) || !(e2.magnitude() > 0)) return 0.0;
    // In-plane coordinates: t1 along e1, t2 = normal x t1.
    const XYZ t1 = e1 * (1.0 / len1);
    const XYZ t2 = normal.CrossProduct(t1);
    const double a11 = len1, a12 = e2.DotProduct(t1), a22 = e2.DotProduct(t2);
    // W = [(1, 0), (cos r, sin r)] as columns; W^-1 = [[1, -cot r], [0, 1/sin r]].
    const double s = std::sin(refAngle), co = std::cos(refAngle);
    const double m11 = a11, m12 = (-co * a11 + a12) / s, m22 = a22 / s;
    const double frob = m11 * m11 + m12 * m12 + m22 * m22;
    const double detM = m11 * m22;
    if (!(frob > 0)) return 0.0;
    const double disc = std::sqrt(std::max(0.0, frob * frob - 4 * detM * detM));
    const double sMax2 = (frob + disc) / 2, sMin2 = std::max(0.0, (frob - disc) / 2);
    return std::sqrt(sMin2 / sMax2) * (detM < 0 ? -1.0 : 1.0);
}

double TriangleQuality(const std::vector<XYZ>& p, QualityMeasure measure)
{
    const XYZ cross = (p[1] - p[0]).CrossProduct(p[2] - p[0]);
    const double twiceArea = cross.magnitude();
    const double l0 = (p[1] - p[0]).magnitude(), l1 = (p[2] - p[1]).magnitude(), l2 = (p[0] - p[2]).magnitude();
    const double scale = std::max({l0, l1, l2});
    if (!(scale > 0) || !(twiceArea > 1e-14 * scale * scale)) {
        // No corner has an orientation: gmsh's angleShape calls such a
        // triangle flipped and gives it the most negative double.
        return measure == QualityMeasure::ANGLE_SHAPE ? std::numeric_limits<double>::lowest() : 0.0;
    }
    const XYZ normal = cross * (1.0 / twiceArea);
    const double sin60 = std::sqrt(3.0) / 2;
    double result = std::numeric_limits<double>::max();
    switch (measure) {
        case QualityMeasure::MIN_SJ:
            // Smallest 2A / (|e1| |e2|) / sin 60 over the corners.
            for (std::size_t i = 0; i < 3; ++i) {
                const double e1 = (p[(i + 1) % 3] - p[i]).magnitude(), e2 = (p[(i + 2) % 3] - p[i]).magnitude();
                result = std::min(result, twiceArea / (e1 * e2) / sin60);
            }
            return result;
        case QualityMeasure::MIN_SICN:
            // 4 sqrt(3) A / (l0^2 + l1^2 + l2^2), with 2A = twiceArea.
            return 2 * std::sqrt(3.0) * twiceArea / (l0 * l0 + l1 * l1 + l2 * l2);
        case QualityMeasure::MIN_SIGE:
            // (2 / (3 sqrt 3)) det J (1/(l0 l1) + 1/(l1 l2) + 1/(l2 l0)),
            // det J = 2A; the equilateral triangle measures 1.
            return 2 / (3 * std::sqrt(3.0)) * twiceArea * (1 / (l0 * l1) + 1 / (l1 * l2) + 1 / (l2 * l0));
        case QualityMeasure::GAMMA:
            // 2 r / R with r = 2A / P and R = l0 l1 l2 / (4A):
            // 16 A^2 / (P l0 l1 l2) = 4 (2A)^2 / (P l0 l1 l2).
            return 4 * twiceArea * twiceArea / ((l0 + l1 + l2) * l0 * l1 * l2);
        case QualityMeasure::MIN_ISOTROPY:
            for (std::size_t i = 0; i < 3; ++i) {
                result = std::min(result, CornerIsotropy(p[(i + 1) % 3] - p[i], p[(i + 2) % 3] - p[i], normal,
                                                         kPi / 3));
            }
            return result;
        case QualityMeasure::ANGLE_SHAPE:
            // Smallest S(angle - 60 deg; a = 500, w = pi/9) over the corners.
            for (std::size_t i = 0; i < 3; ++i) {
                const double angle = Angle(p[(i + 1) % 3] - p[i], p[(i + 2) % 3] - p[i]);
                result = std::min(result, AngleStep(angle - kPi / 3, 500, kPi / 9));
            }
            return result;
    }
    return 0.0;
}

double QuadrangleQuality(const std::vector<XYZ>& p, QualityMeasure measure)
{
    // Corner i: e1 to the next node, e2 to the previous one, c = e1 x e2.
    XYZ e1[4], e2[4], c[4];
    double scale = 0.0, largestCross = 0.0;
    std::size_t largest = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        e1[i] = p[(i + 1) % 4] - p[i];
        e2[i] = p[(i + 3) % 4] - p[i];
        c[i] = e1[i].CrossProduct(e2[i]);
        scale = std::max(scale, e1[i].magnitude());
        if (c[i].magnitude() > largestCross) {
            largestCross = c[i].magnitude();
            largest = i;
        }
    }
    if (!(scale > 0) || !(largestCross > 1e-14 * scale * scale)) return 0.0;
    // The normal at the centre, dX x dY at xi = eta = 0, is (p2 - p0) x (p3 - p1)
    // up to a positive factor; a bow-tie has none and takes its largest corner's.
    XYZ normal = (p[2] - p[0]).CrossProduct(p[3] - p[1]);
    if (!(normal.magnitude() > 1e-14 * scale * scale)) normal = c[largest];
    normal = normal * (1.0 / normal.magnitude());

    double result = std::numeric_limits<double>::max();
    switch (measure) {
        case QualityMeasure::MIN_SJ:
        case QualityMeasure::MIN_SIGE:
            // Smallest det J / (|dX| |dY|) = (c . n) / (|e1| |e2|) over the corners.
            for (std::size_t i = 0; i < 4; ++i) {
                const double lengths = e1[i].magnitude() * e2[i].magnitude();
                result = std::min(result, lengths > 0 ? c[i].DotProduct(normal) / lengths : 0.0);
            }
            return result;
        case QualityMeasure::MIN_SICN: {
            // Smallest s 2 |c| / (|e1|^2 + |e2|^2), s = -1 where c points against
            // the normal of the first three nodes.
            const XYZ first = (p[1] - p[0]).CrossProduct(p[2] - p[0]);
            for (std::size_t i = 0; i < 4; ++i) {
                const double squares = e1[i].DotProduct(e1[i]) + e2[i].DotProduct(e2[i]);
                const double sign = c[i].DotProduct(first) < 0 ? -1.0 : 1.0;
                result = std::min(result, squares > 0 ? sign * 2 * c[i].magnitude() / squares : 0.0);
            }
            return result;
        }
        case QualityMeasure::GAMMA: {
            // s (1 - d / 90 deg), d the largest deviation of a corner angle
            // from 90 deg, s = -1 when a corner turns against corner 1.
            double deviation = 0.0;
            for (std::size_t i = 0; i < 4; ++i) {
                deviation = std::max(deviation, std::fabs(Angle(e1[i], e2[i]) - kPi / 2));
            }
            const bool turned = c[1].DotProduct(c[2]) < 0 || c[1].DotProduct(c[3]) < 0 || c[1].DotProduct(c[0]) < 0;
            return (turned ? -1.0 : 1.0) * (1.0 - deviation / (kPi / 2));
        }
        case QualityMeasure::MIN_ISOTROPY:
            for (std::size_t i = 0; i < 4; ++i) {
                result = std::min(result, CornerIsotropy(e1[i], e2[i], normal, kPi / 2));
            }
            return result;
        case QualityMeasure::ANGLE_SHAPE: {
            // Smallest S(angle(dX, dY) - 90 deg; a = 100, w = pi/4) over the
            // corners, edge midpoints and centre of the bilinear map:
            // dX = ((1 - eta)(p1 - p0) + (1 + eta)(p2 - p3)) / 4,
            // dY = ((1 - xi)(p3 - p0) + (1 + xi)(p2 - p1)) / 4.
            static const double kXi[9] = {-1, 1, 1, -1, 0, 1, 0, -1, 0};
            static const double kEta[9] = {-1, -1, 1, 1, -1, 0, 1, 0, 0};
            for (std::size_t k = 0; k < 9; ++k) {
                const XYZ dX = (p[1] - p[0]) * (1 - kEta[k]) + (p[2] - p[3]) * (1 + kEta[k]);
                const XYZ dY = (p[3] - p[0]) * (1 - kXi[k]) + (p[2] - p[1]) * (1 + kXi[k]);
                result = std::min(result, AngleStep(Angle(dX, dY) - kPi / 2, 100, kPi / 4));
            }
            return result;
        }
    }
    return 0.0;
}

}  // namespace

const char* QualityMeasureName(QualityMeasure measure)
{
    switch (measure) {
        case QualityMeasure::MIN_SJ: return "minSJ";
        case QualityMeasure::MIN_SICN: return "minSICN";
        case QualityMeasure::MIN_SIGE: return "minSIGE";
        case QualityMeasure::GAMMA: return "gamma";
        case QualityMeasure::MIN_ISOTROPY: return "minIsotropy";
        case QualityMeasure::ANGLE_SHAPE: return "angleShape";
    }
    return "";
}

double ElementQuality(const std::vector<XYZ>& p, QualityMeasure measure)
{
    const int value = static_cast<int>(measure);
    if (value < 1 || value > 6) {
        throw std::invalid_argument("ElementQuality: unknown quality measure " + std::to_string(value) + ".");
    }
    if (p.size() == 3) return TriangleQuality(p, measure);
    if (p.size() == 4) return QuadrangleQuality(p, measure);
    throw std::invalid_argument("ElementQuality: an element of " + std::to_string(p.size()) +
                                " corners is neither a triangle nor a quadrangle.");
}

}  // namespace Vorn
