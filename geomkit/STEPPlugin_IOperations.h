#pragma once
// The STEP plug-in of the kit: reading and writing STEP files.
//
// Conventions:
// - Imported shapes are in millimetres unless the caller asks to keep the
//   file's own units; ExportSTEP writes in the unit given (1: millimetres).
// - The translator's messages never reach standard output: it runs with
//   Open CASCADE's default messenger silenced.
// - ImportSTEPByHierarchy reports one entry per product of the file: its
//   name, its path in the assembly tree (product names joined by "/", from
//   the root), whether it is an assembly, and an object holding its shape
//   (an assembly: the compound of its placed components; a part: its shape
//   in its own coordinates). At most MaxHierarchyEntries entries are
//   reported, so that callers' flag arrays of that size are never overrun.
// - Files from outside may be damaged. Both imports first refuse a file with
//   a number that is not finite (an overflowing exponent such as 1.E999, a
//   NAN or INF token; a binary literal, hexadecimal digits between two
//   quotes, hides nothing, and a quote that opens none is skipped alone):
//   no translation or healing sees it. They then
//   translate in a child process (core/Process/IsolatedCall.h), which hands
//   the shapes, names and paths back as a BinTools stream (exact); a crash,
//   a CPU time or stall limit or a memory cap in the child fails the import,
//   and the calling process, the engine and every object keep as they were.
//   The limits (geomkit/IsolatedRead.h): 120 s of CPU time plus 60 s per
//   MiB of file, 600 s without any CPU time, and 2 GiB plus 64 bytes per
//   byte of file above what the caller has mapped. Ctrl-C (the interruption
//   check) ends the child at once and reaches the caller as Interrupted.
//   A failure gives the null object (or no entries) and an error code that
//   names the file and the reason, in one line; nothing is logged here. A
//   file that cannot be opened gives the system's reason ("Cannot open STEP
//   file F: No such file or directory", "...: Permission denied", "...: it
//   is a folder"). Otherwise the
//   reason is the reader's: "Cannot read STEP file F: " and the file is
//   empty, it is not a STEP file (it does not begin with the header
//   ISO-10303-21), or the parser's first error with the line of the file it
//   names ("Line 36: Incorrect syntax: ..."); "No shape in STEP file F: " and
//   what was lost with what the reader or the translator recorded, else the
//   reader's first failure ("the translator gives no reason; the reader
//   recorded: line 16 (#5 ...): ..."), or "the file declares no shape". The
//   child hands over what the reader recorded as soon as it has read the
//   file, so that a crash of the translator says what led there: "The STEP
//   translator crashed on F (...) after the reader recorded: Line 418:
//   Incorrect syntax: ...".
// - The translated result is checked in the child
//   (geomkit/STEPPlugin_ResultCheck.h; the shape's own soundness by
//   geomkit/GEOM_ResultCheck.h). A number of the result that is not
//   finite or lies beyond 1e100 refuses the import (null object, an error
//   code naming the file and, when the file shows it, the line). An import
//   is partial, not a success, when geometry the file describes is missing
//   from the result or what all of it depends on is lost: an entity of a
//   B-rep or a component's placement is damaged (the reader could not read
//   more of it than a text, it refers to an instance that is lost, or the
//   translator could not build it), the length unit is lost (or the angle
//   unit where the geometry holds an angle), a solid, shell, face or edge
//   the file holds did not come back, a solid or surface model the file
//   declares came back lost, as loose faces or with fewer faces, or the
//   shape checker rejects a part. The rest is returned, IsDone is false and
//   the error code names the file and what was lost, in the user's words
//   ("... imported in part: 1 of 23 faces could not be read, first at line
//   134 (#107 EDGE_LOOP): ...; solid 'plate' came back as 16 loose faces";
//   "products not transferred: 'NUT'"; "the length unit (#238
//   CONVERSION_BASED_UNIT 'INCH' at line 240) could not be read: every
//   length is off by its factor (...)"). What the reader repaired without
//   losing geometry (names and other texts not written as quoted strings,
//   which it reads as empty; a syntax error it read past) and what it could
//   not read of what no geometry depends on (a product's data, a solid angle
//   unit), when every solid, shell, face and edge came back, leave the
//   import a success and are told by GetRepairs. Failures recorded on
//   entities the geometry does not use (styles, colours, annotations) leave
//   the import a success with nothing to tell.
#include <string>
#include <vector>

