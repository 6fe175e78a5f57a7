#pragma once
// How many elements a meshing request can be expected to make, and the
// bound beyond which the meshers refuse it before gmsh runs.
//
// gmsh does not refuse an absurd request: it ignores a size below its own
// resolution (a 1e-12 size on a 10-unit square came back as a valid
// 12-element mesh) or works through it for minutes to hours (a 100,000-node
// seed on a unit edge takes gmsh about five minutes and 1.7 million
// triangles; 2,000,000 nodes would take hours) until memory runs out. The
// meshers therefore estimate the element count from the shape's size and
// refuse a request above kMaxExpectedElements with std::invalid_argument
// (ValueError in Python) that names the size or seed count.
//
// The bound is a fixed 20 million elements, the same on every machine so
// that a request behaves alike everywhere: at a few hundred bytes per
// element in gmsh plus the element storage of the mesh and the master mesh,
// 20 million elements fill some 10 GB, what a preprocessing workstation can
// hold alongside everything else; finer meshes are built face by face.
#include <string>

#include <TopoDS_Shape.hxx>

namespace Vorn {

constexpr double kMaxExpectedElements = 2.0e7;

// The estimates. Each is an upper estimate of what gmsh makes, so that the
// bound never lets a request through that gmsh would take far beyond it.
//
// Line elements: one per size along the total length.
double ExpectedLineElements(double length, double size);
// Triangles of side `size` filling the area (each sqrt(3)/4 size^2), plus
// the boundary's segments.
double ExpectedSurfaceElements(double area, double perimeter, double size);
// A seed of `nodes` nodes on an edge of the given length, in a face meshed
// at `size`: the seed's segments h = length / (nodes - 1) long, and the
// band in which gmsh grades the triangles from h up to the size. Measured
// on gmsh 4.8 (unit square, size 0.1, seeds of 1,000 to 100,000 nodes), the
// band holds 1.2 to 1.8 times (nodes - 1) log2(size / h) triangles; the
// estimate is 2 (nodes - 1) (1 + log2(size / h)), with the logarithm taken
// as 0 for a seed coarser than the size.
double ExpectedSeedElements(int nodes, double length, double size);
// Regular tetrahedra of edge `size` (each size^3 / (6 sqrt(2))) filling the
// volume.
double ExpectedVolumeElements(double volume, double size);

// Throws std::invalid_argument when the expected count is above the bound
// (or not a number): "<mesher>: <request> would make about <count>
// elements (<basis>), more than the 20000000 a mesh may hold; ...".
void CheckExpectedElements(double expected, const char* mesher, const std::string& request,
                           const std::string& basis);

// The total length of the shape's distinct edges and the total area of its
// distinct faces, as the geometry kit measures them.
double TotalEdgeLength(const TopoDS_Shape& shape);
double TotalFaceArea(const TopoDS_Shape& shape);

// The size as messages write it ("1e-12", "0.25").
std::string SizeText(double size);

}  // namespace Vorn
