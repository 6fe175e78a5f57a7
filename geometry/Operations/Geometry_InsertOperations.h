#pragma once
// Facade over the kit's GEOMImpl_IInsertOperations: copying, importing and exporting, reading
// values, restoring a shape from a stream, textures. Every method calls the kit operation of the
// same name with its own arguments and returns the kit's result unchanged; nothing is checked,
// logged or caught here.
#include <list>
#include <sstream>

#include <Standard_Handle.hxx>
#include <TCollection_AsciiString.hxx>
#include <TColStd_HArray1OfByte.hxx>
#include <TColStd_HSequenceOfTransient.hxx>

#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOMImpl_IInsertOperations.h"
#include "geomkit/GEOM_Object.h"

namespace Vorn {

class GeometryInsertOperations {
public:
    GeometryInsertOperations();
    ~GeometryInsertOperations();

    Handle(GEOM_Object) MakeCopy(Handle(GEOM_Object) theOriginal);
    Handle(TColStd_HSequenceOfTransient) Import(const TCollection_AsciiString& theFileName,
                                                const TCollection_AsciiString& theFormatType);
    TCollection_AsciiString ReadValue(const TCollection_AsciiString& theFileName,
                                      const TCollection_AsciiString& theFormatType,
                                      const TCollection_AsciiString& theParameterName);
    void Export(Handle(GEOM_Object) theOriginal, const TCollection_AsciiString& theFileName,
                const TCollection_AsciiString& theFormatType);
    Handle(GEOM_Object) RestoreShape(std::istringstream& theStream);
    int LoadTexture(const TCollection_AsciiString& theTextureFile);
    int AddTexture(int theWidth, int theHeight, const Handle(TColStd_HArray1OfByte)& theTexture);
    Handle(TColStd_HArray1OfByte) GetTexture(int theTextureID, int& theWidth, int& theHeight);
    std::list<int> GetAllTextures();

private:
    GEOMImpl_Gen* myEngine;
    GEOM_Engine* myKernelEngine;
    GEOMImpl_IInsertOperations* myOperations;
};

}  // namespace Vorn
