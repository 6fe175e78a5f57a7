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
    // Whether this box and the other meet, give or take the margin.
    bool Meets(const Box& other, double margin) const
    {
        for (int c = 0; c < 3; ++c) {
            if (other.low[c] > high[c] + margin || other.high[c] < low[c] - margin) return false;
        }
        return true;
    }
    bool Holds(const Box& other, double margin) const
    {
        for (int c = 0; c < 3; ++c) {
            if (other.low[c] < low[c] - margin || other.high[c] > high[c] + margin) return false;
        }
        return true;
    }
};

// The triangles of one shell (quadrangles split along their first
// diagonal) under a grid over their projections across an axis (0 for x, 1
// for y, 2 for z), for rays along it.
class ShellRays {
public:
    ShellRays(const std::vector<double>& xyz, const std::vector<ShellFacet>& facets, const std::vector<int>& members,
              double margin, int axis)
        : xyz_(xyz), margin_(margin), axis_(axis), across_{(axis + 1) % 3, (axis + 2) % 3}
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
                    low_[c] = std::min(low_[c], xyz_[3 * k + across_[c]]);
                    high[c] = std::max(high[c], xyz_[3 * k + across_[c]]);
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
                        lo = std::min(lo, xyz_[3 * k + across_[c]]);
                        hi = std::max(hi, xyz_[3 * k + across_[c]]);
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

