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
//
// gmsh only warns where it makes nothing of an entity ("Surface 1 consists
// of no elements", a face without area): a generation of dimension 1 or 2
// that leaves the current model without an element of that dimension (for
// 1, without a line element between two distinct nodes) raises
// std::runtime_error as well, its message carrying gmsh's warnings. A 3D
// generation without a volume element is left to the 3D mesher, which
// reports it in its own words.

#include "core/Process/IsolatedCall.h"

namespace Vorn {

void GenerateMesh(int dimension);

// The same generation in a child process (core/Process/IsolatedCall.h), the
// current model's mesh then taken from it (ModelContent.h), so that the
// caller ends as if gmsh had meshed here: the same nodes, at the same
// positions and parametric coordinates, and the same elements, by the same
// tags, in the same entities. gmsh's error is raised as std::runtime_error
// as above; so is a crash of the child (naming its signal), which ends only
// the child. Ctrl-C (the interruption check) kills the child at once and
// throws Interrupted, the current model's mesh as it was. The options, the
// size callback and the model are the caller's, as the child sees them at
// the call. The fork costs some 10 ms a call (more in a process that holds
// much): gmsh 4.8.4 offers no way to stop its meshing from outside (its size
// callback, the one hook it calls while it meshes, cannot carry an
// exception out of its parallel region), so that is the price of Ctrl-C.
void GenerateMeshInChild(int dimension);

// The limits of a meshing child. They are no bound on the work (the
// element count is bounded before gmsh runs, ExpectedElementCount.h, and
// Ctrl-C ends the wait at once); they only keep a child that never ends
// from holding the caller for good: a day of processor time, however busy
// the machine, or ten minutes in which it uses none at all (stopped, or
// waiting for nothing). The clock alone never ends a meshing.
IsolatedLimits MeshingChildLimits();

}  // namespace Vorn
