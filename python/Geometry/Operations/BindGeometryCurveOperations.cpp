// Python class GeometryCurveOperations: one method per line of GeometryCurveOperations.def.
#include "geometry/Operations/Geometry_CurveOperations.h"
#include "python/Geometry/GeometryBindings.h"
#include "python/Geometry/Operations/OperationTable.h"

namespace Vorn::Python {
void BindGeometryCurveOperations(pybind11::module_& m) {
    VORN_PY_OPERATION_CLASS(m, Vorn::GeometryCurveOperations, "GeometryCurveOperations");
#define VORN_PY_CLASS Vorn::GeometryCurveOperations
#include "python/Geometry/Operations/GeometryCurveOperations.def"
#undef VORN_PY_CLASS
}
}  // namespace Vorn::Python
