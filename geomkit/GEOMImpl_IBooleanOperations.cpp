#include "geomkit/GEOMImpl_IBooleanOperations.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <BOPAlgo_CellsBuilder.hxx>
#include <BOPAlgo_CheckerSI.hxx>
#include <Message_Alert.hxx>
#include <Message_Report.hxx>
#include <TopTools_DataMapOfShapeInteger.hxx>
#include <map>
#include <BOPDS_DS.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepAlgoAPI_Section.hxx>
#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BOPTools_AlgoTools3D.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepGProp_Face.hxx>
#include <IntTools_Context.hxx>
#include <gp_Pnt2d.hxx>
#include <BRepGProp.hxx>
#include <BRepGProp_Domain.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepGProp_Sinert.hxx>
#include <BRepGProp_Vinert.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <ElSLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <NCollection_DataMap.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <Geom_Circle.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Line.hxx>
#include <gp_Lin.hxx>
#include <Geom_Surface.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <TopLoc_Location.hxx>
#include <Precision.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>

#include "geomkit/GEOMImpl_PrimTools.h"
#include "geomkit/GEOM_ResultCheck.h"
#include "geomkit/GEOMUtils.h"

namespace {

using Inputs = std::vector<std::pair<Handle(GEOM_Object), TopoDS_Shape>>;

// The shapes of a sequence of objects, and each object with its shape in
// `inputs` when given; "" when every item is usable.
std::string ReadList(const Handle(TColStd_HSequenceOfTransient)& objects, TopTools_ListOfShape& shapes,
                     const char* what, bool allowEmpty = false, Inputs* inputs = nullptr) {
    if (objects.IsNull()) {
        return std::string("Null sequence given as ") + what;
    }
    if (objects->IsEmpty() && !allowEmpty) {
        return std::string("Empty sequence given as ") + what;
    }
    for (int i = 1; i <= objects->Length(); ++i) {
        Handle(GEOM_Object) object = Handle(GEOM_Object)::DownCast(objects->Value(i));
        if (object.IsNull()) {
            return std::string("Null object in ") + what;
        }
        const TopoDS_Shape shape = object->GetValue();
        if (shape.IsNull()) {
            return std::string("Null shape in ") + what;
        }
        shapes.Append(shape);
        if (inputs != nullptr) {
            inputs->emplace_back(object, shape);
        }
    }
    return std::string();
}

// True when the shape interferes with itself.
bool SelfIntersects(const TopoDS_Shape& shape) {
    BOPAlgo_CheckerSI checker;
    TopTools_ListOfShape arguments;
    arguments.Append(shape);
    checker.SetArguments(arguments);
    checker.SetLevelOfCheck(4);
    checker.SetRunParallel(false);
    checker.Perform();
    return checker.HasErrors() || checker.DS().Interferences().Extent() > 0;
}

std::string CheckSelfInte(const TopTools_ListOfShape& shapes) {
    for (TopTools_ListIteratorOfListOfShape it(shapes); it.More(); it.Next()) {
        if (SelfIntersects(it.Value())) {
            return "Boolean operation will not be performed, because an argument is self-intersected";
        }
    }
    return std::string();
}

// A compound of a single shape gives that shape.
using GEOMImpl_PrimTools::Unwrap;

// Why an algorithm of the boolean family failed: `what`, with the failures
// its report holds ("The half partition failed (BOPAlgo_AlertBuilderFailed)").
std::string AlgorithmFailure(const std::string& what, const Handle(Message_Report)& report) {
    std::string alerts;
    if (!report.IsNull()) {
        for (Message_ListOfAlert::Iterator it(report->GetAlerts(Message_Fail)); it.More(); it.Next()) {
            const char* key = it.Value()->GetMessageKey();
            if (key != nullptr && *key != '\0' && alerts.find(key) == std::string::npos) {
                alerts += (alerts.empty() ? "" : ", ") + std::string(key);
            }
        }
    }
    return alerts.empty() ? what : what + " (" + alerts + ")";
}

// What a split gave, one piece a member: the members of the compound the
// splitter returns, or the one shape it returns when a single argument
// comes back whole (a solid the tools touch or miss, imprinted where they
// touch it). A solid's members would be its shell.
void AddPieces(BRep_Builder& builder, TopoDS_Compound& pieces, const TopoDS_Shape& split) {
    if (split.IsNull()) return;
    if (split.ShapeType() != TopAbs_COMPOUND) {
        builder.Add(pieces, split);
        return;
    }
    for (TopoDS_Iterator it(split); it.More(); it.Next()) {
        builder.Add(pieces, it.Value());
    }
}

TopTools_ListOfShape One(const TopoDS_Shape& shape) {
    TopTools_ListOfShape list;
    list.Append(shape);
    return list;
}

TopoDS_Shape RemoveExtraEdges(const TopoDS_Shape& shape) {
    ShapeUpgrade_UnifySameDomain unify(shape, true, true, false);
    unify.Build();
    return unify.Shape().IsNull() ? shape : unify.Shape();
}

}  // namespace

TopoDS_Shape GEOMImpl_IBooleanOperations::UncheckedBoolean(int op, const TopTools_ListOfShape& args,
                                                          const TopTools_ListOfShape& tools, std::string& why) {
    std::unique_ptr<BRepAlgoAPI_BooleanOperation> algo;
    switch (op) {
        case GEOMImpl_IBooleanOperations::BOOLEAN_COMMON: algo.reset(new BRepAlgoAPI_Common()); break;
        case GEOMImpl_IBooleanOperations::BOOLEAN_CUT: algo.reset(new BRepAlgoAPI_Cut()); break;
        case GEOMImpl_IBooleanOperations::BOOLEAN_FUSE: algo.reset(new BRepAlgoAPI_Fuse()); break;
        case GEOMImpl_IBooleanOperations::BOOLEAN_SECTION: algo.reset(new BRepAlgoAPI_Section()); break;
        default:
            why = "Unknown boolean operation code " + std::to_string(op) +
                  " (1 common, 2 cut, 3 fuse, 4 section)";
            return TopoDS_Shape();
    }
    algo->SetArguments(args);
    algo->SetTools(tools);
    algo->SetRunParallel(false);
    algo->Build();
    if (!algo->IsDone() || algo->HasErrors()) {
        why = AlgorithmFailure("The boolean operation failed", algo->GetReport());
        return TopoDS_Shape();
    }
    return Unwrap(algo->Shape());
}

TopoDS_Shape GEOMImpl_IBooleanOperations::UncheckedBoolean(int op, const TopoDS_Shape& object, const TopoDS_Shape& tool,
                                                          std::string& why) {
    return UncheckedBoolean(op, One(object), One(tool), why);
}

