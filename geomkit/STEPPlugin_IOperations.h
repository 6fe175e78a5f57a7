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
    // the given LengthUnit. Sets the error code when writing fails.
    void ExportSTEP(const Handle(GEOM_Object)& theOriginal, const TCollection_AsciiString& theFileName,
                    int theUnit);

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
};
