#pragma once
// What a finished STEP translation got wrong, found in the translating child
// before it answers (its shapes go over to the caller while the shape checker
// runs; the caller keeps them only when the answer comes). A damaged file often translates without a
// failed status: the translator records what it could not read or build in
// its check lists and goes on with the rest, so that a solid may come back as
// loose faces, lose faces or vanish. These checks tell such a result from a
// sound one; each answers "" when it finds nothing, or a text for the user
// (without the file name, which the caller adds).
//
// - Faults: the failures the reader and the translator recorded on
//   entities that the geometry depends on: every entity reachable, through the
//   file's references, from its shape representations, their definitions and
//   the relationships between them. Failures on entities the geometry does
//   not use (styles, colours, annotations, presentation) are left alone. An
//   entity is damaged when the translator could not build it, when it refers
//   to an instance the file does not hold or the reader could not read, or
//   when the reader could not read more of it than a text. What a damaged
//   entity takes with it depends on what it carries:
//   - in a B-rep (a solid, shell, face or edge, or a curve, surface, point
//     or placement of one): `lost` names the nearest solid, shell, face or
//     edge of each, counted against what the file holds ("1 of 23 faces
//     and 2 of 60 edges could not be read, first at line 134 (#107
//     EDGE_LOOP): ...");
//   - a component's placement in its assembly: "1 of 13 component
//     placements could not be read, ...";
//   - the length unit, the plane angle unit where the geometry holds an
//     angle (a cone, a trimmed conic, a curve on a cylinder, cone, sphere,
//     torus or surface of revolution), or the units of a context: every
//     length or angle is off by the unit's factor, and `lost` names the unit
//     ("the length unit (#238 CONVERSION_BASED_UNIT 'INCH' at line 240)
//     could not be read: every length is off by its factor (...)"); a
//     damaged factor names its unit and where the factor failed. A
//     radian (told by its name, whatever its prefix field holds) is what
//     the reader takes for a plane angle unit it cannot read: no angle
//     changes, and `unused` says so. A conversion-based unit whose factor
//     the reader read (only its dimensions or its name failed: "NAMED_UNIT(*)"
//     in a degree) is applied as written, judged as what no geometry
//     depends on. A context is judged by the units the reader read of it:
//     without its length unit it takes millimetres, without its plane
//     angle unit degrees ("the plane angle unit of the context (...) could
//     not be read: the reader took degrees: ..."), and where it read both
//     (or the length unit, where no geometry holds an angle), what else
//     failed (the solid angle unit, the uncertainty) changes nothing;
//   - a shape representation's context, which carries the units of all it
//     holds: the translator then reads it in millimetres and radians, and
//     where the file's contexts give another length unit (or another plane
//     angle unit, where the geometry holds an angle) `lost` names the
//     representation and the unit ("the context that carries the units of
//     the geometry could not be read, line 21 (#9 ...): ...; the reader
//     took millimetres in place of the file's length unit (#430 ...): every
//     length of that geometry may be off by the unit's factor"); where they
//     are the reader's own it is judged as what no geometry depends on;
//   - other geometry (a curve of a curve set, a point): "1 curve, point or
//     surface of the geometry outside its solids and faces could not be
//     read, ...";
//   - a placement that positions a shape (or its point or directions),
//     which the reader applies as it read it: the last axis placement that
//     a product's own shape representation lists beside its shapes (Open
//     CASCADE 7.6.3 gives the shape made of it that location) and a mapped
//     item's origin and target. `lost` names the placement and what it
//     positions ("the placement that positions #10
//     ADVANCED_BREP_SHAPE_REPRESENTATION at line 22 (#11 AXIS2_PLACEMENT_3D
//     at line 23) could not be read: ... (line 24 (#12 CARTESIAN_POINT): it
//     writes the number 25..4, which the reader reads as 25)"), unless the
//     shape came back where the file puts it: the file writes the
//     placement at the identity with a point and directions read as
//     written (a direction whose only misread number is the one along its
//     axis points as written), and the shape lies at the identity: then
//     `unused` says so ("... could not be read, and the reader placed that
//     shape where the file puts it all the same (...)"), counted against
//     what came back;
//   - a placement the reader applies to no shape (one a representation of
//     placements only lists, or lists before another, one of a
//     representation that a transformation relates to another or that a
//     mapped item maps, or related to one without a transformation, that
//     no transformation or mapping starts from), the origin a component's
//     transformation starts from where the reader reads it as the
//     identity, which moves nothing, an edge's
//     curve on a face and what only such curves use (the translator makes
//     them again from the edge's own curve), and a representation whose
//     context could be read (what it lists is counted) are judged as what
//     no geometry depends on;
//   - anything else (a product's data, a representation, a relation, a
//     solid angle unit, an angle unit no angle uses, the tolerance) is judged
//     by counting what came back: every solid, shell, face and edge, every
//     set of curves or points (a wireframe: back when the result holds its
//     edges or vertices) the file holds and every component placement of
//     its geometry must be back in
//     `result`: a solid as the shape the translator made of it, a shell,
//     face or edge as that shape or by what holds it (its solid, its shells,
//     the faces it bounds), for shape healing replaces the edges it mends,
//     and the faces and shells around them, as in the intact file. A
//     shortfall names the first entity that failed, never a unit (which
//     loses no shape), or what the translator recorded. Then it is
//     `unused` ("the reader could not read what no geometry depends on, line
//     16 (#5 PRODUCT_DEFINITION): ...; all the file describes came back (1
//     solid, 1 shell, 7 faces and 15 edges)"), else `lost` counts what did
//     not come back ("1 of 1 solid ... did not come back; ...").
//   A number the reader reads otherwise than the file writes it
//   (IsolatedRead::MisreadNumbers: "25..4" read as 25, "1.2.3" as 1.2),
//   which it records nowhere, damages the entity that holds it ("it writes
//   the number 25..4, which the reader reads as 25"): the instance written
//   last before it, strings read as the reader ends them (a ";" in a name
//   ends no instance).
//   More than the file describes is lost too: a component that came back
//   twice, in its assembly and again on its own (the reader transfers as a
//   root of its own a product that no usage it could read names as a
//   component, and places its shape in the assembly all the same where a
//   usage names the assembly and a component placement puts it there) is
//   `lost` in an import of the whole file ("the component 'PLATE' (#852
//   PRODUCT_DEFINITION at line 2591) came back twice, ...; the result holds
//   19 solids and 178 faces where the file describes 18 and 160"); an
//   import by product reports each product once, in its assembly.
//   Damaged or not, a shape representation whose context (read whole)
//   gives no length unit (a context of parameters, one that lists its
//   angle units only) is read in millimetres: where the file names another
//   length unit, `lost` says so ("#10 ADVANCED_BREP_SHAPE_REPRESENTATION at
//   line 22 was read in millimetres: its context (...) gives no length
//   unit, where the file's length unit is #114 CONVERSION_BASED_UNIT 'INCH'
//   at line 142: every length of that geometry is off by the unit's
//   factor").
//   A text the file does not write as a quoted string (a name written as $)
//   is set empty by the reader, which reads the rest of the entity as
//   written, and a syntax error the parser reads past loses nothing unless
//   an instance went with it (then a reference to it is damaged): both are
//   what the reader repaired, `repaired` ("2614 texts of the geometry ...
//   read as empty, first at line 36 (#34 ADVANCED_FACE): ...").
// - Declared: every solid (manifold solid B-rep) and surface model that a
//   representation of the file holds must come back with a face; a solid as a
//   solid, and none of them with fewer faces than the file lists.
// - EmptyProducts: the names of the products that are empty by declaration
//   (Open CASCADE's writer writes an empty compound so): each of their
//   representations, and each one related to it without a placement, holds
//   placements only, and their components, if any, are empty by declaration
//   too. A name counts only when every product of that name (or identifier)
//   is. Such a product comes back as an empty compound and has lost nothing.
// - BadNumber: GEOM_ResultCheck::BadNumber of the result, naming the first
//   number beyond the limit that the file writes and its line when the file
//   shows one.
// The soundness of the shapes that came back (the shape checker, the
// tolerances) is judged as every modelling result's is, by
// geomkit/GEOM_ResultCheck.h.
#include <set>
#include <string>

