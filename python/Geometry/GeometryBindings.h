#pragma once
// Registration pieces of BindGeometry, each in its own file.
#include <pybind11/pybind11.h>

namespace Vorn::Python {
// GeometricShape, ImportOperations and ExportOperations.
void BindShapeRecordsAndIO(pybind11::module_& m);
}  // namespace Vorn::Python
