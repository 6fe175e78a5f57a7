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
// Platform mapping: fork, pipe, poll, waitpid and setrlimit are POSIX; on
// Windows the same contract would be a child process started on the engine
// with the work's input on its command line and the result on a pipe.
//
// Contract:
//  - work(payload, message) runs in the child. It returns true with its result
//    in payload, or false with a reason in message. An exception escaping it
//    (a std::exception, Open CASCADE's Standard_Failure or anything else) is a
//    failure whose message names the exception.
//  - The caller waits at most timeLimitSeconds (> 0) of wall time; then the
//    child is killed and the outcome is TimedOut.
//  - memoryLimitBytes > 0 caps the child's address space, so a reader that
//    allocates without end fails in the child instead of exhausting the
//    machine; 0 means no cap.
//  - A child ended by a signal, or one that exits without handing back a whole
//    answer, is Crashed; the message names the signal or the exit status.
//  - A caller killed while it waits takes its child with it (the child gets
//    SIGKILL when its parent ends), so no orphan works on for nobody.
//  - Run itself never throws for the child's sake; NotStarted reports that the
//    pipe or the fork could not be had (message from the system).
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
    enum class Status { Succeeded, Failed, Crashed, TimedOut, NotStarted };
    Status status = Status::NotStarted;
    std::string payload;  // the work's result (Succeeded only)
    std::string message;  // why it did not succeed; empty on success

    bool Succeeded() const { return status == Status::Succeeded; }
};

class VORN_API IsolatedCall {
public:
    using Work = std::function<bool(std::string& payload, std::string& message)>;

    static IsolatedOutcome Run(const Work& work, double timeLimitSeconds,
                               std::size_t memoryLimitBytes = 0);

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

    // The address space the calling process has mapped now, in bytes (0 when
    // it cannot be read): the base that a memory limit of Run adds its
    // allowance to, since the child starts with the caller's mappings.
    // Platform mapping: /proc/self/statm on Linux.
    static std::size_t AddressSpaceInUse();

    // "succeeded", "failed", "crashed", "timed out" or "not started".
    static const char* StatusText(IsolatedOutcome::Status status);
};

}  // namespace Vorn
