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
    // The three indices combined, then mixed (splitmix64's finaliser): the
    // table is addressed by the low bits, which plain integer hashes of
    // neighbouring cells leave alike.
    std::uint64_t h = static_cast<std::uint64_t>(key.k0) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(key.k1) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    h ^= static_cast<std::uint64_t>(key.k2) + 0x85157AF5ull + (h << 6) + (h >> 2);
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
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
    // Cells twice the tolerance wide: a point then needs, per axis, only the
    // neighbour cell on the side of the nearer border, 8 cells instead of 27.
    // A tolerance of zero still needs cells of some width: coincident points
    // share any cell.
    m_cellSize = std::max(2.0 * m_tolerance * kCellWidening, largest / kMaxCellIndex);
    if (!(m_cellSize > 0.0) || !std::isfinite(m_cellSize)) m_cellSize = 1.0;

    // Binning: every usable point into its cell. The cells' keys lie in an
    // open-addressing table (no allocation per cell); the points of a cell
    // lie in one range of `order`, whose first `alive[c]` entries are the
    // points not yet taken, so a taken point leaves its cell in O(1) and
    // crowded cells are not scanned again and again.
    const std::size_t count = m_points.size();
    std::vector<std::uint32_t> cellOf(count, UINT32_MAX);
    std::vector<std::uint8_t> side(count, 0);  // per axis: the nearer border is the upper one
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
        const double q[3] = {p.z / m_cellSize, p.y / m_cellSize, p.x / m_cellSize};
        const double f[3] = {std::floor(q[0]), std::floor(q[1]), std::floor(q[2])};
        const CellKey key{Saturate(f[0]), Saturate(f[1]), Saturate(f[2])};
        side[i] = static_cast<std::uint8_t>((q[0] - f[0] >= 0.5 ? 1 : 0) | (q[1] - f[1] >= 0.5 ? 2 : 0) |
                                            (q[2] - f[2] >= 0.5 ? 4 : 0));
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

    const double tolerance2 = m_tolerance * m_tolerance;
    const auto near = [&](const XYZ& a, const XYZ& b) {
        const double dx = a.x - b.x;
        const double dy = a.y - b.y;
        const double dz = a.z - b.z;
        const double d2 = dx * dx + dy * dy + dz * dz;
        if (d2 < tolerance2) return true;
        return std::sqrt(d2) <= m_tolerance;  // the exact test at the border
    };
    const auto step = [](std::int64_t k, bool up) -> std::int64_t {
        if (up) return k == INT64_MAX ? k : k + 1;
        return k == INT64_MIN ? k : k - 1;
    };

    std::vector<std::uint32_t> queue;
    std::vector<std::uint32_t> cells;
    std::uint32_t aroundCell = UINT32_MAX;
    std::uint8_t aroundSide = 0;
    // The distinct cells a point of `cell` on the given sides can reach
    // (saturated keys may repeat).
    const auto findCellsAround = [&](std::uint32_t cell, std::uint8_t sides) {
        cells.clear();
        const CellKey& key = keys[cell];
        const std::int64_t k0[2] = {key.k0, step(key.k0, sides & 1)};
        const std::int64_t k1[2] = {key.k1, step(key.k1, sides & 2)};
        const std::int64_t k2[2] = {key.k2, step(key.k2, sides & 4)};
        for (std::int64_t a : k0) {
            for (std::int64_t b : k1) {
                for (std::int64_t c : k2) {
                    const std::uint32_t found = find(CellKey{a, b, c});
                    if (found == UINT32_MAX) continue;
                    if (std::find(cells.begin(), cells.end(), found) == cells.end()) cells.push_back(found);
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
        std::unordered_set<int> cluster;
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const std::uint32_t q = queue[head];
            const XYZ& position = m_points[q].Position;
            cluster.insert(static_cast<int>(m_points[q].NodeId));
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
        if (cluster.size() > 1) result.push_back(std::move(cluster));
    }
    return result;
}

}  // namespace Vorn
