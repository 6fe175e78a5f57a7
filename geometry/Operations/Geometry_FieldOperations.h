#pragma once
// Facade over the kit's GEOMImpl_IFieldOperations: fields on shapes. Every method calls the kit
// operation of the same name with its own arguments and returns the kit's result unchanged;
// nothing is checked, logged or caught here.
#include <Standard_Handle.hxx>
#include <TColStd_HArray1OfExtendedString.hxx>
#include <TColStd_HSequenceOfTransient.hxx>

#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOMImpl_IFieldOperations.h"
#include "geomkit/GEOM_Field.h"
#include "geomkit/GEOM_Object.h"

namespace Vorn {

class GeometryFieldOperations {
public:
    GeometryFieldOperations();
    ~GeometryFieldOperations();

    Handle(GEOM_Field) CreateField(const Handle(GEOM_Object)& theShape, const char* theName, int theType,
                                   int theDimension,
                                   const Handle(TColStd_HArray1OfExtendedString)& theComponentNames);
    int CountFields(const Handle(GEOM_Object)& shape);
    Handle(TColStd_HSequenceOfTransient) GetFields(const Handle(GEOM_Object)& shape);
    Handle(GEOM_Field) GetField(const Handle(GEOM_Object)& shape, const char* name);

private:
    GEOMImpl_Gen* myEngine;
    GEOM_Engine* myKernelEngine;
    GEOMImpl_IFieldOperations* myOperations;
};

}  // namespace Vorn