namespace {

// Open CASCADE measures the volume of a shape from the mean of its vertices
// as its explorer visits them, adding each face's share from there in the
// shape's order (BRepGProp::VolumeProperties). The share of a face from a
// point: a third of (r - point).n integrated over it. The kit measures the
// same shares from the same point, each to ShareEpsilon.
gp_XYZ MeanOfVertices(const TopoDS_Shape& shape) {
    gp_XYZ sum(0.0, 0.0, 0.0);
    int count = 0;
    for (TopExp_Explorer vertex(shape, TopAbs_VERTEX); vertex.More(); vertex.Next(), ++count) {
        sum += BRep_Tool::Pnt(TopoDS::Vertex(vertex.Current())).XYZ();
    }
    return count > 0 ? sum / count : sum;
}

// The relative error the adaptive rule is asked for on the share (the area)
// of a curved face: Open CASCADE's fixed-order rule, which BRepGProp uses
// without an epsilon, is off by up to a few ten-thousandths of a solid's
// volume on the faces of a torus cut askew (the pieces of a torus of radii
// 725.591 and 340 read 2.4e-4 light), more than a split's margin
// (GEOMUtils::VolumeTolerance). A millionth of each share keeps the sum of
// the shares of a solid, which is seldom ten times its volume, within a
// tenth of that margin.
constexpr double ShareEpsilon = 1e-6;

// Whether every edge of a face is a segment of a line: the fixed-order rule
// integrates a plane bounded so exactly.
bool BoundedByLines(const TopoDS_Face& face) {
    for (TopExp_Explorer edge(face, TopAbs_EDGE); edge.More(); edge.Next()) {
        const TopoDS_Edge& e = TopoDS::Edge(edge.Current());
        if (BRep_Tool::Degenerated(e)) continue;
        if (!BRep_Tool::IsGeometric(e) || BRepAdaptor_Curve(e).GetType() != GeomAbs_Line) return false;
    }
    return true;
}

// The share of a face from a point. On a plane (r - point).n is the same
// everywhere, and the share is the point's height under the plane times the
// face's area over three: measured so, a plane through the point (the face
// a split made, seen from the mean of vertices that mostly lie on it) costs
// one area, where the adaptive rule would chase a relative error on a share
// of nothing. The area of a plane bounded by lines is exact by the
// fixed-order rule, any other by the adaptive one; a curved face's share is
// measured by the adaptive rule.
double FaceShare(const TopoDS_Face& face, const gp_XYZ& from) {
    BRepGProp_Face surface(face);
    const bool natural = BRep_Tool::NaturalRestriction(face);
    const BRepAdaptor_Surface adaptor(face, Standard_False);
    if (adaptor.GetType() == GeomAbs_Plane) {
        const gp_Ax3 position = adaptor.Plane().Position();
        gp_XYZ normal = position.XDirection().XYZ().Crossed(position.YDirection().XYZ());
        if (face.Orientation() == TopAbs_REVERSED) normal.Reverse();
        const double height = (position.Location().XYZ() - from).Dot(normal);
        const bool exact = BoundedByLines(face);
        double area = 0.0;
        if (natural) {
            area = exact ? BRepGProp_Sinert(surface, gp_Pnt(from)).Mass()
                         : BRepGProp_Sinert(surface, gp_Pnt(from), ShareEpsilon).Mass();
        } else {
            BRepGProp_Domain domain(face);
            area = exact ? BRepGProp_Sinert(surface, domain, gp_Pnt(from)).Mass()
                         : BRepGProp_Sinert(surface, domain, gp_Pnt(from), ShareEpsilon).Mass();
        }
        return height * area / 3.0;
    }
    if (natural) {
        return BRepGProp_Vinert(surface, gp_Pnt(from), ShareEpsilon).Mass();
    }
    BRepGProp_Domain domain(face);
    return BRepGProp_Vinert(surface, domain, gp_Pnt(from), ShareEpsilon).Mass();
}

// The step from a solid's point to the three points a face's area is
// measured from: the solid's diagonal, so that the differences of the shares
// keep their digits.
double AreaStep(const TopoDS_Shape& solid) {
    Bnd_Box box;
    BRepBndLib::Add(solid, box);
    return box.IsVoid() || box.SquareExtent() <= 0.0 ? 1.0 : std::sqrt(box.SquareExtent());
}

// The area of a face from its share: three more shares, from points a step
// away along each axis (the share is linear in the point, its quadrature
// too).
void LearnArea(const TopoDS_Face& face, double step, GEOM_FaceVolume& share) {
    share.area.SetCoord((share.share - FaceShare(face, share.from + gp_XYZ(step, 0, 0))) / step,
                        (share.share - FaceShare(face, share.from + gp_XYZ(0, step, 0))) / step,
                        (share.share - FaceShare(face, share.from + gp_XYZ(0, 0, step))) / step);
    share.withArea = true;
}

// The faces of a solid its volume counts, in the explorer's order (Open
// CASCADE leaves out internal and external faces too).
template <typename Visit>
void ForEachMeasuredFace(const TopoDS_Shape& solid, Visit visit) {
    for (TopExp_Explorer face(solid, TopAbs_FACE); face.More(); face.Next()) {
        const TopAbs_Orientation orientation = face.Current().Orientation();
        if (orientation != TopAbs_FORWARD && orientation != TopAbs_REVERSED) continue;
        visit(face.Current());
    }
}

// How often each face of the solids of `of`, as placed, is used, added to
// `count` times `step`: once for each use, negative for a use turned against
// the face's surface (internal and external uses bound nothing).
using FaceUses = NCollection_DataMap<TopoDS_Shape, int, TopTools_ShapeMapHasher>;
void CountFaceUses(const TopoDS_Shape& of, int step, FaceUses& count) {
    for (TopExp_Explorer solid(of, TopAbs_SOLID); solid.More(); solid.Next()) {
        ForEachMeasuredFace(solid.Current(), [&](const TopoDS_Shape& face) {
            const int use = face.Orientation() == TopAbs_FORWARD ? step : -step;
            if (int* n = count.ChangeSeek(face)) {
                *n += use;
            } else {
                count.Bind(face, use);
            }
        });
    }
}

// VolumeOfSolids, face by face where a solid has no location: a face's share
// is worked out from `known` where it is there with its area, or was
// measured from the same point, and measured otherwise; with `learnt`, each
// face measured is kept there (with its area when `areas`).
double VolumeOfSolidsByFace(const TopoDS_Shape& shape, const GEOM_FaceVolumes& known, GEOM_FaceVolumes* learnt,
                            bool areas) {
    double volume = 0.0;
    for (TopExp_Explorer solid(shape, TopAbs_SOLID); solid.More(); solid.Next()) {
        const gp_XYZ from = MeanOfVertices(solid.Current());
        if (!solid.Current().Location().IsIdentity()) {
            ForEachMeasuredFace(solid.Current(),
                                [&](const TopoDS_Shape& face) { volume += FaceShare(TopoDS::Face(face), from); });
            continue;
        }
        const double step = learnt != nullptr && areas ? AreaStep(solid.Current()) : 1.0;
        double solidVolume = 0.0;
        ForEachMeasuredFace(solid.Current(), [&](const TopoDS_Shape& face) {
            if (const GEOM_FaceVolume* share = known.Seek(face)) {
                if (share->withArea) {
                    solidVolume += share->share - (from - share->from).Dot(share->area);
                    return;
                }
                if (share->from.IsEqual(from, 0.0)) {
                    solidVolume += share->share;
                    return;
                }
            }
            const TopoDS_Face& f = TopoDS::Face(face);
            GEOM_FaceVolume share;
            share.from = from;
            share.share = FaceShare(f, from);
            if (learnt != nullptr) {
                if (areas) LearnArea(f, step, share);
                learnt->Bind(face, share);
            }
            solidVolume += share.share;
        });
        volume += solidVolume;
    }
    return volume;
}

bool AreasKnown(const GEOM_FaceVolumes& faces) {
    if (faces.IsEmpty()) return false;
    for (GEOM_FaceVolumes::Iterator it(faces); it.More(); it.Next()) {
        if (!it.Value().withArea) return false;
    }
    return true;
}

}  // namespace

