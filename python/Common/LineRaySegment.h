#pragma once
// Small geometric value types of the Python module: an infinite line, a
// half-line and a bounded segment in three dimensions, built on XYZ.
//
// Nothing here throws. An impossible construction (zero direction, equal
// points, zero-length segment) gives an object whose IsValid() is false; the
// queries still answer on it.
#include "geometry/Common/XYZ.h"

namespace Vorn {

class Line {
public:
    Line(const XYZ& point, const XYZ& direction);
    static Line FromTwoPoints(const XYZ& first, const XYZ& second);

    bool IsValid() const { return m_valid; }
    XYZ GetPoint() const { return m_point; }
    XYZ GetDirection() const { return m_direction; }

    XYZ PointAt(double t) const;
    double DistanceToPoint(const XYZ& point) const;
    XYZ ClosestPoint(const XYZ& point) const;
    bool IsParallelTo(const Line& other, double tolerance) const;
    bool Contains(const XYZ& point, double tolerance) const;
    double DistanceToLine(const Line& other) const;

private:
    XYZ m_point;
    XYZ m_direction;  // unit vector; (0, 0, 0) invalid for a zero direction
    bool m_valid;
};

class Ray {
public:
    Ray(const XYZ& origin, const XYZ& direction);
    static Ray FromTwoPoints(const XYZ& origin, const XYZ& through);

    bool IsValid() const { return m_valid; }
    XYZ GetOrigin() const { return m_origin; }
    XYZ GetDirection() const { return m_direction; }

    // Invalid (0, 0, 0) for t < 0.
    XYZ PointAt(double t) const;
    double DistanceToPoint(const XYZ& point) const;
    XYZ ClosestPoint(const XYZ& point) const;
    bool IsParallelTo(const Ray& other, double tolerance) const;
    bool Contains(const XYZ& point, double tolerance) const;
    // Parameter of the closest point, never negative.
    double GetParameterOfClosestPoint(const XYZ& point) const;

private:
    XYZ m_origin;
    XYZ m_direction;
    bool m_valid;
};

class Segment {
public:
    Segment(const XYZ& start, const XYZ& end);

    bool IsValid() const { return m_valid; }
    XYZ GetStart() const { return m_start; }
    XYZ GetEnd() const { return m_end; }
    XYZ GetDirection() const { return m_direction; }
    double GetLength() const { return m_length; }
    XYZ GetMidpoint() const;

    // Invalid (0, 0, 0) for t outside [0, 1].
    XYZ PointAt(double t) const;
    double DistanceToPoint(const XYZ& point) const;
    XYZ ClosestPoint(const XYZ& point) const;
    bool IsParallelTo(const Segment& other, double tolerance) const;
    bool Contains(const XYZ& point, double tolerance) const;
    // Parameter in [0, 1] of the closest point (0 for a zero-length segment).
    double GetParameterOfClosestPoint(const XYZ& point) const;
    // True shortest distance between the two segments, interior points
    // included (crossing segments are 0 apart).
    double DistanceToSegment(const Segment& other) const;
    Segment Reversed() const;

private:
    // Unclamped parameter of the projection of point onto the segment's line;
    // 0 for a zero-length segment, which answers from its start point.
    double projectionParameter(const XYZ& point) const;

    XYZ m_start;
    XYZ m_end;
    XYZ m_direction;  // unit vector start -> end; (0, 0, 0) invalid when length is 0
    double m_length;
    bool m_valid;
};

}  // namespace Vorn
