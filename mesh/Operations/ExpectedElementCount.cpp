/*
 * Estimates how many elements a meshing request makes and refuses requests above
 * kMaxExpectedElements. Each estimate divides a length, area or volume by the measure of one ideal
 * element. SumOver totals the edge lengths or face areas of a shape's distinct sub-shapes for use
 * in those estimates. CheckExpectedElements throws with the formatted count.
 */
#include "mesh/Operations/ExpectedElementCount.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

namespace Vorn {

double ExpectedLineElements(double length, double size) { return length / size; }

double ExpectedSurfaceElements(double area, double perimeter, double size)
{
    return area / (std::sqrt(3.0) / 4.0 * size * size) + perimeter / size;
}

double ExpectedSeedElements(int nodes, double length, double size)
{
    // Fewer than two nodes make no segment. For example, 11 nodes on a length of 1 at size 0.4
    // give a spacing of 0.1 and a grading of log2(4) = 2, so the estimate is 2 * 10 * 3 = 60.
    if (nodes <= 1) return 0.0;
    const double segments = static_cast<double>(nodes) - 1.0;
    const double spacing = length / segments;
    const double grading = spacing > 0.0 && size > spacing ? std::log2(size / spacing) : 0.0;
    return 2.0 * segments * (1.0 + grading);
}

double ExpectedVolumeElements(double volume, double size)
{
    // At size 1 each tetrahedron fills 1/(6 sqrt 2), about 0.118, so a unit volume expects about
    // 8.5 elements.
    return volume / (size * size * size / (6.0 * std::sqrt(2.0)));
}

namespace {

double SumOver(const TopoDS_Shape& shape, TopAbs_ShapeEnum kind)
{
    if (shape.IsNull()) return 0.0;
    TopTools_IndexedMapOfShape parts;
    // The indexed map keeps each distinct sub-shape once, so an edge shared by two faces is
    // counted once; its indices run from 1.
    TopExp::MapShapes(shape, kind, parts);
    double total = 0.0;
    for (int i = 1; i <= parts.Extent(); ++i) {
        GProp_GProps properties;
        if (kind == TopAbs_EDGE) {
            BRepGProp::LinearProperties(parts(i), properties);
        } else {
            BRepGProp::SurfaceProperties(parts(i), properties);
        }
        const double mass = properties.Mass();
        // Each mass is taken as its absolute value, and a non-finite mass is skipped.
        if (std::isfinite(mass)) total += std::fabs(mass);
    }
    return total;
}

}  // namespace

double TotalEdgeLength(const TopoDS_Shape& shape) { return SumOver(shape, TopAbs_EDGE); }

double TotalFaceArea(const TopoDS_Shape& shape) { return SumOver(shape, TopAbs_FACE); }

std::string SizeText(double size)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.6g", size);
    return text;
}

void CheckExpectedElements(double expected, const char* mesher, const std::string& request,
                           const std::string& basis)
{
    // A NaN expected count fails this test as well and so throws.
    if (expected <= kMaxExpectedElements) return;
    char count[32];
    std::snprintf(count, sizeof(count), "%.3g", expected);
    throw std::invalid_argument(std::string(mesher) + ": " + request + " would make about " + count +
                                " elements (" + basis + "), more than the " +
                                std::to_string(static_cast<long long>(kMaxExpectedElements)) +
                                " a mesh may hold; choose a larger element size or fewer seed nodes.");
}

}  // namespace Vorn
