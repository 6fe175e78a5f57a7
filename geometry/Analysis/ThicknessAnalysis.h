#pragma once
// Wall-thickness analysis of a set of faces.
//
// At every vertex of every face the analysis steps into the material along the
// inward normal and looks, in a KD-tree over the triangulation nodes of all the
// faces, for a point of another face whose normal points back against it; the
// distance along the normal to that point is the thickness there. Faces are
// gathered into smooth patches and only patches whose largest thickness is
// plausible for their size reach the result (see ThicknessPatches.h).
//
// The samples, the point cloud and the KD index are module-wide and kept until
// the next analysis: the analysis is not reentrant and expects one caller at a
// time.
#include <unordered_map>
#include <vector>

#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include "geomkit/GEOM_Object.h"

namespace Vorn {

// shape ID -> seven numbers per sample of the shape: x, y, z, nx, ny, nz (the
// vertex and the face's outward unit normal there) and the thickness: a
// distance, -1.0 when no opposite wall was found or, with mode 2, the distance
// to the first triangle behind the sample (the largest double when there is
// none). step is the march step into the material and radius the search
// radius around each step. Null objects and objects with null shapes take no
// part; vertices where the face's normal is undefined (sphere poles, a cone's
// apex) give no sample. Raises std::invalid_argument when step or radius is
// not a finite number.
std::unordered_map<int, std::vector<double>> RunThicknessAnalysis(
    const std::unordered_map<int, Handle(GEOM_Object)>& shapes, int mode, double step,
    double radius);

// Moller-Trumbore: true with t set when the ray from origin along direction
// meets the triangle at a distance t > 1e-9; a ray grazing the triangle's
// plane misses it.
bool IntersectRayTriangle(const gp_Pnt& origin, const gp_Vec& direction, const gp_Pnt& t0,
                          const gp_Pnt& t1, const gp_Pnt& t2, double& t);

}  // namespace Vorn