double GEOMImpl_IBooleanOperations::VolumeOfSolids(const TopoDS_Shape& shape) {
    return VolumeOfSolidsByFace(shape, GEOM_FaceVolumes(), nullptr, false);
}

double GEOMImpl_IBooleanOperations::VolumeOfSolids(const TopoDS_Shape& shape, const GEOM_FaceVolumes& known) {
    return VolumeOfSolidsByFace(shape, known, nullptr, false);
}

double GEOMImpl_IBooleanOperations::MeasureFaceVolumes(const TopoDS_Shape& shape, GEOM_FaceVolumes& shares,
                                                       bool areas) {
    return VolumeOfSolidsByFace(shape, shares, &shares, areas);
}

void GEOMImpl_IBooleanOperations::LearnFaceAreas(const TopoDS_Shape& shape, GEOM_FaceVolumes& shares) {
    for (TopExp_Explorer solid(shape, TopAbs_SOLID); solid.More(); solid.Next()) {
        if (!solid.Current().Location().IsIdentity()) continue;
        double step = 0.0;
        ForEachMeasuredFace(solid.Current(), [&](const TopoDS_Shape& face) {
            GEOM_FaceVolume* share = shares.ChangeSeek(face);
            if (share == nullptr || share->withArea) return;
            if (step == 0.0) step = AreaStep(solid.Current());
            LearnArea(TopoDS::Face(face), step, *share);
        });
    }
}

double GEOMImpl_IBooleanOperations::VolumeChange(const TopoDS_Shape& shape, const TopoDS_Shape& pieces) {
    // How often each face, as placed, bounds a solid of the pieces, less how
    // often it bounds one of the shape, each use counted by its sense. A
    // face the split kept, or one between two pieces, adds nothing (its
    // shares with respect to the same point cancel) and drops out.
    FaceUses count;
    CountFaceUses(pieces, 1, count);
    CountFaceUses(shape, -1, count);
    BRep_Builder builder;
    TopoDS_Compound changed;
    builder.MakeCompound(changed);
    for (FaceUses::Iterator it(count); it.More(); it.Next()) {
        const TopoDS_Shape face = it.Key().Oriented(it.Value() > 0 ? TopAbs_FORWARD : TopAbs_REVERSED);
        for (int i = 0; i < std::abs(it.Value()); ++i) {
            builder.Add(changed, face);
        }
    }
    const gp_XYZ from = MeanOfVertices(changed);
    double volume = 0.0;
    for (TopExp_Explorer face(changed, TopAbs_FACE); face.More(); face.Next()) {
        volume += FaceShare(TopoDS::Face(face.Current()), from);
    }
    return volume;
}

namespace {

// The faces counted on one surface (as placed) and the edges they bound,
// each counted as the faces that use it are, along the face's own sense.
struct SurfaceChain {
    Handle(Geom_Surface) surface;
    TopLoc_Location location;
    std::vector<std::pair<TopoDS_Face, int>> faces;
    FaceUses edges;
    bool pole = false;  // an edge of a face is degenerated: the surface has a pole
};

// A surface on which faces that bound nothing may still cover it whole.
bool ClosesOnItself(const SurfaceChain& chain) {
    if (chain.pole) return true;
    const GeomAbs_SurfaceType type = GeomAdaptor_Surface(chain.surface).GetType();
    return type == GeomAbs_Sphere || type == GeomAbs_Torus ||
           (chain.surface->IsUClosed() && chain.surface->IsVClosed());
}

// How the parameter of a curve maps onto that of another that is the same
// curve once both are placed: t -> sense * t + shift.
struct CurveMap {
    double sense = 1.0;
    double shift = 0.0;
};

// Whether the curve `b` as placed by `placeB` is `a` as placed by `placeA`:
// the same curve at the same place, or lines or circles that lie on each
// other once placed (a split may give a part of an edge a copy of its curve,
// placed, turned or started otherwise); `map` then takes b's parameter to
// a's.
bool SameCurve(const Handle(Geom_Curve)& a, const TopLoc_Location& placeA, const Handle(Geom_Curve)& b,
               const TopLoc_Location& placeB, CurveMap& map) {
    map = CurveMap();
    if (a == b && placeA.IsEqual(placeB)) return true;
    const gp_Trsf moveA = placeA.Transformation(), moveB = placeB.Transformation();
    // A placement that scales scales a line's parameter too.
    if (moveA.ScaleFactor() != 1.0 || moveB.ScaleFactor() != 1.0) return false;
    auto sameLine = [](const gp_Ax1& p, const gp_Ax1& q) {
        return gp_Lin(p).Distance(q.Location()) <= Precision::Confusion() &&
               (p.Direction().IsParallel(q.Direction(), Precision::Angular()));
    };
    const Handle(Geom_Circle) circleA = Handle(Geom_Circle)::DownCast(a);
    const Handle(Geom_Circle) circleB = Handle(Geom_Circle)::DownCast(b);
    if (!circleA.IsNull() && !circleB.IsNull()) {
        const gp_Ax2 p = circleA->Position().Transformed(moveA), q = circleB->Position().Transformed(moveB);
        if (std::abs(circleA->Radius() - circleB->Radius()) > Precision::Confusion() ||
            p.Location().Distance(q.Location()) > Precision::Confusion() || !sameLine(p.Axis(), q.Axis())) {
            return false;
        }
        // b(t) = a(angle of b's start on a + t), or turned the other way
        // about the axis, a(that angle - t).
        map.sense = p.Direction().Dot(q.Direction()) > 0.0 ? 1.0 : -1.0;
        map.shift = std::atan2(q.XDirection().Dot(p.YDirection()), q.XDirection().Dot(p.XDirection()));
        return true;
    }
    const Handle(Geom_Line) lineA = Handle(Geom_Line)::DownCast(a);
    const Handle(Geom_Line) lineB = Handle(Geom_Line)::DownCast(b);
    if (!lineA.IsNull() && !lineB.IsNull()) {
        const gp_Ax1 p = lineA->Position().Transformed(moveA), q = lineB->Position().Transformed(moveB);
        if (!sameLine(p, q)) return false;
        map.sense = p.Direction().Dot(q.Direction()) > 0.0 ? 1.0 : -1.0;
        map.shift = gp_Vec(p.Location(), q.Location()).Dot(gp_Vec(p.Direction()));
        return true;
    }
    return false;
}

// Whether the surface `b` as placed by `placeB` is `a` as placed by
// `placeA`: the same surface at the same place, or planes or cylinders that
// lie on each other once placed (where two shapes split together touch,
// Open CASCADE's splitter gives both one face, on the surface of one of
// them); `sense` is -1 where b's normal is a's turned round, else 1.
bool SameSurface(const Handle(Geom_Surface)& a, const TopLoc_Location& placeA, const Handle(Geom_Surface)& b,
                 const TopLoc_Location& placeB, int& sense) {
    sense = 1;
    if (a == b && placeA.IsEqual(placeB)) return true;
    const gp_Trsf moveA = placeA.Transformation(), moveB = placeB.Transformation();
    // A placement that scales scales a cylinder's radius too.
    if (moveA.ScaleFactor() != 1.0 || moveB.ScaleFactor() != 1.0) return false;
    // The normal of a surface placed by an elementary frame: X^Y, outward
    // on a cylinder of a right-handed frame, inward otherwise.
    auto normal = [](const gp_Ax3& frame) { return frame.XDirection().Crossed(frame.YDirection()); };
    const Handle(Geom_Plane) planeA = Handle(Geom_Plane)::DownCast(a);
    const Handle(Geom_Plane) planeB = Handle(Geom_Plane)::DownCast(b);
    if (!planeA.IsNull() && !planeB.IsNull()) {
        const gp_Ax3 p = planeA->Position().Transformed(moveA), q = planeB->Position().Transformed(moveB);
        if (!normal(p).IsParallel(normal(q), Precision::Angular()) ||
            std::abs(gp_Vec(p.Location(), q.Location()).Dot(gp_Vec(normal(p)))) > Precision::Confusion()) {
            return false;
        }
        sense = normal(p).Dot(normal(q)) > 0.0 ? 1 : -1;
        return true;
    }
    const Handle(Geom_CylindricalSurface) cylinderA = Handle(Geom_CylindricalSurface)::DownCast(a);
    const Handle(Geom_CylindricalSurface) cylinderB = Handle(Geom_CylindricalSurface)::DownCast(b);
    if (!cylinderA.IsNull() && !cylinderB.IsNull()) {
        const gp_Ax3 p = cylinderA->Position().Transformed(moveA), q = cylinderB->Position().Transformed(moveB);
        if (std::abs(cylinderA->Radius() - cylinderB->Radius()) > Precision::Confusion() ||
            gp_Lin(p.Axis()).Distance(q.Location()) > Precision::Confusion() ||
            !p.Direction().IsParallel(q.Direction(), Precision::Angular())) {
            return false;
        }
        sense = p.Direct() == q.Direct() ? 1 : -1;
        return true;
    }
    return false;
}

// Whether the edges counted on a surface cancel along their curves: on each
// curve (as placed, SameCurve), the parameter ranges of the edges, each
// counted with its number, add up to nothing, the ends of two ranges that
// meet being taken as one point within Open CASCADE's confusion distance (a
// split cuts an edge at one parameter, which both parts take). On a closed
// curve (a circle) the ends are taken round the period, and the ranges must
// also cover the curve no whole number of times.
bool EdgesCancel(const FaceUses& edges) {
    struct End {
        double at;
        int step;
    };
    struct OnCurve {
        Handle(Geom_Curve) curve;
        TopLoc_Location location;
        double within;      // the confusion distance as a parameter
        double period;      // 0 on a curve that does not close
        double covered;     // the ranges' lengths, counted
        std::vector<End> ends;
    };
    std::vector<OnCurve> curves;
    for (FaceUses::Iterator it(edges); it.More(); it.Next()) {
        if (it.Value() == 0) continue;
        const TopoDS_Edge& edge = TopoDS::Edge(it.Key());
        TopLoc_Location location;
        double first = 0.0, last = 0.0;
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, location, first, last);
        if (curve.IsNull()) return false;
        CurveMap map;
        auto on = std::find_if(curves.begin(), curves.end(), [&](const OnCurve& c) {
            return SameCurve(c.curve, c.location, curve, location, map);
        });
        if (on == curves.end()) {
            map = CurveMap();
            curves.push_back({curve, location, GeomAdaptor_Curve(curve).Resolution(Precision::Confusion()),
                              curve->IsPeriodic() ? curve->Period() : 0.0, 0.0, {}});
            on = curves.end() - 1;
        }
        // The range as the first curve runs, the edge turned with it where
        // the map turns the parameter round.
        double from = map.sense * first + map.shift, to = map.sense * last + map.shift;
        int count = it.Value();
        if (from > to) {
            std::swap(from, to);
            count = -count;
        }
        on->covered += count * (to - from);
        on->ends.push_back({from, count});
        on->ends.push_back({to, -count});
    }
    for (OnCurve& on : curves) {
        if (on.period > 0.0) {
            if (std::abs(on.covered) > on.within) return false;
            for (End& end : on.ends) {
                end.at -= on.period * std::floor(end.at / on.period);
                if (on.period - end.at <= on.within) end.at = 0.0;
            }
        }
        std::sort(on.ends.begin(), on.ends.end(), [](const End& a, const End& b) { return a.at < b.at; });
        for (std::size_t i = 0; i < on.ends.size();) {
            int sum = 0;
            std::size_t j = i;
            for (; j < on.ends.size() && on.ends[j].at - on.ends[i].at <= on.within; ++j) {
                sum += on.ends[j].step;
            }
            if (sum != 0) return false;
            i = j;
        }
    }
    return true;
}

