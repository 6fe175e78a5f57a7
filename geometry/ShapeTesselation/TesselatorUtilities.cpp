/*
 * Computes linear deflections for meshing a shape and checks whether a given deflection can be
 * used. The default size is the largest bounding-box extent divided by 25. The refined size starts
 * at extent / 50 and lets the curvature survey shrink it toward the smallest radius found on faces
 * and edges, but it never goes below extent / 5000. MinRequiredDeflection runs that survey in the
 * tessellation's child process and reads back a single double. Callers use MeshSizeProblem as the
 * gate before meshing.
 */
#include "geometry/ShapeTesselation/TesselatorUtilities.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <BRepBndLib.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GeomLProp_CLProps.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Pnt2d.hxx>

#include "core/Log/Log.h"
#include "core/Process/ChildPayload.h"
#include "core/Timer/Timer.h"
#include "geometry/Common/NumberText.h"
#include "geomkit/GEOMUtils.h"
#include "geomkit/IsolatedTessellation.h"

namespace Vorn {

std::string TesselatorUtilities::MeshSizeProblem(double size) {
    const auto text = [](double value) {
        std::string out;
        NumberText::AppendFormatted(out, "%g", value);
        return out;
    };
    // This check comes first because a NaN compares false with everything, so the `<=` test below
    // would let it through.
    if (!std::isfinite(size)) {
        return "Mesh size " + text(size) + " is not a finite number";
    }
    if (size <= kSmallestMeshSize) {
        return "Mesh size " + text(size) + " is too small: the kernel meshes only with sizes above " +
               text(kSmallestMeshSize);
    }
    return std::string();
}

std::string TesselatorUtilities::MeshSizeProblem(double size, const TopoDS_Shape& shape) {
    // Only an edgeless shape skips the lower bound. A size that is not finite still falls through
    // to the full check, so a NaN on a vertex-only shape is reported.
    if (std::isfinite(size) && !TopExp_Explorer(shape, TopAbs_EDGE).More()) {
        return std::string();
    }
    return MeshSizeProblem(size);
}

namespace {

double RadiusOf(double curvature) {
    // A curvature at or below kCurvatureThreshold counts as flat and gets the largest double,
    // which loses every std::min in the survey, so a plane or a line never shrinks the radius. A
    // curvature of -0.05 gives a radius of 20.
    const double k = std::abs(curvature);
    return k > TesselatorUtilities::kCurvatureThreshold ? 1.0 / k
                                                         : std::numeric_limits<double>::max();
}

}  // namespace

double TesselatorUtilities::LargestExtent(const TopoDS_Shape& shape) {
    Bnd_Box box;
    // With Standard_True the box may use a triangulation already on the shape.
    BRepBndLib::Add(shape, box, Standard_True);
    double xmin = 0;
    double ymin = 0;
    double zmin = 0;
    double xmax = 0;
    double ymax = 0;
    double zmax = 0;
    box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
    // A box from (0,0,0) to (200,50,10) gives 200.
    return std::max({std::abs(xmax - xmin), std::abs(ymax - ymin), std::abs(zmax - zmin)});
}

double TesselatorUtilities::CalculateDefaultMeshSize(const TopoDS_Shape& shape) {
    return LargestExtent(shape) / kDefaultDivisor;
}

double TesselatorUtilities::CalculateRefinedMeshSize(const TopoDS_Shape& shape) {
    const double extent = LargestExtent(shape);
    // With an extent of 1000 the start is 20. If the survey finds a radius of 100, the deflection
    // becomes 100 × 0.004815 = 0.4815 and the result is max(0.2, 0.4815) = 0.4815. If the survey
    // finds only flat geometry, the deflection stays 20.
    double deflection = extent / kRefinedStartDivisor;
    {
        Timer timer("CALC-MIN-DEFL.");
        _calculateMinRequiredDeflection(deflection, shape);
    }
    return std::max(std::abs(extent / kRefinedFloorDivisor), std::abs(deflection));
}

void TesselatorUtilities::_calculateMinRequiredDeflection(double& deflection,
                                                         const TopoDS_Shape& shape) {
    MinRequiredDeflection(deflection, shape,
                          "Vorn::TesselatorUtilities::_calculateMinRequiredDeflection");
}

namespace {

// The curvature step where it runs (the child of MinRequiredDeflection).
void SurveyCurvature(double& deflection, const TopoDS_Shape& shape, const char* errorFunction) {
    constexpr double kCurvatureFactor = TesselatorUtilities::kCurvatureFactor;
    constexpr double kPropertyTolerance = TesselatorUtilities::kPropertyTolerance;
    // The start deflection is turned into a radius so that the final multiply returns it unchanged
    // when nothing tighter is found.
    double radius = deflection / kCurvatureFactor;
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
        const TopoDS_Face& face = TopoDS::Face(ex.Current());
        const gp_Pnt probe = GEOMUtils::GetPosition(face).Location();
        const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
        if (surface.IsNull()) {
            continue;
        }
        ShapeAnalysis_Surface analysis(surface);
        // The probe point is projected to (u, v) on the face's surface and second-order properties
        // are taken there. Unlike the edge loop, this loop has no catch, so a kernel failure ends
        // the whole survey.
        const gp_Pnt2d uv = analysis.ValueOfUV(probe, kPropertyTolerance);
        GeomLProp_SLProps props(surface, uv.X(), uv.Y(), 2, kPropertyTolerance);
        if (props.IsCurvatureDefined()) {
            // MinCurvature is signed, which is why RadiusOf uses its absolute value.
            radius = std::min(radius, RadiusOf(props.MinCurvature()));
        }
    }
    for (TopExp_Explorer ex(shape, TopAbs_EDGE); ex.More(); ex.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(ex.Current());
        double first = 0;
        double last = 0;
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
        // An edge with no 3D curve adds nothing to the survey.
        if (curve.IsNull()) {
            continue;
        }
        try {
            // Each edge is sampled once, at the midpoint of its parameter range.
            GeomLProp_CLProps props(curve, (first + last) / 2.0, 2, kPropertyTolerance);
            radius = std::min(radius, RadiusOf(props.Curvature()));
        } catch (const Standard_Failure& failure) {
            VORN_LOG_ERROR(std::string("CalcMinRequiredDeflection FAILED: ") +
                               (failure.GetMessageString() ? failure.GetMessageString() : ""),
                           errorFunction);
        }
    }
    deflection = radius * kCurvatureFactor;
}

}  // namespace

void TesselatorUtilities::MinRequiredDeflection(double& deflection, const TopoDS_Shape& shape,
                                                const char* errorFunction) {
    // A face's centre of mass and the projection on its surface run long
    // inside the kernel on a large B-spline face, where nothing can ask for
    // Ctrl-C: the survey runs in the tessellation's capped child, which
    // Ctrl-C ends at once.
    std::string answer;
    const IsolatedTessellation::Outcome surveyed = IsolatedTessellation::MeasureThere(
        "the curvature survey of the shape",
        [&]() {
            // The child works on its own local copy, and the caller's deflection changes only at
            // the read below.
            double surveyedDeflection = deflection;
            SurveyCurvature(surveyedDeflection, shape, errorFunction);
            ChildPayloadWriter out;
            out.Put(surveyedDeflection);
            return out.Take();
        },
        answer);
    if (!surveyed.Meshed()) {
        // An interruption, the memory bound or a crash in the child becomes a Standard_Failure
        // with the outcome's message, and the deflection is left unchanged.
        throw Standard_Failure(surveyed.message.c_str());
    }
    ChildPayloadReader in(answer, "the curvature survey's answer");
    deflection = in.Get<double>();
}

}  // namespace Vorn
