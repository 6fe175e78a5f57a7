#pragma once
// How a long wait of the engine (for a lock another process holds) lets its
// caller interrupt it. The engine knows nothing of its caller: the caller
// installs a check, called now and then while the engine waits, that says
// whether the wait is to end (the Python module installs one that runs
// Python's signal handlers, so that Ctrl-C ends the wait). A wait that the
// check ends throws Interrupted.
//
// Interrupted is not a std::exception on purpose: the handlers that turn a
// failure into a false result catch std::exception, and an interruption
// must reach the caller that asked for it (the Python module turns it into
// the exception that its check left, KeyboardInterrupt for Ctrl-C).
#include "core/Common/Export.h"

namespace Vorn {

struct Interrupted {};

// True when the wait is to end. Runs on the waiting thread.
using InterruptionCheck = bool (*)();

class VORN_API Interruption {
public:
    // Installs the process-wide check (nullptr removes it).
    static void SetCheck(InterruptionCheck check);
    // Throws Interrupted when the check says the wait is to end; does
    // nothing without a check.
    static void ThrowIfRequested();
    // The check's answer, for a caller that cannot throw where it asks (a
    // third-party algorithm's break query): false without a check.
    static bool Requested();
};

}  // namespace Vorn
