#pragma once
// Pieces of BindMesh that live in their own source files.
#include <pybind11/pybind11.h>

namespace Vorn::Python {
void BindMasterMesh(pybind11::module_& m);
}  // namespace Vorn::Python
