// The wall-thickness analysis over a KD-tree of mesh nodes, its smooth patches
// and the plausibility test.
#include <cmath>
#include <limits>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <Bnd_Box.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>

#include "geometry/Analysis/ThicknessAnalysis.h"
#include "geometry/Analysis/ThicknessPatches.h"
#include "geometry/Operations/Geometry_MeasureOperations.h"
#include "geomkit/GEOMImpl_CopyDriver.h"
#include "geomkit/GEOMImpl_Gen.h"

namespace {

using Result = std::unordered_map<int, std::vector<double>>;

Handle(GEOM_Object) Wrap(const TopoDS_Shape& shape) {
    Handle(GEOM_Object) object = GEOMImpl_Gen::GetGeometryEngine()->AddObject(1);
    object->AddFunction(GEOMImpl_CopyDriver::GetID(), 2, false)->SetValue(shape);
    return object;
}

// Faces of a shape keyed 1, 2, ... in explorer order.
std::unordered_map<int, Handle(GEOM_Object)> Faces(const TopoDS_Shape& shape) {
    std::unordered_map<int, Handle(GEOM_Object)> faces;
    int id = 0;
    for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) faces[++id] = Wrap(e.Current());
    return faces;
}

// The 100 x 50 x 5 plate: face IDs of its bottom (z = 0) and top (z = 5).
struct Plate {
    std::unordered_map<int, Handle(GEOM_Object)> all = Faces(BRepPrimAPI_MakeBox(100, 50, 5).Shape());
    int IdAtZ(double z) const {
        for (const auto& [id, face] : all) {
            Bnd_Box box;
            BRepBndLib::Add(face->GetValue(), box);
            double x0, y0, z0, x1, y1, z1;
            box.Get(x0, y0, z0, x1, y1, z1);
            if (z1 - z0 < 1e-6 && std::abs(z0 - z) < 1e-6) return id;
        }
        return -1;
    }
    std::unordered_map<int, Handle(GEOM_Object)> TopAndBottom() const {
        return {{IdAtZ(0.0), all.at(IdAtZ(0.0))}, {IdAtZ(5.0), all.at(IdAtZ(5.0))}};
    }
};

TEST(ThicknessAnalysis, PlateTopAndBottomAreFiveThickAtEveryVertex) {
    const Plate plate;
    const int bottom = plate.IdAtZ(0.0), top = plate.IdAtZ(5.0);
    Vorn::GeometryMeasureOperations measure;
    const Result result = measure.CalcThickness(plate.TopAndBottom(), 0, 1.0, 2.0);
    ASSERT_EQ(result.size(), 2u);
    for (const auto& [id, z, nz] : {std::tuple{top, 5.0, 1.0}, std::tuple{bottom, 0.0, -1.0}}) {
        const std::vector<double>& rows = result.at(id);
        ASSERT_EQ(rows.size(), 4u * 7u) << id;
        std::set<std::pair<double, double>> corners;
        for (std::size_t r = 0; r < rows.size(); r += 7) {
            corners.insert({rows[r], rows[r + 1]});
            EXPECT_EQ(rows[r + 2], z);
            EXPECT_EQ(rows[r + 3], 0.0);
            EXPECT_EQ(rows[r + 4], 0.0);
            EXPECT_NEAR(rows[r + 5], nz, 1e-12);
            EXPECT_DOUBLE_EQ(rows[r + 6], 5.0);
        }
        EXPECT_EQ(corners, (std::set<std::pair<double, double>>{{0, 0}, {100, 0}, {0, 50}, {100, 50}}));
    }
    // The same analysis again gives the same rows.
    EXPECT_EQ(measure.CalcThickness(plate.TopAndBottom(), 0, 1.0, 2.0), result);
}

