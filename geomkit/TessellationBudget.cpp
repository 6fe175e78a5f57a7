#include "geomkit/TessellationBudget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepGProp.hxx>
#include <BRepLProp_CLProps.hxx>
#include <BRepLProp_SLProps.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GProp_GProps.hxx>
#include <IMeshTools_Parameters.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>

#include "core/Process/Interruption.h"

namespace Vorn {

namespace {

// Scales of the estimate, set from what the mesher makes of the kit's
// surfaces (spheres, cylinders, cones, tori, B-splines, planes; the
// estimator's tests hold the table): each stays above the mesher on every
// one of them.
constexpr double kCellScale = 3.5;       // per two triangles of a UV cell
constexpr double kCylinderScale = 1.2;   // the same on a cylinder
constexpr double kConeScale = 0.5;       // per A * k / d and A * (k / angle)^2
constexpr double kIsotropicScale = 5.0;  // the same, for the other surfaces
constexpr double kBoundaryScale = 2.0;  // triangles per boundary segment
constexpr double kFaceBase = 4.0;       // the fewest triangles of a face
constexpr int kSurfaceSamples = 8;      // per direction of a face's UV box
constexpr int kCurveSamples = 5;
constexpr double kPropertyTolerance = 1e-7;
// A plane face's triangulation costs about the square of its boundary
// points over the share of its wires beyond this many (see the header).
constexpr double kWiresPerShare = 8.0;

// Segments per unit length along a direction in which the surface bends
// with curvature k: the chord's deflection or its turn, whichever asks more.
double SegmentDensity(double curvature, double deflection, double angle) {
    return std::max(std::sqrt(curvature / (8.0 * deflection)), curvature / angle);
}

// Triangles inside a face, by the way the mesher treats its kind of
// surface:
// - a plane gets no node inside its boundary;
// - cylinders, spheres and tori are cut along each parametric direction by
//   the curvature along it (a cylinder around its axis, not along it): the
//   face's UV box becomes about N_u * N_v cells of two triangles, N_u being
//   the face's length in u times the segment density by the curvature in u;
// - every other surface (cones, B-splines, surfaces of revolution and
//   extrusion, offsets) is refined alike in all directions, by its stronger
//   principal curvature k: about A * k / d triangles for the linear
//   deflection d, A * (k / angle)^2 for the angular one.
// The curvatures are averaged over a grid of samples of the UV box; the
// share of the box that the face covers scales the cells down for a
// trimmed face.
double InteriorTriangles(const TopoDS_Face& face, double deflection, double angle) {
    BRepAdaptor_Surface surface(face, Standard_False);
    const GeomAbs_SurfaceType type = surface.GetType();
    if (type == GeomAbs_Plane) return 0.0;
    double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    BRepTools::UVBounds(face, u0, u1, v0, v1);
    if (!(u1 > u0) || !(v1 > v0)) return 0.0;
    // Spheres and tori are cut by half the angle along each direction.
    const bool cells = type == GeomAbs_Cylinder || type == GeomAbs_Sphere || type == GeomAbs_Torus;
    const double cellAngle = type == GeomAbs_Cylinder ? angle : angle / 2.0;
    double alongU = 0.0;  // sums over the samples
    double alongV = 0.0;
    double bending = 0.0;  // stronger principal curvature times the area element
    double boxArea = 0.0;  // area elements
    double strongest = 0.0;
    int samples = 0;
    for (int i = 0; i < kSurfaceSamples; ++i) {
        for (int j = 0; j < kSurfaceSamples; ++j) {
            const double u = u0 + (u1 - u0) * (i + 0.5) / kSurfaceSamples;
            const double v = v0 + (v1 - v0) * (j + 0.5) / kSurfaceSamples;
            try {
                BRepLProp_SLProps props(surface, u, v, 2, kPropertyTolerance);
                if (!props.IsNormalDefined() || !props.IsCurvatureDefined()) continue;
                const gp_Vec normal(props.Normal());
                const double su = props.D1U().Magnitude();
                const double sv = props.D1V().Magnitude();
                const double ku = su > 0.0 ? std::abs(props.D2U().Dot(normal)) / (su * su) : 0.0;
                const double kv = sv > 0.0 ? std::abs(props.D2V().Dot(normal)) / (sv * sv) : 0.0;
                const double k = std::max(std::abs(props.MinCurvature()), std::abs(props.MaxCurvature()));
                const double du = su * SegmentDensity(ku, deflection, cellAngle);
                const double dv = sv * SegmentDensity(kv, deflection, cellAngle);
                const double cell = props.D1U().Crossed(props.D1V()).Magnitude();
                if (!std::isfinite(du) || !std::isfinite(dv) || !std::isfinite(cell) || !std::isfinite(k)) {
                    continue;
                }
                alongU += du;
                alongV += dv;
                bending += k * cell;
                boxArea += cell;
                strongest = std::max(strongest, k);
                ++samples;
            } catch (const Standard_Failure&) {
            }
        }
    }
    if (samples == 0) return 0.0;
    GProp_GProps areaProps;
    BRepGProp::SurfaceProperties(face, areaProps);
    const double area = std::abs(areaProps.Mass());
    if (!std::isfinite(area)) return 0.0;
    const double curvature = boxArea > 0.0 ? bending / boxArea : strongest;
    boxArea *= (u1 - u0) * (v1 - v0) / samples;
    const double covered = boxArea > 0.0 ? std::min(1.0, area / boxArea) : 1.0;
    if (cells) {
        const double cellsU = std::max(1.0, (u1 - u0) * alongU / samples);
        const double cellsV = std::max(1.0, (v1 - v0) * alongV / samples);
        const double scale = type == GeomAbs_Cylinder ? kCylinderScale : kCellScale;
        return scale * 2.0 * cellsU * cellsV * covered;
    }
    const double scale = type == GeomAbs_Cone ? kConeScale : kIsotropicScale;
    return scale * (area * curvature / deflection + area * (curvature / angle) * (curvature / angle));
}

// Segments of an edge's polyline.
double EdgeSegments(const TopoDS_Edge& edge, double deflection, double angle) {
    if (BRep_Tool::Degenerated(edge)) return 1.0;
    double first = 0, last = 0;
    if (BRep_Tool::Curve(edge, first, last).IsNull()) return 1.0;
    BRepAdaptor_Curve curve(edge);
    const double length = GCPnts_AbscissaPoint::Length(curve);
    if (!std::isfinite(length)) return 1.0;
    double curvature = 0.0;
    if (curve.GetType() != GeomAbs_Line) {
        for (int i = 0; i < kCurveSamples; ++i) {
            const double t = first + (last - first) * (i + 0.5) / kCurveSamples;
            try {
                BRepLProp_CLProps props(curve, t, 2, kPropertyTolerance);
                const double k = std::abs(props.Curvature());
                if (std::isfinite(k)) curvature = std::max(curvature, k);
            } catch (const Standard_Failure&) {
            }
        }
    }
    return std::max(1.0, std::ceil(length * SegmentDensity(curvature, deflection, angle)));
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2g", value);
    return text;
}

}  // namespace

TessellationBudget::Estimate TessellationBudget::EstimateTriangles(const TopoDS_Shape& shape,
                                                                   double deflection, double angle) {
    Estimate estimate;
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(shape, TopAbs_EDGE, edges);
    std::vector<double> segments(static_cast<std::size_t>(edges.Extent()) + 1, 0.0);
    for (int i = 1; i <= edges.Extent(); ++i) {
        try {
            segments[i] = EdgeSegments(TopoDS::Edge(edges(i)), deflection, angle);
        } catch (const Standard_Failure&) {
            segments[i] = 1.0;  // a curve the kernel cannot measure
        }
        estimate.triangles += segments[i];  // the polylines themselves
    }
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    for (int i = 1; i <= faces.Extent(); ++i) {
        const TopoDS_Face& face = TopoDS::Face(faces(i));
        double boundary = 0.0;
        for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next()) {
            const int index = edges.FindIndex(ex.Current());
            if (index > 0) boundary += segments[index];
        }
        double interior = 0.0;
        try {
            if (BRepAdaptor_Surface(face, Standard_False).GetType() == GeomAbs_Plane) {
                int wires = 0;
                for (TopExp_Explorer ex(face, TopAbs_WIRE); ex.More(); ex.Next()) ++wires;
                const double crowded = boundary / std::sqrt(std::max(1.0, wires / kWiresPerShare));
                estimate.planeBoundary = std::max(estimate.planeBoundary, crowded);
            }
            interior = InteriorTriangles(face, deflection, angle);
        } catch (const Standard_Failure&) {
            // a surface the kernel cannot measure: its boundary alone
        }
        const double triangles = kFaceBase + kBoundaryScale * boundary + interior;
        estimate.triangles += triangles;
        estimate.largestFace = std::max(estimate.largestFace, triangles);
    }
    return estimate;
}

