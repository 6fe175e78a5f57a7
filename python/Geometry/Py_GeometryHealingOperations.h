#pragma once
// Python-friendly forms of GeometryHealingOperations operations.
#include <pybind11/pybind11.h>

#include "geometry/Operations/Geometry_HealingOperations.h"
#include "python/Geometry/GeomHandles.h"

namespace Vorn {

class Py_GeometryHealingOperations {
public:
    // operations must not be null; the Python binding keeps its owner alive.
    explicit Py_GeometryHealingOperations(GeometryHealingOperations* operations)
        : myOperations(operations) {}

    // Fills all holes of the shape (no wire selection).
    Handle(GEOM_Object) FillHoles(Handle(GEOM_Object) theShape);
    // [open wires or None, closed wires or None] (the kit's second output
    // first); [] when the computation fails.
    pybind11::list GetFreeBoundary(Handle(GEOM_Object) theShape);

private:
    GeometryHealingOperations* myOperations;  // not owned
};

}  // namespace Vorn
