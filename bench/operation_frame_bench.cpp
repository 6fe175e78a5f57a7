// What the operation frame costs a modelling operation: each of a fillet, a
// chamfer, a boolean cut and a thick solid is built directly with Open
// CASCADE (inside a plain try block, the frame as it was before it caught
// kernel faults) and inside the kit's frame (GEOM_IOperations::Run, which
// guards against kernel faults), taking turns, in the same run. A last line
// gives the frame's own cost per call on an empty body.
// Goal: the frame adds under 3% to each modelling operation.
//
// The result check that the kit's fillets, chamfers and thick solids run
// after the algorithm is not part of the frame; the kit-level line of each
// operation shows it (the kit's operation against the direct algorithm).
//
// Last, a fillet of one edge on real parts (the sample STEP parts with
// solids): Open CASCADE's fillet alone, the kit's (which checks what the
// fillet changed, the input being known sound after the kit's first look at
// it), and the fillet followed by a check of the whole part, as the kit
// checked its results before. Goals: the kit's fillet within 3x Open
// CASCADE's on a small part, 1.5x on parts of hundreds of faces.
//
// Then booleans on as1_pe_203 and Ventilator (a cut, a fuse and a common with
// a box over one corner of the part): Open CASCADE's boolean as the kit runs
// it, unchecked, and the kit's, which checks what the boolean changed.
// Median of 3 rounds. Goal: the checked boolean within 1.3x the unchecked.
//
// Then half partitions of as1_pe_203 and Ventilator by planes through the
// centre of their box (across each axis and askew): Open CASCADE's split as
// the kit runs it, unchecked, and the kit's, which checks what the split
// changed and that the pieces hold the part's volume: shown from their faces
// and edges where the pieces re-cut the part's faces (as on most planes
// here), measured otherwise (the part's own volume at the first such split of
// the object, kept with it with each face's share; the pieces judged on the
// faces the split made where those meet tightly, and measured whole where
// their tolerances leave each piece's volume unsure). First the ordinary
// call, the first split of a freshly imported part (a fresh copy of the part
// as read, known sound as an import leaves it) against the unchecked split
// of another fresh copy, taking turns, median of 3 rounds in wall and CPU
// time; then repeated splits of one object, in CPU time (the split and its
// check run on the calling thread), median of 5 rounds. Goal: the checked
// split within 1.3x the unchecked.
//
// Then partitions of as1_pe_203 (its solids taken apart, as the kit takes a
// compound apart: each on its own, and together) and Ventilator by a plane
// through the centre of their box (across x and askew) and by the three
// mid-planes in one compound: Open CASCADE's splitter on the members, unchecked, against
// the kit's partition, which checks what the split changed and that the
// pieces of each solid hold its volume (as the half partition does); the
// first partition of a freshly imported part (median of 3 rounds, wall
// time) and repeated ones of one object (median of 5 rounds, CPU time).
// Goal: the checked partition within 1.3x the unchecked.
// "operation_frame_bench 20 partitions" runs the half partitions and the
// partitions alone.
#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <STEPControl_Reader.hxx>
#include <TColStd_HArray1OfInteger.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pln.hxx>

#include "bench/BenchSupport.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOMImpl_I3DPrimOperations.h"
#include "geomkit/GEOMImpl_IBooleanOperations.h"
#include "geomkit/GEOMImpl_ILocalOperations.h"
#include "geomkit/GEOM_IOperations.h"
#include "geomkit/GEOM_ResultCheck.h"

using VornBench::Median;
using VornBench::Seconds;

namespace {

class Frame : public GEOM_IOperations {
public:
    Frame() : GEOM_IOperations(GEOMImpl_Gen::GetGeometryEngine()) {}
    using GEOM_IOperations::MakeObject;
    using GEOM_IOperations::Run;
};

const TopoDS_Shape& Box() {
    static const TopoDS_Shape box = BRepPrimAPI_MakeBox(40, 30, 20).Shape();
    return box;
}

const TopoDS_Shape& Drill() {
    static const TopoDS_Shape drill =
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 15, -5), gp::DZ()), 6, 30).Shape();
    return drill;
}