#include <TopoDS_Shape.hxx>
#include <XSControl_WorkSession.hxx>

namespace STEPPlugin_ResultCheck {

struct Recorded {
    std::string lost;      // "" when nothing the geometry depends on is damaged
    std::string repaired;  // "" when the reader repaired nothing
    std::string unused;    // "" when nothing failed that no geometry depends on
};

// `result` is the shape the translation gave (null for none): what came
// back is counted in it. An import by product (`byProduct`) reports each
// assembly with its components: a component that came back outside its
// assembly is not back.
Recorded Faults(const Handle(XSControl_WorkSession)& session, const std::string& path, const TopoDS_Shape& result,
                bool byProduct = false);

// A message of the STEP parser ("**** ERR StepFile : Undefined Parsing: Line
// 37: Incorrect syntax: ... ****") in one line of the user's words, with the
// line of the file it names: "Line 36: Incorrect syntax: ...".
std::string ParserError(const std::string& message);

// The first failure the reader recorded on the file, in one line with where
// the file writes it: a syntax error it read past ("Line 36: Incorrect
// syntax: ..."), a reference to an instance it could not find ("line 419
// (#370 TRIMMED_CURVE): it refers to #371 at line 420, which could not be
// read") or an entity it could not read ("line 16 (#5 PRODUCT_DEFINITION):
// Count of Parameters is not 4 for product_definition"); "" when it
// recorded none.
std::string ReaderRecord(const Handle(XSControl_WorkSession)& session, const std::string& path);

// The first failure, else the first warning, the translator recorded
// ("#15: OuterShell from ManifoldSolidBrep not mapped to TopoDS"), "" when
// it recorded none.
std::string TranslatorMessage(const Handle(XSControl_WorkSession)& session);

std::string Declared(const Handle(XSControl_WorkSession)& session);

std::set<std::string> EmptyProducts(const Handle(XSControl_WorkSession)& session);

std::string BadNumber(const TopoDS_Shape& shape, const std::string& path);

}  // namespace STEPPlugin_ResultCheck
