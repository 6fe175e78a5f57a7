#include "core/Process/KernelFaults.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <OSD_SIGBUS.hxx>
#include <OSD_SIGILL.hxx>
#include <OSD_SIGSEGV.hxx>
#include <OSD_Signal.hxx>
#include <Standard_Failure.hxx>

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace Vorn {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr int kCount = sizeof(kSignals) / sizeof(kSignals[0]);
constexpr const char* kNames[kCount] = {"SIGSEGV, segmentation violation", "SIGBUS, bus error",
                                        "SIGILL, illegal instruction",
                                        "SIGFPE, arithmetic fault"};

// The state the handler reads. Only the owning thread changes it while a
// scope is open; the handler runs on whatever thread faulted and compares.
std::atomic<int> g_depth{0};
std::atomic<bool> g_claimed{false};
std::atomic<bool> g_disabled{false};
std::atomic<pthread_t> g_owner{};
// The process that installed the handlers (0 in a child forked after, until
// it installs them itself) and whether they are still all in place.
std::atomic<pid_t> g_pid{0};
std::atomic<bool> g_installed{false};
std::atomic<unsigned long> g_faults{0};
std::atomic<int> g_lastIndex{-1};
struct sigaction g_previous[kCount];

// The failures a fault is turned into, made before the first fault (the
// handler allocates nothing). Never freed: a handle destroyed at exit could
// outlive the kernel's allocator.
Handle(Standard_Failure)* g_failures[kCount] = {};

int IndexOf(int sig) {
    for (int i = 0; i < kCount; ++i) {
        if (kSignals[i] == sig) {
            return i;
        }
    }
    return -1;
}

void MakeFailures() {
    if (g_failures[0] != nullptr) {
        return;
    }
    g_failures[0] = new Handle(Standard_Failure)(new OSD_SIGSEGV(kNames[0]));
    g_failures[1] = new Handle(Standard_Failure)(new OSD_SIGBUS(kNames[1]));
    g_failures[2] = new Handle(Standard_Failure)(new OSD_SIGILL(kNames[2]));
    g_failures[3] = new Handle(Standard_Failure)(new OSD_Signal(kNames[3]));
}

// A fault from running out of stack can only be handled on a stack of its
// own; each thread that opens a scope gets one unless it has one already
// (the interpreter's fault handler sets one up, for instance).
void EnsureAlternateStack() {
    thread_local bool checked = false;
    if (checked) {
        return;
    }
    checked = true;
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) {
        return;
    }
    constexpr std::size_t kSize = 64 * 1024;
    stack_t own{};
    own.ss_sp = new char[kSize];  // lives as long as the thread may fault
    own.ss_size = kSize;
    ::sigaltstack(&own, nullptr);
}

// What a thread's fault went through when it was handed on: whether the
// handler handed to runs now (the frame of the OnFault that called it), and
// the last fault of the processor that handler returned from. A fixed table
// (the handler may not allocate), one slot per thread that had a fault
// handed on; a thread beyond the table shares a slot, which at worst lets a
// fault go round once more before it ends the process.
struct HandOnSlot {
    std::atomic<pid_t> thread{0};
    std::atomic<std::uintptr_t> callingFrame{0};
    std::atomic<int> returnedSignal{0};
    std::atomic<std::uintptr_t> returnedAddress{0};
    std::atomic<std::uint64_t> returnedState{0};
};
constexpr int kSlots = 64;
HandOnSlot g_slots[kSlots];
// Whether any fault was handed on yet: until then a scope has nothing to
// forget and asks no system call of it.
std::atomic<bool> g_handedOn{false};

HandOnSlot& SlotOf(pid_t thread) {
    for (HandOnSlot& slot : g_slots) {
        if (slot.thread.load() == thread) {
            return slot;
        }
    }
    for (HandOnSlot& slot : g_slots) {
        pid_t empty = 0;
        if (slot.thread.compare_exchange_strong(empty, thread) || empty == thread) {
            return slot;
        }
    }
    HandOnSlot& shared = g_slots[static_cast<unsigned>(thread) % kSlots];
    shared.thread.store(thread);
    return shared;
}

