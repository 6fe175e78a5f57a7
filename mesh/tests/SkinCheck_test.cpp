// The skin check on hand-made triangle sets: sound skins pass, folds,
// edges used too often or too seldom, and elements with a corner twice are
// found on the face that holds them.
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "mesh/Operations/SkinCheck.h"

namespace Vorn::Testing {
namespace {

// A skin being built: nodes with (u, v) and triangles of faces.
struct Skin {
    // Placed (u, v) of each node tag; a later Node call for the same tag replaces it.
    std::map<std::size_t, std::pair<double, double>> uv;
    std::vector<SkinElement> elements;
    std::vector<SkinCurve> curves;

    void Node(std::size_t tag, double u, double v) { uv[tag] = {u, v}; }
    // Looks up each corner's (u, v) when called, so nodes must be placed first; an unknown tag
    // gets NaN in both slots, the same value the "corners not placed" case uses. The fourth corner
    // slot is 0 and unused for a triangle.
    void Triangle(int face, std::size_t a, std::size_t b, std::size_t c)
    {
        SkinElement element;
        element.face = face;
        element.cornerCount = 3;
        element.corners = {a, b, c, 0};
        const std::size_t corners[3] = {a, b, c};
        for (int i = 0; i < 3; ++i) {
            const auto it = uv.find(corners[i]);
            element.uv[2 * i] = it == uv.end() ? std::nan("") : it->second.first;
            element.uv[2 * i + 1] = it == uv.end() ? std::nan("") : it->second.second;
        }
        elements.push_back(element);
    }
    // A curve bounding the faces, along the nodes given in order.
    void Curve(std::vector<int> faces, std::vector<std::size_t> nodes)
    {
        SkinCurve curve;
        // Curve tags run 1, 2, 3 and on, in order of creation.
        curve.tag = static_cast<int>(curves.size()) + 1;
        curve.faces = std::move(faces);
        // Consecutive pairs become edges: n nodes give n - 1 edges, and a single node gives none.
        for (std::size_t i = 0; i + 1 < nodes.size(); ++i) curve.edges.emplace_back(nodes[i], nodes[i + 1]);
        curves.push_back(curve);
    }
};

// An n x n grid of face 1 on the unit square, nodes 1 + i + (n + 1) j, two
// triangles a cell wound counterclockwise in (u, v); its four sides are free
// curves.
Skin Grid(int n)
{
    Skin skin;
    // For n = 2 this numbers the nodes 1 2 3 / 4 5 6 / 7 8 9, e.g. node(1, 1) = 1 + 1 + 3 = 5.
    const auto node = [n](int i, int j) { return static_cast<std::size_t>(1 + i + (n + 1) * j); };
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) skin.Node(node(i, j), double(i) / n, double(j) / n);
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // Each cell is split along its diagonal from (i, j) to (i + 1, j + 1); for n = 2 the
            // first cell gives triangles 1 2 5 and 1 5 4.
            skin.Triangle(1, node(i, j), node(i + 1, j), node(i + 1, j + 1));
            skin.Triangle(1, node(i, j), node(i + 1, j + 1), node(i, j + 1));
        }
    }
    std::vector<std::size_t> bottom, right, top, left;
    // The four sides go round the square counterclockwise, each a chain of n + 1 nodes sharing its
    // end corners with the next side.
    for (int k = 0; k <= n; ++k) {
        bottom.push_back(node(k, 0));
        right.push_back(node(n, k));
        top.push_back(node(n - k, n));
        left.push_back(node(0, n - k));
    }
    for (const auto& side : {bottom, right, top, left}) skin.Curve({1}, side);
    return skin;
}

// The closed surface of a tetrahedron, one face per triangle, its six edges
// curves between two faces each; (u, v) of each face its own.
Skin Tetrahedron()
{
    Skin skin;
    // Each edge is walked once in each direction by its two faces, e.g. 2 to 1 in face 1 (1 3 2)
    // and 1 to 2 in face 2, so the closed surface is consistently wound.
    const std::size_t faces[4][3] = {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {3, 1, 4}};
    for (int f = 0; f < 4; ++f) {
        SkinElement element;
        element.face = f + 1;
        element.corners = {faces[f][0], faces[f][1], faces[f][2], 0};
        // Every face uses the same unit triangle in its own (u, v); the last two entries belong to
        // the unused fourth corner.
        element.uv = {0, 0, 1, 0, 0, 1, 0, 0};
        skin.elements.push_back(element);
    }
    // Each curve names the two faces whose triangles hold its edge, e.g. edge 1 2 lies in faces 1
    // and 2.
    skin.Curve({1, 2}, {1, 2});
    skin.Curve({1, 3}, {2, 3});
    skin.Curve({1, 4}, {3, 1});
    skin.Curve({2, 4}, {1, 4});
    skin.Curve({2, 3}, {2, 4});
    skin.Curve({3, 4}, {3, 4});
    return skin;
}

