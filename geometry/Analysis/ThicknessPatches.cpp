/*
 * Turns the faces of a thickness analysis into smooth patches and decides, patch by patch, whether
 * the largest measured thickness fits the patch's size. BuildEdgeKeys must run first:
 * GroupSmoothPatches reads only its tables for adjacency, and compares normals at shared
 * mid-points through FaceNormalProbe objects cached per ID for one call. IsPatchPlausible chains
 * PatchAreaAndBoundary, SortedEdgeLengths and IsThicknessPlausible, so the size measures come from
 * the longest closed free boundary of the patch's faces.
 */
#include "geometry/Analysis/ThicknessPatches.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <memory>
#include <sstream>
#include <unordered_set>

#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <StdFail_NotDone.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Dir.hxx>

namespace Vorn {

namespace {

// The kernel's linear mass is the total length of every edge in the shape: an edge's own arc
// length, or the sum over a wire's edges.
double Length(const TopoDS_Shape& shape) {
    GProp_GProps props;
    BRepGProp::LinearProperties(shape, props);
    return props.Mass();
}

// The outward normal of one face where points project onto its surface. The
// projector's search grid over the surface is built once per face and reused
// for every point, which is what makes the grouping cheap on B-spline faces.
class FaceNormalProbe {
public:
    // Any early return leaves mySurface null, and At then gives false for every point, so an
    // object that is not a face never agrees with anything.
    explicit FaceNormalProbe(const Handle(GEOM_Object)& object) {
        if (object.IsNull()) {
            return;
        }
        const TopoDS_Shape shape = object->GetValue();
        if (shape.IsNull() || shape.ShapeType() != TopAbs_FACE) {
            return;  // only faces have a normal to compare
        }
        const TopoDS_Face& face = TopoDS::Face(shape);
        mySurface = BRep_Tool::Surface(face);
        if (mySurface.IsNull()) {
            return;
        }
        double u0, u1, v0, v1;
        mySurface->Bounds(u0, u1, v0, v1);
        // The projector's grid spans the underlying surface's whole parameter range, not the
        // face's trimmed domain, so a point can project onto the surface outside the face.
        myProjection.Init(mySurface, u0, u1, v0, v1, Extrema_ExtAlgo_Grad);
        // Surface normals follow the surface's own parametrisation; the outward side of a reversed
        // face is the opposite one.
        myReversed = face.Orientation() == TopAbs_REVERSED;
    }

