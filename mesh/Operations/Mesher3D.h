#pragma once
// Fills a closed set of the master mesh's surface elements with a volume mesh.
// The boundary elements and their nodes are copied, with their IDs, into the
// gmsh model of a target mesh as one discrete surface per closed shell of the
// boundary (BoundaryShells.h), each closed into a surface loop. Every shell
// that lies inside no other, or inside the cavity of another, bounds a
// volume of its own whose holes are the shells of its cavities: a solid with
// inner voids is filled around them, and solids side by side in one
// boundary are filled each. The volumes are meshed in 3D, trying Delaunay,
// then Frontal, then a relaxed tolerance. The outcome travels back in the
// target mesh: on success its model holds the volume mesh and its element
// filter is 3; on failure it is invalid and its error message says why.
//
// The boundary is checked before gmsh runs: the IDs must name 2D elements of
// the master mesh that form closed, manifold shells (every edge between
// corner nodes shared by exactly two of them), none of them flat (its
// corners on one line, within a billionth of the boundary's extent);
// otherwise the target is made invalid at once, no gmsh model changed, with
// a reason that counts the open and over-shared edges or names the flat
// elements. Where open edges have partners on coincident nodes, the reason
// advises merging those nodes (naming the tolerance) only when that merge
// (MasterMesh::MergeByElements over the boundary elements) would close the
// boundary: every element it rebuilds first order, none collapsing; else it
// says why merging would not. Two shells of which one lies on the other at
// every element are refused too, the reason naming an element of each. A
// fill that gmsh returns with a tetrahedron of zero or negative volume (the
// same share) is invalid, its reason counting them; so is one its boundary
// does not bound: every boundary element must be a face of exactly one 3D
// element and every other face of them a face of two (a fill through a
// cavity fails this), the reason counting what differs. At second order each
// 10-node tetrahedron must be sound as well (CurvedElements.h: its Jacobian
// determinant positive at its nodes and Gauss points); unsound ones are
// mended before the mesh is installed, which may move inner nodes and, as a
// last resort, midside nodes of the skin (they then leave the curved
// surface, and no longer lie where the master's nodes lie), and a fill left
// with one is invalid, its reason naming it. A successful target is marked as the fill of its skin
// (Mesh::SetFillSkinNodes: the boundary's node IDs), whose nodes alone its
// placement shares with the master. gmsh's 3D meshing runs in a child process
// (core/Process/IsolatedCall.h): a crash inside it fails the fill with a
// reason naming the signal, and the caller's session ends as if the meshing
// had run in it (its restarts after failed attempts, the options of the
// successful one, the same mesh in the target model).
//
// An element size that is not a positive number, or one that would fill the
// boundary with more tetrahedra than a mesh may hold (ExpectedElementCount.h),
// raises std::invalid_argument and leaves the target untouched.
#include <unordered_set>

#include "mesh/Entities/Mesh.h"
#include "mesh/Settings/MeshSettings.h"

namespace Vorn {

class Mesher3D {
public:
    static void Generate3DMesh(Mesh& mesh, const std::unordered_set<int>& boundaryElementIds,
                               Mesh3DSettings settings);
};

}  // namespace Vorn
