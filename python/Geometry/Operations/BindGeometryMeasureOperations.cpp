// Python class GeometryMeasureOperations: one method per line of GeometryMeasureOperations.def.
#include "geometry/Operations/Geometry_MeasureOperations.h"
#include "python/Geometry/GeometryBindings.h"
#include "python/Geometry/Operations/OperationTable.h"

namespace Vorn::Python {
void BindGeometryMeasureOperations(pybind11::module_& m) {
    VORN_PY_OPERATION_CLASS(m, Vorn::GeometryMeasureOperations, "GeometryMeasureOperations");
#define VORN_PY_CLASS Vorn::GeometryMeasureOperations
#include "python/Geometry/Operations/GeometryMeasureOperations.def"
#undef VORN_PY_CLASS
}
}  // namespace Vorn::Python