    bool At(const gp_Pnt& point, gp_Dir& normal) {
        if (mySurface.IsNull()) {
            return false;
        }
        myProjection.Perform(point);
        if (!myProjection.IsDone() || myProjection.NbPoints() == 0) {
            return false;
        }
        double u = 0.0, v = 0.0;
        // With several projections the nearest one is taken.
        myProjection.LowerDistanceParameters(u, v);
        // Only first derivatives are needed for a normal; where the tangents degenerate (a
        // sphere's pole) the normal is undefined and the probe fails.
        GeomLProp_SLProps props(mySurface, u, v, 1, 1e-9);
        if (!props.IsNormalDefined()) {
            return false;
        }
        normal = props.Normal();
        if (myReversed) {
            normal.Reverse();
        }
        return true;
    }

private:
    Handle(Geom_Surface) mySurface;
    GeomAPI_ProjectPointOnSurf myProjection;
    bool myReversed = false;
};

// When a fails, b is not probed. gp_Dir::Angle lies in [0, pi] radians, so with the 1.0 limit used
// in grouping, normals 0.5 degrees apart pass and opposite normals (180) never do.
bool NormalsWithin(FaceNormalProbe& a, FaceNormalProbe& b, const gp_Pnt& point,
                   double largestAngleDegrees) {
    gp_Dir na, nb;
    if (!a.At(point, na) || !b.At(point, nb)) {
        return false;
    }
    return na.Angle(nb) * 180.0 / 3.141592653589793 <= largestAngleDegrees;
}

}  // namespace

gp_Pnt EdgeMidPoint(const TopoDS_Edge& edge) {
    double first = 0.0, last = 0.0;
    // A null curve makes the adaptor raise the kernel's null-object error.
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    GeomAdaptor_Curve adaptor(curve, first, last);
    const double length = GCPnts_AbscissaPoint::Length(adaptor, first, last);
    // Searches from first for the parameter lying length/2 along the curve, so the point is the
    // middle by arc length, not by parameter; on a straight edge of length 10 it lies 5 from the
    // start.
    GCPnts_AbscissaPoint half(adaptor, length * 0.5, first);
    if (!half.IsDone()) {
        throw StdFail_NotDone("EdgeMidPoint: arc-length search failed");
    }
    return adaptor.Value(half.Parameter());
}

// Each coordinate gets its own stream so the negative-zero check sees exactly one number. Points
// agreeing to six decimals share a key: 1.0000004 and 0.9999996 both give "1.000000", while
// 1.0000004 and 1.0000006 fall on different sides of the rounding and do not.
std::string PointKey(const gp_Pnt& point) {
    std::ostringstream text;
    const double coordinates[3] = {point.X(), point.Y(), point.Z()};
    for (int i = 0; i < 3; ++i) {
        std::ostringstream one;
        one << std::fixed << std::setprecision(6) << coordinates[i];
        std::string written = one.str();
        if (written == "-0.000000") {
            written = "0.000000";
        }
        text << (i > 0 ? "," : "") << written;
    }
    return text.str();
}

EdgeKeyTables BuildEdgeKeys(const std::vector<int>& ids, const ThicknessShapeMap& shapes) {
    EdgeKeyTables tables;
    for (int id : ids) {
        const auto found = shapes.find(id);
        if (found == shapes.end() || found->second.IsNull()) {
            continue;
        }
        // An edge that occurs twice in the shape (a seam, an edge of two of its
        // faces) is met twice.
        for (TopExp_Explorer edges(found->second->GetValue(), TopAbs_EDGE); edges.More();
             edges.Next()) {
            const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
            // A degenerated edge has no length and no 3D curve.
            if (BRep_Tool::Degenerated(edge) || Length(edge) < 1e-6) {
                continue;
            }
            const gp_Pnt mid = EdgeMidPoint(edge);
            const std::string key = PointKey(mid);
            tables.keyPoints[key] = mid;
            // An ID can own a key more than once: a seam met twice gives owners {id, id}, which
            // GroupSmoothPatches skips because both owners share one visited state.
            tables.keyOwners[key].push_back(id);
            tables.shapeKeys[id].push_back(key);
        }
    }
    return tables;
}

std::unordered_map<int, std::vector<int>> GroupSmoothPatches(const std::vector<int>& ids,
                                                             const ThicknessShapeMap& shapes,
                                                             const EdgeKeyTables& tables) {
    auto objectOf = [&shapes](int id) -> Handle(GEOM_Object) {
        const auto found = shapes.find(id);
        return found == shapes.end() ? Handle(GEOM_Object)() : found->second;
    };
    auto keysOf = [&tables](int id) -> std::vector<std::string> {
        const auto found = tables.shapeKeys.find(id);
        return found == tables.shapeKeys.end() ? std::vector<std::string>() : found->second;
    };
    // One probe per shape ID for the whole call, built at first use, so each face's projector grid
    // is built once however many of its keys are examined.
    std::unordered_map<int, std::unique_ptr<FaceNormalProbe>> probes;
    auto probeOf = [&probes](int id, const Handle(GEOM_Object)& object) -> FaceNormalProbe& {
        std::unique_ptr<FaceNormalProbe>& probe = probes[id];
        if (!probe) probe = std::make_unique<FaceNormalProbe>(object);
        return *probe;
    };
    std::unordered_map<int, std::vector<int>> patches;
    std::unordered_set<int> visited;
    int patchCount = 0;
    for (int id : ids) {
        if (objectOf(id).IsNull() || visited.count(id) > 0) {
            continue;
        }
        ++patchCount;
        // A reference to an unordered_map element stays valid while later patches are inserted,
        // since rehashing never moves elements.
        std::vector<int>& patch = patches[patchCount];
        patch.push_back(id);
        visited.insert(id);
        // The queue holds keys, not IDs, and grows at its end while it is walked by index, because
        // insert can reallocate and invalidate iterators.
        std::vector<std::string> queue = keysOf(id);
        for (std::size_t j = 0; j < queue.size(); ++j) {
            // A copy rather than a reference: the insert at the end of this step can reallocate
            // queue and leave a reference dangling.
            const std::string key = queue[j];
            const auto owners = tables.keyOwners.find(key);
            if (owners == tables.keyOwners.end() || owners->second.size() < 2) {
                continue;
            }
            // Only the first two owners of a key are examined through it.
            const int a = owners->second[0];
            const int b = owners->second[1];
            const bool aSeen = visited.count(a) > 0;
            const bool bSeen = visited.count(b) > 0;
            // Both seen: the other face already sits in this or an earlier patch. Neither seen:
            // the key was reached through a third owner, e.g. owners {5, 7, 3} reached from 3, and
            // 5 and 7 are not judged through this key.
            if (aSeen == bSeen) {
                continue;
            }
            const int seen = aSeen ? a : b;
            const int other = aSeen ? b : a;
            const Handle(GEOM_Object) seenObject = objectOf(seen);
            const Handle(GEOM_Object) otherObject = objectOf(other);
            if (seenObject.IsNull() || otherObject.IsNull()) {
                continue;
            }
            // A face whose normal disagrees here stays unvisited and can still join through
            // another of its keys, or start a patch of its own later.
            if (NormalsWithin(probeOf(seen, seenObject), probeOf(other, otherObject),
                              tables.keyPoints.at(key), 1.0) &&
                visited.count(other) == 0) {
                patch.push_back(other);
                visited.insert(other);
                const std::vector<std::string> more = keysOf(other);
                queue.insert(queue.end(), more.begin(), more.end());
            }
        }
    }
    return patches;
}

// Builds two fresh probes per call, so both projector grids are rebuilt every time; the cache in
// GroupSmoothPatches avoids that for repeated queries.
bool NormalsAgree(const Handle(GEOM_Object)& a, const Handle(GEOM_Object)& b, const gp_Pnt& point,
                  double largestAngleDegrees) {
    FaceNormalProbe probeA(a), probeB(b);
    return NormalsWithin(probeA, probeB, point, largestAngleDegrees);
}

void PatchAreaAndBoundary(const std::vector<Handle(GEOM_Object)>& objects, double& area,
                          double& boundaryLength, TopoDS_Shape& boundaryWire) {
    TopoDS_Compound compound;
    TopoDS_Builder builder;
    builder.MakeCompound(compound);
    for (const Handle(GEOM_Object)& object : objects) {
        if (!object.IsNull() && !object->GetValue().IsNull()) {
            builder.Add(compound, object->GetValue());
        }
    }
    GProp_GProps props;
    BRepGProp::SurfaceProperties(compound, props);
    area = props.Mass();

    boundaryLength = 0.0;
    boundaryWire = TopoDS_Shape();
    // Faces are joined where their edges lie within 1e-6; closed bounds are not split, open ones
    // are. Only the closed wires are read below, so open free bounds never give a boundary.
    ShapeAnalysis_FreeBounds freeBounds(compound, 1e-6, false, true);
    for (TopExp_Explorer wires(freeBounds.GetClosedWires(), TopAbs_WIRE); wires.More();
         wires.Next()) {
        const double length = Length(wires.Current());
        // Only a strictly longer wire replaces the kept one, so on equal lengths the first met
        // stays and a zero-length wire is never taken.
        if (length > boundaryLength) {
            boundaryLength = length;
            boundaryWire = wires.Current();
        }
    }
}

std::vector<std::pair<double, TopoDS_Edge>> SortedEdgeLengths(const TopoDS_Shape& shape) {
    std::vector<std::pair<double, TopoDS_Edge>> edges;
    if (shape.IsNull()) {
        return edges;
    }
    for (TopExp_Explorer explorer(shape, TopAbs_EDGE); explorer.More(); explorer.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(explorer.Current());
        edges.emplace_back(Length(edge), edge);
    }
    // The stable sort keeps explorer order among equal lengths; an edge the explorer meets twice
    // is listed twice and counts twice in the edge number.
    std::stable_sort(edges.begin(), edges.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    return edges;
}

bool IsThicknessPlausible(double area, double boundaryLength, int boundaryEdges,
                          double shortestEdge, double maxThickness) {
    if (maxThickness == 0.0) {
        return false;  // no positive thickness anywhere on the patch
    }
    // Without a closed boundary there is no size to compare with (all faces of
    // a closed shell): any positive thickness passes.
    if (boundaryEdges <= 0 || !(boundaryLength > 0.0)) {
        return maxThickness > 0.0;
    }
    // The boundary counts as at most four sides: a triangle uses k = 3, a one-edge circle k = 1, a
    // ten-edge polygon k = 4.
    const double k = std::min(boundaryEdges, 4);
    const double L = boundaryLength;
    const double A = area;
    // r1 is the smaller root of k x^2 - L x + A = 0: half the width of a
    // rectangle with that area and boundary. The coefficients are recovered
    // from three evaluations of the quadratic as the measure was defined.
    const double f0 = A;
    const double f1 = A - (L - k);
    const double f2 = A - (2.0 * L - 4.0 * k);
    const double a = -((f1 - f0) - 0.5 * (f2 - f0));
    // The samples are f(0) = A, f(1) = k - L + A and f(2) = 4k - 2L + A, so a = k and b = -L,
    // giving r1 = (L - sqrt(L^2 - 4kA)) / (2k) and m = L / (2k).
    const double b = 0.5 * ((f2 - f0) - 4.0 * a);
    double D = b * b - 4.0 * a * A;
    // A discriminant that is negative only by the rounding of the area (a
    // square whose computed area is a hair above L^2/16) is a double root.
    const double scale = std::max(b * b, std::abs(4.0 * a * A));
    if (D < 0.0 && -D <= 1e-6 * scale) {
        D = 0.0;
    }
    // For a 10 by 4 rectangle: L = 28, A = 40, k = 4, D = 784 - 640 = 144, r1 = (28 - 12) / 8 = 2,
    // half its width, so a largest thickness above 4 is rejected. A square of side s gives r1 =
    // s/2.
    const double r1 = (-b - std::sqrt(D)) / (2.0 * a);
    const double m = (-b) / (2.0 * a);
    // A D still negative after the snap makes r1 NaN; any comparison with NaN is false, so such a
    // patch is not rejected here.
    if (0.5 * maxThickness > r1) {
        return false;
    }
    // A disc of radius R bounded by four quarter arcs has L = 2 pi R, A = pi R^2 and D = 4 pi R^2
    // (pi - 4) < 0; m = pi R / 4 equals half a quarter arc, so the disc is rejected. Other NaN
    // cases pass.
    if (std::isnan(r1) && std::abs(m - 0.5 * shortestEdge) < 1e-6) {
        return false;
    }
    return true;
}

bool IsPatchPlausible(const std::vector<Handle(GEOM_Object)>& objects, double maxThickness) {
    double area = 0.0, boundaryLength = 0.0;
    TopoDS_Shape boundary;
    PatchAreaAndBoundary(objects, area, boundaryLength, boundary);
    const std::vector<std::pair<double, TopoDS_Edge>> edges = SortedEdgeLengths(boundary);
    // A patch without a closed boundary gives no edges and a shortest edge of 0, and
    // IsThicknessPlausible then goes by the sign of the thickness alone.
    const double shortest = edges.empty() ? 0.0 : edges.front().first;
    return IsThicknessPlausible(area, boundaryLength, static_cast<int>(edges.size()), shortest,
                                maxThickness);
}

}  // namespace Vorn
