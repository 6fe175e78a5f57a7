// Faults inside a kernel fault scope become Open CASCADE failures at the
// nearest OCC_CATCH_SIGNALS; outside a scope, on another thread and in a
// forked child a fault ends the process as before: it goes to the handler
// the process had.
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include <OSD_SIGSEGV.hxx>
#include <OSD_Signal.hxx>
#include <Standard_ErrorHandler.hxx>
#include <Standard_Failure.hxx>
#include <gtest/gtest.h>

#include "core/Process/KernelFaults.h"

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
    struct sigaction savedSegv {}, savedInt {};
    sigaction(SIGSEGV, &mine, &savedSegv);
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
    sigaction(SIGSEGV, &savedSegv, nullptr);
    sigaction(SIGINT, &savedInt, nullptr);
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

}  // namespace
