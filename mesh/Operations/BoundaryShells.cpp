#include "mesh/Operations/BoundaryShells.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace Vorn {

namespace {

int Root(std::vector<int>& up, int i)
{
    while (up[i] != i) {
        up[i] = up[up[i]];
        i = up[i];
    }
    return i;
}

struct Box {
    double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    void Add(const double* p)
    {
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], p[c]);
            high[c] = std::max(high[c], p[c]);
        }
    }
    // Whether this box holds the other, give or take the margin.
    bool Holds(const Box& other, double margin) const
    {
        for (int c = 0; c < 3; ++c) {
            if (other.low[c] < low[c] - margin || other.high[c] > high[c] + margin) return false;
        }
        return true;
    }
};

// The triangles of one shell (quadrangles split along their first
// diagonal) under a grid over their projections on the y-z plane, for rays
// along +x.
class ShellRays {
public:
    ShellRays(const std::vector<double>& xyz, const std::vector<ShellFacet>& facets, const std::vector<int>& members,
              double margin)
        : xyz_(xyz), margin_(margin)
    {
        for (int f : members) {
            const ShellFacet& facet = facets[f];
            triangles_.push_back({facet.corners[0], facet.corners[1], facet.corners[2]});
            if (facet.count == 4) triangles_.push_back({facet.corners[0], facet.corners[2], facet.corners[3]});
        }
        low_[0] = low_[1] = HUGE_VAL;
        double high[2] = {-HUGE_VAL, -HUGE_VAL};
        for (const auto& t : triangles_) {
            for (int k : t) {
                for (int c = 0; c < 2; ++c) {
                    low_[c] = std::min(low_[c], xyz_[3 * k + 1 + c]);
                    high[c] = std::max(high[c], xyz_[3 * k + 1 + c]);
                }
            }
        }
        const int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(static_cast<double>(triangles_.size())))), 1,
                                 1024);
        for (int c = 0; c < 2; ++c) {
            cells_[c] = n;
            cell_[c] = std::max((high[c] - low_[c]) / n, 1e-300);
        }
        // Each triangle under every cell its projection (widened by the
        // margin) meets, listed cell by cell.
        start_.assign(static_cast<std::size_t>(n) * n + 1, 0);
        auto visit = [&](auto&& use) {
            for (std::size_t t = 0; t < triangles_.size(); ++t) {
                int from[2], to[2];
                for (int c = 0; c < 2; ++c) {
                    double lo = HUGE_VAL, hi = -HUGE_VAL;
                    for (int k : triangles_[t]) {
                        lo = std::min(lo, xyz_[3 * k + 1 + c]);
                        hi = std::max(hi, xyz_[3 * k + 1 + c]);
                    }
                    from[c] = Cell(c, lo - margin_);
                    to[c] = Cell(c, hi + margin_);
                }
                for (int i = from[0]; i <= to[0]; ++i) {
                    for (int j = from[1]; j <= to[1]; ++j) use(static_cast<std::size_t>(i) * n + j, t);
                }
            }
        };
        visit([&](std::size_t cell, std::size_t) { ++start_[cell + 1]; });
        for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
        members_.resize(start_.back());
        std::vector<std::size_t> next(start_.begin(), start_.end() - 1);
        visit([&](std::size_t cell, std::size_t t) { members_[next[cell]++] = static_cast<int>(t); });
    }

    // How many of the shell's triangles the ray from p along +x crosses, or
    // -1 when it decides nothing: the ray passes within the margin of a
    // triangle's edge or corner, or starts on a triangle.
    int Crossings(const double* p) const
    {
        int cell[2];
        for (int c = 0; c < 2; ++c) {
            const double at = (p[1 + c] - low_[c]) / cell_[c];
            if (at < -1.0 || at > cells_[c] + 1.0) return 0;  // beside every triangle
            cell[c] = Cell(c, p[1 + c]);
        }
        const std::size_t index = static_cast<std::size_t>(cell[0]) * cells_[0] + cell[1];
        int crossings = 0;
        for (std::size_t m = start_[index]; m < start_[index + 1]; ++m) {
            const auto& t = triangles_[members_[m]];
            const double* a = &xyz_[3 * t[0]];
            const double* b = &xyz_[3 * t[1]];
            const double* c = &xyz_[3 * t[2]];
            // Twice the signed areas of the projections of p with each edge,
            // opposite a, b and c; p's distance from an edge's line is the
            // area over the edge's length.
            const double* edges[3][2] = {{b, c}, {c, a}, {a, b}};
            double area[3];
            int positive = 0, negative = 0;
            for (int e = 0; e < 3; ++e) {
                const double* u = edges[e][0];
                const double* w = edges[e][1];
                const double dy = w[1] - u[1], dz = w[2] - u[2];
                area[e] = dy * (p[2] - u[2]) - dz * (p[1] - u[1]);
                const double limit = margin_ * std::sqrt(dy * dy + dz * dz);
                if (area[e] > limit) ++positive;
                if (area[e] < -limit) ++negative;
            }
            if (positive > 0 && negative > 0) continue;  // clearly beside the triangle
            if (positive + negative < 3) return -1;       // on or near an edge or corner
            const double whole = area[0] + area[1] + area[2];
            const double x = (area[0] * a[0] + area[1] * b[0] + area[2] * c[0]) / whole;
            if (std::fabs(x - p[0]) <= margin_) return -1;  // the ray starts on the triangle
            if (x > p[0]) ++crossings;
        }
        return crossings;
    }

