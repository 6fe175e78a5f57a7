#pragma once
// Copying, importing and exporting shapes, restoring a shape from a stream,
// textures.
//
// Formats of Import and Export: "STEP" (also "STP") and "BREP", any case.
// Textures are kept in memory by the family: width × height bits, one bit
// per pixel, rows padded to whole bytes, the first pixel in the highest bit.
// A texture file is text: one line per row of '0' and '1' characters.
#include <list>
#include <map>
#include <sstream>

#include <TColStd_HArray1OfByte.hxx>
#include <TColStd_HSequenceOfTransient.hxx>
#include <TCollection_AsciiString.hxx>

#include "geomkit/GEOM_IOperations.h"

class VORN_API GEOMImpl_IInsertOperations : public GEOM_IOperations {
public:
    explicit GEOMImpl_IInsertOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}

    // A new object holding a copy of the shape (geometry included).
    Handle(GEOM_Object) MakeCopy(Handle(GEOM_Object) theOriginal);
    // The objects read from the file: one object holding the whole content.
    // Import and RestoreShape throw SettingError, before anything is read,
    // when a limit variable of the environment holds a value it does not
    // take (IsolatedRead.h).
    Handle(TColStd_HSequenceOfTransient) Import(const TCollection_AsciiString& theFileName,
                                                const TCollection_AsciiString& theFormatType);
    // "LEN_UNITS" of a STEP file: the length unit name of the file (for
    // example "MM"); empty with an error code otherwise.
    TCollection_AsciiString ReadValue(const TCollection_AsciiString& theFileName,
                                      const TCollection_AsciiString& theFormatType,
                                      const TCollection_AsciiString& theParameterName);
    void Export(Handle(GEOM_Object) theOriginal, const TCollection_AsciiString& theFileName,
                const TCollection_AsciiString& theFormatType);
    // A shape in Open CASCADE's BRep text format.
    Handle(GEOM_Object) RestoreShape(std::istringstream& theStream);

    // Reads a texture file and stores it; its ID, or 0 on failure.
    int LoadTexture(const TCollection_AsciiString& theTextureFile);
    // Stores a texture of width × height bits (one bit per pixel, rows padded
    // to whole bytes) and returns its ID (from 1), 0 on failure.
    int AddTexture(int theWidth, int theHeight, const Handle(TColStd_HArray1OfByte)& theTexture);
    Handle(TColStd_HArray1OfByte) GetTexture(int theTextureID, int& theWidth, int& theHeight);
    std::list<int> GetAllTextures();

private:
    struct Texture {
        int width = 0;
        int height = 0;
        Handle(TColStd_HArray1OfByte) data;
    };
    std::map<int, Texture> myTextures;
};
