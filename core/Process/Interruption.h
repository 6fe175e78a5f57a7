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
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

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

    // What a step that was told to stop leaves half built can take longer to
    // free than the stop may (the translated model of a large STEP export:
    // a third of a second and more). Such a step hands it over here before
    // it throws Interrupted, and it is freed after the interruption has
    // reached the caller: by FreeLeftovers(), which the caller that set the
    // check calls once it has passed the interruption on (the Python module
    // right after it has raised the exception), and which a step that may
    // leave something calls before it starts. Nothing else holds what is
    // handed over; it is freed on the thread that calls FreeLeftovers().
    static void LeaveBehind(std::shared_ptr<void> leftovers);
    static void FreeLeftovers();
};

// A long step of the engine that runs on the calling thread with no wait of
// its own that a signal breaks (a written file read back, a shape read back
// from its bytes, a survey of a shape's faces) asks the check as it goes:
// Pass() at each of its steps asks at the first one and then at most every
// 50 ms (a step costs a clock reading), and throws Interrupted once the
// check says to stop. Requested() gives the same answer without throwing,
// for a third-party algorithm's break query. Only the thread that made the
// poll asks the check (it may need what that thread holds: the Python
// module's check takes the interpreter lock, which the calling thread holds
// while a worker runs); another thread gets the answer given so far.
class VORN_API InterruptionPoll {
public:
    InterruptionPoll();
    void Pass();
    bool Requested();
    // Whether the check has said to stop (asks nothing).
    bool Stopped() const { return m_stopped.load(); }

private:
    std::thread::id m_owner;
    std::chrono::steady_clock::time_point m_next;  // the check is not asked before this
    std::atomic<bool> m_stopped{false};
};

}  // namespace Vorn
