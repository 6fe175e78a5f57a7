// Python class GeometryTransformOperations: one method per line of GeometryTransformOperations.def.
#include "geometry/Operations/Geometry_TransformOperations.h"
#include "python/Geometry/GeometryBindings.h"
#include "python/Geometry/Operations/OperationTable.h"

namespace Vorn::Python {
void BindGeometryTransformOperations(pybind11::module_& m) {
    // Declares the local cls that every table line expands against, so it must come before the
    // include.
    VORN_PY_OPERATION_CLASS(m, Vorn::GeometryTransformOperations, "GeometryTransformOperations");
// Each VORN_PY_METHOD line takes its member pointer from VORN_PY_CLASS. It is undefined afterwards
// so the next binding file can define it anew.
#define VORN_PY_CLASS Vorn::GeometryTransformOperations
#include "python/Geometry/Operations/GeometryTransformOperations.def"
#undef VORN_PY_CLASS
}
}  // namespace Vorn::Python
