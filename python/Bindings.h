#pragma once
// Registration functions of the vorncore module, called in this order by the
// module's exec step.
#include <pybind11/pybind11.h>

namespace Vorn::Python {
void BindCommonTypes(pybind11::module_& m);
void BindGeometry(pybind11::module_& m);
void BindMesh(pybind11::module_& m);
void BindModel(pybind11::module_& m);
// Lets Ctrl-C end the engine's waits (core/Process/Interruption.h).
void BindInterruption(pybind11::module_& m);
}  // namespace Vorn::Python