    // How many of the shell's triangles the ray from p along the axis
    // crosses, or -1 when it decides nothing: the ray passes within the
    // margin of a triangle's edge or corner, or starts on a triangle.
    int Crossings(const double* p) const
    {
        int cell[2];
        for (int c = 0; c < 2; ++c) {
            const double at = (p[across_[c]] - low_[c]) / cell_[c];
            if (at < -1.0 || at > cells_[c] + 1.0) return 0;  // beside every triangle
            cell[c] = Cell(c, p[across_[c]]);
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
                const int y = across_[0], z = across_[1];
                const double dy = w[y] - u[y], dz = w[z] - u[z];
                area[e] = dy * (p[z] - u[z]) - dz * (p[y] - u[y]);
                const double limit = margin_ * std::sqrt(dy * dy + dz * dz);
                if (area[e] > limit) ++positive;
                if (area[e] < -limit) ++negative;
            }
            if (positive > 0 && negative > 0) continue;  // clearly beside the triangle
            if (positive + negative < 3) return -1;       // on or near an edge or corner
            const double whole = area[0] + area[1] + area[2];
            const int along = axis_;
            const double x = (area[0] * a[along] + area[1] * b[along] + area[2] * c[along]) / whole;
            if (std::fabs(x - p[along]) <= margin_) return -1;  // the ray starts on the triangle
            if (x > p[along]) ++crossings;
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
    int axis_;
    int across_[2];
    std::vector<std::array<int, 3>> triangles_;
    double low_[2] = {0, 0};
    double cell_[2] = {1, 1};
    int cells_[2] = {1, 1};
    std::vector<std::size_t> start_;
    std::vector<int> members_;
};

const double* At(const std::vector<double>& xyz, int k) { return &xyz[3 * static_cast<std::size_t>(k)]; }

void Minus(const double* a, const double* b, double* out)
{
    for (int c = 0; c < 3; ++c) out[c] = a[c] - b[c];
}

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Cross(const double* a, const double* b, double* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// A facet's triangle (a quadrangle gives two, split along its first
// diagonal), with its facet and shell.
struct ShellTriangle {
    std::array<int, 3> corners;
    int facet;
    int shell;
    double graze;  // its facet's graze
    double near;   // within rounding of it
};

// Two meshes of one curved face (a shaft in its hole, each meshed on its
// own) cross by about the sagitta where their chords differ: on the curved
// face, and in slivers along the rim where it meets the next face (a facet
// of one passes through a facet of the other's neighbouring face, past that
// facet's rim by about the sagitta). Such a crossing is a graze, not
// counted. A mesh has a sagitta only where it bends: a chord subtending an
// angle t stands off its arc by tan(t / 4) / 2 of its length, and the
// facets on either side of it turn by t against it. Two facets that cross
// reach up to a chord beyond the point where one meets the other's plane,
// and a curved face leaves a plane with the square of the span, so a graze
// reaches four sagittas: a facet's graze is 2 tan(t / 4) of its longest
// edge, at most kShallowShare, for the largest bend t between it or a
// facet next to it and their neighbours; bends of kEdgeBend or more are
// edges between faces, not curvature. Flat faces have no graze, so solids
// with flat faces that overlap by any depth are refused however coarse the
// mesh (two boxes overlapping by a ninth of an element, a box sunk into a
// plate, and across a plate too thin for a graze of a rod's chords), while
// flat faces that touch lie within rounding of one another's planes. A
// pair of facets crosses when both reach past the other's plane by more
// than the larger of their grazes, farther than that from the rim of either
// where they cross between their nodes, or when a node's facets reach past
// the other's plane to both sides. On a shaft in its hole at a circle in
// 15 (radius 6, element 2.5, sagitta 0.13) the chords cross the hole's by
// up to 0.29, past a graze of one sagitta (0.18 at that bend). The larger
// of the two grazes lets a curved facet pass through a flat one by up to
// its own graze (a ball pressed into a plate); such overlaps are told by
// the shells' points (PointCrossing): a node lies on its face, and is
// judged against the grazes of the other shell's facets it lies inside.
//
// The largest graze, reached at a bend of 23 degrees (a circle in 16), as
// a share of a facet's longest edge: the price is that solids with curved
// faces (a rod through a plate) that overlap by less than that are not
// told.
constexpr double kShallowShare = 0.2;
// Bends of 87 degrees or more are edges between faces: a box's edges turn
// by 90 degrees, a circle in five elements by 72.
constexpr double kEdgeBend = 87.0 * 3.14159265358979323846 / 180.0;

// The distance of the point from the triangle abc.
double Distance(const double* p, const double* a, const double* b, const double* c)
{
    const double* corners[3] = {a, b, c};
    double u[3], w[3], normal[3];
    Minus(b, a, u);
    Minus(c, a, w);
    Cross(u, w, normal);
    const double area = std::sqrt(Dot(normal, normal));
    double offset[3];
    Minus(p, a, offset);
    bool inside = area > 0.0;
    double nearest = HUGE_VAL;
    for (int e = 0; e < 3; ++e) {
        const double* from = corners[e];
        const double* to = corners[(e + 1) % 3];
        double edge[3], along[3], turn[3];
        Minus(to, from, edge);
        Minus(p, from, along);
        Cross(edge, along, turn);
        if (Dot(turn, normal) < 0.0) inside = false;
        const double length = Dot(edge, edge);
        const double share = length > 0.0 ? std::clamp(Dot(along, edge) / length, 0.0, 1.0) : 0.0;
        double gap[3];
        for (int x = 0; x < 3; ++x) gap[x] = along[x] - share * edge[x];
        nearest = std::min(nearest, std::sqrt(Dot(gap, gap)));
    }
    return inside ? std::fabs(Dot(offset, normal)) / area : nearest;
}

// The search for two triangles of different shells that cross, under a
// uniform grid over the triangles' boxes: each pair of triangles whose
// boxes meet is tested once, in the cell holding the low corner of the
// boxes' common part.
class CrossingSearch {
public:
    CrossingSearch(const std::vector<double>& xyz, std::vector<ShellTriangle> triangles, double margin)
        : xyz_(xyz), triangles_(std::move(triangles)), margin_(margin)
    {
        const std::size_t count = triangles_.size();
        low_.resize(count);
        high_.resize(count);
        double mean = 0.0;
        for (std::size_t t = 0; t < count; ++t) {
            // Each box widened by the largest graze of its triangle
            // (kShallowShare), so that a node near a triangle of another
            // shell meets it.
            Box box;
            for (int k : triangles_[t].corners) box.Add(At(xyz_, k));
            double largest = 0.0;
            for (int c = 0; c < 3; ++c) largest = std::max(largest, box.high[c] - box.low[c]);
            triangles_[t].near = std::max(margin_, 1e-6 * std::sqrt(3.0) * largest);
            allowance_ = std::max(allowance_, triangles_[t].graze + triangles_[t].near);
            const double widen = std::max(margin_, kShallowShare * std::sqrt(3.0) * largest);
            for (int c = 0; c < 3; ++c) {
                low_[t][c] = box.low[c] - widen;
                high_[t][c] = box.high[c] + widen;
            }
            all_.Add(low_[t].data());
            all_.Add(high_[t].data());
            mean += largest / static_cast<double>(count);
        }
        // Cells about twice the triangles' mean size, at most two per
        // triangle.
        double side = std::max(2.0 * mean, margin_);
        const double most = 2.0 * static_cast<double>(count) + 1.0;
        for (;;) {
            double cells = 1.0;
            for (int c = 0; c < 3; ++c) cells *= std::max(1.0, std::ceil((all_.high[c] - all_.low[c]) / side));
            if (cells <= most) break;
            side *= std::cbrt(cells / most) * 1.01;
        }
        side_ = side;
        for (int c = 0; c < 3; ++c) {
            cells_[c] = static_cast<int>(std::max(1.0, std::ceil((all_.high[c] - all_.low[c]) / side_)));
        }
        start_.assign(static_cast<std::size_t>(cells_[0]) * cells_[1] * cells_[2] + 1, 0);
        auto visit = [&](auto&& use) {
            for (std::size_t t = 0; t < count; ++t) {
                int from[3], to[3];
                for (int c = 0; c < 3; ++c) {
                    from[c] = Cell(c, low_[t][c]);
                    to[c] = Cell(c, high_[t][c]);
                }
                for (int i = from[0]; i <= to[0]; ++i) {
                    for (int j = from[1]; j <= to[1]; ++j) {
                        for (int k = from[2]; k <= to[2]; ++k) use(Index(i, j, k), t);
                    }
                }
            }
        };
        visit([&](std::size_t cell, std::size_t) { ++start_[cell + 1]; });
        for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
        members_.resize(start_.back());
        std::vector<std::size_t> next(start_.begin(), start_.end() - 1);
        visit([&](std::size_t cell, std::size_t t) { members_[next[cell]++] = static_cast<int>(t); });
    }

    // The facets of the first pair found that cross, or {-1, -1}.
    std::pair<int, int> Find()
    {
        for (int i = 0; i < cells_[0]; ++i) {
            for (int j = 0; j < cells_[1]; ++j) {
                for (int k = 0; k < cells_[2]; ++k) {
                    const std::size_t cell = Index(i, j, k);
                    const int here[3] = {i, j, k};
                    for (std::size_t m = start_[cell]; m < start_[cell + 1]; ++m) {
                        const int a = members_[m];
                        for (std::size_t n = m + 1; n < start_[cell + 1]; ++n) {
                            const int b = members_[n];
                            if (triangles_[a].shell == triangles_[b].shell || !Meet(a, b, here)) continue;
                            const int found = Crosses(a, b);
                            if (found >= 0) return {triangles_[found].facet, triangles_[found == a ? b : a].facet};
                        }
                    }
                }
            }
        }
        return {-1, -1};
    }

    // The largest graze of a triangle, with its rounding.
    double Allowance() const { return allowance_; }

    // Whether the point, off the face its own shell's mesh approximates by
    // up to own, lies within a graze of the two meshes of the shell: within
    // own, the graze of a triangle of the shell and rounding of that
    // triangle.
    bool Excused(const double* point, int shell, double own) const
    {
        const double reach = own + allowance_;
        for (int c = 0; c < 3; ++c) {
            if (point[c] + reach < all_.low[c] || point[c] - reach > all_.high[c]) return false;
        }
        bool excused = false;
        Visit(point, shell, reach, [&](const ShellTriangle& t) {
            excused = Distance(point, At(xyz_, t.corners[0]), At(xyz_, t.corners[1]), At(xyz_, t.corners[2])) <=
                      own + t.graze + t.near;
            return !excused;
        });
        return excused;
    }

    // The facet of the shell's triangle nearest the point, or -1 for a shell
    // with no triangle here; searched in growing boxes of cells.
    int NearestFacet(const double* point, int shell) const
    {
        double extent = 0.0;
        for (int c = 0; c < 3; ++c) extent = std::max(extent, all_.high[c] - all_.low[c]);
        for (double reach = side_;; reach *= 2.0) {
            int facet = -1;
            // A triangle beyond the reach may lie nearer than one found.
            if (Nearest(point, shell, reach, facet) <= reach || reach > 2.0 * extent) return facet;
        }
    }

private:
    int Cell(int c, double at) const
    {
        const double index = std::floor((at - all_.low[c]) / side_);
        return static_cast<int>(std::clamp(index, 0.0, static_cast<double>(cells_[c] - 1)));
    }
    std::size_t Index(int i, int j, int k) const
    {
        return (static_cast<std::size_t>(i) * cells_[1] + j) * cells_[2] + k;
    }

    // Gives use the shell's triangles in the cells within the reach of the
    // point (some more than once) while it asks for more.
    template <class Use>
    void Visit(const double* point, int shell, double reach, Use&& use) const
    {
        int from[3], to[3];
        for (int c = 0; c < 3; ++c) {
            from[c] = Cell(c, point[c] - reach);
            to[c] = Cell(c, point[c] + reach);
        }
        for (int i = from[0]; i <= to[0]; ++i) {
            for (int j = from[1]; j <= to[1]; ++j) {
                for (int k = from[2]; k <= to[2]; ++k) {
                    const std::size_t cell = Index(i, j, k);
                    for (std::size_t m = start_[cell]; m < start_[cell + 1]; ++m) {
                        const ShellTriangle& t = triangles_[members_[m]];
                        if (t.shell == shell && !use(t)) return;
                    }
                }
            }
        }
    }

    // The distance from the point of the shell's nearest triangle in the
    // cells within the reach of it, and its facet (HUGE_VAL and -1 for none).
    double Nearest(const double* point, int shell, double reach, int& facet) const
    {
        double nearest = HUGE_VAL;
        Visit(point, shell, reach, [&](const ShellTriangle& t) {
            const double distance =
                Distance(point, At(xyz_, t.corners[0]), At(xyz_, t.corners[1]), At(xyz_, t.corners[2]));
            if (distance < nearest) {
                nearest = distance;
                facet = t.facet;
            }
            return true;
        });
        return nearest;
    }

    // Whether the (widened) boxes of a and b meet, with the low corner of
    // their common part in the cell.
    bool Meet(int a, int b, const int* cell) const
    {
        for (int c = 0; c < 3; ++c) {
            const double low = std::max(low_[a][c], low_[b][c]);
            if (low > std::min(high_[a][c], high_[b][c]) || Cell(c, low) != cell[c]) return false;
        }
        return true;
    }

    // The unit normal of a triangle by its corners' order and its longest
    // edge; false for a triangle of no area.
    bool Plane(int t, double* normal, double& longest) const
    {
        const auto& k = triangles_[t].corners;
        double u[3], w[3];
        Minus(At(xyz_, k[1]), At(xyz_, k[0]), u);
        Minus(At(xyz_, k[2]), At(xyz_, k[0]), w);
        Cross(u, w, normal);
        const double length = std::sqrt(Dot(normal, normal));
        if (!(length > 0.0)) return false;
        for (int c = 0; c < 3; ++c) normal[c] /= length;
        longest = 0.0;
        for (int e = 0; e < 3; ++e) {
            double edge[3];
            Minus(At(xyz_, k[(e + 1) % 3]), At(xyz_, k[e]), edge);
            longest = std::max(longest, std::sqrt(Dot(edge, edge)));
        }
        return true;
    }

    // Which of triangles a and b passes through the other, or -1: a when
    // they cross between their nodes; at a node, a triangle of the node's
    // that reaches the other's plane.
    int Crosses(int a, int b)
    {
        double normal[2][3], longest[2];
        if (!Plane(a, normal[0], longest[0]) || !Plane(b, normal[1], longest[1])) return -1;
        const double near = std::max(margin_, 1e-6 * std::max(longest[0], longest[1]));
        // The coarser of the two meshes makes the deeper grazes and the wider
        // slivers along a rim.
        const double graze = std::max({near, triangles_[a].graze, triangles_[b].graze});
        const double rim = graze;
        const int pair[2] = {a, b};
        // Each triangle's corners' distances from the other's plane, and
        // their sides (0 within near of it).
        double distance[2][3];
        int side[2][3];
        bool positive[2] = {false, false}, negative[2] = {false, false};
        for (int s = 0; s < 2; ++s) {
            const auto& k = triangles_[pair[s]].corners;
            const double* origin = At(xyz_, triangles_[pair[1 - s]].corners[0]);
            for (int c = 0; c < 3; ++c) {
                double offset[3];
                Minus(At(xyz_, k[c]), origin, offset);
                distance[s][c] = Dot(normal[1 - s], offset);
                side[s][c] = distance[s][c] > near ? 1 : distance[s][c] < -near ? -1 : 0;
                positive[s] = positive[s] || side[s][c] > 0;
                negative[s] = negative[s] || side[s][c] < 0;
            }
        }
        // One lying in the other's plane: they touch, or lie side by side.
        if ((!positive[0] && !negative[0]) || (!positive[1] && !negative[1])) return -1;
        // How far each reaches past the other's plane on its nearer side:
        // beyond a graze, deep.
        bool deep[2];
        for (int s = 0; s < 2; ++s) {
            const double above = std::max(0.0, *std::max_element(distance[s], distance[s] + 3));
            const double below = std::max(0.0, -*std::min_element(distance[s], distance[s] + 3));
            deep[s] = std::min(above, below) > graze;
        }
        if (positive[0] && negative[0] && positive[1] && negative[1] && deep[0] && deep[1]) {
            // Each triangle's cut by the other's plane, along their common
            // line: the two cuts must overlap.
            double line[3];
            Cross(normal[0], normal[1], line);
            const double length = std::sqrt(Dot(line, line));
            if (!(length > 1e-12)) return -1;
            for (double& c : line) c /= length;
            double from[2], to[2], ends[2][3] = {{0, 0, 0}, {0, 0, 0}};
            for (int s = 0; s < 2; ++s) {
                from[s] = HUGE_VAL;
                to[s] = -HUGE_VAL;
                const auto& k = triangles_[pair[s]].corners;
                auto reach = [&](const double* point) {
                    const double at = Dot(point, line);
                    if (s == 0 && at < from[s]) std::copy(point, point + 3, ends[0]);
                    if (s == 0 && at > to[s]) std::copy(point, point + 3, ends[1]);
                    from[s] = std::min(from[s], at);
                    to[s] = std::max(to[s], at);
                };
                for (int c = 0; c < 3; ++c) {
                    const int d = (c + 1) % 3;
                    if (side[s][c] == 0) reach(At(xyz_, k[c]));
                    if (side[s][c] * side[s][d] >= 0) continue;
                    const double part = distance[s][c] / (distance[s][c] - distance[s][d]);
                    double point[3];
                    for (int x = 0; x < 3; ++x) {
                        point[x] = At(xyz_, k[c])[x] + part * (At(xyz_, k[d])[x] - At(xyz_, k[c])[x]);
                    }
                    reach(point);
                }
            }
            const double low = std::max(from[0], from[1]), high = std::min(to[0], to[1]);
            if (high - low > near) {
                // The middle of the common cut, on a's cut; a crossing along
                // the rim of either triangle is a graze there.
                const double part = to[0] > from[0] ? (0.5 * (low + high) - from[0]) / (to[0] - from[0]) : 0.5;
                double middle[3];
                for (int x = 0; x < 3; ++x) middle[x] = ends[0][x] + part * (ends[1][x] - ends[0][x]);
                if (Inside(middle, a, normal[0], rim) && Inside(middle, b, normal[1], rim)) return a;
            }
        }
        // A shell that passes through another at a node, or near one: the
        // node lies within a graze of a triangle's plane, inside it, and its
        // own triangles reach past that plane, some to one side, some to the
        // other. The other triangle must reach deep to both sides of each of
        // them, or the two are grazing meshes of one curved face.
        for (int s = 0; s < 2; ++s) {
            const int other = pair[1 - s];
            if (!positive[1 - s] || !negative[1 - s] || !deep[1 - s]) continue;
            // The side the triangle reaches: that of its corners beyond a
            // graze of the plane, all on one side (one reaching deep to
            // both sides passes through it between its nodes, or not).
            char reached = 0;
            for (int c = 0; c < 3; ++c) {
                if (distance[s][c] > graze) reached |= 1;
                if (distance[s][c] < -graze) reached |= 2;
            }
            if (reached == 0 || reached == 3) continue;
            const auto& k = triangles_[pair[s]].corners;
            for (int c = 0; c < 3; ++c) {
                if (std::fabs(distance[s][c]) > graze ||
                    !Inside(At(xyz_, k[c]), other, normal[1 - s], std::max(near, rim))) {
                    continue;
                }
                const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(k[c])) << 32) |
                                          static_cast<std::uint32_t>(other);
                Contact& contact = contacts_[key];
                contact.sides |= reached;
                // Of the node's triangles, one that reaches the plane (not
                // only near it) is named.
                if (positive[s] == negative[s] || side[s][c] == 0) contact.through = pair[s];
                if (contact.sides == 3) return contact.through >= 0 ? contact.through : pair[s];
            }
        }
        return -1;
    }

