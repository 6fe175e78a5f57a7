// Python class GeometryGroupOperations: one method per line of GeometryGroupOperations.def.
#include "geometry/Operations/Geometry_GroupOperations.h"
#include "python/Geometry/GeometryBindings.h"
#include "python/Geometry/Operations/OperationTable.h"

namespace Vorn::Python {
void BindGeometryGroupOperations(pybind11::module_& m) {
    VORN_PY_OPERATION_CLASS(m, Vorn::GeometryGroupOperations, "GeometryGroupOperations");
#define VORN_PY_CLASS Vorn::GeometryGroupOperations
#include "python/Geometry/Operations/GeometryGroupOperations.def"
#undef VORN_PY_CLASS
}
}  // namespace Vorn::Python