TEST(ThicknessAnalysis, ImplausiblePatchesAndUnresolvedSamplesAreLeftOut) {
    const Plate plate;
    // All six faces: across the narrow sides the "thickness" is the plate's
    // length or width, implausible for a side 5 wide; only top and bottom stay.
    const Result all = Vorn::RunThicknessAnalysis(plate.all, 0, 1.0, 2.0);
    std::set<int> keys;
    for (const auto& entry : all) keys.insert(entry.first);
    EXPECT_EQ(keys, (std::set<int>{plate.IdAtZ(0.0), plate.IdAtZ(5.0)}));

    // A single face has nothing opposite: no positive thickness, no result.
    const std::unordered_map<int, Handle(GEOM_Object)> alone = {
        {7, plate.all.at(plate.IdAtZ(5.0))}};
    EXPECT_TRUE(Vorn::RunThicknessAnalysis(alone, 0, 1.0, 2.0).empty());
    EXPECT_TRUE(Vorn::RunThicknessAnalysis(alone, 2, 1.0, 2.0).empty());

    // Steps of 0.7 never come within 0.01 of a node: the march finds nothing,
    // mode 0 leaves every sample at -1 (no result), mode 2 falls back to the
    // first triangle behind the sample.
    EXPECT_TRUE(Vorn::RunThicknessAnalysis(plate.TopAndBottom(), 0, 0.7, 0.01).empty());
    const Result fallback = Vorn::RunThicknessAnalysis(plate.TopAndBottom(), 2, 0.7, 0.01);
    ASSERT_EQ(fallback.size(), 2u);
    for (const auto& [id, rows] : fallback) {
        ASSERT_EQ(rows.size(), 28u);
        for (std::size_t r = 6; r < rows.size(); r += 7) EXPECT_NEAR(rows[r], 5.0, 1e-12);
    }
}

TEST(ThicknessAnalysis, CurvedAndDegenerateSurfacesAnalyseWithoutError) {
    // Sphere poles and a cone's apex have no normal: their samples are skipped.
    const TopoDS_Shape shapes[] = {
        BRepPrimAPI_MakeSphere(10.0).Shape(),
        BRepPrimAPI_MakeCone(10.0, 0.0, 20.0).Shape(),
        BRepPrimAPI_MakeCylinder(5.0, 20.0).Shape(),
    };
    for (const TopoDS_Shape& shape : shapes) {
        const auto faces = Faces(shape);
        for (int mode : {0, 2}) {
            Result first, second;
            ASSERT_NO_THROW(first = Vorn::RunThicknessAnalysis(faces, mode, 0.5, 1.0));
            ASSERT_NO_THROW(second = Vorn::RunThicknessAnalysis(faces, mode, 0.5, 1.0));
            EXPECT_EQ(first, second);
            for (const auto& [id, rows] : first) {
                EXPECT_EQ(rows.size() % 7, 0u);
                for (double v : rows) EXPECT_FALSE(std::isnan(v));
            }
        }
    }
    // The cylinder's wall is 10 across: its two caps see each other 20 apart
    // and its wall sees itself; nothing is thinner than 0 or NaN.
}

TEST(ThicknessAnalysis, RefusesNonFiniteNumbersAndSkipsEmptyObjects) {
    const Plate plate;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_THROW(Vorn::RunThicknessAnalysis(plate.TopAndBottom(), 0, nan, 2.0), std::invalid_argument);
    EXPECT_THROW(Vorn::RunThicknessAnalysis(plate.TopAndBottom(), 0, 1.0, inf), std::invalid_argument);
    auto withNull = plate.TopAndBottom();
    withNull[99] = Handle(GEOM_Object)();
    const Result result = Vorn::RunThicknessAnalysis(withNull, 0, 1.0, 2.0);
    EXPECT_EQ(result.size(), 2u);
    EXPECT_EQ(result.count(99), 0u);
    EXPECT_TRUE(Vorn::RunThicknessAnalysis({}, 0, 1.0, 2.0).empty());
}

TEST(ThicknessPatches, PointKeysNeverWriteNegativeZero) {
    EXPECT_EQ(Vorn::PointKey(gp_Pnt(1, 2.5, -0.25)), "1.000000,2.500000,-0.250000");
    EXPECT_EQ(Vorn::PointKey(gp_Pnt(-1e-9, 1e-9, -0.0)), "0.000000,0.000000,0.000000");
    EXPECT_EQ(Vorn::PointKey(gp_Pnt(-1e-9, 3, 0)), Vorn::PointKey(gp_Pnt(1e-9, 3, 0)));
}

