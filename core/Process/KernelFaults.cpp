#include "core/Process/KernelFaults.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#include <OSD_SIGBUS.hxx>
#include <OSD_SIGILL.hxx>
#include <OSD_SIGSEGV.hxx>
#include <OSD_Signal.hxx>
#include <Standard_Failure.hxx>

#include <pthread.h>
#include <signal.h>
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

void OnFault(int sig, siginfo_t* info, void* /*context*/) {
    const int savedErrno = errno;
    const int index = IndexOf(sig);
    // Ours: a fault the processor raised (not a signal sent by kill or
    // raise), on the thread that holds the scope, in the process that
    // opened it.
    const bool ours = index >= 0 && info != nullptr && info->si_code > 0 && g_depth.load() > 0 &&
                      !g_disabled.load() && ::getpid() == g_pid.load() &&
                      pthread_equal(pthread_self(), g_owner.load());
    if (!ours) {
        // Whoever handled the signal before handles it now: returning runs
        // the faulting instruction again, a sent signal is sent again. The
        // next scope puts this handler back.
        if (index >= 0) {
            ::sigaction(sig, &g_previous[index], nullptr);
            g_installed.store(false);
        }
        if (info == nullptr || info->si_code <= 0) {
            ::raise(sig);
        }
        errno = savedErrno;
        return;
    }
    g_lastIndex.store(index);
    g_faults.fetch_add(1);
    // Jumps to the nearest OCC_CATCH_SIGNALS of this thread; does not return.
    (*g_failures[index])->Jump();
}

// A child forked while the handlers are in place keeps them but is not the
// process that installed them: a fault there is not ours until the child
// opens a scope of its own.
void ForgetInstallation() {
    g_pid.store(0);
    g_installed.store(false);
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
