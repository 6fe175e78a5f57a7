#pragma once
// Helpers shared by the T2G block writers: number formats, tolerance lookups
// of points and the meshing of single edges.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gp_Pnt.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Shape.hxx>

#include "geometry/Common/NumberText.h"
#include "geometry/ShapeTesselation/TesselationState.h"

namespace Vorn {
namespace BlockWriting {

// Points closer than this in each coordinate (strictly) are the same point.
constexpr double kPointTolerance = 1e-7;

inline void AppendFixed(std::string& out, double value) { NumberText::AppendFixed9(out, value); }

inline void AppendDefault(std::string& out, double value) {
    NumberText::AppendFormatted(out, "%g", value);
}

inline void AppendInt(std::string& out, long long value) { out += std::to_string(value); }

inline void AppendPointFixed(std::string& out, const gp_Pnt& p) {
    AppendFixed(out, p.X());
    out += ' ';
    AppendFixed(out, p.Y());
    out += ' ';
    AppendFixed(out, p.Z());
}

inline void AppendPointDefault(std::string& out, const gp_Pnt& p) {
    AppendDefault(out, p.X());
    out += ' ';
    AppendDefault(out, p.Y());
    out += ' ';
    AppendDefault(out, p.Z());
}

inline bool Near(const gp_Pnt& a, const gp_Pnt& b) {
    return std::abs(a.X() - b.X()) < kPointTolerance && std::abs(a.Y() - b.Y()) < kPointTolerance &&
           std::abs(a.Z() - b.Z()) < kPointTolerance;
}

// Finds, for a query point, the lowest key among the stored points within
// the tolerance: the same answer as a scan in ascending key order that
// takes the first match, without scanning everything.
class PointLocator {
public:
    void Add(const gp_Pnt& point, int key) { m_entries.push_back({point, key}); m_sorted = false; }
    void Clear() { m_entries.clear(); m_sorted = true; }
    bool Empty() const { return m_entries.empty(); }

    // -1 when no stored point is close enough.
    int Find(const gp_Pnt& query) {
        if (!m_sorted) {
            std::sort(m_entries.begin(), m_entries.end(),
                      [](const Entry& a, const Entry& b) { return a.point.X() < b.point.X(); });
            m_sorted = true;
        }
        // The candidates are taken from a closed range and filtered by Near:
        // where the tolerance is below half a unit in the last place of X
        // (|X| above about 1e9), X - tolerance rounds to X itself and an open
        // range would miss the equal points.
        const double low = query.X() - kPointTolerance;
        const double high = query.X() + kPointTolerance;
        auto it = std::lower_bound(m_entries.begin(), m_entries.end(), low,
                                   [](const Entry& e, double x) { return e.point.X() < x; });
        int best = -1;
        for (; it != m_entries.end() && it->point.X() <= high; ++it) {
            if (Near(it->point, query) && (best < 0 || it->key < best)) {
                best = it->key;
            }
        }
        return best;
    }

private:
    struct Entry {
        gp_Pnt point;
        int key;
    };
    std::vector<Entry> m_entries;
    bool m_sorted = true;
};

// The edge's polyline in the main shape's coordinates: its 3D polygon after
// meshing the edge alone with the state's deflection. An edge without a 3D
// polygon (a degenerated edge) gives the points of its two end vertices.
const std::vector<gp_Pnt>& EdgePolyline(const TopoDS_Edge& edge, TesselationState& state);

// The location point of the edge's position (cached per edge).
const gp_Pnt& EdgePosition(const TopoDS_Edge& edge, TesselationState& state);

// The location point of a face's or edge's position.
gp_Pnt PositionPoint(const TopoDS_Shape& shape);

// Start and end vertex of an edge (orientation not taken into account).
void EdgeVertices(const TopoDS_Edge& edge, TopoDS_Vertex& first, TopoDS_Vertex& last);

}  // namespace BlockWriting
}  // namespace Vorn
