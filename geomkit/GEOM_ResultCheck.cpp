#include "geomkit/GEOM_ResultCheck.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_ListOfStatus.hxx>
#include <BRepCheck_Shell.hxx>
#include <BRepCheck_Solid.hxx>
#include <BRep_Builder.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>

#include "geomkit/GEOMUtils.h"

namespace GEOM_ResultCheck {

std::unordered_set<const void*> ObjectsOf(const TopoDS_Shape& shape, TopAbs_ShapeEnum type) {
    std::unordered_set<const void*> objects;
    for (TopExp_Explorer it(shape, type); it.More(); it.Next()) {
        objects.insert(it.Current().TShape().get());
    }
    return objects;
}

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

namespace {

// Whether the shape checker accepts a part, as BRepCheck_Analyzer(part) with
// its geometric controls would tell, in less time: the topology of the whole
// part (shells closed and oriented, wires connected ...) in one pass without
// the geometric controls, and beside it the geometry of each face (its wires,
// edges and vertices on its surface, which is where all the geometric
// controls lie) on worker threads. Each thread has analyzers of its own and
// reads the shared shapes only. The checker's own parallel mode is not used: its
// thread pool, started in a process before it forked the STEP import's
// translating child, has no threads in that child. A part with edges outside every face is checked whole, and so is a
// part of fewer than ThreadedFaces faces: there the topology pass alone
// costs nearly what the whole check does (a filleted box fused with 48
// spheres, 74 faces: 24 ms of 29 ms), so the threads gain nothing and their
// contention over the shared shapes' reference counts costs twice the whole
// check on a busy machine.
constexpr int ThreadedFaces = 200;

bool PartIsValid(const TopoDS_Shape& part) {
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(part, TopAbs_FACE, faces);
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(part, TopAbs_EDGE, edges);
    TopTools_IndexedMapOfShape edgesOfFaces;
    for (int i = 1; i <= faces.Extent(); ++i) {
        TopExp::MapShapes(faces(i), TopAbs_EDGE, edgesOfFaces);
    }
    if (faces.Extent() < ThreadedFaces || edgesOfFaces.Extent() != edges.Extent()) {
        return BRepCheck_Analyzer(part).IsValid();
    }
    std::atomic<bool> valid{true};
    std::thread topology([&]() {
        try {
            if (!BRepCheck_Analyzer(part, Standard_False).IsValid()) {
                valid = false;
            }
        } catch (...) {
            valid = false;
        }
    });
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const int workers = static_cast<int>(std::min<unsigned>({hardware, 8u, static_cast<unsigned>(faces.Extent())}));
    std::atomic<int> next{1};
    auto work = [&]() {
        for (int i = next++; i <= faces.Extent() && valid.load(); i = next++) {
            try {
                if (!BRepCheck_Analyzer(faces(i)).IsValid()) {
                    valid = false;
                }
            } catch (...) {
                valid = false;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < workers; ++t) {
        threads.emplace_back(work);
    }
    work();
    for (std::thread& thread : threads) {
        thread.join();
    }
    topology.join();
    return valid.load();
}

}  // namespace

std::string Invalid(const TopoDS_Shape& shape) {
    if (shape.IsNull()) {
        return std::string();
    }
    // The distinct parts, each in its own coordinates: an assembly instances
    // a part many times, and the checker looks at every placement it meets.
    std::vector<TopoDS_Shape> parts;
    std::unordered_set<const void*> seen;
    std::vector<TopoDS_Shape> stack{shape};
    while (!stack.empty()) {
        const TopoDS_Shape current = stack.back();
        stack.pop_back();
        if (current.ShapeType() == TopAbs_COMPOUND) {
            for (TopoDS_Iterator it(current, Standard_False, Standard_False); it.More(); it.Next()) {
                stack.push_back(it.Value());
            }
        } else if (seen.insert(current.TShape().get()).second) {
            parts.push_back(current.Located(TopLoc_Location()));
        }
    }
    std::size_t rejected = 0;
    for (const TopoDS_Shape& part : parts) {
        if (!PartIsValid(part)) {
            ++rejected;
        }
    }
    if (rejected == 0) {
        return std::string();
    }
    return "the shape checker rejects " + std::to_string(rejected) + " of its " +
           Plural(parts.size(), "part", "parts");
}

namespace {

// Whether every status a check recorded, on its shape and in each context,
// is BRepCheck_NoError (as BRepCheck_Analyzer::IsValid reads them).
bool NoError(const Handle(BRepCheck_Result)& check) {
    auto clean = [](const BRepCheck_ListOfStatus& list) {
        for (BRepCheck_ListOfStatus::Iterator it(list); it.More(); it.Next()) {
            if (it.Value() != BRepCheck_NoError) {
                return false;
            }
        }
        return true;
    };
    if (!clean(check->Status())) {
        return false;
    }
    for (check->InitContextIterator(); check->MoreShapeInContext(); check->NextShapeInContext()) {
        if (!clean(check->StatusOnShape())) {
            return false;
        }
    }
    return true;
}

// Whether the shell is closed and consistently oriented around what an
// operation changed: every edge of a face it made or changed, and every edge
// of a face of the input it no longer holds, is used by exactly two faces of
// the shell, once in each direction (a seam twice by its face). The edges
// between kept faces are the input's, which was sound. This only ever
// accepts: false (a doubt, an internal or external orientation, a free or
// shared edge) sends the shell to the checker's own whole-shell test, which
// then gives the verdict.
bool SoundAroundChange(const TopoDS_Shape& shell, const std::unordered_set<const void*>& keptFaces,
                       const std::unordered_set<const void*>& edgesOfRemovedFaces) {
    std::unordered_map<const void*, std::pair<int, int>> uses;  // forward, reversed
    for (const void* edge : edgesOfRemovedFaces) {
        uses.emplace(edge, std::make_pair(0, 0));
    }
    for (TopoDS_Iterator face(shell); face.More(); face.Next()) {
        if (face.Value().ShapeType() != TopAbs_FACE) return false;
        if (keptFaces.count(face.Value().TShape().get()) != 0) continue;
        for (TopExp_Explorer edge(face.Value(), TopAbs_EDGE); edge.More(); edge.Next()) {
            uses.emplace(edge.Current().TShape().get(), std::make_pair(0, 0));
        }
    }
    for (TopoDS_Iterator face(shell); face.More(); face.Next()) {
        const TopAbs_Orientation faceOrientation = face.Value().Orientation();
        if (faceOrientation != TopAbs_FORWARD && faceOrientation != TopAbs_REVERSED) return false;
        // The explorer gives each edge as the shell uses it: its orientation
        // in the face composed with the face's in the shell.
        for (TopExp_Explorer edge(face.Value(), TopAbs_EDGE); edge.More(); edge.Next()) {
            const auto found = uses.find(edge.Current().TShape().get());
            if (found == uses.end()) continue;
            switch (edge.Current().Orientation()) {
                case TopAbs_FORWARD: ++found->second.first; break;
                case TopAbs_REVERSED: ++found->second.second; break;
                default: return false;
            }
        }
    }
    // A degenerated edge (a cone's apex) is used once, and so goes to the
    // checker too.
    for (const auto& [edge, count] : uses) {
        if (count.first == 0 && count.second == 0) continue;  // not an edge of this shell
        if (count.first == 1 && count.second == 1) continue;
        return false;
    }
    return true;
}

}  // namespace

std::string InvalidChange(const TopoDS_Shape& input, const TopoDS_Shape& result) {
    if (result.IsNull()) {
        return std::string();
    }
    if (input.IsNull()) {
        return Invalid(result);
    }
    const std::unordered_set<const void*> keptFaces = ObjectsOf(input, TopAbs_FACE);
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(result, TopAbs_FACE, faces);
    BRep_Builder builder;
    TopoDS_Compound changed;
    builder.MakeCompound(changed);
    int made = 0;
    for (int i = 1; i <= faces.Extent(); ++i) {
        if (keptFaces.count(faces(i).TShape().get()) == 0) {
            builder.Add(changed, faces(i));
            ++made;
        }
    }
    if (made == faces.Extent()) {
        return Invalid(result);
    }
    // Edges outside the faces and vertices outside the edges (a part's
    // loose curves and points) that are not the input's own are judged too.
    int loose = 0;
    for (const auto& [type, outside] :
         {std::make_pair(TopAbs_EDGE, TopAbs_FACE), std::make_pair(TopAbs_VERTEX, TopAbs_EDGE)}) {
        TopExp_Explorer it(result, type, outside);
        if (!it.More()) continue;
        const std::unordered_set<const void*> kept = ObjectsOf(input, type);
        for (; it.More(); it.Next()) {
            if (kept.count(it.Current().TShape().get()) == 0) {
                builder.Add(changed, it.Current());
                ++loose;
            }
        }
    }
    if (made + loose > 0 && !BRepCheck_Analyzer(changed).IsValid()) {
        const std::string looseText =
            loose > 0 ? " and " + Plural(static_cast<std::size_t>(loose), "loose edge or vertex", "loose edges and vertices")
                      : std::string();
        return "the shape checker rejects the " + Plural(static_cast<std::size_t>(made), "face", "faces") + looseText +
               " the operation made or changed";
    }
    // The shells and solids the input does not hold: a shell on its own,
    // and in each solid that holds it; a solid on its own.
    // The edges of the input's faces that the result no longer holds.
    std::unordered_set<const void*> resultFaces;
    for (int i = 1; i <= faces.Extent(); ++i) {
        resultFaces.insert(faces(i).TShape().get());
    }
    std::unordered_set<const void*> edgesOfRemovedFaces;
    for (TopExp_Explorer face(input, TopAbs_FACE); face.More(); face.Next()) {
        if (resultFaces.count(face.Current().TShape().get()) != 0) continue;
        for (TopExp_Explorer edge(face.Current(), TopAbs_EDGE); edge.More(); edge.Next()) {
            edgesOfRemovedFaces.insert(edge.Current().TShape().get());
        }
    }
    const std::unordered_set<const void*> keptShells = ObjectsOf(input, TopAbs_SHELL);
    const std::unordered_set<const void*> keptSolids = ObjectsOf(input, TopAbs_SOLID);
    TopTools_IndexedDataMapOfShapeListOfShape solidsOfShells;
    TopExp::MapShapesAndAncestors(result, TopAbs_SHELL, TopAbs_SOLID, solidsOfShells);
    std::size_t rejected = 0, checked = 0;
    std::unordered_set<const void*> seen;
    for (int i = 1; i <= solidsOfShells.Extent(); ++i) {
        const TopoDS_Shape& shell = solidsOfShells.FindKey(i);
        const TopTools_ListOfShape& solids = solidsOfShells(i);
        bool changedSolid = false;
        for (TopTools_ListOfShape::Iterator it(solids); it.More(); it.Next()) {
            changedSolid = changedSolid || keptSolids.count(it.Value().TShape().get()) == 0;
        }
        if ((keptShells.count(shell.TShape().get()) != 0 && !changedSolid) ||
            !seen.insert(shell.TShape().get()).second) {
            continue;
        }
        ++checked;
        Handle(BRepCheck_Shell) check = new BRepCheck_Shell(TopoDS::Shell(shell));
        // In a solid the checker also tests that the whole shell is closed
        // and oriented; where what changed is sound, the rest is the
        // input's, and that test is left out.
        if (solids.IsEmpty() || !SoundAroundChange(shell, keptFaces, edgesOfRemovedFaces)) {
            for (TopTools_ListOfShape::Iterator it(solids); it.More(); it.Next()) {
                check->InContext(it.Value());
            }
        }
        rejected += NoError(check) ? 0 : 1;
    }
    for (TopExp_Explorer it(result, TopAbs_SOLID); it.More(); it.Next()) {
        if (keptSolids.count(it.Current().TShape().get()) == 0 && seen.insert(it.Current().TShape().get()).second) {
            ++checked;
            rejected += NoError(new BRepCheck_Solid(TopoDS::Solid(it.Current()))) ? 0 : 1;
        }
    }
    if (rejected > 0) {
        return "the shape checker rejects " + std::to_string(rejected) + " of the " +
               Plural(checked, "shell or solid", "shells and solids") + " the operation made or changed";
    }
    return std::string();
}

std::string BadNumber(const TopoDS_Shape& shape) {
    std::string problem;
    return GEOMUtils::FindBadNumber(shape, problem) ? problem : std::string();
}

std::string Tolerances(const TopoDS_Shape& shape) {
    std::string problem;
    return GEOMUtils::FindToleranceBeyondSize(shape, problem) ? problem : std::string();
}

}  // namespace GEOM_ResultCheck
