#pragma once
// Base of the kit's operation families: the engine, a done flag and an
// error code. An operation that fails returns a null handle (or false, 0, an
// empty sequence) and leaves the reason in the error code; it never lets an
// exception escape. One that ends with a null handle, which a caller from
// Python sees as None and nothing more, also logs the reason at ERROR (Run). Every operation refuses a NaN or infinite number among
// its arguments this way before it calls the kernel (PRIM_REQUIRE_FINITE in
// GEOMImpl_PrimTools.h). The frame that keeps exceptions in is written once,
// in Run below; the definitions live in GEOM_IOperations.cpp.
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <Standard_ErrorHandler.hxx>
#include <Standard_Failure.hxx>
#include <TCollection_AsciiString.hxx>
#include <TopoDS_Shape.hxx>

#include "core/Process/Interruption.h"
#include "core/Process/KernelFaults.h"
#include "geomkit/GEOM_Engine.h"
#include "geomkit/GEOM_Object.h"

// Run's OCC_CATCH_SIGNALS is empty without it (the build defines it).
#if !defined(_WIN32) && !defined(OCC_CONVERT_SIGNALS)
#error "OCC_CONVERT_SIGNALS must be defined, as for the Open CASCADE libraries"
#endif

// Error codes. Constants rather than macros: Open CASCADE headers use OK as a
// parameter name, which a macro would rewrite.
inline constexpr const char OK[] = "PAL_NO_ERROR";
inline constexpr const char KO[] = "PAL_NOT_DONE_ERROR";
inline constexpr const char NOT_SUPPORTED_MSG[] = "Operation is not supported by this geometry kit";

class VORN_API GEOM_IOperations {
public:
    explicit GEOM_IOperations(GEOM_Engine* engine) : myEngine(engine) {}
    virtual ~GEOM_IOperations() = default;

    GEOM_Engine* GetEngine() const { return myEngine; }

    void SetErrorCode(const TCollection_AsciiString& code) { myErrorCode = code; }
    void SetErrorCode(const char* code) { myErrorCode = code ? code : ""; }
    void SetNotDone() { myErrorCode = KO; }
    char* GetErrorCode() { return const_cast<char*>(myErrorCode.ToCString()); }
    bool IsDone() const { return myErrorCode.IsEqual(OK); }

protected:
    // Wraps a computed shape as a new object: AddObject(type), a copy-driver
    // function of type 2, SetValue(shape). A null shape gives a null handle
    // and the error code "Null shape result". A shape the last AcceptResult
    // or AcceptChange accepted is marked checked on its object.
    Handle(GEOM_Object) MakeObject(const TopoDS_Shape& shape, int type = 1);

    // Whether the result of a modelling operation (a fillet, a chamfer, a
    // thick solid, an offset) is a sound shape: the shape checker the
    // imports use (GEOM_ResultCheck::Invalid) accepts it. Otherwise the
    // error code becomes "<operation>: Result shape is not valid (...)",
    // logged at ERROR, and the answer is false. The kernel's algorithms
    // sometimes finish without a failure and build a broken solid.
    bool AcceptResult(const TopoDS_Shape& result, const char* operation);

    // The same for the result of an operation that changes part of a sound
    // `input` and keeps the rest (a fillet, a chamfer): the shape checker
    // judges what the result does not share with the input
    // (GEOM_ResultCheck::InvalidChange), the whole result where it
    // shares no face. The input must be known sound (SoundInput).
    bool AcceptChange(const TopoDS_Shape& input, const TopoDS_Shape& result, const char* operation);

    // Whether the shape of `object` (read as `shape`) is sound, which an
    // operation that checks only what it changes needs to know before it
    // runs: the object says so when the kit checked its value already;
    // otherwise the shape checker judges it once and the object remembers
    // the verdict. A shape it rejects is refused: the error code becomes
    // "<operation>: the shape given is not valid (...)", logged at ERROR,
    // and the answer is false.
    bool SoundInput(const Handle(GEOM_Object)& object, const TopoDS_Shape& shape, const char* operation);

    // The same verdict without refusing: whether the shape of `object` (read
    // as `shape`, the object may be null) is sound; a shape the checker
    // rejects leaves its problem in `problem` when given.
    bool KnownSound(const Handle(GEOM_Object)& object, const TopoDS_Shape& shape, std::string* problem = nullptr);

    // The check of a result made from several inputs (a boolean, a split),
    // each an object and its shape: what the result does not share with the
    // inputs, as AcceptChange, where every input is sound (KnownSound); the
    // whole result, as AcceptResult, where one is not. A valid result is
    // accepted whatever its inputs were. Refuses as AcceptResult does.
    bool AcceptChangeOf(const std::vector<std::pair<Handle(GEOM_Object), TopoDS_Shape>>& inputs,
                        const TopoDS_Shape& result, const char* operation);

