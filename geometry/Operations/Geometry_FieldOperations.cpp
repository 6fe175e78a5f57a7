/*
 * Defines the field wrapper: the constructor fetches the kit engine and its field-operation
 * object, and each method passes straight through to that object.
 */
#include "geometry/Operations/Geometry_FieldOperations.h"

namespace Vorn {

// Members are initialised in declaration order, and myOperations reads myEngine. myEngine must
// therefore stay declared before myOperations in the header.
GeometryFieldOperations::GeometryFieldOperations()
    : myEngine(GEOMImpl_Gen::GetGeometryEngine()),
      myKernelEngine(GEOM_Engine::GetEngine()),
      myOperations(myEngine->GetIFieldOperations()) {}

GeometryFieldOperations::~GeometryFieldOperations() {}

Handle(GEOM_Field) GeometryFieldOperations::CreateField(
    const Handle(GEOM_Object)& theShape, const char* theName, int theType, int theDimension,
    const Handle(TColStd_HArray1OfExtendedString)& theComponentNames) {
    return myOperations->CreateField(theShape, theName, theType, theDimension, theComponentNames);
}

int GeometryFieldOperations::CountFields(const Handle(GEOM_Object)& shape) {
    return myOperations->CountFields(shape);
}

Handle(TColStd_HSequenceOfTransient) GeometryFieldOperations::GetFields(const Handle(GEOM_Object)& shape) {
    return myOperations->GetFields(shape);
}

Handle(GEOM_Field) GeometryFieldOperations::GetField(const Handle(GEOM_Object)& shape, const char* name) {
    return myOperations->GetField(shape, name);
}

}  // namespace Vorn