// How far the curve of an edge ends from its vertex at that end, the
// widest over the edges of `shape` (all of them, or those `skip` lacks): a
// crack between the faces the edge bounds that their tolerances cover.
double WidestCrack(const TopoDS_Shape& shape, const std::unordered_set<const void*>* skip) {
    double widest = 0.0;
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(shape, TopAbs_EDGE, edges);
    for (int i = 1; i <= edges.Extent(); ++i) {
        const TopoDS_Edge edge = TopoDS::Edge(edges(i).Oriented(TopAbs_FORWARD));
        if (skip != nullptr && skip->count(edge.TShape().get()) != 0) continue;
        if (BRep_Tool::Degenerated(edge)) continue;
        TopLoc_Location location;
        double first = 0.0, last = 0.0;
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, location, first, last);
        if (curve.IsNull()) continue;
        for (TopoDS_Iterator vertex(edge); vertex.More(); vertex.Next()) {
            const TopAbs_Orientation end = vertex.Value().Orientation();
            if (end != TopAbs_FORWARD && end != TopAbs_REVERSED) continue;
            const gp_Pnt at = curve->Value(end == TopAbs_FORWARD ? first : last).Transformed(location.Transformation());
            widest = std::max(widest, at.Distance(BRep_Tool::Pnt(TopoDS::Vertex(vertex.Value()))));
        }
    }
    return widest;
}

}  // namespace

bool GEOMImpl_IBooleanOperations::PiecesRecutShape(const TopoDS_Shape& shape, const TopoDS_Shape& pieces) {
    // Where an edge the split made ends away from its vertex, the pieces
    // meet with a crack their tolerances cover, and each piece's volume is
    // sure only to about what the crack leaves out: pieces with a crack
    // wider than any of the shape's are measured.
    std::unordered_set<const void*> kept;
    for (TopExp_Explorer edge(shape, TopAbs_EDGE); edge.More(); edge.Next()) {
        kept.insert(edge.Current().TShape().get());
    }
    if (WidestCrack(pieces, &kept) > std::max(WidestCrack(shape, nullptr), Precision::Confusion())) {
        return false;
    }
    FaceUses count;
    CountFaceUses(pieces, 1, count);
    CountFaceUses(shape, -1, count);
    std::vector<SurfaceChain> chains;
    for (FaceUses::Iterator it(count); it.More(); it.Next()) {
        if (it.Value() == 0) continue;
        const TopoDS_Face face = TopoDS::Face(it.Key().Oriented(TopAbs_FORWARD));
        TopLoc_Location location;
        const Handle(Geom_Surface)& surface = BRep_Tool::Surface(face, location);
        if (surface.IsNull()) return false;
        int sense = 1;
        auto on = std::find_if(chains.begin(), chains.end(), [&](const SurfaceChain& c) {
            return SameSurface(c.surface, c.location, surface, location, sense);
        });
        if (on == chains.end()) {
            chains.push_back({surface, location, {}, {}, false});
            on = chains.end() - 1;
        }
        // The uses counted along the chain's surface.
        const int uses = sense * it.Value();
        on->faces.push_back({face, uses});
        for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
            const TopAbs_Orientation orientation = e.Current().Orientation();
            if (orientation != TopAbs_FORWARD && orientation != TopAbs_REVERSED) continue;
            // A degenerated edge is a point: it bounds nothing.
            if (BRep_Tool::Degenerated(TopoDS::Edge(e.Current()))) {
                on->pole = true;
                continue;
            }
            const int use = orientation == TopAbs_FORWARD ? uses : -uses;
            if (int* n = on->edges.ChangeSeek(e.Current())) {
                *n += use;
            } else {
                on->edges.Bind(e.Current(), use);
            }
        }
    }
    for (const SurfaceChain& chain : chains) {
        if (!EdgesCancel(chain.edges)) return false;
        if (!ClosesOnItself(chain)) continue;
        // Faces that bound nothing on a closed surface cover it a whole
        // number of times: none when their areas cancel, which telling one
        // cover from none needs only roughly.
        double sum = 0.0, all = 0.0;
        for (const auto& [face, n] : chain.faces) {
            GProp_GProps props;
            BRepGProp::SurfaceProperties(face, props);
            sum += n * props.Mass();
            all += std::abs(n) * props.Mass();
        }
        if (!(std::abs(sum) <= 1e-6 * all)) return false;
    }
    return true;
}

