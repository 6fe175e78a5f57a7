#pragma once
// Our own writers of the current gmsh model as an Abaqus INP file, as a MED
// file and as an STL file. gmsh 4.8 as installed has no MED support at all,
// its INP writer gives an 18-node prism the first-order type name, and its
// STL writer covers half of an 8- or 9-node quadrangle (one facet, while its
// binary header counts two). The INP and MED writers here
// put every element in the node order of the target format (see the tables
// in the source file) and refuse a model that holds an element the format
// has no type for, before anything is written.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>

#include "mesh/Entities/MeshElement.h"

namespace Vorn {

// Node tags a writer leaves out of its file: nodes that the model still
// holds but that no longer belong to the mesh (the master mesh's retired
// nodes). A listed node that an element of the file uses is written all the
// same, so that no element ever names a node the file lacks.
using NodeTagSet = std::unordered_set<std::size_t>;

// Writes nodes and elements of the current gmsh model as an Abaqus input
// file: one element block per element type, data lines of at most 16
// entries (longer element definitions go on continuation lines). A point
// element is written under the Abaqus element of its solver type
// (solverTypeOf, by element ID: MASS, SPRING1, DASHPOT1, ...), one block per
// type. Throws std::runtime_error, before the file is opened, for an element
// without an Abaqus type (a point element without such a solver type among
// them: the message names the first), and when the file cannot be written.
void WriteAbaqusInpOfCurrentModel(
    const std::string& path, const std::string& heading, const NodeTagSet& leaveOut = NodeTagSet(),
    const std::function<SolverElementType(int elementId)>& solverTypeOf = nullptr);

// The width of a floating-point field on an Abaqus data line: a reader
// takes at most 20 characters for a number (CalculiX reads 20; a longer
// number is refused, or read from its first 20 characters as another one).
constexpr std::size_t kAbaqusRealWidth = 20;

// Writes a finite value as an INP file gives it, into out (room for
// kAbaqusRealWidth characters; no terminating zero), and returns the length:
// the shortest text that reads back as the value bit for bit when it fits
// the field, else the value rounded to the most significant digits that fit
// (at least 13, as in "-1.234567890123e-100"). Throws std::runtime_error for
// a value that is not finite.
std::size_t FormatAbaqusReal(double value, char* out);

// The name of a solver type that names an Abaqus element (T3D2, B31, S3,
// C3D4, ...); nullptr for NOT_SPECIFIED and the Code_Aster types.
const char* AbaqusSolverTypeName(SolverElementType solverType);

// The Abaqus element type under which an element of that many nodes with
// the solver type is written: the type itself for its own node count, the
// second-order element of its family for a second-order element (C3D4 with
// ten nodes is C3D10, S3 with six STRI65, B31 with three B32, C3D8R with
// twenty C3D20R). nullptr when Abaqus has no such element, and for the
// solver types AbaqusSolverTypeName gives no name.
const char* AbaqusElementTypeFor(SolverElementType solverType, std::size_t nodeCount);

// Writes nodes and elements of the current gmsh model as one unstructured
// MED mesh named meshName. Throws std::runtime_error for an element type MED
// has no type for (checked before the file is created) and when the MED
// library reports a failure.
void WriteMedOfCurrentModel(const std::string& path, const std::string& meshName,
                            const NodeTagSet& leaveOut = NodeTagSet());

// Writes the surface elements of the current gmsh model as one STL solid
// (ASCII, or binary with single-precision numbers): a triangle of any order
// as the facet of its corners, a quadrangle of any order as two facets over
// its corners, each with its normal; coordinates are multiplied by the
// scaling factor. Returns the number of facets. Throws std::runtime_error
// for a surface element of another kind, a coordinate the form cannot hold
// and when the file cannot be written; lets Interrupted through when the
// caller ends a long write.
std::int64_t WriteStlOfCurrentModel(const std::string& path, const std::string& solidName, bool binary,
                                    double scalingFactor = 1.0);

// Takes the listed nodes out of the node section of an ASCII MSH 4.1 file
// that gmsh wrote (nodes an element of the file uses stay); entity blocks
// left without nodes go, and the section's counts and tag bounds follow.
// Nothing is rewritten when no listed node is in the file. Throws
// std::runtime_error for a file in another format or one that cannot be
// read or written.
void LeaveNodesOutOfMshFile(const std::string& path, const NodeTagSet& leaveOut);

}  // namespace Vorn
