#pragma once
// The kit fails some operations on purpose: what it cannot derive (sketcher
// command strings, an object's construction history, a pipe's path where no
// edge chain leads from one section to the next) and what it refuses (an
// expression that does not parse). It returns a null object and leaves the
// reason in its error code, which a caller from Python never sees. The
// kit's operation frame logs it (GEOM_IOperations::Run); the facades of those
// operations pass the result through unchanged and, when it is null and the
// kit has not logged why, log the reason once at ERROR under their own
// function name.
#include <string>

#include "core/Log/Log.h"
#include "geomkit/GEOM_IOperations.h"

namespace Vorn {

inline Handle(GEOM_Object) ReportKitFailure(const Handle(GEOM_Object)& result,
                                            GEOM_IOperations& kit, const char* function,
                                            const char* file, int line) {
    if (result.IsNull() && !kit.FailureLogged()) {
        // The log line names the operation already; the kit's reason often
        // starts with it too.
        std::string reason = kit.GetErrorCode();
        const std::string name = std::string(function).substr(std::string(function).rfind(':') + 1);
        if (reason.rfind(name + ": ", 0) == 0) {
            reason.erase(0, name.size() + 2);
        }
        Log::Error(reason.empty() ? std::string("the geometry kit gave no result") : reason,
                   function, file, line);
    }
    return result;
}

}  // namespace Vorn
