// Building, fusing and measuring 1,000 pairs of overlapping boxes through the
// geometry facades (and so the kit), against the same work done directly with
// Open CASCADE in the same run.
// Goal: the facade and kit overhead stays under 20% of the direct time.
//
// Then 1,000 boxes (10 x 20 x 30), cylinders (radius 10, height 30) and
// spheres (radius 10) through the kit, which decides each from its numbers,
// against Open CASCADE's own builders (median of 5 rounds, the two sides
// taking turns). Goals: at most 1.5x, 1.5x and 2.5x.
//
// The kit's frame guards every call against faults in the kernel (it sets
// the process's fault handlers and gives them back, about 10 us a call on
// the machine measured), which weighs on the cheapest primitives most.
//
// Last, 36 copies of a real part (Ventilator) turned about an axis, through
// the kit, which checks every copy's move, against the same copies made with
// Open CASCADE's transformation unchecked, and the check alone (median of 3
// rounds); skipped without the sample parts.
#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Iterator.hxx>

#include <BRepBuilderAPI_Transform.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <STEPControl_Reader.hxx>
#include <TopoDS_Compound.hxx>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOMImpl_I3DPrimOperations.h"
#include "geomkit/GEOMImpl_IBasicOperations.h"
#include "geomkit/GEOMImpl_ITransformOperations.h"
#include "geomkit/GEOMImpl_CopyDriver.h"
#include "geomkit/GEOMImpl_PrimTools.h"
#include "geometry/Operations/Geometry_3DPrimitives.h"
#include "geometry/Operations/Geometry_BasicOperations.h"
#include "geometry/Operations/Geometry_BooleanOperations.h"
#include "geometry/Operations/Geometry_MeasureOperations.h"

using VornBench::Median;
using VornBench::Seconds;

namespace {

// What both paths compute for every pair, summed so that the work cannot be
// skipped and the two paths can be compared.
struct Totals {
    double length = 0.0;
    double area = 0.0;
    double volume = 0.0;
    double xmax = 0.0;
};

// Pair i: a unit box at (2i, 0, 0) and a unit box shifted by half its side.
void Corners(int i, gp_Pnt& a0, gp_Pnt& a1, gp_Pnt& b0, gp_Pnt& b1) {
    a0 = gp_Pnt(2.0 * i, 0.0, 0.0);
    a1 = gp_Pnt(2.0 * i + 1.0, 1.0, 1.0);
    b0 = gp_Pnt(2.0 * i + 0.5, 0.5, 0.5);
    b1 = gp_Pnt(2.0 * i + 1.5, 1.5, 1.5);
}

bool HasSub(const TopoDS_Shape& shape, TopAbs_ShapeEnum type) { return TopExp_Explorer(shape, type).More(); }

void DirectPair(int i, Totals& totals) {
    gp_Pnt a0, a1, b0, b1;
    Corners(i, a0, a1, b0, b1);
    const TopoDS_Shape a = BRepPrimAPI_MakeBox(a0, a1).Shape();
    const TopoDS_Shape b = BRepPrimAPI_MakeBox(b0, b1).Shape();
    BRepAlgoAPI_Fuse fuse;
    TopTools_ListOfShape args, tools;
    args.Append(a);
    tools.Append(b);
    fuse.SetArguments(args);
    fuse.SetTools(tools);
    fuse.Build();
    TopoDS_Shape fused = fuse.Shape();
    TopoDS_Iterator single(fused);
    if (fused.ShapeType() == TopAbs_COMPOUND && single.More()) {
        const TopoDS_Shape first = single.Value();
        single.Next();
        if (!single.More()) fused = first;
    }
    GProp_GProps linear, surface, volume;
    BRepGProp::LinearProperties(fused, linear, true);
    if (HasSub(fused, TopAbs_FACE)) BRepGProp::SurfaceProperties(fused, surface, true);
    if (HasSub(fused, TopAbs_SOLID)) BRepGProp::VolumeProperties(fused, volume, true, true);
    Bnd_Box box;
    BRepBndLib::AddOptimal(fused, box, false, false);
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    totals.length += linear.Mass();
    totals.area += surface.Mass();
    totals.volume += volume.Mass();
    totals.xmax = std::max(totals.xmax, x1);
}

struct Facades {
    Vorn::GeometryBasicOperations basic;
    Vorn::Geometry3DPrimitives prims;
    Vorn::GeometryBooleanOperations booleans;
    Vorn::GeometryMeasureOperations measure;
};

void FacadePair(Facades& f, int i, Totals& totals) {
    gp_Pnt a0, a1, b0, b1;
    Corners(i, a0, a1, b0, b1);
    Handle(GEOM_Object) a = f.prims.MakeBoxTwoPnt(f.basic.MakePointXYZ(a0.X(), a0.Y(), a0.Z()),
                                                  f.basic.MakePointXYZ(a1.X(), a1.Y(), a1.Z()));
    Handle(GEOM_Object) b = f.prims.MakeBoxTwoPnt(f.basic.MakePointXYZ(b0.X(), b0.Y(), b0.Z()),
                                                  f.basic.MakePointXYZ(b1.X(), b1.Y(), b1.Z()));
    Handle(GEOM_Object) fused = f.booleans.MakeFuse(a, b, false, false);
    if (fused.IsNull()) {
        std::fprintf(stderr, "fuse %d failed\n", i);
        std::exit(1);
    }
    double length = 0, area = 0, volume = 0;
    f.measure.GetBasicProperties(fused, 0.0, length, area, volume);
    double x0, x1, y0, y1, z0, z1;
    f.measure.GetBoundingBox(fused, true, x0, x1, y0, y1, z0, z1);
    totals.length += length;
    totals.area += area;
    totals.volume += volume;
    totals.xmax = std::max(totals.xmax, x1);
}

// The median over `rounds` of the time each side takes, the sides taking
// turns (which goes first alternates); returns the ratio second / first.
double SideBySide(int rounds, const std::function<void()>& plain, const std::function<void()>& kit,
                  double& plainSeconds, double& kitSeconds) {
    std::vector<double> plainTimes, kitTimes;
    for (int r = 0; r < rounds; ++r) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool runPlain = (turn == 0) == (r % 2 == 0);
            const auto t0 = std::chrono::steady_clock::now();
            (runPlain ? plain : kit)();
            const auto t1 = std::chrono::steady_clock::now();
            (runPlain ? plainTimes : kitTimes).push_back(Seconds(t0, t1));
        }
    }
    plainSeconds = Median(plainTimes);
    kitSeconds = Median(kitTimes);
    return kitSeconds / plainSeconds;
}

