/*
 * Implements the three value types. Line and Ray normalise their direction when built and take
 * their validity from it. Segment keeps both endpoints and derives its unit direction and length
 * only when they differ. Distance, closest-point and containment queries project the point onto
 * the direction (for Segment, onto end − start via projectionParameter). They then clamp the
 * parameter to the part each type covers: nothing for Line, s ≥ 0 for Ray, [0, 1] for Segment. All
 * three parallel tests share DirectionsParallel.
 */
#include "python/Common/LineRaySegment.h"

#include <algorithm>
#include <cmath>

namespace Vorn {

namespace {

// Two unit directions are parallel (or anti-parallel) when the magnitude of
// their dot product lies strictly within tolerance of 1.
bool DirectionsParallel(const XYZ& first, const XYZ& second, double tolerance) {
    // Example: a dot product of −0.9999999 gives |0.9999999 − 1| = 1e-7, parallel for tolerance
    // 1e-6. A zero direction gives dot 0, so it is never parallel for a tolerance up to 1.
    return tolerance > std::fabs(std::fabs(first.DotProduct(second)) - 1.0);
}

// A NaN input comes out as 0, because std::max(0.0, NaN) returns its first argument.
double Clamp01(double value) { return std::min(1.0, std::max(0.0, value)); }

}  // namespace

// ---------------------------------------------------------------- Line

Line::Line(const XYZ& point, const XYZ& direction)
    : m_point(point), m_direction(direction.Normalize()), m_valid(m_direction.IsValid()) {}

Line Line::FromTwoPoints(const XYZ& first, const XYZ& second) {
    // The direction is second − first, so two equal points give an invalid line.
    return Line(first, second - first);
}

XYZ Line::PointAt(double t) const { return m_point + m_direction * t; }

double Line::DistanceToPoint(const XYZ& point) const {
    // Removes the component of v along the unit direction. Example: point (3,4,0) against the
    // x-axis through the origin gives v·d = 3, remainder (0,4,0), distance 4.
    const XYZ v = point - m_point;
    return (v - m_direction * v.DotProduct(m_direction)).magnitude();
}

XYZ Line::ClosestPoint(const XYZ& point) const {
    const XYZ v = point - m_point;
    return m_point + m_direction * v.DotProduct(m_direction);
}

bool Line::IsParallelTo(const Line& other, double tolerance) const {
    return DirectionsParallel(m_direction, other.m_direction, tolerance);
}

// The comparison is strict: a point exactly tolerance away is not contained.
bool Line::Contains(const XYZ& point, double tolerance) const {
    return tolerance > DistanceToPoint(point);
}

double Line::DistanceToLine(const Line& other) const {
    // Parallel lines use a fixed 1e-6 threshold, independent of any caller tolerance, and measure
    // from the other line's point, where the cross product would be near zero.
    if (std::fabs(std::fabs(m_direction.DotProduct(other.m_direction)) - 1.0) < 1e-6) {
        return DistanceToPoint(other.m_point);
    }
    const XYZ normal = m_direction.CrossProduct(other.m_direction);
    const double normalLength = normal.magnitude();
    // Reached when a direction is the zero vector of an invalid line, which then reports distance
    // 0.
    if (normalLength < 1e-10) {
        return 0.0;
    }
    // Skew lines project the offset onto the common normal. Example: the x-axis and a y-direction
    // line through (0,0,5) give normal (0,0,1) and distance 5.
    return std::fabs(normal.DotProduct(m_point - other.m_point)) / normalLength;
}

// ---------------------------------------------------------------- Ray

Ray::Ray(const XYZ& origin, const XYZ& direction)
    : m_origin(origin), m_direction(direction.Normalize()), m_valid(m_direction.IsValid()) {}

Ray Ray::FromTwoPoints(const XYZ& origin, const XYZ& through) {
    return Ray(origin, through - origin);
}

XYZ Ray::PointAt(double t) const {
    // Negative parameters lie behind the origin, outside the ray.
    if (t < 0.0) {
        return XYZ::ConstructInvalid();
    }
    return m_origin + m_direction * t;
}

double Ray::DistanceToPoint(const XYZ& point) const {
    const XYZ v = point - m_origin;
    const double s = v.DotProduct(m_direction);
    // A point behind the origin is nearest to the origin itself. Example: origin 0, direction
    // (1,0,0), point (−3,4,0) gives s = −3 and distance 5.
    if (s < 0.0) {
        return v.magnitude();
    }
    return (v - m_direction * s).magnitude();
}

XYZ Ray::ClosestPoint(const XYZ& point) const {
    const double s = (point - m_origin).DotProduct(m_direction);
    if (s < 0.0) {
        return m_origin;
    }
    return m_origin + m_direction * s;
}

bool Ray::IsParallelTo(const Ray& other, double tolerance) const {
    return DirectionsParallel(m_direction, other.m_direction, tolerance);
}

bool Ray::Contains(const XYZ& point, double tolerance) const {
    const double s = (point - m_origin).DotProduct(m_direction);
    // Points behind the origin by less than tolerance still go on to the distance test.
    if (s < -tolerance) {
        return false;
    }
    return tolerance > DistanceToPoint(point);
}

double Ray::GetParameterOfClosestPoint(const XYZ& point) const {
    const double s = (point - m_origin).DotProduct(m_direction);
    return s > 0.0 ? s : 0.0;
}

// ---------------------------------------------------------------- Segment

Segment::Segment(const XYZ& start, const XYZ& end) : m_start(start), m_end(end) {
    const XYZ w = end - start;
    const double length = w.magnitude();
    // Only an exactly zero length is invalid; any nonzero length, however tiny, is normalised by
    // division.
    if (length != 0.0) {
        m_direction = XYZ(w.X() / length, w.Y() / length, w.Z() / length);
        m_length = length;
        m_valid = true;
    } else {
        m_direction = XYZ::ConstructInvalid();
        m_length = 0.0;
        m_valid = false;
    }
}

XYZ Segment::GetMidpoint() const { return (m_start + m_end) * 0.5; }

XYZ Segment::PointAt(double t) const {
    if (t < 0.0 || t > 1.0) {
        return XYZ::ConstructInvalid();
    }
    return m_start + (m_end - m_start) * t;
}

double Segment::projectionParameter(const XYZ& point) const {
    const XYZ w = m_end - m_start;
    const double squaredLength = w.DotProduct(w);
    // A zero-length segment answers every query from its start point.
    if (squaredLength == 0.0) {
        return 0.0;
    }
    // Example: start (0,0,0), end (2,0,0), point (3,1,0) gives 6 / 4 = 1.5, beyond the end.
    return (point - m_start).DotProduct(w) / squaredLength;
}

double Segment::DistanceToPoint(const XYZ& point) const {
    const double c = projectionParameter(point);
    if (c < 0.0) {
        return (point - m_start).magnitude();
    }
    // With c = 1.5 from the example above, the distance is measured to the end, giving √2.
    if (c > 1.0) {
        return (point - m_end).magnitude();
    }
    return (point - (m_start + (m_end - m_start) * c)).magnitude();
}

XYZ Segment::ClosestPoint(const XYZ& point) const {
    const double c = projectionParameter(point);
    // The length test also catches a zero-length segment, whose parameter is 0 anyway.
    if (c < 0.0 || m_length == 0.0) {
        return m_start;  // as stored, with its own flag
    }
    if (c > 1.0) {
        return m_end;
    }
    return m_start + (m_end - m_start) * c;
}

bool Segment::IsParallelTo(const Segment& other, double tolerance) const {
    return DirectionsParallel(m_direction, other.m_direction, tolerance);
}

bool Segment::Contains(const XYZ& point, double tolerance) const {
    return tolerance > DistanceToPoint(point);
}

double Segment::GetParameterOfClosestPoint(const XYZ& point) const {
    return Clamp01(projectionParameter(point));
}

double Segment::DistanceToSegment(const Segment& other) const {
    // Closest points of two segments (parameters s on this one, t on the
    // other), minimising |S1 + s d1 - S2 - t d2| over [0, 1] x [0, 1].
    const XYZ d1 = m_end - m_start;
    const XYZ d2 = other.m_end - other.m_start;
    const XYZ r = m_start - other.m_start;
    // a and e are the squared lengths; b, c and f are the dot products among d1, d2 and the start
    // offset r.
    const double a = d1.DotProduct(d1);
    const double e = d2.DotProduct(d2);
    const double f = d2.DotProduct(r);

    double s = 0.0;
    double t = 0.0;
    if (a == 0.0 && e == 0.0) {
        // both are points
    } else if (a == 0.0) {
        // This segment is a point, so only t on the other segment varies.
        t = Clamp01(f / e);
    } else {
        const double c = d1.DotProduct(r);
        if (e == 0.0) {
            s = Clamp01(-c / a);
        } else {
            const double b = d1.DotProduct(d2);
            const double denominator = a * e - b * b;  // >= 0, 0 when parallel
            // For (nearly) parallel segments any s works as a start; the
            // clamping below then finds the true closest pair.
            s = denominator > 1e-12 * a * e ? Clamp01((b * f - c * e) / denominator) : 0.0;
            // This is the best t for the chosen s. When it leaves [0, 1] it is clamped, and s is
            // recomputed against that fixed endpoint.
            t = (b * s + f) / e;
            if (t < 0.0) {
                t = 0.0;
                s = Clamp01(-c / a);
            } else if (t > 1.0) {
                t = 1.0;
                s = Clamp01((b - c) / a);
            }
        }
    }
    // Example: (0,0,0)-(2,0,0) against (1,−1,1)-(1,1,1) gives a = e = 4, b = 0, c = −2, f = 2, s =
    // t = 0.5. The points are (1,0,0) and (1,0,1), distance 1.
    const double interior = ((m_start + d1 * s) - (other.m_start + d2 * t)).magnitude();

    // The endpoint distances are attainable too; taking the smallest guards
    // against rounding in nearly degenerate configurations.
    const double endpoints = std::min(
        std::min(other.DistanceToPoint(m_end), other.DistanceToPoint(m_start)),
        std::min(DistanceToPoint(other.m_end), DistanceToPoint(other.m_start)));
    return std::min(interior, endpoints);
}

// Swapping the ends negates the direction and keeps the length and validity.
Segment Segment::Reversed() const { return Segment(m_end, m_start); }

}  // namespace Vorn
