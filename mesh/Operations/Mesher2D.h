#pragma once
// Meshes one face (or the faces of a shape) into a 2D mesh in the gmsh model
// of a target mesh, freely (ComputeMesh: size bounds, order, algorithm,
// recombination, edge seeds) or with its boundary curves left undivided
// (ComputeRemesh). A gmsh failure is logged, recorded on the target mesh and
// followed by a restart of the gmsh session.
//
// A mesh gmsh made is checked before it counts (SkinCheck.h): every mesh
// edge used by as many elements as the geometry puts faces on it, no element
// folded over another of its face. Where a face fails, the whole shape is
// meshed again: scaled by a power of ten to the size of a part in
// millimetres (its mesh then scaled back, the model keeping the mesh without
// the geometry), then as a B-spline copy (BRepBuilderAPI_NurbsConvert; not
// for a shape with a degenerated edge), then with the other algorithm
// (Frontal-Delaunay for Delaunay, Delaunay for the others) at that size;
// when no way gives a sound skin, the target mesh is invalid, holds no
// element, and its message names each failing face by its index among the
// shape's faces and its sub-shape ID (GetSubShape) with what is wrong.
//
// At second order the sound skin's 6-node triangles are checked as well
// (CurvedElements.h: their Jacobian positive against their corners' plane
// at their nodes and Gauss points); an unsound one has its midside nodes
// moved towards their edges' midpoints (they then leave the face), and a
// mesh left with one on a plane face is invalid, its message naming it.
#include <functional>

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
    // Seeds the curves of the current model; the seeds' points are taken
    // multiplied by scale (the model holding the face scaled by it).
    void _applySeeds(const std::vector<EdgeSeedingParameters>& seeds, double scale = 1.0) const;
    // Checks the skin gmsh made of the face; where it is not sound, meshes
    // the face again other ways with generate (the shape to mesh, the scale
    // it was given, whether to use the other algorithm) and checks again.
    // False (the target marked invalid, its model empty) when no way gives a
    // sound skin.
    bool _meshSoundSkin(const std::function<void(const TopoDS_Shape&, double, bool)>& generate,
                        const Mesh2DSettings& settings, const char* fn);

    TopoDS_Shape& m_face;
    bool m_valid;
    Mesh& m_mesh;
};

// Whether the point lies on the curve of the current gmsh model: its distance
// to gmsh's closest point on the curve is within the tolerance.
bool IsPointOnCurve(int curveTag, const XYZ& point, double tolerance);

}  // namespace Vorn