    // Refuses a result for `problem` in the same words; returns false.
    bool RefuseResult(const char* operation, const std::string& problem);

    // The value of an argument object; sets the error code and returns false
    // for a null handle or a null shape. Outside Run's frame (an operation
    // that reads its arguments before it runs) the refusal is logged at
    // ERROR under `operation` as the frame would.
    bool GetShapeOf(const Handle(GEOM_Object)& object, TopoDS_Shape& shape,
                    const char* what = "argument", const char* operation = __builtin_FUNCTION());

    // Runs the body of an operation, which leaves its own error code and
    // returns its own failure values. An exception it raises (Open CASCADE's
    // Standard_Failure, a std::exception, anything else) becomes the error
    // code, and the operation returns `failure`. An interruption
    // (core/Process/Interruption.h) is no failure of the operation: it
    // reaches the caller that asked for it.
    //   return Run([&]() -> Handle(GEOM_Object) { ...; return MakeObject(s); });
    //   return Run(-1.0, [&]() -> double { ... });
    // The body's return type is written out because its early refusals
    // (PRIM_REFUSE_IF and the like) return `{}`.
    //
    // A fault inside the kernel while the body runs (an access violation and
    // the like, core/Process/KernelFaults.h) fails the operation the same
    // way, whatever the body returned: the error code names the operation
    // (`operation`, the calling member's name unless given) and the fault,
    // and the outermost frame logs once at ERROR that the kernel's state may
    // be damaged.
    //
    // An operation whose result is a handle (an object, a list) and that
    // ends with a null one, refused or failed, says why: the outermost frame
    // logs its error code at ERROR under `operation`, unless the reason was
    // logged already (RefuseResult, SoundInput, a fault). A refusal that an
    // operation of the kit meets inside another, which goes on without it,
    // is not logged.
    template <class Result, class Body>
    Result Run(Result failure, Body&& body, const char* operation = __builtin_FUNCTION()) {
        Vorn::KernelFaultScope faults;
        const Frame frame;
        try {
            OCC_CATCH_SIGNALS
            Result result = body();
            if (!faults.Caught()) {
                if constexpr (IsHandle<Result>::value) {
                    if (result.IsNull() && frame.Outermost()) ReportFailure(operation);
                }
                return result;
            }
        } catch (const Vorn::Interrupted&) {
            SetErrorCode("Interrupted");
            throw;
        } catch (...) {
            if (!faults.Caught()) {
                Fail();
                if constexpr (IsHandle<Result>::value) {
                    if (frame.Outermost()) ReportFailure(operation);
                }
                return failure;
            }
        }
        Faulted(operation, faults.Outermost());
        return failure;
    }

    // The same with the value-initialised result as failure (a null handle,
    // false, 0, an empty collection), or nothing for an operation without a
    // result.
    template <class Body>
    auto Run(Body&& body, const char* operation = __builtin_FUNCTION()) -> decltype(body()) {
        using Result = decltype(body());
        if constexpr (std::is_void_v<Result>) {
            Run(
                false,
                [&]() -> bool {
                    body();
                    return true;
                },
                operation);
        } else {
            return Run(Result(), std::forward<Body>(body), operation);
        }
    }

    // Records the exception being handled as the error code (called from
    // Run's catch block).
    void Fail();

    // Records a fault caught while the body of `operation` ran (called by
    // Run); `log` for the outermost frame.
    void Faulted(const char* operation, bool log);

public:
    // Whether the error code is the reason the kit last logged at ERROR on
    // this thread, during the outermost operation that ran last: a caller
    // that reports a failure itself need not log it again.
    bool FailureLogged() const;

protected:
    // Logs the error code at ERROR under `operation` unless it was logged
    // already or says the operation was done (called by Run).
    void ReportFailure(const char* operation);

    // Sets the error code to "<operation>: <reason>" and logs the reason at
    // ERROR under `operation`.
    void RefuseLogged(const char* operation, const std::string& reason);

    // The nesting of Run's frames on this thread: the outermost frame is the
    // operation its caller asked for, and it starts with nothing logged.
    class VORN_API Frame {
    public:
        Frame();
        ~Frame();
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;
        bool Outermost() const { return myOutermost; }

    private:
        bool myOutermost;
    };

    template <class T>
    struct IsHandle : std::false_type {};
    template <class T>
    struct IsHandle<opencascade::handle<T>> : std::true_type {};

private:
    GEOM_Engine* myEngine;
    TCollection_AsciiString myErrorCode = KO;
    TopoDS_Shape myAccepted;  // what the last check accepted, until MakeObject
};
