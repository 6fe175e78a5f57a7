/*
 * Defines the insert wrapper: the constructor looks up the kit engine and its insert-operation
 * object, and each method passes its arguments to that object and returns its result.
 */
#include "geometry/Operations/Geometry_InsertOperations.h"

namespace Vorn {

GeometryInsertOperations::GeometryInsertOperations()
    : myEngine(GEOMImpl_Gen::GetGeometryEngine()),
      myKernelEngine(GEOM_Engine::GetEngine()),
      myOperations(myEngine->GetIInsertOperations()) {}

GeometryInsertOperations::~GeometryInsertOperations() {}

Handle(GEOM_Object) GeometryInsertOperations::MakeCopy(Handle(GEOM_Object) theOriginal) {
    return myOperations->MakeCopy(theOriginal);
}

Handle(TColStd_HSequenceOfTransient) GeometryInsertOperations::Import(
    const TCollection_AsciiString& theFileName, const TCollection_AsciiString& theFormatType) {
    return myOperations->Import(theFileName, theFormatType);
}

TCollection_AsciiString GeometryInsertOperations::ReadValue(const TCollection_AsciiString& theFileName,
                                                            const TCollection_AsciiString& theFormatType,
                                                            const TCollection_AsciiString& theParameterName) {
    return myOperations->ReadValue(theFileName, theFormatType, theParameterName);
}

void GeometryInsertOperations::Export(Handle(GEOM_Object) theOriginal,
                                      const TCollection_AsciiString& theFileName,
                                      const TCollection_AsciiString& theFormatType) {
    myOperations->Export(theOriginal, theFileName, theFormatType);
}

// The stream is a non-const reference, so any reading the kit does advances the caller's stream.
Handle(GEOM_Object) GeometryInsertOperations::RestoreShape(std::istringstream& theStream) {
    return myOperations->RestoreShape(theStream);
}

int GeometryInsertOperations::LoadTexture(const TCollection_AsciiString& theTextureFile) {
    return myOperations->LoadTexture(theTextureFile);
}

// Width and height are passed as separate ints beside the byte array; nothing here compares them
// with the array's length.
int GeometryInsertOperations::AddTexture(int theWidth, int theHeight,
                                         const Handle(TColStd_HArray1OfByte)& theTexture) {
    return myOperations->AddTexture(theWidth, theHeight, theTexture);
}

// theWidth and theHeight are non-const references handed to the kit next to the ID. The texture
// data itself comes back as a byte-array handle.
Handle(TColStd_HArray1OfByte) GeometryInsertOperations::GetTexture(int theTextureID, int& theWidth,
                                                                   int& theHeight) {
    return myOperations->GetTexture(theTextureID, theWidth, theHeight);
}

std::list<int> GeometryInsertOperations::GetAllTextures() {
    return myOperations->GetAllTextures();
}

}  // namespace Vorn
