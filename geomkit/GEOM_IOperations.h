#pragma once
// Base of the kit's operation families: the engine, a done flag and an
// error code. An operation that fails returns a null handle (or false, 0, an
// empty sequence) and leaves the reason in the error code; it never lets an
// exception escape. Every operation refuses a NaN or infinite number among
// its arguments this way before it calls the kernel (PRIM_REQUIRE_FINITE in
// GEOMImpl_PrimTools.h). The frame that keeps exceptions in is written once,
// in Run below; the definitions live in GEOM_IOperations.cpp.
#include <string>
#include <type_traits>
#include <utility>

#include <Standard_Failure.hxx>
#include <TCollection_AsciiString.hxx>
#include <TopoDS_Shape.hxx>

#include "core/Process/Interruption.h"
#include "geomkit/GEOM_Engine.h"
#include "geomkit/GEOM_Object.h"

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
    // and the error code "Null shape result".
    Handle(GEOM_Object) MakeObject(const TopoDS_Shape& shape, int type = 1);

    // The value of an argument object; sets the error code and returns false
    // for a null handle or a null shape.
    bool GetShapeOf(const Handle(GEOM_Object)& object, TopoDS_Shape& shape,
                    const char* what = "argument");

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
    template <class Result, class Body>
    Result Run(Result failure, Body&& body) {
        try {
            return body();
        } catch (const Vorn::Interrupted&) {
            SetErrorCode("Interrupted");
            throw;
        } catch (...) {
            Fail();
            return failure;
        }
    }

    // The same with the value-initialised result as failure (a null handle,
    // false, 0, an empty collection), or nothing for an operation without a
    // result.
    template <class Body>
    auto Run(Body&& body) -> decltype(body()) {
        using Result = decltype(body());
        if constexpr (std::is_void_v<Result>) {
            try {
                body();
            } catch (const Vorn::Interrupted&) {
                SetErrorCode("Interrupted");
                throw;
            } catch (...) {
                Fail();
            }
        } else {
            return Run(Result(), std::forward<Body>(body));
        }
    }

    // Records the exception being handled as the error code (called from
    // Run's catch block).
    void Fail();

private:
    GEOM_Engine* myEngine;
    TCollection_AsciiString myErrorCode = KO;
};