    // Whether the point, projected on the triangle's plane, lies inside it
    // farther than the margin from its edges.
    bool Inside(const double* point, int t, const double* normal, double margin) const
    {
        const auto& k = triangles_[t].corners;
        for (int e = 0; e < 3; ++e) {
            const double* from = At(xyz_, k[e]);
            double edge[3], offset[3], turn[3];
            Minus(At(xyz_, k[(e + 1) % 3]), from, edge);
            Minus(point, from, offset);
            Cross(edge, offset, turn);
            if (!(Dot(turn, normal) > margin * std::sqrt(Dot(edge, edge)))) return false;
        }
        return true;
    }

    const std::vector<double>& xyz_;
    std::vector<ShellTriangle> triangles_;
    double margin_;
    std::vector<std::array<double, 3>> low_, high_;
    Box all_;
    double side_ = 1.0;
    double allowance_ = 0.0;  // the largest of a triangle's graze and rounding
    int cells_[3] = {1, 1, 1};
    std::vector<std::size_t> start_;
    std::vector<int> members_;
    // Per node inside a triangle of another shell (node << 32 | triangle),
    // the sides of the triangle the node's own triangles reach (1 above, 2
    // below) and one of them that reaches its plane, or -1.
    struct Contact {
        char sides = 0;
        int through = -1;
    };
    std::unordered_map<std::uint64_t, Contact> contacts_;
};

