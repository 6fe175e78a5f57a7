// Building, fusing and measuring 1,000 pairs of overlapping boxes through the
// geometry facades (and so the kit), against the same work done directly with
// Open CASCADE in the same run.
// Goal: the facade and kit overhead stays under 20% of the direct time.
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

#include "bench/BenchSupport.h"
#include "geometry/Operations/Geometry_3DPrimitives.h"
#include "geometry/Operations/Geometry_BasicOperations.h"
#include "geometry/Operations/Geometry_BooleanOperations.h"
#include "geometry/Operations/Geometry_MeasureOperations.h"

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
    return overhead < 0.20 ? 0 : 2;
}
