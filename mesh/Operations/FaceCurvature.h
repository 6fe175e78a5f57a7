#pragma once
// How sharply a face bends, and the element size that follows its bend.
//
// gmsh sizes a mesh from curvature (its option Mesh.MeshSizeFromCurvature)
// as so many elements per turn of 2 pi: an element size of 2 pi R / n where
// the radius of curvature is R. gmsh 4.8.4 applies that option to every
// entity of the model alike; the 2D mesher refines only the faces whose
// mesh folds (Mesher2D.h) and so takes the same rule face by face from
// these numbers.
#include <TopoDS_Face.hxx>

namespace Vorn {

// The largest curvature (1 / radius) of the face: the principal curvatures
// of its surface at a grid of points over its parameter box and the
// curvature of its boundary edges along them. 0 for a flat face bounded by
// straight edges; points where a curvature is not defined or not finite (a
// cone's apex) are left out.
double LargestCurvature(const TopoDS_Face& face);

// The element size that gives n elements per turn of 2 pi on a bend of the
// curvature: 2 pi / (n curvature); infinity for no curvature.
double SizeFromCurvature(double curvature, double elementsPerTurn);

}  // namespace Vorn