pid_t ThisThread() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// A fingerprint of the registers a fault interrupted: the same instruction
// run again straight after a handler returned faults with the same ones,
// while the same instruction reached again later by the program (a loop
// that touches a page its handler protects again) in general does not.
std::uint64_t StateOf(const void* context) {
    std::uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](const void* data, std::size_t size) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        }
    };
    if (context == nullptr) {
        return hash;
    }
    const ucontext_t* state = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__) || defined(__i386__)
    mix(state->uc_mcontext.gregs, sizeof state->uc_mcontext.gregs);
#elif defined(__aarch64__)
    mix(state->uc_mcontext.regs, sizeof state->uc_mcontext.regs);
    mix(&state->uc_mcontext.sp, sizeof state->uc_mcontext.sp);
    mix(&state->uc_mcontext.pc, sizeof state->uc_mcontext.pc);
#else
    (void)state;
    (void)mix;
#endif
    return hash;
}

// Ends the process as the system would with no handler at all: a fault of
// the processor runs its instruction again under the default handling, a
// sent signal is sent again.
void EndAsTheSystemWould(int sig, bool sent) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(sig, &fallback, nullptr);
    g_installed.store(false);
    if (sent) {
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, sig);
        ::raise(sig);
        ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    }
}

// A fault that is not ours goes to the handler the process had before ours,
// called from here as the system would call it (its mask, its flags), while
// ours stays in place to see what becomes of the fault:
//  - the handler hands the fault back to us (it took ours for the one to
//    pass faults on to, as the interpreter's fault handler does when it was
//    installed after ours and ours was put back in front of it): the chain
//    has come round, and the fault ends the process as the system would;
//  - the handler returns from a fault of the processor and the same
//    instruction faults again at once (the same address and registers, the
//    same thread): the handler did not mend it (a handler whose owner
//    switched it off returns at once, and running the instruction again
//    would loop for ever), and the fault ends the process as the system
//    would. A handler that mends the fault (maps the page, say) sees the
//    instruction go on;
//  - a handler that leaves by a jump, or ends the process, does so.
void HandOn(int index, int sig, siginfo_t* info, void* context) {
    const bool sent = info == nullptr || info->si_code <= 0;
    const std::uintptr_t address = sent ? 0 : reinterpret_cast<std::uintptr_t>(info->si_addr);
    const std::uint64_t state = sent ? 0 : StateOf(context);
    g_handedOn.store(true);
    HandOnSlot& slot = SlotOf(ThisThread());
    // Every entry of this handler on a thread starts at the same place of
    // its alternate stack; one entered while a handler we called runs lies
    // deeper. A calling frame no deeper than this one is left from a handler
    // that jumped away.
    volatile char marker = 0;
    const std::uintptr_t here = reinterpret_cast<std::uintptr_t>(&marker);
    const std::uintptr_t calling = slot.callingFrame.load();
    const bool cameBack = calling != 0 && here < calling;
    const bool faultsAgain = !sent && slot.returnedSignal.load() == sig && slot.returnedAddress.load() == address &&
                             slot.returnedState.load() == state;
    struct sigaction previous = g_previous[index];
    const bool function = (previous.sa_flags & SA_SIGINFO) != 0
                              ? previous.sa_sigaction != nullptr
                              : previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN;
    if (cameBack || faultsAgain || !function) {
        slot.returnedSignal.store(0);
        if (!function && !sent && previous.sa_handler == SIG_IGN) {
            // The system does not let a fault of the processor be ignored.
            EndAsTheSystemWould(sig, false);
        } else if (function || previous.sa_handler == SIG_DFL) {
            EndAsTheSystemWould(sig, sent);
        }
        return;  // a sent signal the process ignores
    }
    if ((previous.sa_flags & SA_RESETHAND) != 0) {
        // A handler for one signal only: the system would put the default
        // handling in its place as it calls it.
        g_previous[index].sa_handler = SIG_DFL;
        g_previous[index].sa_flags = 0;
    }
    sigset_t blocked = previous.sa_mask;
    if ((previous.sa_flags & SA_NODEFER) == 0) {
        sigaddset(&blocked, sig);
    }
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &blocked, &before);
    slot.returnedSignal.store(0);
    slot.callingFrame.store(here);
    if ((previous.sa_flags & SA_SIGINFO) != 0) {
        previous.sa_sigaction(sig, info, context);
    } else {
        previous.sa_handler(sig);
    }
    // A signal the handler raised while it was blocked arrives here, while
    // the call still counts as running.
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    slot.callingFrame.store(0);
    if (!sent) {
        slot.returnedAddress.store(address);
        slot.returnedState.store(state);
        slot.returnedSignal.store(sig);
    }
}

