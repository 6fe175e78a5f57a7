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
// (Frontal-Delaunay for Delaunay, Delaunay for the others) at that size.
//
// Those ways keep the settings' sizes; they are not tried first where an
// element of the element size spans half a turn or more of every failing
// face's sharpest bend (size times curvature at least pi), which no mesh at
// that size mends. Then a face too coarse for its
// curvature (a rod far thinner than the size, whose two half-cylinders
// collapse onto one flat strip) is refined: when a failing face bends so
// that 12 elements per turn of 2 pi (gmsh's Mesh.MeshSizeFromCurvature = 12)
// ask a smaller size than the settings' largest (1.2 times the element
// size), the shape is meshed again with that face, its curves and its
// points at the size its sharpest bend asks (FaceCurvature.h); faces that
// fail then and are too coarse too join it, until no new one does; where
// the refined faces alone do not mend the skin, the three ways above are
// tried with them. This departs from the settings' fixed minimum size (0.8
// times the element size) on the refined faces only: on that mesh gmsh's
// minimum is lowered to the smallest refined size, and the other faces
// keep their sizes (gmsh grades a neighbour's elements from the finer nodes
// of a curve it shares with a refined face). The refined faces' elements
// are estimated from their areas and refined sizes before gmsh runs, and a
// round that would take the mesh past 4 times the unrefined mesh (gmsh's
// first mesh, or the shape's area at the element size where that is more)
// or 50,000 elements where that is more, never past the bound of every
// request (ExpectedElementCount.h), is declined: the message says so,
// naming the faces, the sizes they would need and the elements that would
// take. An INFO line names the refined faces and their sizes before each
// refined run.
//
// Every gmsh run of the meshing runs in a child process
// (GenerateMeshInChild, MeshGeneration.h). Ctrl-C (the interruption check,
// core/Process/Interruption.h) ends the call with Interrupted: the target's
// model is removed and the options the call set and the current model are
// put back, so that the session is as it was before the call.
//
// When no way gives a sound skin, the target mesh is invalid, holds no
// element, and its message names each face that failed first by its index
// among the shape's faces and its sub-shape ID (GetSubShape) with what is
// wrong, and lists the ways tried.
//
// At second order the sound skin's 6-node triangles are checked as well
// (CurvedElements.h: their Jacobian positive against their corners' plane
// at their nodes and Gauss points); an unsound one has its midside nodes
// moved towards their edges' midpoints (they then leave the face), and a
// mesh left with one on a plane face is invalid, its message naming it.
#include <functional>
#include <map>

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
    // How gmsh meshes the shape: the scale it was given, whether with the
    // other algorithm, and the faces meshed finer (by gmsh surface tag, the
    // face's index among the shape's faces) with their element sizes in the
    // shape's own units.
    struct Way {
        double scale = 1.0;
        bool otherAlgorithm = false;
        std::map<int, double> refined;
    };

    // Seeds the curves of the current model; the seeds' points are taken
    // multiplied by scale (the model holding the face scaled by it).
    void _applySeeds(const std::vector<EdgeSeedingParameters>& seeds, double scale = 1.0) const;
    // Checks the skin gmsh made of the face; where it is not sound, meshes
    // the face again other ways with generate (the shape to mesh and how)
    // and checks again. False (the target marked invalid, its model empty)
    // when no way gives a sound skin.
    bool _meshSoundSkin(const std::function<void(const TopoDS_Shape&, const Way&)>& generate,
                        const Mesh2DSettings& settings, const char* fn);

    TopoDS_Shape& m_face;
    bool m_valid;
    Mesh& m_mesh;
};

// Whether the point lies on the curve of the current gmsh model: its distance
// to gmsh's closest point on the curve is within the tolerance.
bool IsPointOnCurve(int curveTag, const XYZ& point, double tolerance);

}  // namespace Vorn