namespace {

std::string VolumeProblem(double before, double after) {
    if (std::abs(after - before) <= GEOMUtils::VolumeTolerance * std::abs(before)) {
        return std::string();
    }
    std::ostringstream why;
    why.precision(6);
    why << "the pieces hold a volume of " << after << " where the shape split holds " << before;
    return why.str();
}

}  // namespace

std::string GEOMImpl_IBooleanOperations::VolumeNotKept(const TopoDS_Shape& shape, const TopoDS_Shape& pieces) {
    if (!TopExp_Explorer(shape, TopAbs_SOLID).More()) {
        return std::string();
    }
    return VolumeProblem(VolumeOfSolids(shape), VolumeOfSolids(pieces));
}

double GEOMImpl_IBooleanOperations::PieceVolumeSlack(const TopoDS_Shape& shape, const TopoDS_Shape& pieces) {
    std::unordered_set<const void*> kept;
    for (TopExp_Explorer face(shape, TopAbs_FACE); face.More(); face.Next()) {
        kept.insert(face.Current().TShape().get());
    }
    TopTools_IndexedMapOfShape edges;
    for (TopExp_Explorer face(pieces, TopAbs_FACE); face.More(); face.Next()) {
        if (kept.count(face.Current().TShape().get()) == 0) {
            TopExp::MapShapes(face.Current(), TopAbs_EDGE, edges);
        }
    }
    double gaps = 0.0;
    for (int i = 1; i <= edges.Extent(); ++i) {
        const TopoDS_Edge& edge = TopoDS::Edge(edges(i));
        if (BRep_Tool::Degenerated(edge)) continue;
        double tolerance = BRep_Tool::Tolerance(edge);
        for (TopoDS_Iterator vertex(edge); vertex.More(); vertex.Next()) {
            tolerance = std::max(tolerance, BRep_Tool::Tolerance(TopoDS::Vertex(vertex.Value())));
        }
        gaps += tolerance * GCPnts_AbscissaPoint::Length(BRepAdaptor_Curve(edge));
    }
    Bnd_Box box;
    BRepBndLib::Add(pieces, box);
    return box.IsVoid() ? 0.0 : gaps * std::sqrt(box.SquareExtent()) / 3.0;
}

std::string GEOMImpl_IBooleanOperations::VolumeChangeNotKept(double volume, GEOM_FaceVolumes& faces,
                                                             const TopoDS_Shape& shape, const TopoDS_Shape& pieces,
                                                             bool learn) {
    if (!TopExp_Explorer(shape, TopAbs_SOLID).More()) {
        return std::string();
    }
    // Each piece is measured whole, on the faces the shape does not share
    // with it, where the shares of the shape's faces are known with their
    // areas: that integrates the faces the split made, where VolumeChange
    // integrates those and the faces they replace, and holds however
    // loosely the faces meet. Else where the pieces may hold a volume of
    // their own that differs by more than a tenth of the tolerance from what
    // their faces change, the areas are learnt (four integrations a face in
    // all, which later splits no longer pay) or each piece is measured whole
    // (one, again at each split).
    if (!AreasKnown(faces) &&
        PieceVolumeSlack(shape, pieces) <= 0.1 * GEOMUtils::VolumeTolerance * std::abs(volume)) {
        return VolumeProblem(volume, volume + VolumeChange(shape, pieces));
    }
    if (learn && !faces.IsEmpty()) {
        LearnFaceAreas(shape, faces);
    }
    return VolumeProblem(volume, AreasKnown(faces) ? VolumeOfSolids(pieces, faces) : VolumeOfSolids(pieces));
}

Handle(GEOM_Object) GEOMImpl_IBooleanOperations::BooleanOfTwo(Handle(GEOM_Object) theShape1,
                                                              Handle(GEOM_Object) theShape2,
                                                              int theOp, bool isCheckSelfInte,
                                                              bool isRmExtraEdges,
                                                              const char* theOperation) {
    SetErrorCode(KO);
    return Run(Handle(GEOM_Object)(), [&]() -> Handle(GEOM_Object) {
        TopoDS_Shape s1, s2;
        if (!GetShapeOf(theShape1, s1, "first shape") || !GetShapeOf(theShape2, s2, "second shape")) {
            return {};
        }
        if (isCheckSelfInte) {
            TopTools_ListOfShape both = One(s1);
            both.Append(s2);
            PRIM_REFUSE_IF(CheckSelfInte(both));
        }
        std::string why;
        TopoDS_Shape result = UncheckedBoolean(theOp, s1, s2, why);
        PRIM_REFUSE_IF(why);
        if (isRmExtraEdges) {
            result = RemoveExtraEdges(result);
        }
        if (!AcceptChangeOf({{theShape1, s1}, {theShape2, s2}}, result, theOperation)) {
            return {};
        }
        return MakeObject(result);
    }, theOperation);
}

Handle(GEOM_Object) GEOMImpl_IBooleanOperations::MakeBoolean(Handle(GEOM_Object) theShape1,
                                                             Handle(GEOM_Object) theShape2, int theOp,
                                                             bool isCheckSelfInte) {
    return BooleanOfTwo(theShape1, theShape2, theOp, isCheckSelfInte, false);
}

Handle(GEOM_Object) GEOMImpl_IBooleanOperations::MakeFuse(Handle(GEOM_Object) theShape1,
                                                          Handle(GEOM_Object) theShape2, bool isCheckSelfInte,
                                                          bool isRmExtraEdges) {
    return BooleanOfTwo(theShape1, theShape2, BOOLEAN_FUSE, isCheckSelfInte, isRmExtraEdges);
}