void OnFault(int sig, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const int index = IndexOf(sig);
    // Ours: a fault the processor raised (not a signal sent by kill or
    // raise), on the thread that holds the scope, in the process that
    // opened it.
    const bool ours = index >= 0 && info != nullptr && info->si_code > 0 && g_depth.load() > 0 &&
                      !g_disabled.load() && ::getpid() == g_pid.load() &&
                      pthread_equal(pthread_self(), g_owner.load());
    if (!ours) {
        if (index >= 0) {
            HandOn(index, sig, info, context);
        }
        errno = savedErrno;
        return;
    }
    g_lastIndex.store(index);
    g_faults.fetch_add(1);
    // Jumps to the nearest OCC_CATCH_SIGNALS of this thread; does not return.
    (*g_failures[index])->Jump();
}

// The record of a thread's faults handed on, forgotten once the thread has
// gone on to open a scope (the instruction it faulted on has run).
void ForgetHandedOn() {
    if (!g_handedOn.load()) {
        return;
    }
    const pid_t thread = ThisThread();
    for (HandOnSlot& slot : g_slots) {
        if (slot.thread.load() == thread) {
            slot.returnedSignal.store(0);
            slot.callingFrame.store(0);
            return;
        }
    }
}

// A child forked while the handlers are in place keeps them but is not the
// process that installed them: a fault there is not ours until the child
// opens a scope of its own.
void ForgetInstallation() {
    g_pid.store(0);
    g_installed.store(false);
    for (HandOnSlot& slot : g_slots) {
        slot.thread.store(0);
        slot.callingFrame.store(0);
        slot.returnedSignal.store(0);
    }
}

void Install() {
    static const int registered = ::pthread_atfork(nullptr, nullptr, ForgetInstallation);
    (void)registered;
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    // SA_NODEFER: the jump leaves the handler without returning, so the
    // signal must not stay blocked; SA_ONSTACK: see EnsureAlternateStack.
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kCount; ++i) {
        struct sigaction found {};
        ::sigaction(kSignals[i], &action, &found);
        // Ours again (after a fork, or a signal given back): what we hand
        // faults to stays the handler found before us.
        const bool own = (found.sa_flags & SA_SIGINFO) != 0 && found.sa_sigaction == OnFault;
        if (!own) {
            g_previous[i] = found;
        }
    }
    g_pid.store(::getpid());
    g_installed.store(true);
}

// Whether the handlers are still in place: one look at SIGSEGV's, which is
// what a library or the interpreter replaces when it installs handlers of
// its own after ours (the interpreter's fault handler replaces all four).
bool StillInstalled() {
    if (!g_installed.load()) {
        return false;
    }
    struct sigaction current {};
    return ::sigaction(SIGSEGV, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) != 0 &&
           current.sa_sigaction == OnFault;
}

}  // namespace

KernelFaultScope::KernelFaultScope() {
    if (g_disabled.load()) {
        return;
    }
    const pthread_t self = pthread_self();
    if (g_depth.load() > 0 && pthread_equal(g_owner.load(), self)) {
        g_depth.fetch_add(1);
        myActive = true;
        myFaultsAtStart = g_faults.load();
        return;
    }
    bool expected = false;
    if (!g_claimed.compare_exchange_strong(expected, true)) {
        return;  // another thread runs an operation: this one goes unguarded
    }
    MakeFailures();
    EnsureAlternateStack();
    ForgetHandedOn();
    g_owner.store(self);
    if (!StillInstalled()) {
        Install();
    }
    g_depth.store(1);
    myActive = true;
    myOutermost = true;
    myFaultsAtStart = g_faults.load();
}

KernelFaultScope::~KernelFaultScope() {
    if (!myActive) {
        return;
    }
    if (!myOutermost) {
        g_depth.fetch_sub(1);
        return;
    }
    g_depth.store(0);
    g_claimed.store(false);
}

bool KernelFaultScope::Caught() const { return myActive && g_faults.load() != myFaultsAtStart; }

const char* KernelFaultScope::LastFault() {
    const int index = g_lastIndex.load();
    return index >= 0 ? kNames[index] : "";
}

void KernelFaultScope::DisableInThisProcess() { g_disabled.store(true); }

}  // namespace Vorn
