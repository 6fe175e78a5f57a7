#include "geomkit/GEOM_IOperations.h"

#include <exception>
#include <string>

#include "core/Log/Log.h"
#include "geomkit/GEOMImpl_CopyDriver.h"
#include "geomkit/STEPPlugin_ResultCheck.h"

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

bool GEOM_IOperations::AcceptResult(const TopoDS_Shape& result, const char* operation) {
    const std::string problem = STEPPlugin_ResultCheck::Invalid(result);
    return problem.empty() || RefuseResult(operation, problem);
}

bool GEOM_IOperations::RefuseResult(const char* operation, const std::string& problem) {
    const std::string reason = "Result shape is not valid (" + problem + ")";
    SetErrorCode(TCollection_AsciiString(operation) + ": " + reason.c_str());
    Vorn::Log::Error(reason, operation, __FILE__, __LINE__);
    return false;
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

void GEOM_IOperations::Faulted(const char* operation, bool log) {
    const std::string fault = std::string("a fault inside Open CASCADE (") +
                              Vorn::KernelFaultScope::LastFault() + ") ended the operation";
    SetErrorCode(TCollection_AsciiString(operation) + ": " + fault.c_str());
    if (log) {
        // The log line names the operation already.
        Vorn::Log::Error(fault +
                             "; the geometry kernel's state may be damaged: save your work under "
                             "a new name and start a new session",
                         operation, __FILE__, __LINE__);
    }
}