// Per facet, its graze (see kShallowShare) from the largest bend, short of
// an edge between faces, between it or a facet next to it and their
// neighbours. neighbours lists the pairs of facets that share an edge.
std::vector<double> Grazes(const std::vector<double>& xyz, const std::vector<ShellFacet>& facets,
                           const std::vector<std::pair<int, int>>& neighbours)
{
    const std::size_t count = facets.size();
    std::vector<std::array<double, 3>> normal(count);
    std::vector<double> longest(count, 0.0);
    for (std::size_t f = 0; f < count; ++f) {
        const auto& k = facets[f].corners;
        const int n = facets[f].count;
        // A triangle's edges from its first corner, a quadrangle's diagonals.
        double u[3], w[3];
        Minus(At(xyz, k[n == 4 ? 2 : 1]), At(xyz, k[0]), u);
        Minus(At(xyz, k[n == 4 ? 3 : 2]), At(xyz, k[n == 4 ? 1 : 0]), w);
        Cross(u, w, normal[f].data());
        const double length = std::sqrt(Dot(normal[f].data(), normal[f].data()));
        for (double& c : normal[f]) c = length > 0.0 ? c / length : 0.0;
        for (int e = 0; e < n; ++e) {
            double edge[3];
            Minus(At(xyz, k[(e + 1) % n]), At(xyz, k[e]), edge);
            longest[f] = std::max(longest[f], std::sqrt(Dot(edge, edge)));
        }
    }
    std::vector<double> bend(count, 0.0);
    for (const auto& [f, g] : neighbours) {
        const double turn = std::acos(std::clamp(Dot(normal[f].data(), normal[g].data()), -1.0, 1.0));
        if (turn >= kEdgeBend) continue;
        bend[f] = std::max(bend[f], turn);
        bend[g] = std::max(bend[g], turn);
    }
    std::vector<double> near = bend;
    for (const auto& [f, g] : neighbours) {
        near[f] = std::max(near[f], bend[g]);
        near[g] = std::max(near[g], bend[f]);
    }
    std::vector<double> grazes(count);
    for (std::size_t f = 0; f < count; ++f) {
        grazes[f] = std::min(kShallowShare, 2.0 * std::tan(0.25 * near[f])) * longest[f];
    }
    return grazes;
}