std::string TessellationBudget::Problem(const TopoDS_Shape& shape, double deflection, double angle) {
    const Estimate estimate = EstimateTriangles(shape, deflection, angle);
    const std::string start = "meshing with deflection " + Number(deflection) + " would make about " +
                              Number(estimate.triangles) + " triangles";
    if (estimate.triangles > kTriangleBound) {
        return start + ", more than the " + Number(kTriangleBound) + " a tessellation may have";
    }
    if (estimate.largestFace > kFaceTriangleBound) {
        return start + ", about " + Number(estimate.largestFace) + " of them on one face, more than the " +
               Number(kFaceTriangleBound) + " one face may have";
    }
    if (estimate.planeBoundary > kPlaneBoundaryBound) {
        return start + ", with about " + Number(estimate.planeBoundary) +
               " points on the boundary of one plane face, more than the " + Number(kPlaneBoundaryBound) +
               " a plane face may have";
    }
    return std::string();
}

void TessellationBudget::Mesh(const TopoDS_Shape& shape, double deflection, double angle) {
    Handle(InterruptionProgress) progress = new InterruptionProgress();
    IMeshTools_Parameters parameters;
    parameters.Deflection = deflection;
    parameters.Angle = angle;
    parameters.Relative = Standard_False;
    parameters.InParallel = Standard_False;
    BRepMesh_IncrementalMesh mesher(shape, parameters, progress->Start());
    progress->ThrowIfInterrupted();
}

InterruptionProgress::InterruptionProgress()
    : myOwner(std::this_thread::get_id()), myLastAsked(std::chrono::steady_clock::now()) {}

void InterruptionProgress::ThrowIfInterrupted() const {
    if (myInterrupted.load()) throw Vorn::Interrupted();
}

Standard_Boolean InterruptionProgress::UserBreak() {
    if (myInterrupted.load()) return Standard_True;
    // The check may run Python's signal handlers: only on the thread that
    // holds the call, and not more often than needed for a prompt stop.
    if (std::this_thread::get_id() != myOwner) return Standard_False;
    const auto now = std::chrono::steady_clock::now();
    if (now - myLastAsked < std::chrono::milliseconds(50)) return Standard_False;
    myLastAsked = now;
    if (Interruption::Requested()) myInterrupted.store(true);
    return myInterrupted.load();
}

}  // namespace Vorn