Handle(GEOM_Object) GEOMImpl_IBooleanOperations::MakeFuseList(const Handle(TColStd_HSequenceOfTransient)& theShapes,
                                                              bool isCheckSelfInte, bool isRmExtraEdges) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        TopTools_ListOfShape shapes;
        Inputs inputs;
        PRIM_REFUSE_IF(ReadList(theShapes, shapes, "shapes", false, &inputs));
        if (isCheckSelfInte) {
            PRIM_REFUSE_IF(CheckSelfInte(shapes));
        }
        TopoDS_Shape result;
        if (shapes.Extent() == 1) {
            result = BRepBuilderAPI_Copy(shapes.First()).Shape();
        } else {
            TopTools_ListOfShape args = One(shapes.First());
            TopTools_ListOfShape tools = shapes;
            tools.RemoveFirst();
            std::string why;
            result = UncheckedBoolean(BOOLEAN_FUSE, args, tools, why);
            PRIM_REFUSE_IF(why);
        }
        if (isRmExtraEdges) {
            result = RemoveExtraEdges(result);
        }
        if (!AcceptChangeOf(inputs, result, "MakeFuseList")) {
            return {};
        }
        return MakeObject(result);
    });
}

Handle(GEOM_Object) GEOMImpl_IBooleanOperations::MakeCommonList(
    const Handle(TColStd_HSequenceOfTransient)& theShapes, bool isCheckSelfInte) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        TopTools_ListOfShape shapes;
        Inputs inputs;
        PRIM_REFUSE_IF(ReadList(theShapes, shapes, "shapes", false, &inputs));
        if (isCheckSelfInte) {
            PRIM_REFUSE_IF(CheckSelfInte(shapes));
        }
        TopTools_ListIteratorOfListOfShape it(shapes);
        TopoDS_Shape result = it.Value();
        bool any = false;
        for (it.Next(); it.More(); it.Next()) {
            std::string why;
            result = UncheckedBoolean(BOOLEAN_COMMON, result, it.Value(), why);
            PRIM_REFUSE_IF(why);
            any = true;
        }
        if (!any) {
            result = BRepBuilderAPI_Copy(result).Shape();
        }
        if (!AcceptChangeOf(inputs, result, "MakeCommonList")) {
            return {};
        }
        return MakeObject(result);
    });
}

Handle(GEOM_Object) GEOMImpl_IBooleanOperations::MakeCutList(Handle(GEOM_Object) theMainShape,
                                                             const Handle(TColStd_HSequenceOfTransient)& theShapes,
                                                             bool isCheckSelfInte) {
    SetErrorCode(KO);
    TopoDS_Shape main;
    if (!GetShapeOf(theMainShape, main, "main shape")) {
        return nullptr;
    }
    return Run([&]() -> Handle(GEOM_Object) {
        TopTools_ListOfShape tools;
        Inputs inputs{{theMainShape, main}};
        PRIM_REFUSE_IF(ReadList(theShapes, tools, "shapes to cut", false, &inputs));
        if (isCheckSelfInte) {
            TopTools_ListOfShape all = tools;
            all.Prepend(main);
            PRIM_REFUSE_IF(CheckSelfInte(all));
        }
        std::string why;
        const TopoDS_Shape result = UncheckedBoolean(BOOLEAN_CUT, One(main), tools, why);
        PRIM_REFUSE_IF(why);
        if (!AcceptChangeOf(inputs, result, "MakeCutList")) {
            return {};
        }
        return MakeObject(result);
    });
}

namespace {

// A point of the piece used to classify it against other solids. The pieces
// come out of a split by those solids, so any inner point of a piece tells
// on which side the whole piece lies: the centre of mass when it is inside
// the piece, otherwise a point just inside one of its faces.
gp_Pnt ProbePoint(const TopoDS_Shape& piece) {
    const gp_Pnt centre = GEOMUtils::CentreOfMass(piece, GEOMUtils::MassSource::Exact);
    if (!TopExp_Explorer(piece, TopAbs_SOLID).More()) {
        return centre;
    }
    BRepClass3d_SolidClassifier inPiece(piece, centre, 1e-7);
    if (inPiece.State() == TopAbs_IN) {
        return centre;
    }
    Handle(IntTools_Context) context = new IntTools_Context();
    for (TopExp_Explorer f(piece, TopAbs_FACE); f.More(); f.Next()) {
        const TopoDS_Face& face = TopoDS::Face(f.Current());
        gp_Pnt onFace;
        gp_Pnt2d uv;
        if (BOPTools_AlgoTools3D::PointInFace(face, onFace, uv, context) != 0) {
            continue;
        }
        gp_Pnt p;
        gp_Vec normal;
        BRepGProp_Face(face).Normal(uv.X(), uv.Y(), p, normal);
        if (normal.Magnitude() < 1e-12) {
            continue;
        }
        normal.Normalize();
        for (double step : {1e-4, 1e-3, 1e-2, 1e-1}) {
            const gp_Pnt candidate = onFace.Translated(-normal * step);
            BRepClass3d_SolidClassifier check(piece, candidate, 1e-7);
            if (check.State() == TopAbs_IN) {
                return candidate;
            }
        }
    }
    return centre;
}

bool InsideAny(const TopoDS_Shape& piece, const TopTools_ListOfShape& solids) {
    const gp_Pnt probe = ProbePoint(piece);
    for (TopTools_ListIteratorOfListOfShape it(solids); it.More(); it.Next()) {
        if (!TopExp_Explorer(it.Value(), TopAbs_SOLID).More()) {
            continue;
        }
        BRepClass3d_SolidClassifier classifier(it.Value(), probe, 1e-7);
        if (classifier.State() == TopAbs_IN) {
            return true;
        }
    }
    return false;
}

}  // namespace

namespace {

// The pieces with the faces between solid pieces of the same material
// removed: the solids of one material that touch become one solid. A
// solid's material is that of the shape it came from (0 without materials);
// other pieces stay as they are.
std::vector<TopoDS_Shape> WithoutWebs(const std::vector<TopoDS_Shape>& pieces,
                                      const TopTools_DataMapOfShapeInteger& origin,
                                      const Handle(TColStd_HArray1OfInteger)& materials) {
    std::map<int, TopTools_ListOfShape> byMaterial;
    std::vector<TopoDS_Shape> result;
    for (const TopoDS_Shape& piece : pieces) {
        if (piece.ShapeType() != TopAbs_SOLID) {
            result.push_back(piece);
            continue;
        }
        int material = 0;
        const int* index = origin.Seek(piece);
        if (index != nullptr && !materials.IsNull() && materials->Length() > 0) {
            material = materials->Value(materials->Lower() + *index - 1);
        }
        byMaterial[material].Append(piece);
    }
    for (const auto& group : byMaterial) {
        if (group.second.Extent() == 1) {
            result.push_back(group.second.First());
            continue;
        }
        BOPAlgo_CellsBuilder cells;
        cells.SetArguments(group.second);
        cells.SetRunParallel(false);
        cells.Perform();
        if (cells.HasErrors()) {
            throw Standard_Failure("The webs between solids of one material could not be removed");
        }
        cells.AddAllToResult(1, Standard_False);
        cells.RemoveInternalBoundaries();
        for (TopExp_Explorer solid(cells.Shape(), TopAbs_SOLID); solid.More(); solid.Next()) {
            result.push_back(solid.Current());
        }
    }
    return result;
}

}  // namespace

