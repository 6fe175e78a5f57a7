#pragma once
// Fields on shapes: named value sets attached to the sub-shapes of one
// dimension of a shape.
//
// The family keeps the fields of each shape itself (by the shape's entry);
// a shape's field names are unique. Fields (and the shapes they refer to)
// live as long as the engine.
#include <map>
#include <string>
#include <vector>

#include <TColStd_HArray1OfExtendedString.hxx>
#include <TColStd_HSequenceOfTransient.hxx>

#include "geomkit/GEOM_Field.h"
#include "geomkit/GEOM_IOperations.h"

class VORN_API GEOMImpl_IFieldOperations : public GEOM_IOperations {
public:
    explicit GEOMImpl_IFieldOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}

    // theType: the value type (0 bool, 1 int, 2 double, 3 string);
    // theDimension: -1 the whole shape, 0 vertices, 1 edges, 2 faces,
    // 3 solids; at least one component name.
    Handle(GEOM_Field) CreateField(const Handle(GEOM_Object)& theShape, const char* theName,
                                   int theType, int theDimension,
                                   const Handle(TColStd_HArray1OfExtendedString)& theComponentNames);
    int CountFields(const Handle(GEOM_Object)& theShape);
    Handle(TColStd_HSequenceOfTransient) GetFields(const Handle(GEOM_Object)& theShape);
    Handle(GEOM_Field) GetField(const Handle(GEOM_Object)& theShape, const char* theName);

private:
    std::map<std::string, std::vector<Handle(GEOM_Field)>> myFields;
};
