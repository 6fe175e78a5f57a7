#include "mesh/Operations/FaceCurvature.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepLProp_CLProps.hxx>
#include <BRepLProp_SLProps.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

namespace Vorn {

namespace {

// Points per parameter direction: the middles of this many equal steps, so
// that no point falls on a boundary where a parametrization may degenerate.
constexpr int kSteps = 8;

// The larger of the two, a curvature that is not a finite number left out.
double Sharper(double largest, double curvature)
{
    curvature = std::abs(curvature);
    return std::isfinite(curvature) ? std::max(largest, curvature) : largest;
}

double SurfaceCurvature(const TopoDS_Face& face)
{
    double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    BRepTools::UVBounds(face, u0, u1, v0, v1);
    if (!std::isfinite(u0) || !std::isfinite(u1) || !std::isfinite(v0) || !std::isfinite(v1)) return 0.0;
    BRepAdaptor_Surface surface(face, false);
    if (surface.GetType() == GeomAbs_Plane) return 0.0;
    BRepLProp_SLProps props(surface, 2, Precision::Confusion());
    double largest = 0.0;
    for (int i = 0; i < kSteps; ++i) {
        for (int j = 0; j < kSteps; ++j) {
            props.SetParameters(u0 + (u1 - u0) * (i + 0.5) / kSteps, v0 + (v1 - v0) * (j + 0.5) / kSteps);
            if (!props.IsCurvatureDefined()) continue;
            largest = Sharper(largest, props.MaxCurvature());
            largest = Sharper(largest, props.MinCurvature());
        }
    }
    return largest;
}

double EdgeCurvature(const TopoDS_Edge& edge)
{
    if (BRep_Tool::Degenerated(edge)) return 0.0;
    BRepAdaptor_Curve curve(edge);
    if (curve.GetType() == GeomAbs_Line) return 0.0;
    const double t0 = curve.FirstParameter(), t1 = curve.LastParameter();
    if (!std::isfinite(t0) || !std::isfinite(t1)) return 0.0;
    BRepLProp_CLProps props(curve, 2, Precision::Confusion());
    double largest = 0.0;
    for (int i = 0; i < kSteps; ++i) {
        props.SetParameter(t0 + (t1 - t0) * (i + 0.5) / kSteps);
        if (props.IsTangentDefined()) largest = Sharper(largest, props.Curvature());
    }
    return largest;
}

}  // namespace

double LargestCurvature(const TopoDS_Face& face)
{
    if (face.IsNull()) return 0.0;
    try {
        double largest = SurfaceCurvature(face);
        for (TopExp_Explorer it(face, TopAbs_EDGE); it.More(); it.Next()) {
            largest = std::max(largest, EdgeCurvature(TopoDS::Edge(it.Current())));
        }
        return largest;
    } catch (const Standard_Failure&) {
        // A surface or curve Open CASCADE cannot evaluate there bends in no
        // way it can measure: the face keeps the size it was given.
        return 0.0;
    }
}

double SizeFromCurvature(double curvature, double elementsPerTurn)
{
    if (!(curvature > 0) || !(elementsPerTurn > 0)) return std::numeric_limits<double>::infinity();
    return 2.0 * M_PI / (elementsPerTurn * curvature);
}

}  // namespace Vorn