// The top face of the box (z = 20): its ID in the box's shape map and the face.
int TopFaceId(TopoDS_Face& face) {
    TopTools_IndexedMapOfShape all;
    TopExp::MapShapes(Box(), all);
    for (int i = 1; i <= all.Extent(); ++i) {
        if (all(i).ShapeType() == TopAbs_FACE) {
            TopTools_IndexedMapOfShape vertices;
            TopExp::MapShapes(all(i), TopAbs_VERTEX, vertices);
            bool top = true;
            for (int v = 1; v <= vertices.Extent(); ++v) {
                top = top && BRep_Tool::Pnt(TopoDS::Vertex(vertices(v))).Z() > 19.0;
            }
            if (top) {
                face = TopoDS::Face(all(i));
                return i;
            }
        }
    }
    return 0;
}

TopoDS_Shape Fillet() {
    BRepFilletAPI_MakeFillet fillet(Box());
    for (TopExp_Explorer it(Box(), TopAbs_EDGE); it.More(); it.Next()) {
        fillet.Add(3.0, TopoDS::Edge(it.Current()));
    }
    fillet.Build();
    return fillet.Shape();
}

TopoDS_Shape Chamfer() {
    BRepFilletAPI_MakeChamfer chamfer(Box());
    for (TopExp_Explorer it(Box(), TopAbs_EDGE); it.More(); it.Next()) {
        chamfer.Add(2.0, TopoDS::Edge(it.Current()));
    }
    chamfer.Build();
    return chamfer.Shape();
}

TopoDS_Shape Cut() { return BRepAlgoAPI_Cut(Box(), Drill()).Shape(); }

TopoDS_Shape Thick() {
    TopoDS_Face top;
    TopFaceId(top);
    TopTools_ListOfShape removed;
    removed.Append(top);
    BRepOffsetAPI_MakeThickSolid maker;
    maker.MakeThickSolidByJoin(Box(), removed, -2.0, 1e-7);
    maker.Build();
    return maker.Shape();
}

TopoDS_Shape FilletOne(const TopoDS_Shape& shape, const TopoDS_Edge& edge, double radius) {
    BRepFilletAPI_MakeFillet fillet(shape);
    fillet.Add(radius, edge);
    fillet.Build();
    return fillet.IsDone() ? fillet.Shape() : TopoDS_Shape();
}

int Count(const TopoDS_Shape& shape, TopAbs_ShapeEnum type) {
    TopTools_IndexedMapOfShape shapes;
    TopExp::MapShapes(shape, type, shapes);
    return shapes.Extent();
}

int FaceCount(const TopoDS_Shape& shape) { return Count(shape, TopAbs_FACE); }

// The first edge between two faces (its ID and radius) that Open CASCADE
// fillets into a result its checker accepts; ID 0 when none of the first 60
// does.
int FilletableEdge(const TopoDS_Shape& shape, TopoDS_Edge& edge, double& radius) {
    TopTools_IndexedMapOfShape all;
    TopExp::MapShapes(shape, all);
    TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
    int tried = 0;
    for (int i = 1; i <= all.Extent() && tried < 60; ++i) {
        if (all(i).ShapeType() != TopAbs_EDGE || BRep_Tool::Degenerated(TopoDS::Edge(all(i))) ||
            edgeFaces.FindFromKey(all(i)).Extent() != 2) {
            continue;
        }
        ++tried;
        for (const double r : {1.0, 0.5, 0.2}) {
            try {
                const TopoDS_Shape result = FilletOne(shape, TopoDS::Edge(all(i)), r);
                if (!result.IsNull() && GEOM_ResultCheck::Invalid(result).empty()) {
                    edge = TopoDS::Edge(all(i));
                    radius = r;
                    return i;
                }
            } catch (...) {
            }
        }
    }
    return 0;
}