// Per shell, the way its facets face (BoundaryShells::facing): 0 for a
// shell with a turned facet, else the sign of the volume its facets enclose
// by the right-hand rule, summed from the centre of its box.
std::vector<int> Facing(const std::vector<double>& xyz, const std::vector<ShellFacet>& facets,
                        const std::vector<int>& shellOf, std::size_t count, const std::vector<int>& turned)
{
    std::vector<Box> boxes(count);
    for (std::size_t f = 0; f < facets.size(); ++f) {
        for (int k = 0; k < facets[f].count; ++k) boxes[shellOf[f]].Add(At(xyz, facets[f].corners[k]));
    }
    std::vector<double> volume(count, 0.0);
    for (std::size_t f = 0; f < facets.size(); ++f) {
        const Box& box = boxes[shellOf[f]];
        double centre[3], corner[4][3];
        for (int c = 0; c < 3; ++c) centre[c] = 0.5 * (box.low[c] + box.high[c]);
        for (int k = 0; k < facets[f].count; ++k) Minus(At(xyz, facets[f].corners[k]), centre, corner[k]);
        for (int k = 1; k + 1 < facets[f].count; ++k) {
            double normal[3];
            Cross(corner[k], corner[k + 1], normal);
            volume[shellOf[f]] += Dot(corner[0], normal) / 6.0;
        }
    }
    std::vector<int> facing(count, 0);
    for (std::size_t s = 0; s < count; ++s) {
        double size = 0.0;
        for (int c = 0; c < 3; ++c) size = std::max(size, boxes[s].high[c] - boxes[s].low[c]);
        // A volume within rounding of none tells no way.
        if (std::fabs(volume[s]) > 1e-12 * size * size * size) facing[s] = volume[s] > 0.0 ? 1 : -1;
    }
    for (int f : turned) facing[shellOf[f]] = 0;
    return facing;
}

