#pragma once
// Groups mesh nodes that lie within a distance tolerance of one another (single
// linkage: a chain of nodes, each link at most the tolerance long, joins its
// ends), so that coincident nodes can be merged. The points are binned into a
// uniform hash grid whose cells are at least four times the tolerance wide,
// so every pair within the tolerance lies in the same or in neighbouring
// cells, and a point is compared only with the points of its own cell and of
// the neighbours whose border it lies within the tolerance of.
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "mesh/Entities/MeshElement.h"

namespace Vorn {

class SpatialClustering {
public:
    // Cell indices of z, y and x, 64-bit and saturated at the ends of their
    // range.
    struct CellKey {
        std::int64_t k0 = 0;
        std::int64_t k1 = 0;
        std::int64_t k2 = 0;
        bool operator==(const CellKey& o) const { return k0 == o.k0 && k1 == o.k1 && k2 == o.k2; }
    };
    struct CellKeyHash {
        std::size_t operator()(const CellKey& key) const;
    };

    SpatialClustering(const std::vector<Node>& points, double tolerance);

    // The clusters of more than one distinct node ID, in the order of the
    // first point of each. A tolerance of zero joins only coincident points;
    // a negative or NaN tolerance joins none. Points that are not valid, lie
    // at a non-finite position or carry an ID outside 1 to INT_MAX join no
    // cluster. Meant to be called once per grid.
    std::vector<std::unordered_set<int>> Cluster();

    double GetCellSize() const { return m_cellSize; }

private:
    CellKey _key(const XYZ& position) const;

    std::vector<Node> m_points;
    double m_tolerance;
    double m_cellSize;
    // Filled by Cluster: the cells' keys, in order of their first point.
    std::vector<CellKey> m_cells;
};

}  // namespace Vorn
