#pragma once
// Shape quality of first-order triangles and quadrangles, as gmsh defines it.
//
// gmsh 4.11 measures element quality with gmsh::model::mesh::getElementQualities;
// gmsh 4.8.4 has no such call, so the six measures are computed here for linear
// triangles and quadrangles, following gmsh's own definitions. gmsh 4.8 writes
// SICN, SIGE and gamma per element into a .pos export (Print.PostSICN,
// Print.PostSIGE, Print.PostGamma); those three agree with that output, and
// angleShape follows gmsh's smooth step per corner.
//
// Notation. Corner i of the polygon has the edges e1 = p[i+1] - p[i] and
// e2 = p[i-1] - p[i] and the corner cross product c_i = e1 x e2 (the corner's
// Jacobian determinant up to a constant; for a quadrangle the Jacobian columns
// d/dxi, d/deta at a corner are +-e1 and +-e2 with the same cross product).
// A triangle is oriented by its own normal (gmsh measures a linear triangle
// against itself, so its corner measures never turn negative). A quadrangle
// is oriented by n, the normal at its centre: (p2 - p0) x (p3 - p1); when that
// vanishes (a bow-tie) by the largest corner cross product instead.
//
// Triangle (A area, l0, l1, l2 edge lengths, P perimeter, R circumradius):
// - minSJ: smallest 2A / (|e1| |e2|) / sin 60 (scaled Jacobian against the
//   equilateral corner).
// - minSICN: 4 sqrt(3) A / (l0^2 + l1^2 + l2^2) (inverse condition number of
//   the map from the equilateral triangle, Frobenius norm).
// - minSIGE: (4 / (3 sqrt 3)) A (1/(l0 l1) + 1/(l1 l2) + 1/(l2 l0)), that is
//   P / (3 sqrt(3) R): the gradient error grows with the circumradius.
// - gamma: 2 r / R = 16 A^2 / (P l0 l1 l2) (inradius over circumradius).
// - minIsotropy: sigma_min / sigma_max of the map from the equilateral
//   triangle.
// - angleShape: the smallest S(angle - 60 deg; a = 500, w = pi/9) over the
//   corners, with the smooth step
//     S(x; a, w) = (atan(a (x + w)) + atan(a (w - x))) / (2 atan(a w)),
//   1 at x = 0 and falling steeply beyond |x| = w.
// Quadrangle:
// - minSJ and minSIGE: smallest (c_i . n) / (|e1| |e2|) over the corners (for
//   a quadrangle gmsh's gradient error measure is the scaled Jacobian).
// - minSICN: smallest s_i 2 |c_i| / (|e1|^2 + |e2|^2), s_i = -1 when c_i
//   points against the normal of the first three nodes (p1 - p0) x (p2 - p0),
//   else +1.
// - gamma: s (1 - d / 90 deg), d the largest deviation of an (unsigned, at
//   most 180 deg) corner angle from 90 deg; s = -1 when c_0, c_2 or c_3
//   points against c_1 (a reflex corner or a twist), else +1.
// - minIsotropy: sigma_min / sigma_max of the corner Jacobian in the plane of
//   n, signed by its determinant, the smallest corner.
// - angleShape: the smallest S(angle(d/dxi, d/deta) - 90 deg; a = 100,
//   w = pi/4) over the four corners, the four edge midpoints and the centre
//   (angles unsigned, 0 to 180 deg).
// Corners and points where an edge or Jacobian column has no length count as
// 0 in minSJ, minSIGE and minIsotropy and as a 0 deg angle in angleShape.
// Collapsed elements (no corner spanning an area) measure 0, except the
// angleShape of a triangle: gmsh gives an element whose corner has no
// orientation (a flipped triangle) the most negative double.
#include <vector>

#include "geometry/Common/XYZ.h"
#include "mesh/Entities/MeshElement.h"

namespace Vorn {

// The gmsh quality name of a measure ("" for a value outside 1 to 6).
const char* QualityMeasureName(QualityMeasure measure);

// Quality of the polygon of three (triangle) or four (quadrangle) corners, in
// the element's node order. Throws std::invalid_argument for another corner
// count or a measure outside 1 to 6.
double ElementQuality(const std::vector<XYZ>& corners, QualityMeasure measure);

}  // namespace Vorn