// A point inside the facet off its medians, which the diagonals of meshes
// on a grid run through.
void InnerPoint(const std::vector<double>& xyz, const ShellFacet& facet, double* point)
{
    constexpr double kWeights[3] = {0.29, 0.33, 0.38};
    for (int c = 0; c < 3; ++c) {
        point[c] = 0.0;
        for (int k = 0; k < 3; ++k) point[c] += kWeights[k] * xyz[3 * facet.corners[k] + c];
    }
}

// Shells that cross along their facets' edges (meshes whose nodes line up
// on one another's faces, so that no two facets cross between their
// nodes), and solids that overlap by less than their facets reach past one
// another's planes, are told by points of their facets: a shell with such a
// point inside another, farther than a graze of the two meshes from it, and
// one outside it, crosses it. The points are the facets' nodes, which lie
// on the face their mesh approximates, and a point inside each facet, which
// lies off it by up to the facet's graze. Where two solids only touch, a
// point lies inside the other's skin no farther than that skin's chords
// stand off their face, and than its own facet's where it is not a node:
// nodes of a ball lie inside the skin of its socket by up to the sagitta
// of the socket's facets however coarse they are, which their grazes
// cover, while a node of a ball pressed into a plate lies inside the
// plate's flat face, which has no graze, and is told at any depth. The
// facets named are the one holding the point and the other shell's facet
// nearest it. crossingsOf(point, shell) counts a ray's crossings of a
// shell, -1 when undecided.
template <class CrossingsOf>
std::pair<int, int> PointCrossing(const std::vector<double>& xyz, const std::vector<ShellFacet>& facets,
                                  const std::vector<std::vector<int>>& members, const std::vector<Box>& boxes,
                                  const std::vector<double>& grazes, double margin, const CrossingSearch& search,
                                  CrossingsOf&& crossingsOf)
{
    const std::size_t count = boxes.size();
    // Per node, the last pair of shells it was tried for.
    std::vector<std::size_t> tried(xyz.size() / 3, count * count);
    for (std::size_t s = 0; s < count; ++s) {
        for (std::size_t t = 0; t < count; ++t) {
            if (t == s || !boxes[s].Meets(boxes[t], margin)) continue;
            bool outside = false;
            std::pair<int, int> inside{-1, -1};
            // Whether the point, off the face by up to own, of facet f tells
            // the crossing.
            auto found = [&](const double* p, int f, double own) {
                Box point;
                point.Add(p);
                if (!boxes[t].Holds(point, margin)) {
                    outside = true;
                } else if (!search.Excused(p, static_cast<int>(t), own)) {
                    const int crossings = crossingsOf(p, t);
                    if (crossings >= 0 && crossings % 2 == 0) outside = true;
                    if (crossings % 2 == 1 && inside.first < 0) {
                        inside = {f, search.NearestFacet(p, static_cast<int>(t))};
                    }
                }
                return outside && inside.first >= 0;
            };
            for (int f : members[s]) {
                for (int c = 0; c < facets[f].count; ++c) {
                    const int node = facets[f].corners[c];
                    if (tried[node] == s * count + t) continue;
                    tried[node] = s * count + t;
                    if (found(At(xyz, node), f, 0.0)) return inside;
                }
                double p[3];
                InnerPoint(xyz, facets[f], p);
                if (found(p, f, grazes[f])) return inside;
            }
        }
    }
    return {-1, -1};
}

}  // namespace

