#pragma once
// Whether a shape the kit made or read is sound: the checks every modelling
// operation's result goes through (GEOM_IOperations::AcceptResult and
// AcceptChange), which the imports use too. Each answers "" when it finds
// nothing, or a text for the user.
//
// - Invalid: Open CASCADE's shape checker (BRepCheck_Analyzer) accepts every
//   solid, shell and face of the result; a part instanced several times is
//   checked once.
// - InvalidChange: Invalid for a shape an operation made from a sound one
//   by changing part of it and keeping the rest (a fillet, a chamfer, a
//   boolean or a split, whose input is the compound of its arguments),
//   judged on what changed: the faces of the result that are not faces of
//   the input (each face is one object of the kernel, kept whole or made
//   anew) with their wires, edges and vertices, in full; the shells and
//   solids of the result that are not the input's, by their own
//   topological checks (closed, oriented, shells apart). What the result
//   shares with the input is as sound as it was: a face kept is the same
//   frozen object with the same edges and vertices, and every edge or
//   vertex made anew lies in a face made anew or is judged on its own (an
//   edge outside the faces, a vertex outside the edges, that the input does
//   not hold). A result that shares no face with the input is judged whole.
// - BadNumber: every number of the shape (bounding box, curve and surface
//   parameters) is finite and no coordinate lies beyond 1e100 in magnitude
//   (GEOMUtils::FindBadNumber).
// - Tolerances: no vertex or edge of a part has a tolerance beyond a percent
//   of the part's size (GEOMUtils::FindToleranceBeyondSize). A reader widens
//   a vertex's tolerance until it covers the ends of its edges where the
//   file places the vertex off them, and the shape checker then accepts it;
//   such a part differs from what the file describes. Run it on a shape
//   BadNumber has passed.
#include <cstddef>
#include <string>
#include <unordered_set>

#include <TopAbs_ShapeEnum.hxx>
#include <TopoDS_Shape.hxx>

#include "core/Common/Export.h"

namespace GEOM_ResultCheck {

VORN_API std::string Invalid(const TopoDS_Shape& shape);

VORN_API std::string InvalidChange(const TopoDS_Shape& input, const TopoDS_Shape& result);

VORN_API std::string BadNumber(const TopoDS_Shape& shape);

VORN_API std::string Tolerances(const TopoDS_Shape& shape);

// The distinct objects (TShapes) of one type in a shape.
VORN_API std::unordered_set<const void*> ObjectsOf(const TopoDS_Shape& shape, TopAbs_ShapeEnum type);

// A count with its noun, as these texts write it: "1 face", "3 faces".
VORN_API std::string Plural(std::size_t n, const char* one, const char* many);

}  // namespace GEOM_ResultCheck
