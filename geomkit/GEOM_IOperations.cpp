#include "geomkit/GEOM_IOperations.h"

#include <exception>

#include "geomkit/GEOMImpl_CopyDriver.h"

Handle(GEOM_Object) GEOM_IOperations::MakeObject(const TopoDS_Shape& shape, int type) {
    if (shape.IsNull()) {
        SetErrorCode("Null shape result");
        return Handle(GEOM_Object)();
    }
    Handle(GEOM_Object) object = myEngine->AddObject(type);
    Handle(GEOM_Function) function = object->AddFunction(GEOMImpl_CopyDriver::GetID(), 2, false);
    function->SetValue(shape);
    SetErrorCode(OK);
    return object;
}

bool GEOM_IOperations::GetShapeOf(const Handle(GEOM_Object)& object, TopoDS_Shape& shape,
                                  const char* what) {
    if (object.IsNull()) {
        SetErrorCode(TCollection_AsciiString("Null object given as ") + what);
        return false;
    }
    shape = object->GetValue();
    if (shape.IsNull()) {
        SetErrorCode(TCollection_AsciiString("Null shape given as ") + what);
        return false;
    }
    return true;
}

void GEOM_IOperations::Fail() {
    try {
        throw;
    } catch (const Standard_Failure& f) {
        const char* msg = f.GetMessageString();
        SetErrorCode(msg && *msg ? msg : f.DynamicType()->Name());
    } catch (const std::exception& e) {
        SetErrorCode(e.what());
    } catch (...) {
        SetErrorCode("Unknown failure in geometry kernel");
    }
}