BoundaryShells FindBoundaryShells(const std::vector<double>& xyz, const std::vector<ShellFacet>& facets)
{
    BoundaryShells shells;
    // Facets sharing an edge are one shell.
    std::vector<int> up(facets.size());
    for (std::size_t f = 0; f < facets.size(); ++f) up[f] = static_cast<int>(f);
    // Per edge, its first facet and whether that facet runs along it from
    // the lower node; a second facet running along it the same way turns
    // its shell the other way round there.
    std::unordered_map<std::uint64_t, std::pair<int, bool>> firstUser;
    firstUser.reserve(2 * facets.size());
    std::vector<int> turned;
    std::vector<std::pair<int, int>> neighbours;
    for (std::size_t f = 0; f < facets.size(); ++f) {
        const ShellFacet& facet = facets[f];
        for (int k = 0; k < facet.count; ++k) {
            int a = facet.corners[k], b = facet.corners[(k + 1) % facet.count];
            const bool upward = a < b;
            if (a > b) std::swap(a, b);
            const std::uint64_t key =
                (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
            const auto [it, first] = firstUser.emplace(key, std::make_pair(static_cast<int>(f), upward));
            if (first) continue;
            neighbours.emplace_back(it->second.first, static_cast<int>(f));
            up[Root(up, static_cast<int>(f))] = Root(up, it->second.first);
            if (it->second.second == upward) turned.push_back(static_cast<int>(f));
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
    shells.facing = Facing(xyz, facets, shells.shellOf, count, turned);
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

    // Shells that cross neither nest nor bound volumes of their own; only
    // the facets of shells whose boxes meet another shell's are searched.
    std::vector<char> meets(count, 0);
    for (std::size_t s = 0; s < count; ++s) {
        for (std::size_t t = s + 1; t < count; ++t) {
            if (boxes[s].Meets(boxes[t], margin)) meets[s] = meets[t] = 1;
        }
    }
    const std::vector<double> grazes = Grazes(xyz, facets, neighbours);
    std::vector<ShellTriangle> triangles;
    for (std::size_t f = 0; f < facets.size(); ++f) {
        const int shell = shells.shellOf[f];
        if (!meets[shell]) continue;
        const auto& k = facets[f].corners;
        triangles.push_back({{k[0], k[1], k[2]}, static_cast<int>(f), shell, grazes[f], 0.0});
        if (facets[f].count == 4) {
            triangles.push_back({{k[0], k[2], k[3]}, static_cast<int>(f), shell, grazes[f], 0.0});
        }
    }
    std::unique_ptr<CrossingSearch> search;
    std::vector<std::array<std::unique_ptr<ShellRays>, 3>> rays(count);
    // How many of t's facets a ray from the point crosses (told by rays
    // along x, then y, then z), or -1.
    auto crossingsOf = [&](const double* point, std::size_t t) {
        int crossings = -1;
        for (int axis = 0; axis < 3 && crossings < 0; ++axis) {
            auto& ray = rays[t][axis];
            if (!ray) ray = std::make_unique<ShellRays>(xyz, facets, members[t], margin, axis);
            crossings = ray->Crossings(point);
        }
        return crossings;
    };
    if (!triangles.empty()) {
        search = std::make_unique<CrossingSearch>(xyz, std::move(triangles), margin);
        shells.crossing = search->Find();
        if (shells.crossing.first >= 0) return shells;
        shells.crossing = PointCrossing(xyz, facets, members, boxes, grazes, margin, *search, crossingsOf);
        if (shells.crossing.first >= 0) return shells;
    }

    // The shells each shell lies inside; a shell can only lie inside one
    // whose box holds its box. A point of it within a graze of the other
    // (two meshes of one curved face, a shaft in its hole) may lie on
    // either side of it: points beyond a graze, which all lie on one side
    // (PointCrossing found no crossing), are tried first, on rays along x,
    // then y, then z. Where none is, and each shell lies within a graze of
    // the other everywhere, the two are meshes of one closed face: a solid
    // filling a cavity exactly (a ball in a hollow sphere of its radius),
    // which the way they face tells (see below), or the same solid twice,
    // facing alike, which lie on one another. Where every point of one that
    // a ray decides from lies inside the other, it lies inside it (a ball a
    // little smaller than the hollow; or the hollow's skin inside a ball a
    // little larger, which leaves the ball a solid inside a solid): the
    // nodes of two meshes of one face lie on it, outside one another's
    // chords where it bulges. Otherwise the nearer points decide.
    auto liesOn = [&](std::size_t s, std::size_t t) {
        for (int f : members[s]) {
            for (int c = 0; c < facets[f].count; ++c) {
                if (!search->Excused(At(xyz, facets[f].corners[c]), static_cast<int>(t), 0.0)) return false;
            }
            double point[3];
            InnerPoint(xyz, facets[f], point);
            if (!search->Excused(point, static_cast<int>(t), grazes[f])) return false;
        }
        return true;
    };
    // The parity of a ray's crossings of t from the first inner point of a
    // facet of s that lies within a graze of t (near) or beyond one (not
    // near) and that a ray decides from, or -1.
    auto parity = [&](std::size_t s, std::size_t t, bool near) {
        int crossings = -1;
        for (std::size_t m = 0; m < members[s].size() && crossings < 0; ++m) {
            double point[3];
            InnerPoint(xyz, facets[members[s][m]], point);
            if (search->Excused(point, static_cast<int>(t), grazes[members[s][m]]) == near) {
                crossings = crossingsOf(point, t);
            }
        }
        return crossings;
    };
    // Whether every node and inner point of s that a ray decides from lies
    // inside t, and one does.
    auto inside = [&](std::size_t s, std::size_t t) {
        bool decided = false;
        for (int f : members[s]) {
            double point[3];
            InnerPoint(xyz, facets[f], point);
            for (int c = -1; c < facets[f].count; ++c) {
                const int crossings = crossingsOf(c < 0 ? point : At(xyz, facets[f].corners[c]), t);
                if (crossings < 0) continue;
                if (crossings % 2 == 0) return false;
                decided = true;
            }
        }
        return decided;
    };
    std::vector<std::vector<int>> around(count);
    std::vector<std::pair<int, int>> matching;  // a shell and the one it lies on, facing against it
    for (std::size_t s = 0; s < count; ++s) {
        for (std::size_t t = 0; t < count; ++t) {
            if (t == s || !search) continue;
            // Two meshes of one face may reach past one another's boxes by a
            // graze.
            const bool holds = boxes[t].Holds(boxes[s], margin);
            if (!holds && !boxes[t].Holds(boxes[s], margin + search->Allowance())) continue;
            int crossings = holds ? parity(s, t, false) : -1;
            if (crossings < 0 && shells.facing[s] != 0 && shells.facing[t] != 0 && liesOn(s, t) && liesOn(t, s)) {
                if (shells.facing[s] == shells.facing[t]) {
                    shells.overlapping = {static_cast<int>(s), static_cast<int>(t)};
                    return shells;
                }
                if (inside(s, t)) {
                    around[s].push_back(static_cast<int>(t));
                } else {
                    matching.emplace_back(static_cast<int>(s), static_cast<int>(t));
                }
                continue;
            }
            if (!holds) continue;
            if (crossings < 0) crossings = parity(s, t, true);
            if (crossings < 0) {
                // Every facet of s lies on t or grazes its edges.
                shells.overlapping = {static_cast<int>(s), static_cast<int>(t)};
                return shells;
            }
            if (crossings % 2 == 1) around[s].push_back(static_cast<int>(t));
        }
    }
    // Of two meshes of one closed face that face against one another, the
    // solid's lies inside the cavity's: the one that faces against the
    // outermost shell around it (the 2D mesher's skins face outward, a
    // cavity's into the void; a skin turned as a whole keeps its cavities;
    // where the outermost shell's facets disagree, the 2D mesher's sense).
    // A shell inside none is no cavity; a cavity's shell that lies inside
    // the solid's holds it not (the two overlap, a solid inside a solid).
    for (const auto& [s, t] : matching) {
        int sense = 0;
        for (int u : around[t]) {
            if (around[u].empty()) sense = shells.facing[u] != 0 ? shells.facing[u] : 1;
        }
        const bool holdsIt = std::find(around[t].begin(), around[t].end(), s) != around[t].end();
        if (sense != 0 && shells.facing[t] == -sense && !holdsIt) {
            around[s].push_back(t);
        }
    }
    for (std::size_t s = 0; s < count; ++s) shells.depth[s] = static_cast<int>(around[s].size());
    // The shells around a shell lie inside one another: the one directly
    // around it is the deepest of them.
    for (std::size_t s = 0; s < count; ++s) {
        for (int t : around[s]) {
            if (shells.parent[s] < 0 || shells.depth[t] > shells.depth[shells.parent[s]]) shells.parent[s] = t;
        }
    }
    // A shell faces against the shell around it, where both tell.
    for (std::size_t s = 0; s < count; ++s) {
        const int p = shells.parent[s];
        if (p >= 0 && shells.facing[s] != 0 && shells.facing[s] == shells.facing[p]) {
            shells.facingAlike = {static_cast<int>(s), p};
            break;
        }
    }
    return shells;
}

}  // namespace Vorn
