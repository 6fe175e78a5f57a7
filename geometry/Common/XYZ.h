#pragma once
// Point and vector value of the engine: three coordinates and a validity flag.
//
// Header-only on purpose: every library that includes it compiles its own
// copy, and all copies behave identically. Operations that may fail to produce
// a point return an invalid XYZ (coordinates 0, 0, 0) instead of throwing.
#include <algorithm>
#include <cmath>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>

namespace Vorn {

class XYZ {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool valid = true;

    XYZ(double xValue = 0.0, double yValue = 0.0, double zValue = 0.0)
        : x(xValue), y(yValue), z(zValue), valid(true) {}

    static XYZ ConstructInvalid() {
        XYZ result;
        result.valid = false;
        return result;
    }

    double X() const { return x; }
    double Y() const { return y; }
    double Z() const { return z; }
    bool IsValid() const { return valid; }

    XYZ operator+(const XYZ& other) const { return XYZ(x + other.x, y + other.y, z + other.z); }
    XYZ operator-(const XYZ& other) const { return XYZ(x - other.x, y - other.y, z - other.z); }
    XYZ operator*(double factor) const { return XYZ(x * factor, y * factor, z * factor); }
    double operator*(const XYZ& other) const { return DotProduct(other); }

    double DotProduct(const XYZ& other) const {
        return x * other.x + y * other.y + z * other.z;
    }

    XYZ CrossProduct(const XYZ& other) const {
        return XYZ(y * other.z - z * other.y, z * other.x - x * other.z, x * other.y - y * other.x);
    }

    XYZ negate() const { return XYZ(-x, -y, -z); }

    double magnitude() const { return std::sqrt(x * x + y * y + z * z); }

    // Unit vector in the same direction. No tolerance: only an exactly zero
    // vector fails, and then the result is (0, 0, 0) marked invalid.
    XYZ Normalize() const {
        const double length = magnitude();
        if (length == 0.0) {
            return ConstructInvalid();
        }
        return XYZ(x / length, y / length, z / length);
    }

    // Angle in radians (0 to pi); 0 when either vector has length 0.
    double AngleTo(const XYZ& other) const {
        const double length = magnitude();
        const double otherLength = other.magnitude();
        if (length == 0.0 || otherLength == 0.0) {
            return 0.0;
        }
        double cosine = DotProduct(other) / (length * otherLength);
        cosine = std::min(cosine, 1.0);
        cosine = std::max(cosine, -1.0);
        return std::acos(cosine);
    }

    // Exact comparison of the coordinates; the validity flags are not compared.
    bool operator==(const XYZ& other) const {
        return x == other.x && y == other.y && z == other.z;
    }
    bool operator!=(const XYZ& other) const { return !(*this == other); }

    // Rounds the coordinates in place to n decimal places (half away from zero;
    // a negative n rounds to tens, hundreds, ...). A coordinate whose scaled
    // value or rounded result is not finite (huge values, huge n, NaN or
    // infinite input) is left unchanged rather than turned into inf or NaN.
    void roundTo(int n) {
        const double factor = std::pow(10.0, n);
        roundCoordinate(x, factor);
        roundCoordinate(y, factor);
        roundCoordinate(z, factor);
    }

    // "x y z", each in fixed notation with six decimals, independent of the
    // global locale.
    std::string GetAsSpaceDelimitedString() const {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out.setf(std::ios::fixed, std::ios::floatfield);
        out.precision(6);
        out << x << ' ' << y << ' ' << z;
        return out.str();
    }

private:
    static void roundCoordinate(double& value, double factor) {
        const double scaled = value * factor;
        if (!std::isfinite(scaled)) {
            return;
        }
        const double rounded = std::round(scaled) / factor;
        if (std::isfinite(rounded)) {
            value = rounded;
        }
    }
};

// "(x, y, z)" in the stream's current number format.
inline std::ostream& operator<<(std::ostream& stream, const XYZ& point) {
    return stream << "(" << point.x << ", " << point.y << ", " << point.z << ")";
}

}  // namespace Vorn
