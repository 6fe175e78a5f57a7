#pragma once
// Meshes the curves of a shape into line elements in the gmsh model of a
// target mesh.
#include <exception>
#include <string>

#include <TopAbs_ShapeEnum.hxx>
#include <TopoDS_Shape.hxx>

#include "mesh/Entities/Mesh.h"
#include "mesh/Operations/MeshingResult.h"
#include "mesh/Settings/MeshSettings.h"

namespace Vorn {

class Mesher1D {
public:
    // A null shape, or one without edges, makes the mesher invalid and the
    // target mesh invalid with a message that says why (also logged).
    Mesher1D(Mesh& mesh, TopoDS_Shape& shape);
    ~Mesher1D() {}

    // Imports the shape into the target's model and generates the 1D mesh
    // with the settings' element size and order. gmsh failures are logged,
    // make the target mesh invalid with gmsh's text and give
    // MESHING_FAILED; an element size that is not a positive number, or
    // one that would make more elements along the shape's edges than a mesh
    // may hold (ExpectedElementCount.h), raises std::invalid_argument before
    // gmsh is touched.
    MeshingResult ComputeMesh(Mesh1DSettings settings);

    Mesh GetAssociatedMesh() const { return m_mesh; }

private:
    TopoDS_Shape& m_shape;
    bool m_valid;
    Mesh& m_mesh;
};

// Refuses an element size that is zero, negative or not a number.
void CheckElementSize(double elementSize, const char* mesher);

// For the meshers' constructors: why a mesher of the kind of sub-shape
// given (TopAbs_EDGE, TopAbs_FACE) has nothing to mesh in the shape (it is
// null, or holds none of them), as the target mesh's error message; empty
// when it has something.
std::string NothingToMesh(const TopoDS_Shape& shape, TopAbs_ShapeEnum part);

// The failure's text as a mesh's error message; the fallback when it has
// none (an empty message would leave the mesh valid).
std::string FailureMessage(const std::exception& failure, const char* fallback);

}  // namespace Vorn