private:
    int Cell(int c, double at) const
    {
        const double index = std::floor((at - low_[c]) / cell_[c]);
        return static_cast<int>(std::clamp(index, 0.0, static_cast<double>(cells_[c] - 1)));
    }

    const std::vector<double>& xyz_;
    double margin_;
    std::vector<std::array<int, 3>> triangles_;
    double low_[2] = {0, 0};
    double cell_[2] = {1, 1};
    int cells_[2] = {1, 1};
    std::vector<std::size_t> start_;
    std::vector<int> members_;
};

}  // namespace

BoundaryShells FindBoundaryShells(const std::vector<double>& xyz, const std::vector<ShellFacet>& facets)
{
    BoundaryShells shells;
    // Facets sharing an edge are one shell.
    std::vector<int> up(facets.size());
    for (std::size_t f = 0; f < facets.size(); ++f) up[f] = static_cast<int>(f);
    std::unordered_map<std::uint64_t, int> firstUser;
    firstUser.reserve(2 * facets.size());
    for (std::size_t f = 0; f < facets.size(); ++f) {
        const ShellFacet& facet = facets[f];
        for (int k = 0; k < facet.count; ++k) {
            int a = facet.corners[k], b = facet.corners[(k + 1) % facet.count];
            if (a > b) std::swap(a, b);
            const std::uint64_t key =
                (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
            const auto [it, first] = firstUser.emplace(key, static_cast<int>(f));
            if (!first) up[Root(up, static_cast<int>(f))] = Root(up, it->second);
        }
    }
    std::vector<int> number(facets.size(), -1);
    std::vector<std::vector<int>> members;
    shells.shellOf.resize(facets.size());
    for (std::size_t f = 0; f < facets.size(); ++f) {
        int& shell = number[Root(up, static_cast<int>(f))];
        if (shell < 0) {
            shell = static_cast<int>(members.size());
            members.emplace_back();
        }
        shells.shellOf[f] = shell;
        members[shell].push_back(static_cast<int>(f));
    }
    const std::size_t count = members.size();
    shells.depth.assign(count, 0);
    shells.parent.assign(count, -1);
    if (count < 2) return shells;

    std::vector<Box> boxes(count);
    Box all;
    for (std::size_t f = 0; f < facets.size(); ++f) {
        for (int k = 0; k < facets[f].count; ++k) {
            boxes[shells.shellOf[f]].Add(&xyz[3 * facets[f].corners[k]]);
            all.Add(&xyz[3 * facets[f].corners[k]]);
        }
    }
    double extent = 0.0;
    for (int c = 0; c < 3; ++c) extent += (all.high[c] - all.low[c]) * (all.high[c] - all.low[c]);
    const double margin = 1e-9 * std::sqrt(extent);

    // The shells each shell lies inside; a shell can only lie inside one
    // whose box holds its box.
    std::vector<std::unique_ptr<ShellRays>> rays(count);
    std::vector<std::vector<int>> around(count);
    for (std::size_t s = 0; s < count; ++s) {
        for (std::size_t t = 0; t < count; ++t) {
            if (t == s || !boxes[t].Holds(boxes[s], margin)) continue;
            if (!rays[t]) rays[t] = std::make_unique<ShellRays>(xyz, facets, members[t], margin);
            int crossings = -1;
            for (std::size_t m = 0; m < members[s].size() && crossings < 0; ++m) {
                const ShellFacet& facet = facets[members[s][m]];
                double centroid[3];
                for (int c = 0; c < 3; ++c) {
                    centroid[c] = (xyz[3 * facet.corners[0] + c] + xyz[3 * facet.corners[1] + c] +
                                   xyz[3 * facet.corners[2] + c]) /
                                  3.0;
                }
                crossings = rays[t]->Crossings(centroid);
            }
            if (crossings < 0) {
                // Every facet of s lies on t or grazes its edges.
                shells.overlapping = {static_cast<int>(s), static_cast<int>(t)};
                return shells;
            }
            if (crossings % 2 == 1) around[s].push_back(static_cast<int>(t));
        }
        shells.depth[s] = static_cast<int>(around[s].size());
    }
    // The shells around a shell lie inside one another: the one directly
    // around it is the deepest of them.
    for (std::size_t s = 0; s < count; ++s) {
        for (int t : around[s]) {
            if (shells.parent[s] < 0 || shells.depth[t] > shells.depth[shells.parent[s]]) shells.parent[s] = t;
        }
    }
    return shells;
}

}  // namespace Vorn
