#pragma once
// Meshes one face into a 2D mesh in the gmsh model of a target mesh, freely
// (ComputeMesh: size bounds, order, algorithm, recombination, edge seeds) or
// with its boundary curves left undivided (ComputeRemesh). A gmsh failure is
// logged, recorded on the target mesh and followed by a restart of the gmsh
// session.
#include <TopoDS_Shape.hxx>

#include "mesh/Entities/Mesh.h"
#include "mesh/Operations/MeshingResult.h"
#include "mesh/Settings/MeshSettings.h"

namespace Vorn {

// The algorithm value of gmsh's quasi-structured quadrangle mesher, which no
// Mesh2DAlgorithmChoice enumerator names.
constexpr int QUASI_STRUCTURED_QUAD_ALGORITHM = 11;

class Mesher2D {
public:
    // A null shape, or one without faces, makes the mesher invalid and the
    // target mesh invalid with a message that says why (also logged).
    Mesher2D(Mesh& mesh, TopoDS_Shape& face);
    ~Mesher2D() {}

    // Both raise std::invalid_argument, before gmsh is touched, for an
    // element size that is not a positive number and for a size or edge
    // seeds that would make more elements over the face than a mesh may
    // hold (ExpectedElementCount.h).
    MeshingResult ComputeMesh(Mesh2DSettings settings);
    MeshingResult ComputeRemesh(Mesh2DSettings settings);

    Mesh GetAssociatedMesh() const { return m_mesh; }

private:
    void _applySeeds(const std::vector<EdgeSeedingParameters>& seeds) const;

    TopoDS_Shape& m_face;
    bool m_valid;
    Mesh& m_mesh;
};

// Whether the point lies on the curve of the current gmsh model: its distance
// to gmsh's closest point on the curve is within the tolerance.
bool IsPointOnCurve(int curveTag, const XYZ& point, double tolerance);

}  // namespace Vorn
