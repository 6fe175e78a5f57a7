#pragma once
// Shape quality of first-order triangles and quadrangles.
//
// gmsh 4.11 measures element quality with gmsh::model::mesh::getElementQualities;
// gmsh 4.8.4 has no such call, so the six measures are computed here for linear
// triangles and quadrangles. gmsh documents them by name only ("minSJ" minimal
// scaled Jacobian, "minSICN" minimal signed inverse condition number,
// "minSIGE" signed inverse gradient error, "gamma" inscribed to circumscribed
// radius ratio, "minIsotropy", "angleShape"); each is scaled so that the ideal
// element (equilateral triangle, square) measures 1, a flat or collapsed
// element 0, and an inverted corner of a quadrangle less than 0.
//
// At each corner the two edges leaving it form the corner Jacobian J (in the
// element's plane, oriented by the element normal); it is compared with the
// same corner of the ideal element (W: 60 degree corner of unit edges for a
// triangle, right corner of unit edges for a quadrangle), M = J W^-1:
// - minSJ: det J / (|e1| |e2|) / sin(reference angle), the smallest corner.
// - minSICN: 2 det M / |M|_F^2 (inverse condition number in the Frobenius
//   norm), the smallest corner.
// - minSIGE: the interpolation error of the gradient on a linear triangle
//   grows with its circumradius R; l_rms / (sqrt(3) R) (l_rms the root mean
//   square edge length). A quadrangle takes the smallest value of its four
//   corner triangles against that of the square's corner (at most 1), a
//   reflex corner making it negative.
// - gamma: triangle 2 r / R (inradius, circumradius); quadrangle
//   sqrt(2) r / R with r = area / half perimeter and R = half the longer
//   diagonal.
// - minIsotropy: sigma_min / sigma_max of M (how evenly the corner is
//   stretched), signed by det M, the smallest corner.
// - angleShape: 1 - the largest deviation of a corner angle from the reference
//   angle, divided by (180 - reference angle) for triangles and by the
//   reference angle for quadrangles.
// A degenerate element (no normal) measures 0 in every measure.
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
