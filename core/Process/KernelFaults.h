#pragma once
// Turns a processor fault inside Open CASCADE (an access violation, a bus
// error, an illegal instruction, an integer division by zero) into an Open
// CASCADE failure while a modelling operation runs, so that a fault in the
// kernel's algorithms fails the operation instead of ending the process.
//
// How: while a KernelFaultScope lives on the thread that opened it, handlers
// of this file catch SIGSEGV, SIGBUS, SIGILL and SIGFPE. A fault on that
// thread jumps, through Open CASCADE's own mechanism (Standard_Failure::Jump),
// to the nearest OCC_CATCH_SIGNALS in the call stack, which throws the
// failure as a C++ exception (an OSD_Signal); the operation frame holds one
// such OCC_CATCH_SIGNALS, so the jump never goes further than the frame.
//
// The handlers are installed by the first scope and stay: putting four
// handlers in place and back on every operation would cost more than a small
// operation (a cylinder) itself. Every outermost scope looks once whether
// they are still in place (SIGSEGV's, which whoever installs fault handlers
// after ours replaces, the interpreter's fault handler among them) and
// installs them again when not, taking the handlers it finds as the ones to
// hand faults to. Nested scopes share them.
//
// What it leaves alone:
//  - Outside a scope a fault goes to the handler the process had before
//    ours (ours calls it as the system would): a real crash elsewhere (in
//    the interpreter, in gmsh, in another library) is the crash it always
//    was. A fault never turns into a loop: when that handler has since been
//    switched off by its owner (it returns without mending the fault, and
//    the instruction faults again at once), or hands the fault back to ours
//    (it was installed after ours and took ours for its predecessor, as the
//    interpreter's fault handler does), the fault ends the process as the
//    system's default handling would, by its signal.
//  - SIGINT and every other signal: Ctrl-C reaches the interpreter as before.
//    (Open CASCADE's OSD::SetSignal is not used for this reason: it installs
//    handlers for SIGINT, SIGHUP, SIGQUIT and SIGSYS too, for the whole
//    process and for good, and turns a fault outside every handler into
//    exit(1).)
//  - A fault on another thread (a worker of a parallel algorithm), a fault
//    signal sent by another process or by raise(), and any fault in a forked
//    child: the handler hands the signal to the handler it found, which
//    ends the process as before.
//  - Floating-point traps stay off: a NaN or an infinity inside an algorithm
//    is computed as before, not trapped.
//
// A fault skips the destructors of everything between the faulting code and
// the nearest OCC_CATCH_SIGNALS: memory may leak, and a lock or a structure
// the kernel was changing may be left as it was at the fault. The operation
// frame therefore refuses the operation's result whenever a fault happened
// during it (even one that an algorithm of the kernel caught and went on
// from) and logs once that the state is suspect.
//
// Platform mapping: sigaction, sigaltstack and the signal numbers are POSIX;
// on Windows the kernel's structured-exception translator (OSD::SetSignal with
// /EHa) plays this part.
//
// One thread at a time runs operations (as everywhere in the engine): while
// one thread holds a scope, scopes opened by other threads do nothing.
#include "core/Common/Export.h"

namespace Vorn {

class VORN_API KernelFaultScope {
public:
    KernelFaultScope();
    ~KernelFaultScope();
    KernelFaultScope(const KernelFaultScope&) = delete;
    KernelFaultScope& operator=(const KernelFaultScope&) = delete;

    // True when this scope installed the handlers (it is not nested in
    // another scope of the same thread).
    bool Outermost() const { return myOutermost; }

    // True when a fault was caught on this thread since this scope began.
    bool Caught() const;

    // The last fault caught, as "SIGSEGV, segmentation violation" and the
    // like ("" before the first).
    static const char* LastFault();

    // Switches the handling off for good in this process: the isolated child
    // processes call it, since a fault there must end the child.
    static void DisableInThisProcess();

private:
    bool myActive = false;
    bool myOutermost = false;
    unsigned long myFaultsAtStart = 0;
};

}  // namespace Vorn
