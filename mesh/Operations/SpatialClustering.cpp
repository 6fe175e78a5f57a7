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
    std::hash<std::int64_t> h;
    return (h(key.k0) << 2) ^ (h(key.k1) << 1) ^ h(key.k2);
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
    // A tolerance of zero still needs cells of some width: coincident points
    // share any cell.
    m_cellSize = std::max(m_tolerance * kCellWidening, largest / kMaxCellIndex);
    if (!(m_cellSize > 0.0) || !std::isfinite(m_cellSize)) m_cellSize = 1.0;

    // Binning: every usable point into its cell. The points of a cell lie in
    // one range of `order`; the first `alive[c]` entries of cell c's range
    // are the points not yet taken, so a taken point leaves its cell in O(1)
    // and crowded cells are not scanned again and again.
    const std::size_t count = m_points.size();
    std::vector<std::uint32_t> cellOf(count, UINT32_MAX);
    std::vector<CellKey> keys;
    m_cells.clear();
    m_cells.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!Usable(m_points[i])) continue;
        const CellKey key = _key(m_points[i].Position);
        auto inserted = m_cells.emplace(key, static_cast<std::uint32_t>(keys.size()));
        if (inserted.second) keys.push_back(key);
        cellOf[i] = inserted.first->second;
    }
    const std::size_t cellCount = keys.size();
    std::vector<std::uint32_t> start(cellCount + 1, 0);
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
    const auto neighbour = [](std::int64_t k, int d) -> std::int64_t {
        if (d < 0) return k == INT64_MIN ? k : k - 1;
        if (d > 0) return k == INT64_MAX ? k : k + 1;
        return k;
    };

    std::vector<std::uint32_t> queue;
    std::vector<std::uint32_t> cells;
    std::uint32_t around = UINT32_MAX;
    const auto findCellsAround = [&](const CellKey& key) {
        cells.clear();
        for (int a = -1; a <= 1; ++a) {
            for (int b = -1; b <= 1; ++b) {
                for (int c = -1; c <= 1; ++c) {
                    auto it = m_cells.find(CellKey{neighbour(key.k0, a), neighbour(key.k1, b), neighbour(key.k2, c)});
                    if (it == m_cells.end()) continue;
                    if (std::find(cells.begin(), cells.end(), it->second) == cells.end()) cells.push_back(it->second);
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
            // The distinct cells around q's cell (saturated keys may repeat),
            // found again only when the cell changes.
            if (cellOf[q] != around) {
                around = cellOf[q];
                findCellsAround(keys[around]);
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