namespace {

// An argument of a partition's split: a shape given, or a member of a
// compound given.
struct Member {
    TopoDS_Shape shape;
    int item = 0;                // the position of the shape given, from 1
    Handle(GEOM_Object) object;  // the object given where the member is its value or its one member
};

void AddMembers(const TopoDS_Shape& shape, int item, std::vector<Member>& members) {
    if (shape.ShapeType() != TopAbs_COMPOUND) {
        members.push_back({shape, item, Handle(GEOM_Object)()});
        return;
    }
    for (TopoDS_Iterator it(shape); it.More(); it.Next()) {
        AddMembers(it.Value(), item, members);
    }
}

// The arguments the shapes given make: each shape, a compound replaced by its
// members (and a compound among them by its own). Open CASCADE's splitter
// intersects its arguments with each other and with the tools, but never the
// members of one compound with each other: planes that cross, passed as one
// compound, would each cut the shape as if the others were not there, and
// touching or overlapping solids in one compound would be split as one shape
// whose faces do not meet. Members taken apart are split as the same shapes
// given in a list are.
// A compound of one member, that member being the object's whole value to
// the volume check (the same solids and faces, placed alike), keeps its
// object.
std::vector<Member> Members(const Inputs& items) {
    std::vector<Member> members;
    int item = 0;
    for (const auto& [object, shape] : items) {
        ++item;
        const std::size_t before = members.size();
        AddMembers(shape, item, members);
        if (members.size() == before + 1) {
            members.back().object = object;
        }
    }
    return members;
}

// The one member of a compound that holds one (a compound within it taken
// apart too), else the shape.
TopoDS_Shape SoleMember(const TopoDS_Shape& shape) {
    std::vector<Member> members;
    AddMembers(shape, 0, members);
    return members.size() == 1 ? members.front().shape : shape;
}

TopTools_ListOfShape ShapesOf(const std::vector<Member>& members) {
    TopTools_ListOfShape shapes;
    for (const Member& member : members) shapes.Append(member.shape);
    return shapes;
}

using GEOMImpl_PrimTools::CompoundOf;

// What a partition's volume check judges: the pieces a shape split into.
struct SplitOf {
    Handle(GEOM_Object) object;  // the object whose whole value the shape is, or null
    TopoDS_Shape shape, pieces;
    int item = 0;
};

}  // namespace

Handle(GEOM_Object) GEOMImpl_IBooleanOperations::MakePartition(
    const Handle(TColStd_HSequenceOfTransient)& theShapes, const Handle(TColStd_HSequenceOfTransient)& theTools,
    const Handle(TColStd_HSequenceOfTransient)& theKeepInside,
    const Handle(TColStd_HSequenceOfTransient)& theRemoveInside, int theLimit, bool theRemoveWebs,
    const Handle(TColStd_HArray1OfInteger)& theMaterials, int theKeepNonlimitShapes,
    bool thePerformSelfIntersections, bool isCheckSelfInte) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        TopTools_ListOfShape given, ignored;
        Inputs shapeItems, toolItems, keepItems, removeItems;
        PRIM_REFUSE_IF(ReadList(theShapes, given, "shapes", false, &shapeItems));
        if (!theTools.IsNull()) {
            PRIM_REFUSE_IF(ReadList(theTools, ignored, "tools", true, &toolItems));
        }
        if (!theKeepInside.IsNull()) {
            PRIM_REFUSE_IF(ReadList(theKeepInside, ignored, "shapes to keep inside", true, &keepItems));
        }
        if (!theRemoveInside.IsNull()) {
            PRIM_REFUSE_IF(ReadList(theRemoveInside, ignored, "shapes to remove inside", true, &removeItems));
        }
        if (theLimit < TopAbs_COMPOUND || theLimit > TopAbs_SHAPE) {
            SetErrorCode("The limit must be a shape type (0 to 8)");
            return nullptr;
        }
        const int nbMaterials = theMaterials.IsNull() ? 0 : theMaterials->Length();
        if (theRemoveWebs && nbMaterials != 0 && nbMaterials != given.Extent()) {
            SetErrorCode("Give one material per shape, or none");
            return nullptr;
        }
        // Every compound given is taken apart into its members (Members).
        const std::vector<Member> shapes = Members(shapeItems);
        if (shapes.empty()) {
            SetErrorCode("The shapes given hold nothing to split (empty compounds)");
            return nullptr;
        }
        const TopTools_ListOfShape tools = ShapesOf(Members(toolItems));
        const TopTools_ListOfShape keepInside = ShapesOf(Members(keepItems));
        const TopTools_ListOfShape removeInside = ShapesOf(Members(removeItems));
        if (isCheckSelfInte) {
            TopTools_ListOfShape all = ShapesOf(shapes);
            for (TopTools_ListIteratorOfListOfShape it(tools); it.More(); it.Next())
                all.Append(it.Value());
            PRIM_REFUSE_IF(CheckSelfInte(all));
        }
        TopTools_ListOfShape allTools = tools;
        for (TopTools_ListIteratorOfListOfShape it(keepInside); it.More(); it.Next())
            allTools.Append(it.Value());
        for (TopTools_ListIteratorOfListOfShape it(removeInside); it.More(); it.Next())
            allTools.Append(it.Value());

        // The shapes split by the tools, and by each other unless the
        // self-intersections are left out: then each shape is split on its
        // own, and shapes that overlap stay overlapping. Each solid piece
        // remembers the shape it came from (for its material), and each
        // shape the pieces it split into (for the volume check).
        std::vector<std::vector<Member>> runs;
        if (thePerformSelfIntersections) {
            runs.push_back(shapes);
        } else {
            for (const Member& member : shapes) runs.push_back({member});
        }
        BRep_Builder splitBuilder;
        TopoDS_Compound split;
        splitBuilder.MakeCompound(split);
        TopTools_DataMapOfShapeInteger origin;
        std::vector<SplitOf> splits;
        for (const std::vector<Member>& run : runs) {
            if (allTools.IsEmpty() && run.size() == 1) {
                // Nothing splits a shape on its own.
                splitBuilder.Add(split, run.front().shape);
                for (TopExp_Explorer solid(run.front().shape, TopAbs_SOLID); solid.More(); solid.Next()) {
                    origin.Bind(solid.Current(), run.front().item);
                }
                continue;
            }
            BRepAlgoAPI_Splitter splitter;
            splitter.SetArguments(ShapesOf(run));
            splitter.SetTools(allTools);
            splitter.SetRunParallel(false);
            splitter.Build();
            if (!splitter.IsDone() || splitter.HasErrors()) {
                SetErrorCode(AlgorithmFailure("The partition failed", splitter.GetReport()).c_str());
                return nullptr;
            }
            AddPieces(splitBuilder, split, splitter.Shape());
            // A shape split alone holds its volume in the whole split; one
            // split with others in the images of its solids, which it shares
            // with the shapes it overlaps. Then the split holds no solid but
            // those images.
            std::unordered_set<const void*> images;
            for (const Member& member : run) {
                std::vector<TopoDS_Shape> pieces;
                for (TopExp_Explorer solid(member.shape, TopAbs_SOLID); solid.More(); solid.Next()) {
                    const TopTools_ListOfShape& modified = splitter.Modified(solid.Current());
                    if (modified.IsEmpty()) {
                        pieces.push_back(solid.Current());
                    }
                    for (TopTools_ListIteratorOfListOfShape image(modified); image.More(); image.Next()) {
                        pieces.push_back(image.Value());
                    }
                }
                for (const TopoDS_Shape& piece : pieces) {
                    origin.Bind(piece, member.item);
                    images.insert(piece.TShape().get());
                }
                splits.push_back({member.object, member.shape,
                                  run.size() == 1 ? splitter.Shape() : TopoDS_Shape(CompoundOf(pieces)), member.item});
            }
            if (run.size() > 1) {
                std::size_t strays = 0;
                for (TopExp_Explorer solid(splitter.Shape(), TopAbs_SOLID); solid.More(); solid.Next()) {
                    strays += images.count(solid.Current().TShape().get()) == 0 ? 1 : 0;
                }
                if (strays > 0) {
                    RefuseResult("MakePartition", "the split holds " +
                                                      GEOM_ResultCheck::Plural(strays, "solid", "solids") +
                                                      " that no shape given split into");
                    return {};
                }
            }
        }

        // The pieces: sub-shapes of the limit type, plus (on request) the
        // pieces holding none of that type.
        std::vector<TopoDS_Shape> pieces;
        const TopAbs_ShapeEnum limit = static_cast<TopAbs_ShapeEnum>(theLimit);
        if (limit == TopAbs_SHAPE || limit == TopAbs_COMPOUND) {
            for (TopoDS_Iterator it(split); it.More(); it.Next()) pieces.push_back(it.Value());
        } else {
            TopTools_IndexedMapOfShape map;
            TopExp::MapShapes(split, limit, map);
            for (int i = 1; i <= map.Extent(); ++i) pieces.push_back(map(i));
            if (theKeepNonlimitShapes != 0) {
                for (TopoDS_Iterator it(split); it.More(); it.Next()) {
                    if (it.Value().ShapeType() != limit && !TopExp_Explorer(it.Value(), limit).More()) {
                        pieces.push_back(it.Value());
                    }
                }
            }
        }
        std::vector<TopoDS_Shape> keptPieces;
        for (const TopoDS_Shape& piece : pieces) {
            if (!keepInside.IsEmpty() && !InsideAny(piece, keepInside)) continue;
            if (!removeInside.IsEmpty() && InsideAny(piece, removeInside)) continue;
            keptPieces.push_back(piece);
        }
        TopoDS_Shape webbed;  // the pieces before their webs were removed
        if (theRemoveWebs) {
            webbed = CompoundOf(keptPieces);
            keptPieces = WithoutWebs(keptPieces, origin, theMaterials);
        }
        if (keptPieces.empty()) {
            SetErrorCode("The partition gave no shape");
            return nullptr;
        }
        const TopoDS_Shape result = Unwrap(CompoundOf(keptPieces));

        // The result is sound, and the pieces of each shape hold its volume
        // (the splitter keeps no piece of a tool, and what the limit and
        // the shapes inside leave out is left out by request; solids joined
        // across their webs hold what their pieces held).
        Inputs inputs = shapeItems;
        for (const Inputs* more : {&toolItems, &keepItems, &removeItems}) {
            inputs.insert(inputs.end(), more->begin(), more->end());
        }
        if (!AcceptChangeOf(inputs, result, "MakePartition")) {
            return {};
        }
        for (const SplitOf& one : splits) {
            std::string lost = PiecesLoseVolume(one.object, one.shape, one.pieces);
            if (!lost.empty()) {
                if (shapes.size() > 1) {
                    lost += " (" + std::string(one.object.IsNull() ? "a member of " : "") + "shape " +
                            std::to_string(one.item) + " of " + std::to_string(given.Extent()) + " given)";
                }
                RefuseResult("MakePartition", lost);
                return {};
            }
        }
        if (theRemoveWebs) {
            const std::string lost = PiecesLoseVolume(Handle(GEOM_Object)(), webbed, result);
            if (!lost.empty()) {
                RefuseResult("MakePartition", lost + " once the webs between them were removed");
                return {};
            }
        }
        return MakeObject(result);
    });
}

