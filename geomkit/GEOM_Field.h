#pragma once
// A field on a shape: named values attached to sub-shapes of one dimension.
#include <vector>

#include <TColStd_HArray1OfExtendedString.hxx>
#include <TCollection_AsciiString.hxx>

#include "geomkit/GEOM_Object.h"

class GEOM_Field;
DEFINE_STANDARD_HANDLE(GEOM_Field, GEOM_BaseObject)

class VORN_API GEOM_Field : public GEOM_BaseObject {
public:
    GEOM_Field() : GEOM_BaseObject(GEOM_FIELD_OBJ) {}
    // Leaves the shape's list of sub-objects.
    ~GEOM_Field() override {
        if (!myShape.IsNull()) {
            myShape->RemoveSubObject(this);
        }
    }

    Handle(GEOM_Object) myShape;
    int myDataType = 0;
    int myDimension = 0;
    std::vector<TCollection_AsciiString> myComponents;

    DEFINE_STANDARD_RTTI_INLINE(GEOM_Field, GEOM_BaseObject)
};
