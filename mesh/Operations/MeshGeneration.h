#pragma once
// Runs gmsh's mesh generation on the current model so that an error inside it
// is reported, never fatal.
//
// The installed gmsh meshes faces in parallel and, by default, raises its
// errors as exceptions from inside that parallel region, which ends the
// process. Here gmsh is told to stop meshing on an error instead, its error
// messages are recorded while it generates, and the first one is raised as
// std::runtime_error afterwards (a generation that gmsh reported as done but
// that logged an error is a failure too).

namespace Vorn {

void GenerateMesh(int dimension);

}  // namespace Vorn
