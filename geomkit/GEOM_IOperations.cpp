/*
 * Defines the checking and error reporting of the operations base. An acceptance by AcceptResult
 * or AcceptChange is held in myAccepted until the next MakeObject, which marks its object checked
 * only for that same shape. A thread-local frame depth and last-logged code let the outermost Run
 * frame log a failure once. RefuseLogged, ReportFailure and Faulted record what they logged, and
 * FailureLogged compares the error code with it. Fail and Faulted turn exceptions and kernel
 * faults into error codes.
 */
#include "geomkit/GEOM_IOperations.h"

#include <exception>
#include <string>

#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include "core/Log/Log.h"
#include "geomkit/GEOMImpl_CopyDriver.h"
#include "geomkit/GEOM_ResultCheck.h"

Handle(GEOM_Object) GEOM_IOperations::MakeObject(const TopoDS_Shape& shape, int type) {
    if (shape.IsNull()) {
        SetErrorCode("Null shape result");
        return Handle(GEOM_Object)();
    }
    Handle(GEOM_Object) object = myEngine->AddObject(type);
    // SetValue sets the object's value and clears its checked flag, which the next step may set
    // again.
    Handle(GEOM_Function) function = object->AddFunction(GEOMImpl_CopyDriver::GetID(), 2, false);
    function->SetValue(shape);
    // The verdict carries over only if this shape equals the accepted one (same TShape, location
    // and orientation). A check followed by another shape leaves the object unchecked.
    if (!myAccepted.IsNull() && shape.IsEqual(myAccepted)) {
        object->SetValueChecked();
    }
    // Cleared even when unused, so a later MakeObject cannot inherit this acceptance.
    myAccepted.Nullify();
    SetErrorCode(OK);
    return object;
}

bool GEOM_IOperations::AcceptResult(const TopoDS_Shape& result, const char* operation) {
    // Cleared first so a refused result leaves nothing accepted.
    myAccepted.Nullify();
    const std::string problem = GEOM_ResultCheck::Invalid(result);
    if (!problem.empty()) {
        return RefuseResult(operation, problem);
    }
    myAccepted = result;
    return true;
}

bool GEOM_IOperations::AcceptChange(const TopoDS_Shape& input, const TopoDS_Shape& result,
                                    const char* operation) {
    myAccepted.Nullify();
    const std::string problem = GEOM_ResultCheck::InvalidChange(input, result);
    if (!problem.empty()) {
        return RefuseResult(operation, problem);
    }
    myAccepted = result;
    return true;
}

bool GEOM_IOperations::KnownSound(const Handle(GEOM_Object)& object, const TopoDS_Shape& shape,
                                  std::string* problem) {
    // If the caller's shape differs from the object's value, the object's flag is neither read nor
    // set.
    const bool same = !object.IsNull() && object->GetValue().IsEqual(shape);
    if (same && object->IsValueChecked()) {
        return true;
    }
    // The checker runs only when the object cannot vouch for the shape. A sound verdict is stored
    // only when the shape is the object's value.
    const std::string found = GEOM_ResultCheck::Invalid(shape);
    if (!found.empty()) {
        if (problem != nullptr) *problem = found;
        return false;
    }
    if (same) {
        object->SetValueChecked();
    }
    return true;
}

bool GEOM_IOperations::SoundInput(const Handle(GEOM_Object)& object, const TopoDS_Shape& shape,
                                  const char* operation) {
    std::string problem;
    if (!KnownSound(object, shape, &problem)) {
        RefuseLogged(operation, "the shape given is not valid (" + problem + ")");
        return false;
    }
    return true;
}

bool GEOM_IOperations::AcceptChangeOf(const std::vector<std::pair<Handle(GEOM_Object), TopoDS_Shape>>& inputs,
                                      const TopoDS_Shape& result, const char* operation) {
    BRep_Builder builder;
    TopoDS_Compound all;
    builder.MakeCompound(all);
    for (const auto& [object, shape] : inputs) {
        // One input not shown sound sends the whole result to AcceptResult, and the inputs
        // gathered so far are dropped. Earlier inputs may already have been marked checked by
        // KnownSound.
        if (!KnownSound(object, shape)) {
            return AcceptResult(result, operation);
        }
        // This compound of all inputs is what InvalidChange compares the result's faces against.
        builder.Add(all, shape);
    }
    return AcceptChange(all, result, operation);
}