// 1,000 boxes, cylinders and spheres through the kit against Open CASCADE's
// builders; false when a goal is missed.
bool Primitives() {
    GEOMImpl_I3DPrimOperations* prim = GEOMImpl_Gen::GetGeometryEngine()->GetI3DPrimOperations();
    struct Kind {
        const char* name;
        std::function<TopoDS_Shape()> plain;
        std::function<Handle(GEOM_Object)()> kit;
        double goal;
    };
    const std::vector<Kind> kinds = {
        {"boxes", [] { return BRepPrimAPI_MakeBox(10, 20, 30).Shape(); },
         [prim] { return prim->MakeBoxDXDYDZ(10, 20, 30); }, 1.5},
        {"cylinders", [] { return BRepPrimAPI_MakeCylinder(10, 30).Shape(); },
         [prim] { return prim->MakeCylinderRH(10, 30); }, 1.5},
        {"spheres", [] { return BRepPrimAPI_MakeSphere(10).Shape(); }, [prim] { return prim->MakeSphereR(10); },
         2.5},
    };
    bool met = true;
    for (const Kind& kind : kinds) {
        std::vector<TopoDS_Shape> kept;
        std::vector<Handle(GEOM_Object)> objects;
        kept.reserve(1000);
        objects.reserve(1000);
        double plainSeconds = 0.0, kitSeconds = 0.0;
        const double ratio = SideBySide(
            5,
            [&] {
                kept.clear();
                for (int i = 0; i < 1000; ++i) kept.push_back(kind.plain());
            },
            [&] {
                objects.clear();
                for (int i = 0; i < 1000; ++i) {
                    objects.push_back(kind.kit());
                    if (objects.back().IsNull()) {
                        std::fprintf(stderr, "the kit refused one of the %s\n", kind.name);
                        std::exit(1);
                    }
                }
            },
            plainSeconds, kitSeconds);
        std::printf("1,000 %s: Open CASCADE %.4f s, kit %.4f s: %.2fx (goal: at most %.1fx)\n", kind.name,
                    plainSeconds, kitSeconds, ratio, kind.goal);
        met = met && ratio <= kind.goal;
    }
    return met;
}

