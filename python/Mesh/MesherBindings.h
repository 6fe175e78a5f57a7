#pragma once
// The meshing face of the module: Mesher3D and the meshing methods of
// MeshFactory.
#include <pybind11/pybind11.h>

namespace Vorn::Python {

// Registers Mesher3D, then MeshFactory with its constructor, its two static
// export-directory functions and its three meshing methods. When MeshFactory
// is already registered, only the meshing methods are added to it.
void BindMeshers(pybind11::module_& m);

}  // namespace Vorn::Python
