#pragma once
// Runs a piece of work in a child process of its own, so that a crash, an
// endless loop or runaway memory inside a third-party reader (Open CASCADE's
// STEP translator and document reader among them) ends only the child. The
// child is a fork of the caller: it sees the caller's memory as it was at the
// call, runs the work on the calling thread only, hands a byte string back
// (or several, in parts: RunInParts) through a pipe and ends without running exit handlers. Nothing the child
// changes reaches the caller except that byte string (and what it wrote to
// files or the log).
//
// Platform mapping: fork, pipe, poll, setrlimit and clock_getcpuclockid are
// POSIX, wait4 (the child's CPU time once it ended) is BSD's and Linux's; on
// Windows the same contract would be a child process started on the engine
// with the work's input on its command line and the result on a pipe, in a
// job object with a per-process CPU time limit.
//
// Contract:
//  - work(payload, message) runs in the child. It returns true with its result
//    in payload, or false with a reason in message. An exception escaping it
//    (a std::exception, Open CASCADE's Standard_Failure or anything else) is a
//    failure whose message names the exception.
//  - Its time is bounded by what the child does, by up to three limits
//    (IsolatedLimits; a limit of 0 is none, and there must be a wall-time
//    limit, or both a CPU-time and a stall limit, so that every child ends):
//    - cpuSeconds caps the CPU time the child uses (RLIMIT_CPU, rounded up
//      to whole seconds, as the system counts it); a child stopped by it is
//      OutOfCpuTime. A busy machine slows such a child but does not make it
//      fail: only its own work counts.
//    - stallSeconds stops a child whose CPU time does not advance for that
//      long (blocked, stopped, waiting for nothing); what it hands over on
//      the pipe counts as progress too. The outcome is Stalled.
//    - wallSeconds stops the child after that much wall time however it
//      works (TimedOut). Run and RunInParts with timeLimitSeconds (> 0) are
//      this limit alone, as before.
//  - The caller's wait asks the interruption check (core/Process/
//    Interruption.h) at least every 100 ms, and at once when a signal breaks
//    its wait: when it asks to stop, the child is killed (SIGKILL) and
//    reaped, and Run throws Interrupted. The child ignores SIGINT (Ctrl-C on
//    a terminal reaches the whole process group): the caller decides, and a
//    caller that Ctrl-C ends takes its child with it (below). The child
//    itself runs without an interruption check.
//  - A child ended by a signal, or one that exits without handing back a whole
//    answer, is Crashed; the message names the signal or the exit status.
//  - A caller killed while it waits takes its child with it (the child gets
//    SIGKILL when its parent ends), so no orphan works on for nobody.
//  - Run itself never throws for the child's sake (only Interrupted, for
//    the caller's); NotStarted reports limits that are not numbers >= 0 or
//    bound no time, or that the pipe or the fork could not be had (message
//    from the system).
//  - Standard output, standard error and the log file are flushed before the
//    fork, so the child neither repeats nor loses the caller's pending output.
//  - Only one thread may call the engine at a time (as everywhere in the
//    system); the child must not rely on worker threads of the caller, which
//    a fork does not copy.
#include <functional>
#include <string>

#include "core/Common/Export.h"

namespace Vorn {

struct VORN_API IsolatedOutcome {
    enum class Status { Succeeded, Failed, Crashed, TimedOut, NotStarted, OutOfCpuTime, Stalled };
    Status status = Status::NotStarted;
    std::string payload;  // the work's result (Succeeded only)
    std::string message;  // why it did not succeed; empty on success
    double cpuSeconds = 0.0;  // the CPU time the child used (0 when not started)

    bool Succeeded() const { return status == Status::Succeeded; }
};

// The limits of one child (see the contract above); 0 is no limit.
struct VORN_API IsolatedLimits {
    double cpuSeconds = 0.0;        // CPU time the child may use
    double stallSeconds = 0.0;      // wall time it may go without using CPU time
    double wallSeconds = 0.0;       // wall time it may take, however it works
    std::size_t memoryBytes = 0;    // address space it may map
};

class VORN_API IsolatedCall {
public:
    using Work = std::function<bool(std::string& payload, std::string& message)>;

    static IsolatedOutcome Run(const Work& work, double timeLimitSeconds,
                               std::size_t memoryLimitBytes = 0);
    static IsolatedOutcome Run(const Work& work, const IsolatedLimits& limits);

    // The same, for work whose answer comes in parts: in the child,
    // send(part) hands a part to the caller at once (false when it cannot be
    // written), while the work goes on; in the caller, onPart(part) gets each
    // part as it arrives, in order, while the child still works, so that the
    // caller can take a part in (a shape to read back) beside the rest of the
    // work. A part is not an answer: the outcome is still the one the work
    // ends with, and the caller drops what it took from the parts unless it
    // is Succeeded. An exception from onPart stops the child and reaches the
    // caller once the child has ended.
    // beside(), when given, runs in the caller as soon as the child has
    // started (a check of the work's input that need not hold the child
    // back): a text from it stops the child, and the outcome is Failed with
    // that text as its message; "" lets the child go on. An exception from it
    // stops the child and reaches the caller once the child has ended.
    using Send = std::function<bool(const std::string& part)>;
    using PartWork = std::function<bool(const Send& send, std::string& payload, std::string& message)>;
    using PartReceived = std::function<void(const std::string& part)>;
    using Beside = std::function<std::string()>;

    static IsolatedOutcome RunInParts(const PartWork& work, const PartReceived& onPart, double timeLimitSeconds,
                                      std::size_t memoryLimitBytes = 0, const Beside& beside = Beside());
    static IsolatedOutcome RunInParts(const PartWork& work, const PartReceived& onPart, const IsolatedLimits& limits,
                                      const Beside& beside = Beside());

    // The address space the calling process has mapped now, in bytes (0 when
    // it cannot be read): the base that a memory limit of Run adds its
    // allowance to, since the child starts with the caller's mappings.
    // Platform mapping: /proc/self/statm on Linux.
    static std::size_t AddressSpaceInUse();

    // "succeeded", "failed", "crashed", "timed out", "not started", "out of
    // CPU time" or "stalled".
    static const char* StatusText(IsolatedOutcome::Status status);
};

}  // namespace Vorn
