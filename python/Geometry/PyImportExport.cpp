#include "python/Geometry/GeometryBindings.h"

namespace Vorn::Python {
void BindShapeRecordsAndIO(pybind11::module_& m) {}
}  // namespace Vorn::Python