TEST(SkinCheck, SoundSkinsPass)
{
    const std::pair<const char*, std::function<Skin()>> cases[] = {
        {"one triangle", [] { return Grid(1); }},
        {"grid", [] { return Grid(6); }},
        {"grid wound the other way", [] {
             Skin skin = Grid(5);
             for (SkinElement& e : skin.elements) {
                 // Reverses each triangle's winding: corners 2 and 3 swap and so do their (u, v)
                 // pairs, slots 2-3 and 4-5, so every node keeps its place.
                 std::swap(e.corners[1], e.corners[2]);
                 std::swap(e.uv[2], e.uv[4]);
                 std::swap(e.uv[3], e.uv[5]);
             }
             return skin;
         }},
        {"grid with corners not placed", [] {
             Skin skin = Grid(4);
             // Every third triangle has all its (u, v) set to NaN; the skin is still expected to
             // pass.
             for (std::size_t i = 0; i < skin.elements.size(); i += 3) skin.elements[i].uv.fill(std::nan(""));
             return skin;
         }},
        {"tetrahedron", Tetrahedron},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const Skin skin = c.second();
        // A sound skin yields no face faults at all.
        EXPECT_TRUE(FindSkinFaults(skin.elements, skin.curves).empty());
    }
}

TEST(SkinCheck, FaultsAreFoundOnTheirFace)
{
    struct Case {
        const char* name;
        std::function<void(Skin&)> damage;
        int face;
        std::size_t badEdges, folded, degenerate;
    };
    // Grid(2): nodes 1 2 3 / 4 5 6 / 7 8 9; node 5 is the middle one.
    const Case cases[] = {
        {"middle node pulled across a neighbour (a fold)",
         [](Skin& s) {
             for (SkinElement& e : s.elements) {
                 for (int k = 0; k < 3; ++k) {
                     // Node 5 sits at u = 0.5; moving its u to 1.2 puts it past nodes 3, 6 and 9
                     // at u = 1, so two triangles fold over their neighbours.
                     if (e.corners[k] == 5) e.uv[2 * k] = 1.2;
                 }
             }
         },
         1, 0, 2, 0},
        {"a triangle laid over the grid: four uses on its edges",
         [](Skin& s) {
             // Two more copies of triangle 1 2 5, which the grid already holds, so edges 1 2, 2 5
             // and 1 5 each gain two uses; these are the three bad edges expected.
             s.Triangle(1, 1, 2, 5);
             s.Triangle(1, 1, 2, 5);
         },
         1, 3, 0, 0},
        {"a triangle of another face reaching across",
         [](Skin& s) { s.Triangle(2, 1, 5, 9); }, 2, 3, 0, 0},
        {"a triangle missing: a hole", [](Skin& s) { s.elements.erase(s.elements.begin() + 3); }, 1, 3, 0, 0},
        {"a triangle turned over in place",
         [](Skin& s) {
             // Element 0 is triangle 1 2 5; reversing its winding keeps its edges, and the check
             // is expected to report one fold and two bad edges.
             SkinElement& e = s.elements[0];
             std::swap(e.corners[1], e.corners[2]);
             std::swap(e.uv[2], e.uv[4]);
             std::swap(e.uv[3], e.uv[5]);
         },
         1, 2, 1, 0},
        {"a free side whose curve the geometry puts between two faces",
         [](Skin& s) { s.curves[0].faces = {1, 3}; }, 1, 2, 0, 0},
        {"a corner twice", [](Skin& s) { s.Triangle(1, 1, 1, 2); }, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh grid, so faults never carry over between cases.
        Skin skin = Grid(2);
        c.damage(skin);
        const std::vector<SkinFaceFault> faults = FindSkinFaults(skin.elements, skin.curves);
        ASSERT_FALSE(faults.empty());
        const SkinFaceFault* found = nullptr;
        for (const SkinFaceFault& f : faults) {
            // Other faces may report faults too; only the last fault on the expected face is
            // checked.
            if (f.face == c.face) found = &f;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->badEdges, c.badEdges);
        EXPECT_EQ(found->foldedElements, c.folded);
        EXPECT_EQ(found->degenerateElements, c.degenerate);
        EXPECT_FALSE(DescribeSkinFault(*found).empty());
    }
}

TEST(SkinCheck, DescriptionCountsEachKind)
{
    SkinFaceFault fault;
    fault.face = 3;
    fault.badEdges = 4;
    fault.foldedElements = 1;
    // Only the kinds set here appear, edges before folds, and the face number is not part of the
    // text.
    EXPECT_EQ(DescribeSkinFault(fault),
              "4 mesh edges not used by the elements the geometry puts on them, 1 element folded over the others");
}

}  // namespace
}  // namespace Vorn::Testing