// 36 copies of Ventilator turned about an axis: the kit's checked copies
// against Open CASCADE's transformation alone.
void Rotations() {
    const char* env = std::getenv("VORN_STEP_DATA_DIR");
    const std::string path = std::string(env && *env ? env : VORN_STEP_DATA_DIR) + "/Ventilator.stp";
    if (!std::filesystem::is_regular_file(path)) {
        std::printf("rotated copies: skipped (%s not found)\n", path.c_str());
        return;
    }
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone || reader.TransferRoots() == 0) {
        std::printf("rotated copies: skipped (cannot read %s)\n", path.c_str());
        return;
    }
    const TopoDS_Shape part = reader.OneShape();
    GEOMImpl_Gen* engine = GEOMImpl_Gen::GetGeometryEngine();
    Handle(GEOM_Object) object = engine->AddObject(1);
    object->AddFunction(GEOMImpl_CopyDriver::GetID(), 2, false)->SetValue(part);
    GEOMImpl_IBasicOperations* basic = engine->GetIBasicOperations();
    Handle(GEOM_Object) axis =
        basic->MakeVectorTwoPnt(basic->MakePointXYZ(0, 0, 0), basic->MakePointXYZ(0, 0, 1));
    const int count = 36;
    const gp_Ax1 line(gp::Origin(), gp::DZ());
    TopoDS_Shape plainResult;
    Handle(GEOM_Object) kitResult;
    double plainSeconds = 0.0, kitSeconds = 0.0;
    const double ratio = SideBySide(
        3,
        [&] {
            BRep_Builder builder;
            TopoDS_Compound all;
            builder.MakeCompound(all);
            for (int i = 0; i < count; ++i) {
                gp_Trsf turn;
                turn.SetRotation(line, 2 * M_PI / count * i);
                builder.Add(all, BRepBuilderAPI_Transform(part, turn, Standard_True).Shape());
            }
            plainResult = all;
        },
        [&] {
            kitResult = engine->GetITransformOperations()->Rotate1D(object, axis, count);
            if (kitResult.IsNull()) {
                std::fprintf(stderr, "the kit refused the rotated copies\n");
                std::exit(1);
            }
        },
        plainSeconds, kitSeconds);
    // The check alone: the part's bounding box and every vertex moved and
    // moved back by each of the 36 moves.
    std::vector<gp_GTrsf> moves;
    for (int i = 0; i < count; ++i) {
        gp_Trsf turn;
        turn.SetRotation(line, 2 * M_PI / count * i);
        moves.emplace_back(turn);
    }
    std::vector<double> checks;
    for (int r = 0; r < 3; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        Bnd_Box box;
        BRepBndLib::Add(part, box);
        bool finite = true;
        for (const gp_GTrsf& move : moves) finite = finite && GEOMImpl_PrimTools::StaysFinite(box, move);
        const bool kept = finite && GEOMImpl_PrimTools::MovesLoseShape(part, moves).empty();
        checks.push_back(Seconds(t0, std::chrono::steady_clock::now()));
        if (!kept) {
            std::fprintf(stderr, "the check refused the rotated copies\n");
            std::exit(1);
        }
    }
    const double check = Median(checks);
    std::printf("36 rotated copies of Ventilator: unchecked %.3f s, kit (checked, kept as objects) %.3f s: %.2fx; "
                "the check alone %.4f s, %.1f%% of the unchecked copies\n",
                plainSeconds, kitSeconds, ratio, check, 100.0 * check / plainSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    Facades facades;

    // Warm-up: load the libraries and the kernel's lazily built tables.
    Totals warm;
    for (int i = 0; i < 20; ++i) {
        DirectPair(i, warm);
        FacadePair(facades, i, warm);
    }

    // The two paths take turns pair by pair (which one goes first alternates),
    // so that a changing load on the machine weighs on both alike.
    double direct = 0.0, through = 0.0;
    Totals directTotals, facadeTotals;
    for (int i = 0; i < count; ++i) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool runDirect = (turn == 0) == (i % 2 == 0);
            auto t0 = std::chrono::steady_clock::now();
            if (runDirect) {
                DirectPair(i, directTotals);
            } else {
                FacadePair(facades, i, facadeTotals);
            }
            auto t1 = std::chrono::steady_clock::now();
            (runDirect ? direct : through) += Seconds(t0, t1);
        }
    }

    std::printf("boxes: %d pairs built, fused and measured by each path\n", count);
    std::printf("direct Open CASCADE: %.3f s\n", direct);
    std::printf("facades and kit:     %.3f s\n", through);
    const double overhead = (through - direct) / direct;
    std::printf("overhead: %.1f%% of the direct time (goal: under 20%%)\n", overhead * 100.0);
    std::printf("check: volume %.6f / %.6f, area %.6f / %.6f, length %.6f / %.6f, xmax %.6f / %.6f\n",
                directTotals.volume, facadeTotals.volume, directTotals.area, facadeTotals.area,
                directTotals.length, facadeTotals.length, directTotals.xmax, facadeTotals.xmax);
    const bool same = std::abs(directTotals.volume - facadeTotals.volume) < 1e-6 * count &&
                      std::abs(directTotals.area - facadeTotals.area) < 1e-6 * count;
    if (!same) {
        std::printf("the two paths computed different results\n");
        return 1;
    }
    const bool primitives = Primitives();
    Rotations();
    return overhead < 0.20 && primitives ? 0 : 2;
}