TEST(ThicknessPatches, PlausibilityAgainstThePatchSize) {
    const double inf = std::numeric_limits<double>::max();
    const double disk = M_PI * 100.0, circle = 2.0 * M_PI * 10.0;
    struct Case {
        const char* name;
        double area, length;
        int edges;
        double shortest, maxT;
        bool passes;
    };
    const Case cases[] = {
        {"100 x 5 at half width", 500, 210, 4, 5, 5.0, true},
        {"100 x 5 above half width", 500, 210, 4, 5, 5.01, false},
        {"no thickness", 500, 210, 4, 5, 0.0, false},
        {"no opposite triangle", 500, 210, 4, 5, inf, false},
        {"square, exact area", 100, 40, 4, 10, 3.0, true},
        // Rounding noise in the area makes the discriminant a hair negative.
        {"square, area with noise", 100.000001, 40, 4, 10, 3.0, true},
        {"square, area clearly too large", 101, 40, 4, 10, 3.0, false},
        {"disk of radius 10 below", disk, circle, 1, circle, 10.9, true},
        {"disk of radius 10 above", disk, circle, 1, circle, 11.0, false},
        {"closed shell, positive", 1000, 0, 0, 0, 1.0, true},
        {"closed shell, zero", 1000, 0, 0, 0, 0.0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Vorn::IsThicknessPlausible(c.area, c.length, c.edges, c.shortest, c.maxT), c.passes)
            << c.name;
    }
}

TEST(ThicknessPatches, SmoothNeighboursJoinOnePatch) {
    auto rect = [](double x0, double x1) {
        return Wrap(BRepBuilderAPI_MakeFace(gp_Pln(), x0, x1, 0.0, 1.0).Face());
    };
    auto group = [](const std::vector<int>& ids, const Vorn::ThicknessShapeMap& shapes) {
        return Vorn::GroupSmoothPatches(ids, shapes, Vorn::BuildEdgeKeys(ids, shapes));
    };
    // Coplanar rectangles sharing an edge geometrically (no shared topology).
    const Vorn::ThicknessShapeMap coplanar = {{1, rect(0, 1)}, {2, rect(1, 2)}};
    const auto one = group({1, 2}, coplanar);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.at(1), (std::vector<int>{1, 2}));
    // Reversed against its neighbour: 180 degrees apart, two patches.
    const Vorn::ThicknessShapeMap reversed = {
        {1, rect(0, 1)}, {2, Wrap(rect(1, 2)->GetValue().Reversed())}};
    EXPECT_EQ(group({1, 2}, reversed).size(), 2u);
    // Faces of a box meet at right angles: one patch each.
    const auto box = Faces(BRepPrimAPI_MakeBox(1, 2, 3).Shape());
    EXPECT_EQ(group({1, 2, 3, 4, 5, 6}, box).size(), 6u);
    // A cylinder's wall is one face; its caps meet it at right angles.
    const auto cylinder = Faces(BRepPrimAPI_MakeCylinder(1, 2).Shape());
    EXPECT_EQ(group({1, 2, 3}, cylinder).size(), 3u);
}

TEST(ThicknessAnalysis, RayTriangleIntersection) {
    const gp_Pnt a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    double t = -1.0;
    EXPECT_TRUE(Vorn::IntersectRayTriangle(gp_Pnt(0.2, 0.2, 3), gp_Vec(0, 0, -1), a, b, c, t));
    EXPECT_DOUBLE_EQ(t, 3.0);
    // Behind the origin, outside the triangle, grazing its plane, or at its own
    // start face (t = 1e-10): no hit.
    EXPECT_FALSE(Vorn::IntersectRayTriangle(gp_Pnt(0.2, 0.2, 3), gp_Vec(0, 0, 1), a, b, c, t));
    EXPECT_FALSE(Vorn::IntersectRayTriangle(gp_Pnt(0.9, 0.9, 3), gp_Vec(0, 0, -1), a, b, c, t));
    EXPECT_FALSE(Vorn::IntersectRayTriangle(gp_Pnt(-1, 0.2, 0), gp_Vec(1, 0, 0), a, b, c, t));
    EXPECT_FALSE(Vorn::IntersectRayTriangle(gp_Pnt(0.2, 0.2, 1e-10), gp_Vec(0, 0, -1), a, b, c, t));
}

}  // namespace
