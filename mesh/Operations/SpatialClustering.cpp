#include "mesh/Operations/SpatialClustering.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

namespace Vorn {

namespace {

// Quotients of a coordinate by the cell size stay below this bound (the cell
// grows for a tolerance that is tiny against the coordinates), so that their
// rounding error stays far below the widening of the cell below.
constexpr double kMaxCellIndex = 1073741824.0;  // 2^30
// Cells are this much wider than the tolerance: two points exactly one
// tolerance apart then never land two cells apart through rounding of the
// quotients.
constexpr double kCellWidening = 1.0 + 1.0 / 1048576.0;  // 1 + 2^-20

std::int64_t Saturate(double value)
{
    if (!(value > -9.2e18)) return INT64_MIN;
    if (!(value < 9.2e18)) return INT64_MAX;
    return static_cast<std::int64_t>(value);
}

bool Usable(const Node& node)
{
    return node.valid && node.NodeId >= 1 && node.NodeId <= static_cast<std::uint64_t>(INT_MAX) &&
           std::isfinite(node.Position.x) && std::isfinite(node.Position.y) && std::isfinite(node.Position.z);
}

}  // namespace

std::size_t SpatialClustering::CellKeyHash::operator()(const CellKey& key) const
{
    // Each index mixed in turn (splitmix64's finaliser): the table is
    // addressed by the low bits, which plain integer hashes of cell indices
    // (multiples of large numbers, mostly) leave alike.
    const auto mix = [](std::uint64_t h) {
        h += 0x9E3779B97F4A7C15ull;
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
        return h ^ (h >> 31);
    };
    std::uint64_t h = mix(static_cast<std::uint64_t>(key.k0));
    h = mix(h ^ static_cast<std::uint64_t>(key.k1));
    h = mix(h ^ static_cast<std::uint64_t>(key.k2));
    return static_cast<std::size_t>(h);
}

SpatialClustering::SpatialClustering(const std::vector<Node>& points, double tolerance)
    : m_points(points), m_tolerance(tolerance), m_cellSize(tolerance)
{
}

SpatialClustering::CellKey SpatialClustering::_key(const XYZ& p) const
{
    return CellKey{Saturate(std::floor(p.z / m_cellSize)), Saturate(std::floor(p.y / m_cellSize)),
                   Saturate(std::floor(p.x / m_cellSize))};
}

std::vector<std::unordered_set<int>> SpatialClustering::Cluster()
{
    std::vector<std::unordered_set<int>> result;
    // Nothing belongs together below a tolerance of zero (NaN included).
    if (!(m_tolerance >= 0.0)) return result;

    double largest = 0.0;
    for (const Node& node : m_points) {
        if (!Usable(node)) continue;
        largest = std::max({largest, std::fabs(node.Position.x), std::fabs(node.Position.y),
                            std::fabs(node.Position.z)});
    }
    // Cells four times the tolerance wide, their grid shifted off round
    // coordinates: a point needs, per axis, the neighbour cell only when it
    // lies within a quarter cell of that border, so most points look into one
    // or two cells instead of 27. A tolerance of zero still needs cells of
    // some width: coincident points share any cell.
    m_cellSize = std::max(4.0 * m_tolerance * kCellWidening, largest / kMaxCellIndex);
    // A tolerance so large (from about 4.5e307, or infinite) that its cells
    // have no finite width: every point lies in one cell, and the distance
    // test alone decides (an infinite tolerance takes every point).
    const bool oneCell = !std::isfinite(m_cellSize);
    if (!(m_cellSize > 0.0) || oneCell) m_cellSize = 1.0;
    const double origin = 0.3819660112501051 * m_cellSize;
    // A point nearer than this (in cells) to a border needs the cell beyond;
    // the margin covers the rounding of the quotients.
    const double quarter = 0.25 + 1.0 / 1048576.0;

    // Binning: every usable point into its cell. The cells' keys lie in an
    // open-addressing table (no allocation per cell); the points of a cell
    // lie in one range of `order`, whose first `alive[c]` entries are the
    // points not yet taken, so a taken point leaves its cell in O(1) and
    // crowded cells are not scanned again and again.
    const std::size_t count = m_points.size();
    std::vector<std::uint32_t> cellOf(count, UINT32_MAX);
    std::vector<std::uint8_t> side(count, 0);  // per axis: near the lower / the upper border
    std::vector<CellKey> keys;
    std::size_t capacity = 16;
    while (capacity < 2 * count) capacity <<= 1;
    std::vector<std::uint32_t> table(capacity, UINT32_MAX);
    const CellKeyHash hasher;
    const auto find = [&](const CellKey& key) -> std::uint32_t {
        for (std::size_t at = hasher(key) & (capacity - 1);; at = (at + 1) & (capacity - 1)) {
            const std::uint32_t cell = table[at];
            if (cell == UINT32_MAX || keys[cell] == key) return cell;
        }
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (!Usable(m_points[i])) continue;
        const XYZ& p = m_points[i].Position;
        const double q[3] = {(p.z - origin) / m_cellSize, (p.y - origin) / m_cellSize, (p.x - origin) / m_cellSize};
        const double f[3] = {oneCell ? 0.0 : std::floor(q[0]), oneCell ? 0.0 : std::floor(q[1]),
                             oneCell ? 0.0 : std::floor(q[2])};
        const CellKey key{Saturate(f[0]), Saturate(f[1]), Saturate(f[2])};
        // Two bits per axis: the lower neighbour is needed, the upper one is.
        std::uint8_t sides = 0;
        for (int axis = 0; axis < 3 && !oneCell; ++axis) {
            const double within = q[axis] - f[axis];
            if (within < quarter) sides |= static_cast<std::uint8_t>(1 << (2 * axis));
            if (within > 1.0 - quarter) sides |= static_cast<std::uint8_t>(2 << (2 * axis));
        }
        side[i] = sides;
        std::size_t at = hasher(key) & (capacity - 1);
        while (table[at] != UINT32_MAX && !(keys[table[at]] == key)) at = (at + 1) & (capacity - 1);
        if (table[at] == UINT32_MAX) {
            table[at] = static_cast<std::uint32_t>(keys.size());
            keys.push_back(key);
        }
        cellOf[i] = table[at];
    }
    m_cells = keys;
    const std::size_t cellCount = keys.size();
    std::vector<std::uint32_t> start;
    start.resize(cellCount + 1);
    for (std::size_t i = 0; i < count; ++i) {
        if (cellOf[i] != UINT32_MAX) ++start[cellOf[i] + 1];
    }
    for (std::size_t c = 0; c < cellCount; ++c) start[c + 1] += start[c];
    std::vector<std::uint32_t> alive(cellCount, 0);
    std::vector<std::uint32_t> order(start[cellCount]);
    std::vector<std::uint32_t> slot(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t c = cellOf[i];
        if (c == UINT32_MAX) continue;
        slot[i] = start[c] + alive[c];
        order[slot[i]] = static_cast<std::uint32_t>(i);
        ++alive[c];
    }
    const auto take = [&](std::uint32_t i) {
        const std::uint32_t c = cellOf[i];
        const std::uint32_t last = start[c] + --alive[c];
        const std::uint32_t moved = order[last];
        order[slot[i]] = moved;
        slot[moved] = slot[i];
        order[last] = i;
        slot[i] = last;
    };

    const auto near = [&](const XYZ& a, const XYZ& b) {
        const double dx = a.x - b.x;
        const double dy = a.y - b.y;
        const double dz = a.z - b.z;
        const double squared = dx * dx + dy * dy + dz * dz;
        // Squares of distances from about 1.3e154 on overflow: hypot then
        // gives the distance without it (infinite only when the difference
        // itself overflows, beyond every finite tolerance).
        if (std::isinf(squared)) return std::hypot(dx, dy, dz) <= m_tolerance;
        return std::sqrt(squared) <= m_tolerance;
    };
    // The indices of an axis to look at: the cell's own, and the neighbours
    // its point is near (saturated indices may repeat).
    const auto around = [](std::int64_t k, int bits, std::int64_t* out) {
        int n = 0;
        out[n++] = k;
        if ((bits & 1) && k != INT64_MIN) out[n++] = k - 1;
        if ((bits & 2) && k != INT64_MAX) out[n++] = k + 1;
        return n;
    };

    std::vector<std::uint32_t> queue;
    std::vector<std::uint32_t> cells;
    std::uint32_t aroundCell = UINT32_MAX;
    std::uint8_t aroundSide = 0;
    // The cells a point of `cell` near the given borders can reach.
    const auto findCellsAround = [&](std::uint32_t cell, std::uint8_t sides) {
        cells.clear();
        const CellKey& key = keys[cell];
        std::int64_t k0[3], k1[3], k2[3];
        const int n0 = around(key.k0, sides & 3, k0);
        const int n1 = around(key.k1, (sides >> 2) & 3, k1);
        const int n2 = around(key.k2, (sides >> 4) & 3, k2);
        for (int a = 0; a < n0; ++a) {
            for (int b = 0; b < n1; ++b) {
                for (int c = 0; c < n2; ++c) {
                    const std::uint32_t found = (a == 0 && b == 0 && c == 0) ? cell : find(CellKey{k0[a], k1[b], k2[c]});
                    if (found != UINT32_MAX) cells.push_back(found);
                }
            }
        }
    };
    for (std::size_t s = 0; s < count; ++s) {
        if (cellOf[s] == UINT32_MAX) continue;
        const std::uint32_t seed = static_cast<std::uint32_t>(s);
        // Taken points sit behind their cell's alive range.
        if (slot[seed] >= start[cellOf[seed]] + alive[cellOf[seed]]) continue;
        take(seed);
        queue.assign(1, seed);
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const std::uint32_t q = queue[head];
            const XYZ& position = m_points[q].Position;
            if (cellOf[q] != aroundCell || side[q] != aroundSide) {
                aroundCell = cellOf[q];
                aroundSide = side[q];
                findCellsAround(aroundCell, aroundSide);
            }
            for (std::uint32_t cell : cells) {
                for (std::uint32_t k = start[cell]; k < start[cell] + alive[cell];) {
                    const std::uint32_t j = order[k];
                    if (near(position, m_points[j].Position)) {
                        take(j);  // moves another alive point into place k
                        queue.push_back(j);
                    } else {
                        ++k;
                    }
                }
            }
        }
        // Most points stand alone: a set only for the others.
        if (queue.size() < 2) continue;
        std::unordered_set<int> cluster;
        for (std::uint32_t q : queue) cluster.insert(static_cast<int>(m_points[q].NodeId));
        if (cluster.size() > 1) result.push_back(std::move(cluster));
    }
    return result;
}

}  // namespace Vorn
