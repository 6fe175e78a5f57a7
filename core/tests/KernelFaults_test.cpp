// Faults inside a kernel fault scope become Open CASCADE failures at the
// nearest OCC_CATCH_SIGNALS; outside a scope, on another thread and in a
// forked child a fault ends the process as before: it goes to the handler
// the process had.
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include <OSD_SIGSEGV.hxx>
#include <OSD_Signal.hxx>
#include <Standard_ErrorHandler.hxx>
#include <Standard_Failure.hxx>
#include <gtest/gtest.h>

#include "core/Process/KernelFaults.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Faults that the compiler cannot see coming (so it emits the access or the
// division rather than a trap of its own).
int ReadNull() {
    volatile int* volatile pointer = nullptr;
    return *pointer;
}

int DivideByZero() {
    volatile int zero = 0;
    volatile int one = 1;
    volatile int quotient = one / zero;
    return quotient;
}

// Runs `fault` under OCC_CATCH_SIGNALS; the name of the failure it raised,
// or "" when it returned.
template <class Fault>
std::string FailureOf(Fault fault) {
    try {
        OCC_CATCH_SIGNALS
        fault();
        return "";
    } catch (const Standard_Failure& failure) {
        return failure.DynamicType()->Name() + std::string(": ") + failure.GetMessageString();
    }
}

void (*HandlerOf(int sig))(int) {
    struct sigaction current {};
    sigaction(sig, nullptr, &current);
    return current.sa_handler;
}

void Marker(int) {}

TEST(KernelFaults, FaultsInsideAScopeBecomeFailuresAgainAndAgain) {
    for (int round = 0; round < 3; ++round) {
        Vorn::KernelFaultScope scope;
        EXPECT_TRUE(scope.Outermost());
        EXPECT_FALSE(scope.Caught());
        EXPECT_EQ(FailureOf(ReadNull), "OSD_SIGSEGV: SIGSEGV, segmentation violation");
        EXPECT_TRUE(scope.Caught());
        EXPECT_STREQ(Vorn::KernelFaultScope::LastFault(), "SIGSEGV, segmentation violation");
    }
    Vorn::KernelFaultScope scope;
    EXPECT_EQ(FailureOf(DivideByZero), "OSD_Signal: SIGFPE, arithmetic fault");
    // Work without a fault runs on as before.
    EXPECT_EQ(FailureOf([] { return 1; }), "");
}

TEST(KernelFaults, NestedScopesShareTheHandlersAndSeeTheFault) {
    Vorn::KernelFaultScope outer;
    {
        Vorn::KernelFaultScope inner;
        EXPECT_FALSE(inner.Outermost());
        EXPECT_NE(FailureOf(ReadNull), "");
        EXPECT_TRUE(inner.Caught());
    }
    EXPECT_TRUE(outer.Caught());
    // The inner scope's end leaves the handlers to the outer one.
    EXPECT_NE(FailureOf(ReadNull), "");
}

// Leaves ours in front of the default handling, as in a process that had no
// handler of its own: the tests that put handlers of their own behind ours
// call it when done, so that no later test hands a fault to them.
void BackToTheDefaultHandling() {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGSEGV, &fallback, nullptr);
    Vorn::KernelFaultScope scope;
}

sigjmp_buf g_outside;
int g_reached = 0;

void Jumper(int) {
    ++g_reached;
    siglongjmp(g_outside, 1);
}

// Whether a fault outside every scope reaches the process's own handler.
bool ReachesTheProcessHandler() {
    const int before = g_reached;
    if (sigsetjmp(g_outside, 1) == 0) {
        ReadNull();
    }
    return g_reached == before + 1;
}

TEST(KernelFaults, OutsideAScopeFaultsGoToTheProcessHandlersAndOtherSignalsAreLeftAlone) {
    struct sigaction mine {};
    mine.sa_handler = Jumper;
    mine.sa_flags = SA_NODEFER;
    sigemptyset(&mine.sa_mask);
    struct sigaction marker {};
    marker.sa_handler = Marker;
    sigemptyset(&marker.sa_mask);
    struct sigaction savedInt {};
    sigaction(SIGSEGV, &mine, nullptr);
    sigaction(SIGINT, &marker, &savedInt);
    for (int round = 0; round < 2; ++round) {
        {
            Vorn::KernelFaultScope scope;
            EXPECT_EQ(HandlerOf(SIGINT), &Marker);
            EXPECT_NE(FailureOf(ReadNull), "") << round;
        }
        EXPECT_TRUE(ReachesTheProcessHandler()) << round;
        EXPECT_EQ(HandlerOf(SIGINT), &Marker);
        // A handler the process installs after ours: the next scope puts
        // ours back in front of it, and faults outside go to it.
        sigaction(SIGSEGV, &mine, nullptr);
    }
    {
        Vorn::KernelFaultScope scope;
        EXPECT_NE(FailureOf(ReadNull), "");
    }
    // Two faults outside in a row reach the process's handler both times.
    EXPECT_TRUE(ReachesTheProcessHandler());
    EXPECT_TRUE(ReachesTheProcessHandler());
    sigaction(SIGINT, &savedInt, nullptr);
    BackToTheDefaultHandling();
}

using KernelFaultsDeathTest = ::testing::Test;

