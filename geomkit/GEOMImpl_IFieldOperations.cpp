/*
 * Creates, counts and looks up named fields attached to shapes. Each shape's fields are kept in
 * myFields under the text of the shape's entry. CreateField checks the name, type code, dimension
 * and component names, and refuses a name the shape already uses. It then registers a new field
 * object with the engine, links it to the shape as a sub-object and appends it to the shape's
 * list. The read methods search the same map, so a shape that has no list there has no fields.
 * Every method starts with the error code KO and sets OK only on success.
 */
#include "geomkit/GEOMImpl_IFieldOperations.h"

Handle(GEOM_Field) GEOMImpl_IFieldOperations::CreateField(
    const Handle(GEOM_Object)& theShape, const char* theName, int theType, int theDimension,
    const Handle(TColStd_HArray1OfExtendedString)& theComponentNames) {
    SetErrorCode(KO);
    TopoDS_Shape shape;
    if (!GetShapeOf(theShape, shape, "shape")) {
        return nullptr;
    }
    return Run([&]() -> Handle(GEOM_Field) {
        if (theName == nullptr || *theName == '\0') {
            SetErrorCode("A field needs a name");
            return nullptr;
        }
        if (theType < 0 || theType > 3) {
            SetErrorCode("The field type must be 0 (bool), 1 (int), 2 (double) or 3 (string)");
            return nullptr;
        }
        if (theDimension < -1 || theDimension > 3) {
            SetErrorCode("The field dimension must lie between -1 and 3");
            return nullptr;
        }
        if (theComponentNames.IsNull() || theComponentNames->Length() < 1) {
            SetErrorCode("A field needs at least one component");
            return nullptr;
        }
        // operator[] creates an empty list the first time a shape is seen, so a validated creation
        // always has a list to append to. The reference stays valid while the map grows, because
        // std::map nodes never move.
        std::vector<Handle(GEOM_Field)>& fields = myFields[theShape->GetEntry().ToCString()];
        for (const Handle(GEOM_Field)& field : fields) {
            // A duplicate name is refused before anything is registered with the engine, so a
            // failed call leaves no new object behind.
            if (field->GetName() == theName) {
                SetErrorCode("The shape already has a field of this name");
                return nullptr;
            }
        }
        Handle(GEOM_Field) field = new GEOM_Field();
        field->SetEntry(GetEngine()->AddObject(GEOM_FIELD_OBJ)->GetEntry());
        field->SetName(theName);
        field->myShape = theShape;
        theShape->AddSubObject(field.get());
        field->myDataType = theType;
        field->myDimension = theDimension;
        for (int i = theComponentNames->Lower(); i <= theComponentNames->Upper(); ++i) {
            // Each extended-string name becomes ASCII, with every non-ASCII character replaced by
            // '?'.
            field->myComponents.push_back(TCollection_AsciiString(theComponentNames->Value(i), '?'));
        }
        fields.push_back(field);
        SetErrorCode(OK);
        return field;
    });
}

int GEOMImpl_IFieldOperations::CountFields(const Handle(GEOM_Object)& theShape) {
    SetErrorCode(KO);
    if (theShape.IsNull()) {
        SetErrorCode("Null object given as shape");
        return 0;
    }
    auto it = myFields.find(theShape->GetEntry().ToCString());
    SetErrorCode(OK);
    // find is used instead of operator[] so that counting does not insert empty lists. A shape
    // never passed to CreateField counts 0.
    return it == myFields.end() ? 0 : static_cast<int>(it->second.size());
}

Handle(TColStd_HSequenceOfTransient) GEOMImpl_IFieldOperations::GetFields(const Handle(GEOM_Object)& theShape) {
    SetErrorCode(KO);
    if (theShape.IsNull()) {
        SetErrorCode("Null object given as shape");
        return nullptr;
    }
    // A shape without fields gets an empty sequence, not a null handle.
    Handle(TColStd_HSequenceOfTransient) result = new TColStd_HSequenceOfTransient();
    auto it = myFields.find(theShape->GetEntry().ToCString());
    if (it != myFields.end()) {
        for (const Handle(GEOM_Field)& field : it->second) {
            result->Append(field);
        }
    }
    SetErrorCode(OK);
    return result;
}

Handle(GEOM_Field) GEOMImpl_IFieldOperations::GetField(const Handle(GEOM_Object)& theShape, const char* theName) {
    SetErrorCode(KO);
    if (theShape.IsNull()) {
        SetErrorCode("Null object given as shape");
        return nullptr;
    }
    if (theName == nullptr) {
        SetErrorCode("Null field name");
        return nullptr;
    }
    auto it = myFields.find(theShape->GetEntry().ToCString());
    if (it != myFields.end()) {
        for (const Handle(GEOM_Field)& field : it->second) {
            if (field->GetName() == theName) {
                SetErrorCode(OK);
                return field;
            }
        }
    }
    // A null name is refused above. An empty name simply finds nothing, because CreateField never
    // stores one.
    SetErrorCode("The shape has no field of this name");
    return nullptr;
}
