#pragma once
// Python-friendly forms of GeometryMeasureOperations operations: output
// parameters and sequences come back as Python lists. A measure the kit
// could not take of a shape (the bounding box of an empty compound, a
// distance it cannot compute) raises RuntimeError with the kit's reason
// rather than returning the zeros it left in the outputs; a null object still
// gives the failure values, and a number that is not finite raises
// ValueError.
#include <unordered_map>
#include <vector>

#include <pybind11/pybind11.h>

#include "geometry/Operations/Geometry_MeasureOperations.h"
#include "python/Geometry/GeomHandles.h"

namespace Vorn {

class Py_GeometryMeasureOperations {
public:
    // operations must not be null; the Python binding keeps its owner alive.
    explicit Py_GeometryMeasureOperations(GeometryMeasureOperations* operations)
        : myOperations(operations) {}

    // [length, area, volume]
    pybind11::list GetBasicProperties(Handle(GEOM_Object) theShape, double theTolerance);
    // [kind (ShapeKind), reals..., integers...]
    pybind11::list KindOfShape(Handle(GEOM_Object) theShape);
    // [number of solutions, x1, y1, z1, x2, y2, z2 per solution...]
    pybind11::list ClosestPoints(Handle(GEOM_Object) theShape1, Handle(GEOM_Object) theShape2);
    // [distance, x1, y1, z1, x2, y2, z2]
    pybind11::list GetMinDistance(Handle(GEOM_Object) theShape1, Handle(GEOM_Object) theShape2);
    // [x, y, z]
    pybind11::list PointCoordinates(Handle(GEOM_Object) thePoint);
    // [intersects, sub-shape indices of shape 1, of shape 2]
    pybind11::list FastIntersect(Handle(GEOM_Object) theShape1, Handle(GEOM_Object) theShape2,
                                 double theTolerance, double theDeflection);
    // [I11, I12, I13, I21, I22, I23, I31, I32, I33, Ix, Iy, Iz]
    pybind11::list GetInertia(Handle(GEOM_Object) theShape);
    // [Ox, Oy, Oz, Zx, Zy, Zz, Xx, Xy, Xz]
    pybind11::list GetPosition(Handle(GEOM_Object) theShape);
    // [Xmin, Xmax, Ymin, Ymax, Zmin, Zmax]
    pybind11::list GetBoundingBox(Handle(GEOM_Object) theShape, bool isPrecise);
    // [three outputs of the kit, the box object]; isPrecise is not used. A
    // flat shape gives its sizes and None for the box; a shape without
    // extent raises.
    pybind11::list GetOrientedBoundingBox(Handle(GEOM_Object) theShape, bool isPrecise);
    std::unordered_map<int, std::vector<double>> CalcThickness(
        const std::unordered_map<int, Handle(GEOM_Object)>& theFaceIDsToFaces, int mode,
        double epsilon, double delta);

private:
    GeometryMeasureOperations* myOperations;  // not owned
};

}  // namespace Vorn