#include <TColStd_HSequenceOfTransient.hxx>
#include <TCollection_AsciiString.hxx>
#include <TopoDS_Shape.hxx>

#include "geomkit/GEOM_IOperations.h"

class VORN_API STEPPlugin_IOperations : public GEOM_IOperations {
public:
    explicit STEPPlugin_IOperations(GEOM_Engine* engine);
    ~STEPPlugin_IOperations() override;

    enum LengthUnit {
        LengthUnit_Meter = 0,
        LengthUnit_Millimeter = 1,
        LengthUnit_Centimeter = 2,
        LengthUnit_Micrometer = 3,
        LengthUnit_Inch = 4,
        LengthUnit_Foot = 5,
        LengthUnit_Kilometer = 6
    };

    // The entry count is returned as an unsigned short: its whole range.
    static const int MaxHierarchyEntries = 65535;

    // Writes the object's shape to the file (replacing an existing file) in
    // the given LengthUnit. Sets the error code when writing fails, and
    // writes nothing when the shape holds nothing to write (NothingToWrite).
    // Ctrl-C (core/Process/Interruption.h) is asked while the shape is
    // translated and while the file is written
    // (geomkit/STEPPlugin_FileWriter.h): Interrupted, with the error code
    // "Interrupted" and the file partly written; what the translation had
    // built is freed after the interruption has reached the caller
    // (Interruption::LeaveBehind).
    void ExportSTEP(const Handle(GEOM_Object)& theOriginal, const TCollection_AsciiString& theFileName,
                    int theUnit);

    // Why a STEP or STL file of the shape would hold nothing: a null shape,
    // or one without a single vertex (an empty compound, a compound of
    // empty compounds); nullptr when there is something to write (a lone
    // vertex or edge is written as such).
    static const char* NothingToWrite(const TopoDS_Shape& theShape);

    // Reads the whole file as one object, stored in theResult (a null handle
    // when nothing could be read). theIsMillimetres: convert lengths to
    // millimetres (otherwise the file's unit is kept). theIsCreateAssemblies:
    // the returned sequence holds, after the main object, one object per
    // top-level component of the assembly; otherwise only the main object.
    Handle(TColStd_HSequenceOfTransient) ImportSTEP(Handle(GEOM_Object)& theResult,
                                                    const TCollection_AsciiString& theFileName,
                                                    bool theIsMillimetres, bool theIsCreateAssemblies);

    // Appends one entry per product to theObjects (created when null),
    // theNames and theTexts, writes theIsAssembly[i] for entry i and returns
    // the number of entries (0 on failure). theIsAssembly may be null.
    unsigned short ImportSTEPByHierarchy(const TCollection_AsciiString& theFileName, bool* theIsAssembly,
                                         Handle(TColStd_HSequenceOfTransient)& theObjects,
                                         std::vector<std::string>& theNames,
                                         std::vector<std::string>& theTexts, bool theIsMillimetres);

    // A new object holding the shape.
    Handle(GEOM_Object) _copyShape(const TopoDS_Shape& theShape);

    // What the last import repaired in a file it imported whole (IsDone
    // true), in one line naming the file, for a warning: "STEP file F
    // imported whole; the reader repaired 2614 texts ...", "STEP file F
    // imported whole; the reader could not read what no geometry depends
    // on, line 16 (#5 PRODUCT_DEFINITION): ...; all the file describes came
    // back (...)"; "" when it repaired nothing or the import failed or was
    // partial.
    const std::string& GetRepairs() const { return myRepairs; }

private:
    std::string myRepairs;
};