std::string GEOMImpl_IBooleanOperations::PiecesLoseVolume(const Handle(GEOM_Object)& object,
                                                          const TopoDS_Shape& shape, const TopoDS_Shape& pieces) {
    // Pieces that are the shape re-cut hold its volume exactly, as shown
    // from their faces and edges alone (a thousandth of the split and
    // less). Otherwise a sound input (closed solids) is judged on the faces
    // the split changed, against its volume measured once for the object
    // with the share of each of its faces (one integration a face). The
    // first split measures loose pieces whole; the second learns the faces'
    // areas, which spare the later ones that work.
    if (PiecesRecutShape(shape, pieces)) {
        return std::string();
    }
    if (!object.IsNull() && object->IsValueChecked() &&
        (object->GetValue().IsEqual(shape) || SoleMember(object->GetValue()).IsEqual(shape))) {
        const bool first = !object->GetValueVolume();
        if (first) {
            GEOM_FaceVolumes faces;
            const double volume = MeasureFaceVolumes(shape, faces, false);
            object->SetValueVolume(volume, std::move(faces));
        }
        return VolumeChangeNotKept(*object->GetValueVolume(), object->ChangeValueFaceVolumes(), shape, pieces,
                                   !first);
    }
    return VolumeNotKept(shape, pieces);
}

TopoDS_Shape GEOMImpl_IBooleanOperations::UncheckedHalfPartition(const TopoDS_Shape& shape, const TopoDS_Face& face,
                                                                std::string& why) {
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    BRepBndLib::Add(face, box);
    const double size = box.IsVoid() ? 1.0 : std::sqrt(box.SquareExtent()) * 4.0 + 1.0;
    const gp_Pln plane = BRepAdaptor_Surface(face).Plane();
    // A square of the plane around the projection of the shape's centre.
    double u0 = 0.0, v0 = 0.0;
    if (!box.IsVoid()) {
        double x0, y0, z0, x1, y1, z1;
        box.Get(x0, y0, z0, x1, y1, z1);
        ElSLib::Parameters(plane, gp_Pnt((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2), u0, v0);
    }
    const TopoDS_Face tool = BRepBuilderAPI_MakeFace(plane, u0 - size, u0 + size, v0 - size, v0 + size).Face();
    BRepAlgoAPI_Splitter splitter;
    splitter.SetArguments(One(shape));
    splitter.SetTools(One(tool));
    splitter.SetRunParallel(false);
    splitter.Build();
    if (!splitter.IsDone() || splitter.HasErrors()) {
        why = AlgorithmFailure("The half partition failed", splitter.GetReport());
        return TopoDS_Shape();
    }
    return Unwrap(splitter.Shape());
}

Handle(GEOM_Object) GEOMImpl_IBooleanOperations::MakeHalfPartition(Handle(GEOM_Object) theShape,
                                                                   Handle(GEOM_Object) thePlane) {
    SetErrorCode(KO);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theShape, shape, "shape")) {
            return {};
        }
        TopoDS_Face face;
        PRIM_REFUSE_IF(GEOMImpl_PrimTools::ReadFace(thePlane, face, "plane"));
        BRepAdaptor_Surface surface(face);
        if (surface.GetType() != GeomAbs_Plane) {
            SetErrorCode("plane: a planar face is expected");
            return nullptr;
        }
        std::string why;
        const TopoDS_Shape result = UncheckedHalfPartition(shape, face, why);
        PRIM_REFUSE_IF(why);
        if (!AcceptChangeOf({{theShape, shape}}, result, "MakeHalfPartition")) {
            return {};
        }
        const std::string lost = PiecesLoseVolume(theShape, shape, result);
        if (!lost.empty()) {
            RefuseResult("MakeHalfPartition", lost);
            return {};
        }
        return MakeObject(result);
    });
}