// A box over one corner of the part: from beyond that corner to `reach` of
// the way across its bounding box.
TopoDS_Shape CornerBox(const TopoDS_Shape& part, double reach) {
    Bnd_Box bounds;
    BRepBndLib::Add(part, bounds);
    double x0, y0, z0, x1, y1, z1;
    bounds.Get(x0, y0, z0, x1, y1, z1);
    const double margin = 0.1 * std::max({x1 - x0, y1 - y0, z1 - z0});
    return BRepPrimAPI_MakeBox(gp_Pnt(x0 - margin, y0 - margin, z0 - margin),
                               gp_Pnt(x0 + reach * (x1 - x0), y0 + reach * (y1 - y0), z0 + reach * (z1 - z0)))
        .Shape();
}

// The members of a shape, a compound taken apart (and one within it).
void AddMembers(const TopoDS_Shape& shape, TopTools_ListOfShape& members) {
    if (shape.ShapeType() != TopAbs_COMPOUND) {
        members.Append(shape);
        return;
    }
    for (TopoDS_Iterator it(shape); it.More(); it.Next()) AddMembers(it.Value(), members);
}

// Open CASCADE's splitter as the kit's partition runs it: the members of the
// part split by the members of the tool, together or each on its own (the
// pieces of each then in one compound).
TopoDS_Shape PlainPartition(const TopoDS_Shape& part, const TopoDS_Shape& tool, bool together) {
    TopTools_ListOfShape members, tools;
    AddMembers(part, members);
    AddMembers(tool, tools);
    std::vector<TopTools_ListOfShape> runs;
    if (together) {
        runs.push_back(members);
    } else {
        for (TopTools_ListIteratorOfListOfShape it(members); it.More(); it.Next()) {
            runs.emplace_back();
            runs.back().Append(it.Value());
        }
    }
    BRep_Builder builder;
    TopoDS_Compound pieces;
    builder.MakeCompound(pieces);
    for (const TopTools_ListOfShape& run : runs) {
        BRepAlgoAPI_Splitter splitter;
        splitter.SetArguments(run);
        splitter.SetTools(tools);
        splitter.SetRunParallel(false);
        splitter.Build();
        if (!splitter.IsDone() || splitter.HasErrors()) return TopoDS_Shape();
        builder.Add(pieces, splitter.Shape());
    }
    return pieces;
}

// Seconds per call of each path: the median of `rounds` rounds of `calls`
// calls.
struct Timing {
    double plain = 0.0, framed = 0.0;
};

Timing Compare(const std::function<void()>& plain, const std::function<void()>& framed, int calls,
               int rounds) {
    std::vector<double> a, b;
    for (int r = 0; r < rounds; ++r) {
        // The two take turns (which goes first alternates), so that a
        // changing load weighs on both alike.
        for (int turn = 0; turn < 2; ++turn) {
            const bool first = (turn == 0) == (r % 2 == 0);
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < calls; ++i) {
                (first ? plain : framed)();
            }
            const auto t1 = std::chrono::steady_clock::now();
            (first ? a : b).push_back(Seconds(t0, t1) / calls);
        }
    }
    return {Median(a), Median(b)};
}

// The CPU time this thread has used, in seconds.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// As Compare, in the CPU time of the calling thread: a busy machine slows
// both sides without weighing on either.
Timing CompareCpu(const std::function<void()>& plain, const std::function<void()>& checked, int rounds) {
    std::vector<double> a, b;
    for (int r = 0; r < rounds; ++r) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool first = (turn == 0) == (r % 2 == 0);
            const double t0 = ThreadCpuSeconds();
            (first ? plain : checked)();
            (first ? a : b).push_back(ThreadCpuSeconds() - t0);
        }
    }
    return {Median(a), Median(b)};
}

