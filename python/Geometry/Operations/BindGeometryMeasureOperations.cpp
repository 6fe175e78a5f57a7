// Python class GeometryMeasureOperations: one method per line of GeometryMeasureOperations.def.
#include "geometry/Operations/Geometry_MeasureOperations.h"
#include "python/Geometry/GeometryBindings.h"
#include "python/Geometry/Operations/OperationTable.h"

#include <cmath>
#include <string>
#include <vector>

namespace Vorn::Python {
namespace {

// The kit answers coordinates it cannot read with an empty list, which looks
// like "no point given"; from Python they are a ValueError.
void CheckCoordsInside(const Handle(GEOM_Object)&, const std::vector<double>& coords,
                       double tolerance) {
    if (coords.size() % 3 != 0) {
        throw pybind11::value_error("coords must hold x, y, z triples; " +
                                    std::to_string(coords.size()) + " numbers given");
    }
    for (double c : coords) {
        if (!std::isfinite(c)) {
            throw pybind11::value_error("coords must hold finite numbers (no NaN or infinity)");
        }
    }
    if (!std::isfinite(tolerance)) {
        throw pybind11::value_error("the tolerance must be a finite number");
    }
}

}  // namespace

void BindGeometryMeasureOperations(pybind11::module_& m) {
    VORN_PY_OPERATION_CLASS(m, Vorn::GeometryMeasureOperations, "GeometryMeasureOperations");
#define VORN_PY_CLASS Vorn::GeometryMeasureOperations
#include "python/Geometry/Operations/GeometryMeasureOperations.def"
#undef VORN_PY_CLASS
}
}  // namespace Vorn::Python
