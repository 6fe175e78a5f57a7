#pragma once
// Whether a file that a writer without reliable failure reports (the
// kernel's STEP and STL writers, gmsh) wrote is complete, judged by what
// its format puts at its start and at its end. Each check reads with
// checked I/O and answers empty for a complete file, otherwise what is
// wrong with it ("it ends in the middle of its data"), naming no path.
// They suit StagedWrite::Commit.
#include <cstdint>
#include <string>

namespace Vorn {

// ISO 10303-21: "ISO-10303-21;" at its start, "END-ISO-10303-21;" last.
std::string StepFileProblem(const std::string& path);

// STL: a binary file is its 84-byte headers and their 50-byte triangles,
// exactly (several solids written one after the other included); an ASCII
// file starts with "solid" and its last line starts with "endsolid". With
// expectedTriangles >= 0 a file must hold that many triangles; an ASCII
// file is then read whole, line by line, each facet its normal and an outer
// loop of three vertices (a chunk missing in its middle breaks them), asking
// the interruption check as it goes (core/Process/Interruption.h: throws
// Interrupted when it says to stop).
std::string StlFileProblem(const std::string& path, bool binary, std::int64_t expectedTriangles = -1);

// gmsh's MSH (ASCII or binary, version 2 or 4; version 1 alike, with its
// own section names): "$MeshFormat" first, and
// gmsh writes the sections of a mesh in a fixed order, leaving out those
// that would be empty: a file of a model with elements ends with the end
// line of its elements or of a section that follows them; without
// elements with that of its nodes, its entities or its format.
std::string MshFileProblem(const std::string& path, bool holdsElements);

}  // namespace Vorn