// A split of a real part through the kit, against `plain` (Open CASCADE's
// split as the kit runs it, unchecked), printed under `what`: the first
// split of a freshly imported part (a fresh copy of the part as read, known
// sound as an import leaves it) against the unchecked split of another fresh
// copy, taking turns, median of `firstRounds` rounds in wall and CPU time;
// then repeated splits of `object`, in CPU time (the split and its check run
// on the calling thread), median of `rounds` rounds. Where the kit refuses
// the split, a line says why, and whether Open CASCADE's split is sound (a
// sound one refused fails the bench: the answer is 1, else 0).
int TimeSplit(const char* what, const TopoDS_Shape& part, const Handle(GEOM_Object)& object, Frame& frame,
              GEOM_IOperations* kit, const std::function<TopoDS_Shape(const TopoDS_Shape&)>& plain,
              const std::function<Handle(GEOM_Object)(const Handle(GEOM_Object)&)>& checked, int firstRounds,
              int rounds) {
    std::vector<double> plainWall, plainCpu, checkedWall, checkedCpu;
    bool accepted = true;
    std::string refusal;
    for (int r = 0; r < firstRounds && accepted; ++r) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool first = (turn == 0) == (r % 2 == 0);
            const TopoDS_Shape copy = BRepBuilderAPI_Copy(part).Shape();
            Handle(GEOM_Object) imported;
            if (!first) {
                imported = frame.MakeObject(copy);
                imported->SetValueChecked();
            }
            const auto w0 = std::chrono::steady_clock::now();
            const double c0 = ThreadCpuSeconds();
            if (first) {
                plain(copy);
            } else if (checked(imported).IsNull()) {
                accepted = false;
                refusal = kit->GetErrorCode();
            }
            const double c1 = ThreadCpuSeconds();
            const auto w1 = std::chrono::steady_clock::now();
            (first ? plainWall : checkedWall).push_back(Seconds(w0, w1));
            (first ? plainCpu : checkedCpu).push_back(c1 - c0);
        }
    }
    if (!accepted || checked(object).IsNull()) {
        // Where Open CASCADE's split is not sound, there is nothing to time;
        // a sound one refused is a fault.
        if (refusal.empty()) refusal = kit->GetErrorCode();
        const TopoDS_Shape plainShape = plain(part);
        const bool sound = !plainShape.IsNull() && GEOM_ResultCheck::Invalid(plainShape).empty() &&
                           GEOMImpl_IBooleanOperations::VolumeNotKept(part, plainShape).empty();
        std::printf("%s: refused%s: %s\n", what, sound ? " though Open CASCADE's split is sound" : "",
                    refusal.c_str());
        return sound ? 1 : 0;
    }
    std::printf("%s, first split of an imported part: unchecked %9.3f ms  checked %9.3f ms  ratio %.2f wall, %.2f "
                "CPU (goal <= 1.3)\n",
                what, Median(plainWall) * 1e3, Median(checkedWall) * 1e3, Median(checkedWall) / Median(plainWall),
                Median(checkedCpu) / Median(plainCpu));
    const Timing t = CompareCpu([&] { plain(part); }, [&] { checked(object); }, rounds);
    std::printf("%s, repeated on one object:       unchecked %9.3f ms  checked %9.3f ms  ratio %.2f CPU (goal <= "
                "1.3)\n",
                what, t.plain * 1e3, t.framed * 1e3, t.framed / t.plain);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    // "operation_frame_bench N partitions" times the half partitions alone.
    const bool all = !(argc > 2 && std::string(argv[2]) == "partitions");
    const int rounds = 9;
    Frame frame;
    GEOMImpl_Gen* engine = GEOMImpl_Gen::GetGeometryEngine();
    Handle(GEOM_Object) box = engine->GetI3DPrimOperations()->MakeBoxDXDYDZ(40, 30, 20);
    Handle(GEOM_Object) drill = frame.MakeObject(Drill());
    TopoDS_Face top;
    Handle(TColStd_HArray1OfInteger) topIds = new TColStd_HArray1OfInteger(1, 1, TopFaceId(top));

    struct Case {
        const char* name;
        std::function<TopoDS_Shape()> build;
        std::function<bool()> kit;  // the kit's own operation (frame and result check)
    };
    GEOMImpl_ILocalOperations* local = engine->GetILocalOperations();
    GEOMImpl_I3DPrimOperations* prim = engine->GetI3DPrimOperations();
    const std::vector<Case> cases = {
        {"fillet of 12 edges", Fillet, [&] { return !local->MakeFilletAll(box, 3.0).IsNull(); }},
        {"chamfer of 12 edges", Chamfer, [&] { return !local->MakeChamferAll(box, 2.0).IsNull(); }},
        {"boolean cut", Cut,
         [&] { return !engine->GetIBooleanOperations()->MakeBoolean(box, drill, 2, false).IsNull(); }},
        {"thick solid", Thick,
         [&] { return !prim->MakeThickening(box, topIds, 2.0, true, true).IsNull(); }},
    };

    int status = 0;
    // A sample part, or a null shape after a line saying it was not read
    // (which fails the bench).
    auto readPart = [&status](const char* name) {
        const TopoDS_Shape part = VornBench::ReadStepSample(name);
        if (part.IsNull()) {
            std::printf("%s: not read\n", name);
            status = 1;
        }
        return part;
    };
    std::printf("operation frame: %d calls per round, median of %d rounds\n", calls, rounds);
    for (const Case& c : cases) {
        if (!all) break;
        // Warm-up, and a check that both paths build the shape.
        TopoDS_Shape plainShape, framedShape;
        try {
            plainShape = c.build();
        } catch (...) {
        }
        framedShape = frame.Run(TopoDS_Shape(), [&]() -> TopoDS_Shape { return c.build(); });
        if (plainShape.IsNull() || framedShape.IsNull()) {
            std::printf("%s: not built\n", c.name);
            return 1;
        }
        const Timing t = Compare(
            [&] {
                try {
                    plainShape = c.build();
                } catch (...) {
                }
            },
            [&] { framedShape = frame.Run(TopoDS_Shape(), [&]() -> TopoDS_Shape { return c.build(); }); },
            calls, rounds);
        const double ratio = t.framed / t.plain;
        std::printf("%-20s direct %8.3f ms  in the frame %8.3f ms  ratio %.3f\n", c.name,
                    t.plain * 1e3, t.framed * 1e3, ratio);
        if (ratio > 1.03) {
            status = 2;
        }
        if (c.kit) {
            const Timing k = Compare([&] { plainShape = c.build(); }, [&] { c.kit(); }, calls, rounds);
            std::printf("%-20s kit operation with its result check %8.3f ms  ratio %.3f\n", "",
                        k.framed * 1e3, k.framed / k.plain);
        }
    }
    // A fillet of one edge on real parts.
    for (const char* name : {"face_recognition_sample_part.stp", "as1_pe_203.stp", "Ventilator.stp"}) {
        if (!all) break;
        const TopoDS_Shape part = VornBench::ReadStepSample(name);
        const int faceCount = FaceCount(part);
        TopoDS_Edge edge;
        double radius = 0.0;
        const int id = part.IsNull() ? 0 : FilletableEdge(part, edge, radius);
        if (id == 0) {
            std::printf("%s: no edge to fillet\n", name);
            status = 1;
            continue;
        }
        const Handle(GEOM_Object) object = frame.MakeObject(part);
        // The kit's first look at the part: the whole check of its input.
        const auto t0 = std::chrono::steady_clock::now();
        const bool first = !local->MakeFilletEdges(object, radius, {id}).IsNull();
        const auto t1 = std::chrono::steady_clock::now();
        if (!first) {
            std::printf("%s: the kit refused the fillet: %s\n", name, local->GetErrorCode());
            status = 1;
            continue;
        }
        const int partCalls = std::max(1, calls / 10);
        TopoDS_Shape plainShape;
        const Timing kit = Compare([&] { plainShape = FilletOne(part, edge, radius); },
                                   [&] { local->MakeFilletEdges(object, radius, {id}); }, partCalls, rounds);
        const Timing whole = Compare([&] { plainShape = FilletOne(part, edge, radius); },
                                     [&] { GEOM_ResultCheck::Invalid(FilletOne(part, edge, radius)); },
                                     partCalls, rounds);
        std::printf("fillet on %s (%d faces, edge %d, r %.1f): Open CASCADE %.3f ms\n", name, faceCount, id,
                    radius, kit.plain * 1e3);
        std::printf("    kit, checking what changed %8.3f ms  ratio %.2f (goal %s)\n", kit.framed * 1e3,
                    kit.framed / kit.plain, faceCount < 100 ? "<= 3" : "<= 1.5");
        std::printf("    fillet and whole check     %8.3f ms  ratio %.2f (the kit's check before)\n",
                    whole.framed * 1e3, whole.framed / whole.plain);
        std::printf("    the kit's first fillet of the part, with the check of its input: %.3f ms\n",
                    Seconds(t0, t1) * 1e3);
    }
    // Booleans on real parts, checked and unchecked.
    GEOMImpl_IBooleanOperations* boolean = engine->GetIBooleanOperations();
    const int booleanRounds = 3;
    for (const char* name : {"as1_pe_203.stp", "Ventilator.stp"}) {
        if (!all) break;
        const TopoDS_Shape part = readPart(name);
        if (part.IsNull()) continue;
        const int faceCount = FaceCount(part);
        const Handle(GEOM_Object) object = frame.MakeObject(part);
        const struct {
            const char* name;
            int op;
        } operations[] = {{"cut", GEOMImpl_IBooleanOperations::BOOLEAN_CUT},
                          {"fuse", GEOMImpl_IBooleanOperations::BOOLEAN_FUSE},
                          {"common", GEOMImpl_IBooleanOperations::BOOLEAN_COMMON}};
        for (const auto& operation : operations) {
            // The first box, of those reaching less and less far over the
            // part, whose boolean Open CASCADE builds and its checker
            // accepts (on an assembly whose solids touch, as as1_pe_203,
            // many do not). The first call of the first operation checks the
            // part once (it is known sound after it).
            TopoDS_Shape corner;
            Handle(GEOM_Object) tool;
            double reach = 0.0;
            const auto t0 = std::chrono::steady_clock::now();
            for (const double r : {0.5, 0.4, 0.3, 0.2, 0.1}) {
                corner = CornerBox(part, r);
                tool = frame.MakeObject(corner);
                if (!boolean->MakeBoolean(object, tool, operation.op, false).IsNull()) {
                    reach = r;
                    break;
                }
            }
            const auto t1 = std::chrono::steady_clock::now();
            if (reach == 0.0) {
                // Where Open CASCADE's boolean fails, there is nothing to check.
                const std::string why = boolean->GetErrorCode();
                std::printf("%s %s: no boolean to time: %s\n", operation.name, name, why.c_str());
                status = why.find("Result shape is not valid") != std::string::npos ? 1 : status;
                continue;
            }
            TopoDS_Shape plainShape;
            std::string why;
            const Timing t = Compare(
                [&] { plainShape = GEOMImpl_IBooleanOperations::UncheckedBoolean(operation.op, part, corner, why); },
                                     [&] { boolean->MakeBoolean(object, tool, operation.op, false); }, 1,
                                     booleanRounds);
            std::printf("boolean %-6s on %s (%d faces, box to %.1f): unchecked %9.3f ms  checked %9.3f ms  ratio %.2f "
                        "(goal <= 1.3)\n",
                        operation.name, name, faceCount, reach, t.plain * 1e3, t.framed * 1e3, t.framed / t.plain);
            if (operation.op == operations[0].op && reach == 0.5) {
                std::printf("    the kit's first boolean of the part, with the check of its inputs: %.3f ms\n",
                            Seconds(t0, t1) * 1e3);
            }
        }
    }
    // Half partitions and partitions of real parts, checked and unchecked.
    const int partitionRounds = 5;
    const int firstRounds = 3;
    for (const char* name : {"as1_pe_203.stp", "Ventilator.stp"}) {
        const TopoDS_Shape part = readPart(name);
        if (part.IsNull()) continue;
        const int faceCount = FaceCount(part);
        Bnd_Box bounds;
        BRepBndLib::Add(part, bounds);
        double x0, y0, z0, x1, y1, z1;
        bounds.Get(x0, y0, z0, x1, y1, z1);
        const gp_Pnt centre((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2);
        const struct {
            const char* name;
            gp_Dir normal;
        } planes[] = {{"x", gp::DX()}, {"y", gp::DY()}, {"z", gp::DZ()}, {"askew", gp_Dir(1, 1, 1)}};
        // The object of the repeated splits: the first split not shown to
        // re-cut it measures its volume, the later ones use it.
        const Handle(GEOM_Object) object = frame.MakeObject(BRepBuilderAPI_Copy(part).Shape());
        object->SetValueChecked();
        for (const auto& plane : planes) {
            const TopoDS_Face face = BRepBuilderAPI_MakeFace(gp_Pln(centre, plane.normal), -1, 1, -1, 1).Face();
            const Handle(GEOM_Object) tool = frame.MakeObject(face);
            char what[160];
            std::snprintf(what, sizeof what, "half partition of %s (%d faces) across %-5s", name, faceCount,
                          plane.name);
            status = std::max(
                status, TimeSplit(
                            what, part, object, frame, boolean,
                            [&](const TopoDS_Shape& shape) {
                                std::string why;
                                return GEOMImpl_IBooleanOperations::UncheckedHalfPartition(shape, face, why);
                            },
                            [&](const Handle(GEOM_Object)& shape) { return boolean->MakeHalfPartition(shape, tool); },
                            firstRounds, partitionRounds));
        }
        // Partitions: the part (as1_pe_203's solids taken apart, as the kit
        // takes a compound apart) split by a plane through the centre of its
        // box, across x and askew, and by the three mid-planes in one
        // compound.
        const double size = std::sqrt(bounds.SquareExtent());
        auto square = [&](const gp_Dir& normal) {
            return BRepBuilderAPI_MakeFace(gp_Pln(centre, normal), -size, size, -size, size).Face();
        };
        BRep_Builder builder;
        TopoDS_Compound midPlanes;
        builder.MakeCompound(midPlanes);
        for (const gp_Dir& normal : {gp::DX(), gp::DY(), gp::DZ()}) builder.Add(midPlanes, square(normal));
        const struct {
            const char* name;
            TopoDS_Shape tool;
        } tools[] = {{"x", square(gp::DX())}, {"askew", square(gp_Dir(1, 1, 1))}, {"3 planes", midPlanes}};
        // An assembly's solids each on their own (as a list of shapes
        // without the self-intersections), and together (each imprinted
        // where another touches it); a single solid once.
        const std::vector<bool> modes = Count(part, TopAbs_SOLID) > 1 ? std::vector<bool>{false, true}
                                                                      : std::vector<bool>{false};
        for (const auto& tool : tools) {
            Handle(TColStd_HSequenceOfTransient) cut = new TColStd_HSequenceOfTransient();
            cut->Append(frame.MakeObject(tool.tool));
            for (const bool together : modes) {
                char what[160];
                std::snprintf(what, sizeof what, "partition of %s (%d faces%s) by %-8s", name, faceCount,
                              together ? ", together" : "", tool.name);
                status = std::max(
                    status,
                    TimeSplit(
                        what, part, object, frame, boolean,
                        [&](const TopoDS_Shape& shape) { return PlainPartition(shape, tool.tool, together); },
                        [&](const Handle(GEOM_Object)& shape) {
                            Handle(TColStd_HSequenceOfTransient) shapes = new TColStd_HSequenceOfTransient();
                            shapes->Append(shape);
                            return boolean->MakePartition(shapes, cut, nullptr, nullptr, TopAbs_SOLID, false,
                                                          nullptr, 0, together, false);
                        },
                        firstRounds, partitionRounds));
            }
        }
    }
    // The frame around nothing: its own cost per call.
    const Timing empty = Compare([] {}, [&] { frame.Run(0, [] { return 1; }); }, 20000, rounds);
    std::printf("empty body: the frame costs %.2f us per call\n", (empty.framed - empty.plain) * 1e6);
    std::printf("goal: ratio under 1.03 for every modelling operation\n");
    return status;
}
