#include "mesh/Operations/ElementQuality.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Vorn {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Corner {
    double det = 0.0;    // det J in the element plane (signed by the normal)
    double len1 = 0.0;   // |e1|
    double len2 = 0.0;   // |e2|
    double angle = 0.0;  // corner angle, reflex (> pi) when det < 0
    double icnF = 0.0;   // Frobenius inverse condition number of M
    double icn2 = 0.0;   // sigma_min / sigma_max of M, signed
};

// Corner i of the polygon against the ideal corner with angle refAngle.
Corner MeasureCorner(const std::vector<XYZ>& p, std::size_t i, const XYZ& normal, double refAngle)
{
    const std::size_t n = p.size();
    const XYZ e1 = p[(i + 1) % n] - p[i];
    const XYZ e2 = p[(i + n - 1) % n] - p[i];
    Corner c;
    c.len1 = e1.magnitude();
    c.len2 = e2.magnitude();
    c.det = e1.CrossProduct(e2).DotProduct(normal);
    const double unsignedAngle = std::atan2(std::fabs(c.det), e1.DotProduct(e2));
    c.angle = c.det < 0 ? 2 * kPi - unsignedAngle : unsignedAngle;
    // In-plane coordinates: t1 along e1, t2 = normal x t1.
    if (c.len1 <= 0 || c.len2 <= 0) return c;
    const XYZ t1 = e1 * (1.0 / c.len1);
    const XYZ t2 = normal.CrossProduct(t1);
    const double a11 = c.len1, a21 = 0.0;
    const double a12 = e2.DotProduct(t1), a22 = e2.DotProduct(t2);
    // W = [(1, 0), (cos r, sin r)] as columns; W^-1 = [[1, -cot r], [0, 1/sin r]].
    const double s = std::sin(refAngle), co = std::cos(refAngle);
    const double m11 = a11, m21 = a21;
    const double m12 = (-co * a11 + a12) / s, m22 = (-co * a21 + a22) / s;
    const double frob = m11 * m11 + m12 * m12 + m21 * m21 + m22 * m22;
    const double detM = m11 * m22 - m12 * m21;
    if (frob <= 0) return c;
    c.icnF = 2 * detM / frob;
    const double disc = std::sqrt(std::max(0.0, frob * frob - 4 * detM * detM));
    const double sMax2 = (frob + disc) / 2, sMin2 = std::max(0.0, (frob - disc) / 2);
    c.icn2 = std::sqrt(sMin2 / sMax2) * (detM < 0 ? -1.0 : 1.0);
    return c;
}

// The gradient of the linear interpolant on a triangle errs in proportion to
// its circumradius R (large angles hurt, small ones do not); scaled by the
// root mean square edge length, l_rms / (sqrt(3) R) is 1 for the equilateral
// triangle and goes to 0 as the largest angle opens to 180 degrees.
double GradientQuality(const XYZ& a, const XYZ& b, const XYZ& c, double area)
{
    const double la = (b - a).magnitude(), lb = (c - b).magnitude(), lc = (a - c).magnitude();
    const double product = la * lb * lc;
    if (!(product > 0)) return 0.0;
    const double rms = std::sqrt((la * la + lb * lb + lc * lc) / 3);
    const double circumradius = product / (4 * area);
    return area > 0 ? rms / (std::sqrt(3.0) * circumradius) : 0.0;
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
    const std::size_t n = p.size();
    if (n != 3 && n != 4) {
        throw std::invalid_argument("ElementQuality: an element of " + std::to_string(n) +
                                    " corners is neither a triangle nor a quadrangle.");
    }
    // Element normal: of the two edges at the first corner for a triangle, of
    // the diagonals for a quadrangle (also for a warped one).
    const XYZ rawNormal = n == 3 ? (p[1] - p[0]).CrossProduct(p[2] - p[0]) : (p[2] - p[0]).CrossProduct(p[3] - p[1]);
    const double normalLength = rawNormal.magnitude();
    double scale = 0.0;
    for (std::size_t i = 0; i < n; ++i) scale = std::max(scale, (p[(i + 1) % n] - p[i]).magnitude());
    if (!(normalLength > 1e-14 * scale * scale) || !(scale > 0)) return 0.0;
    const XYZ normal = rawNormal * (1.0 / normalLength);
    const double refAngle = n == 3 ? kPi / 3 : kPi / 2;

    std::vector<Corner> corners;
    for (std::size_t i = 0; i < n; ++i) corners.push_back(MeasureCorner(p, i, normal, refAngle));

    double result = 1e300;
    switch (measure) {
        case QualityMeasure::MIN_SJ:
            for (const Corner& c : corners) {
                const double sj = c.len1 > 0 && c.len2 > 0 ? c.det / (c.len1 * c.len2) / std::sin(refAngle) : 0.0;
                result = std::min(result, sj);
            }
            return result;
        case QualityMeasure::MIN_SICN:
            for (const Corner& c : corners) result = std::min(result, c.icnF);
            return result;
        case QualityMeasure::MIN_ISOTROPY:
            for (const Corner& c : corners) result = std::min(result, c.icn2);
            return result;
        case QualityMeasure::MIN_SIGE: {
            if (n == 3) return GradientQuality(p[0], p[1], p[2], normalLength / 2);
            // The triangle at each corner, against the right isosceles corner
            // triangle of the square (every right triangle scores the same).
            const double square = 2 * std::sqrt(2.0) / 3;
            for (std::size_t i = 0; i < n; ++i) {
                const double q = GradientQuality(p[(i + n - 1) % n], p[i], p[(i + 1) % n], std::fabs(corners[i].det) / 2);
                result = std::min(result, (corners[i].det < 0 ? -1.0 : 1.0) * std::min(1.0, q / square));
            }
            return result;
        }
        case QualityMeasure::ANGLE_SHAPE: {
            double deviation = 0.0;
            for (const Corner& c : corners) deviation = std::max(deviation, std::fabs(c.angle - refAngle));
            return 1.0 - deviation / (n == 3 ? kPi - refAngle : refAngle);
        }
        case QualityMeasure::GAMMA: {
            double perimeter = 0.0;
            double product = 1.0;
            for (std::size_t i = 0; i < n; ++i) {
                const double length = (p[(i + 1) % n] - p[i]).magnitude();
                perimeter += length;
                product *= length;
            }
            if (n == 3) {
                const double area = normalLength / 2;
                // 2 r / R with r = 2 area / perimeter and R = abc / (4 area).
                return product > 0 ? 16 * area * area / (perimeter * product) : 0.0;
            }
            const double area = normalLength / 2;  // half the diagonals' cross product
            const double longerDiagonal = std::max((p[2] - p[0]).magnitude(), (p[3] - p[1]).magnitude());
            const double inner = area / (perimeter / 2);
            return std::sqrt(2.0) * inner / (longerDiagonal / 2);
        }
    }
    return 0.0;
}

}  // namespace Vorn