bool GEOM_IOperations::RefuseResult(const char* operation, const std::string& problem) {
    myAccepted.Nullify();
    RefuseLogged(operation, "Result shape is not valid (" + problem + ")");
    return false;
}

namespace {

// The depth of Run's frames on this thread, and the error code the kit last
// logged on it during the outermost one.
thread_local int theFrameDepth = 0;
thread_local TCollection_AsciiString theLoggedCode;

}  // namespace

// Post-increment: the first frame on a thread sees 0, is outermost and forgets the last logged
// code; nested frames see 1 or more.
GEOM_IOperations::Frame::Frame() : myOutermost(theFrameDepth++ == 0) {
    if (myOutermost) {
        theLoggedCode.Clear();
    }
}

// Runs during unwinding too, so the depth stays balanced when the body throws.
GEOM_IOperations::Frame::~Frame() { --theFrameDepth; }

bool GEOM_IOperations::FailureLogged() const {
    // An empty logged code never matches, so a failure counts as logged only if it was recorded
    // during this outermost frame.
    return !theLoggedCode.IsEmpty() && myErrorCode.IsEqual(theLoggedCode);
}

void GEOM_IOperations::RefuseLogged(const char* operation, const std::string& reason) {
    SetErrorCode(TCollection_AsciiString(operation) + ": " + reason.c_str());
    Vorn::Log::Error(reason, operation, __FILE__, __LINE__);
    // Recorded so the outermost frame's ReportFailure skips this reason.
    theLoggedCode = myErrorCode;
}

void GEOM_IOperations::ReportFailure(const char* operation) {
    if (IsDone() || FailureLogged()) {
        return;
    }
    // The log line names the operation already; the reason often starts
    // with it too.
    std::string reason = myErrorCode.ToCString();
    const std::string prefix = std::string(operation) + ": ";
    // Checks for a prefix: operation "Fillet" and code "Fillet: bad edge" log "bad edge".
    if (reason.rfind(prefix, 0) == 0) {
        reason.erase(0, prefix.size());
    }
    // An empty code or plain KO gives no reason, so a generic one is logged.
    if (reason.empty() || myErrorCode.IsEqual(KO)) {
        reason = "the operation was not done";
    }
    Vorn::Log::Error(reason, operation, __FILE__, __LINE__);
    theLoggedCode = myErrorCode;
}

bool GEOM_IOperations::GetShapeOf(const Handle(GEOM_Object)& object, TopoDS_Shape& shape,
                                  const char* what, const char* operation) {
    if (!object.IsNull()) {
        shape = object->GetValue();
        if (!shape.IsNull()) {
            return true;
        }
    }
    SetErrorCode(TCollection_AsciiString(object.IsNull() ? "Null object given as " : "Null shape given as ") + what);
    // Outside any Run frame nothing else would log, so the code is reported now, as a new
    // outermost frame would.
    if (theFrameDepth == 0) {
        theLoggedCode.Clear();
        ReportFailure(operation);
    }
    return false;
}

void GEOM_IOperations::Fail() {
    try {
        // Rethrows the exception being handled; only valid inside a catch block.
        throw;
    } catch (const Standard_Failure& f) {
        const char* msg = f.GetMessageString();
        // A missing or empty message falls back to the exception's type name.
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
        // Recorded before logging so the frame's own report skips this code; inner fault scopes
        // only set the code.
        theLoggedCode = myErrorCode;
        // The log line names the operation already.
        Vorn::Log::Error(fault +
                             "; the geometry kernel's state may be damaged: save your work under "
                             "a new name and start a new session",
                         operation, __FILE__, __LINE__);
    }
}