TEST_F(KernelFaultsDeathTest, FaultsTheScopeDoesNotOwnStillEndTheProcess) {
    // After a scope: the default handling.
    { Vorn::KernelFaultScope scope; }
    EXPECT_EXIT(ReadNull(), ::testing::KilledBySignal(SIGSEGV), "");
    // On a thread other than the scope's.
    EXPECT_EXIT(
        {
            Vorn::KernelFaultScope scope;
            std::thread([] { ReadNull(); }).join();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    // A fault signal sent from outside is not a fault of the kernel.
    EXPECT_EXIT(
        {
            Vorn::KernelFaultScope scope;
            FailureOf([] { return ::raise(SIGSEGV); });
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    // In a child forked while the scope is open, and in a process that
    // switched the handling off.
    {
        Vorn::KernelFaultScope scope;
        EXPECT_EXIT(FailureOf(ReadNull), ::testing::KilledBySignal(SIGSEGV), "");
    }
    EXPECT_EXIT(
        {
            Vorn::KernelFaultScope::DisableInThisProcess();
            Vorn::KernelFaultScope scope;
            FailureOf(ReadNull);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

// A fault that loops burns CPU time for ever: a death test's child that
// would spin is stopped by a CPU-time limit instead (SIGXCPU, not SIGSEGV),
// so that the test fails rather than hangs, however busy the machine.
void LimitCpuTime() {
    struct rlimit limit {};
    limit.rlim_cur = 60;
    limit.rlim_max = RLIM_INFINITY;
    ::setrlimit(RLIMIT_CPU, &limit);
}

// Handlers installed after ours, as the interpreter's fault handler is by
// faulthandler.enable(): ours goes back in front of them at the next scope.
struct sigaction g_behind;  // what the handlers below take for their predecessor

// Switched off by its owner: returns at once, mending nothing.
void SwitchedOff(int) {}

// Hands the fault on to the handler it found, as faulthandler does: puts
// that one back and raises the signal again.
void HandsOnToItsPredecessor(int sig) {
    (void)!::write(2, "handed on\n", 10);
    ::sigaction(sig, &g_behind, nullptr);
    ::raise(sig);
}

// Puts handler behind ours: installs it over ours, then a scope puts ours
// back in front of it.
void InstallBehindOurs(void (*handler)(int)) {
    { Vorn::KernelFaultScope scope; }
    struct sigaction installed {};
    installed.sa_handler = handler;
    installed.sa_flags = SA_NODEFER;
    sigemptyset(&installed.sa_mask);
    ::sigaction(SIGSEGV, &installed, &g_behind);
    { Vorn::KernelFaultScope scope; }
}

TEST_F(KernelFaultsDeathTest, AHandlerBehindOursThatDoesNotEndTheFaultLeavesItToTheSystem) {
    // Switched off: its owner put ours back in its place (as
    // faulthandler.disable() does), and it returns when called.
    EXPECT_EXIT(
        {
            LimitCpuTime();
            InstallBehindOurs(SwitchedOff);
            ::sigaction(SIGSEGV, &g_behind, nullptr);
            ReadNull();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    // Still on: it hands the fault back to ours, which it took for its
    // predecessor; called once (it says so each time), the fault, or a
    // signal sent, ends the process.
    EXPECT_EXIT(
        {
            LimitCpuTime();
            InstallBehindOurs(HandsOnToItsPredecessor);
            ReadNull();
        },
        ::testing::KilledBySignal(SIGSEGV), "(^|[^n]\n)handed on\n$");
    EXPECT_EXIT(
        {
            LimitCpuTime();
            InstallBehindOurs(HandsOnToItsPredecessor);
            ::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "(^|[^n]\n)handed on\n$");
}

// A handler that mends the fault (here: opens the page up) sees the
// faulting instruction go on, page after page.
char* g_pages = nullptr;
long g_pageSize = 0;
int g_calls = 0;
void OpensThePage(int, siginfo_t* info, void*) {
    ++g_calls;
    const std::uintptr_t page = reinterpret_cast<std::uintptr_t>(info->si_addr) & ~std::uintptr_t(g_pageSize - 1);
    ::mprotect(reinterpret_cast<void*>(page), static_cast<std::size_t>(g_pageSize), PROT_READ | PROT_WRITE);
}

TEST(KernelFaults, AHandlerBehindOursThatMendsTheFaultLetsTheProgramGoOn) {
    g_pageSize = ::sysconf(_SC_PAGESIZE);
    void* mapped = ::mmap(nullptr, 3 * g_pageSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    g_pages = static_cast<char*>(mapped);
    struct sigaction mender {};
    mender.sa_sigaction = OpensThePage;
    mender.sa_flags = SA_SIGINFO;
    sigemptyset(&mender.sa_mask);
    { Vorn::KernelFaultScope scope; }
    ::sigaction(SIGSEGV, &mender, nullptr);
    { Vorn::KernelFaultScope scope; }  // ours in front of it again
    g_calls = 0;
    volatile char* pages = g_pages;
    for (int page = 0; page < 3; ++page) {
        pages[page * g_pageSize] = static_cast<char>(page + 1);
    }
    EXPECT_EQ(g_calls, 3);
    EXPECT_EQ(pages[2 * g_pageSize], 3);
    // Closed again, the same page is opened again.
    ::mprotect(g_pages, static_cast<std::size_t>(g_pageSize), PROT_NONE);
    EXPECT_EQ(pages[0], 1);
    EXPECT_EQ(g_calls, 4);
    ::munmap(mapped, 3 * g_pageSize);
    BackToTheDefaultHandling();
}

}  // namespace
