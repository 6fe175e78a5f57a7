// Python class GeometryBasicOperations: one method per line of GeometryBasicOperations.def.
#include "geometry/Operations/Geometry_BasicOperations.h"
#include "python/Geometry/GeometryBindings.h"
#include "python/Geometry/Operations/OperationTable.h"

namespace Vorn::Python {
void BindGeometryBasicOperations(pybind11::module_& m) {
    VORN_PY_OPERATION_CLASS(m, Vorn::GeometryBasicOperations, "GeometryBasicOperations");
#define VORN_PY_CLASS Vorn::GeometryBasicOperations
#include "python/Geometry/Operations/GeometryBasicOperations.def"
#undef VORN_PY_CLASS
}
}  // namespace Vorn::Python
