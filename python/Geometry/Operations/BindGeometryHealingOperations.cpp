// Python class GeometryHealingOperations: one method per line of GeometryHealingOperations.def.
#include "geometry/Operations/Geometry_HealingOperations.h"
#include "python/Geometry/GeometryBindings.h"
#include "python/Geometry/Operations/OperationTable.h"

namespace Vorn::Python {
void BindGeometryHealingOperations(pybind11::module_& m) {
    VORN_PY_OPERATION_CLASS(m, Vorn::GeometryHealingOperations, "GeometryHealingOperations");
#define VORN_PY_CLASS Vorn::GeometryHealingOperations
#include "python/Geometry/Operations/GeometryHealingOperations.def"
#undef VORN_PY_CLASS
}
}  // namespace Vorn::Python
