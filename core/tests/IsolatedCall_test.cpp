#include <gtest/gtest.h>

#include <Standard_Failure.hxx>

#include <cmath>
#include <cstdint>
#include <functional>
#include <csignal>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "core/Process/Interruption.h"
#include "core/Process/IsolatedCall.h"
#include "core/tests/ChildWatch.h"

using Vorn::IsolatedCall;
using Vorn::IsolatedOutcome;
using Status = Vorn::IsolatedOutcome::Status;

TEST(IsolatedCall, HandsBackThePayloadWhole) {
    // Larger than a pipe's buffer, with every byte value, so the parent must
    // read while the child writes and nothing is lost or cut at a NUL.
    std::string big(3 * 1024 * 1024 + 7, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i * 131 % 256);
    }
    const IsolatedOutcome out = IsolatedCall::Run(
        [&](std::string& payload, std::string&) {
            payload = big;
            return true;
        },
        VornTest::GuardedLimits());
    ASSERT_EQ(out.status, Status::Succeeded) << out.message;
    EXPECT_TRUE(out.message.empty());
    EXPECT_EQ(out.payload, big);
}

TEST(IsolatedCall, ChildChangesDoNotReachTheCaller) {
    int counter = 1;
    const IsolatedOutcome out = IsolatedCall::Run(
        [&](std::string& payload, std::string&) {
            counter = 99;
            payload = std::to_string(counter);
            return true;
        },
        VornTest::GuardedLimits());
    ASSERT_TRUE(out.Succeeded());
    EXPECT_EQ(out.payload, "99");
    EXPECT_EQ(counter, 1);
}

TEST(IsolatedCall, EveryWayOfEndingIsReported) {
    struct Case {
        const char* name;
        IsolatedCall::Work work;
        Status status;
        const char* inMessage;
    };
    const std::vector<Case> cases = {
        {"failure", [](std::string&, std::string& m) { m = "bad header"; return false; },
         Status::Failed, "bad header"},
        {"std exception", [](std::string&, std::string&) -> bool { throw std::runtime_error("boom"); },
         Status::Failed, "boom"},
        {"kernel exception",
         [](std::string&, std::string&) -> bool { throw Standard_Failure("kernel says no"); },
         Status::Failed, "kernel says no"},
        {"other exception", [](std::string&, std::string&) -> bool { throw 42; }, Status::Failed,
         "unknown exception"},
        {"segmentation fault",
         [](std::string&, std::string&) -> bool {
             std::raise(SIGSEGV);
             return true;
         },
         Status::Crashed, "signal 11"},
        {"abort", [](std::string&, std::string&) -> bool { std::abort(); }, Status::Crashed,
         "signal 6"},
        {"exit without answer", [](std::string&, std::string&) -> bool { _exit(7); },
         Status::Crashed, "status 7"},
        {"endless loop",
         [](std::string&, std::string&) -> bool {
             for (;;) {
                 ::pause();
             }
         },
         Status::TimedOut, "did not finish within 1 s"},
    };
    for (const Case& c : cases) {
        // Only the endless loop waits for its wall-time limit; the rest are
        // bounded by their stall alone, so that a busy machine cannot time
        // them out.
        const IsolatedOutcome out = IsolatedCall::Run(
            c.work, c.status == Status::TimedOut ? Vorn::IsolatedLimits{0, 0, 1.0} : VornTest::GuardedLimits());
        EXPECT_EQ(out.status, c.status) << c.name << ": " << out.message;
        EXPECT_NE(out.message.find(c.inMessage), std::string::npos) << c.name << ": " << out.message;
        EXPECT_TRUE(out.payload.empty()) << c.name;
    }
}

TEST(IsolatedCall, PartsReachTheCallerWhileTheChildWorks) {
    // The child hands a part over (larger than a pipe's buffer) and then
    // waits until the caller has taken it in: parts held back until the
    // child ends would leave it waiting to its time limit.
    std::string big(3 * 1024 * 1024 + 5, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i * 137 % 256);
    }
    int taken[2];
    ASSERT_EQ(::pipe(taken), 0);
    std::vector<std::string> parts;
    const IsolatedOutcome out = IsolatedCall::RunInParts(
        [&](const IsolatedCall::Send& send, std::string& payload, std::string& message) {
            char byte = 0;
            if (!send(big) || ::read(taken[0], &byte, 1) != 1 || !send("second")) {
                message = "a part was not taken in";
                return false;
            }
            payload = "answer";
            return true;
        },
        [&](const std::string& part) {
            parts.push_back(part);
            const char byte = 1;
            EXPECT_EQ(::write(taken[1], &byte, 1), 1);
        },
        VornTest::GuardedLimits());
    ::close(taken[0]);
    ::close(taken[1]);
    ASSERT_EQ(out.status, Status::Succeeded) << out.message;
    EXPECT_EQ(out.payload, "answer");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], big);
    EXPECT_EQ(parts[1], "second");
}

TEST(IsolatedCall, APartIsNoAnswer) {
    // However the work ends after a part, the outcome is the one it ends
    // with; a part cut short is never handed to the caller.
    struct Case {
        const char* name;
        IsolatedCall::PartWork work;
        Status status;
        std::size_t parts;
    };
    auto after = [](std::function<bool(std::string&)> end) {
        return [end](const IsolatedCall::Send& send, std::string&, std::string& message) {
            return send("shape") && end(message);
        };
    };
    const std::vector<Case> cases = {
        {"failure", after([](std::string& m) { m = "checks failed"; return false; }), Status::Failed, 1},
        {"exception", after([](std::string&) -> bool { throw std::runtime_error("boom"); }), Status::Failed, 1},
        {"crash", after([](std::string&) -> bool { std::abort(); }), Status::Crashed, 1},
        {"exit without answer", after([](std::string&) -> bool { _exit(0); }), Status::Crashed, 1},
        {"endless loop", after([](std::string&) -> bool { for (;;) ::pause(); }), Status::TimedOut, 1},
        {"part cut short",
         [](const IsolatedCall::Send& send, std::string&, std::string&) -> bool {
             // The child ends in the middle of a part: the second half of it
             // lies on pages the child cannot read, so the write stops there
             // (whatever the machine's speed), and the child ends at once.
             const long page = ::sysconf(_SC_PAGESIZE);
             std::string part(std::size_t(4) << 20, 'x');
             const auto at = reinterpret_cast<std::uintptr_t>(part.data());
             const std::uintptr_t from = (at + part.size() / 2 + page - 1) / page * page;
             const std::uintptr_t to = (at + part.size()) / page * page;
             if (::mprotect(reinterpret_cast<void*>(from), to - from, PROT_NONE) != 0) {
                 return true;  // no half-readable part: an answer, which fails the case
             }
             _exit(send(part) ? 3 : 0);
         },
         Status::Crashed, 0},
    };
    for (const Case& c : cases) {
        // Bounded by their stall alone, but for the endless loop (its one
        // part still has seconds to arrive).
        std::size_t parts = 0;
        const IsolatedOutcome out = IsolatedCall::RunInParts(
            c.work, [&](const std::string&) { ++parts; },
            c.status == Status::TimedOut ? Vorn::IsolatedLimits{0, 0, 3.0} : VornTest::GuardedLimits());
        EXPECT_EQ(out.status, c.status) << c.name << ": " << out.message;
        EXPECT_EQ(parts, c.parts) << c.name;
        EXPECT_TRUE(out.payload.empty()) << c.name;
    }
}

namespace {

// Work that takes a minute and then, if it was let finish, says so on a
// pipe: what the pipe holds once the call is over tells whether the call
// stopped its child or waited for it, whatever the machine's speed.
struct MinuteOfWork {
    int finished[2] = {-1, -1};
    MinuteOfWork() { EXPECT_EQ(::pipe(finished), 0); }
    ~MinuteOfWork() {
        for (int fd : finished) {
            if (fd >= 0) ::close(fd);
        }
    }
    void Work() const {
        ::sleep(60);
        (void)!::write(finished[1], "f", 1);
    }
    // Once the child has ended: whether it finished its work.
    bool Finished() {
        ::close(finished[1]);
        finished[1] = -1;
        char byte = 0;
        return ::read(finished[0], &byte, 1) == 1;
    }
};

}  // namespace

TEST(IsolatedCall, ACallerThatCannotTakeAPartStopsTheChild) {
    // The child would work for a minute after its part; the caller's
    // exception ends it at once and reaches the caller.
    MinuteOfWork minute;
    EXPECT_THROW(IsolatedCall::RunInParts(
                     [&](const IsolatedCall::Send& send, std::string&, std::string&) {
                         send("shape");
                         minute.Work();
                         return true;
                     },
                     [](const std::string&) { throw std::runtime_error("unreadable part"); },
                     VornTest::GuardedLimits()),
                 std::runtime_error);
    EXPECT_FALSE(minute.Finished()) << "the call waited for the child instead of stopping it";
}

TEST(IsolatedCall, ACheckBesideTheChildDecidesForIt) {
    // The child would work for a minute: a refusal from the caller's check,
    // or its exception, ends it at once; a check that finds nothing lets it
    // answer.
    auto quick = [](const IsolatedCall::Send&, std::string& payload, std::string&) {
        payload = "translated";
        return true;
    };
    {
        MinuteOfWork minute;
        const IsolatedOutcome refused = IsolatedCall::RunInParts(
            [&](const IsolatedCall::Send&, std::string&, std::string&) { minute.Work(); return true; },
            IsolatedCall::PartReceived(), VornTest::GuardedLimits(), [] { return std::string("line 3: 1E999"); });
        EXPECT_EQ(refused.status, Status::Failed);
        EXPECT_EQ(refused.message, "line 3: 1E999");
        EXPECT_TRUE(refused.payload.empty());
        EXPECT_FALSE(minute.Finished()) << "a refusal waited for the child";
    }
    {
        MinuteOfWork minute;
        EXPECT_THROW(IsolatedCall::RunInParts(
                         [&](const IsolatedCall::Send&, std::string&, std::string&) { minute.Work(); return true; },
                         IsolatedCall::PartReceived(), VornTest::GuardedLimits(),
                         []() -> std::string { throw std::runtime_error("unreadable"); }),
                     std::runtime_error);
        EXPECT_FALSE(minute.Finished()) << "an exception from the check waited for the child";
    }

    const IsolatedOutcome passed =
        IsolatedCall::RunInParts(quick, IsolatedCall::PartReceived(), VornTest::GuardedLimits(),
                                 [] { return std::string(); });
    EXPECT_EQ(passed.status, Status::Succeeded) << passed.message;
    EXPECT_EQ(passed.payload, "translated");
}

TEST(IsolatedCall, MemoryLimitStopsARunawayAllocation) {
    const IsolatedOutcome out = IsolatedCall::Run(
        [](std::string& payload, std::string&) {
            std::vector<char> huge(std::size_t(8) << 30, 'x');  // 8 GiB
            payload = std::string(1, huge.back());
            return true;
        },
        VornTest::GuardedLimits(std::size_t(1) << 30));
    EXPECT_EQ(out.status, Status::Failed) << out.message;  // std::bad_alloc in the child
}

TEST(IsolatedCall, AMemoryLimitCountsFromTheCallersMappings) {
    // The child starts with the caller's address space: an allowance on top
    // of it lets work of that size run and stops work far beyond it.
    const std::size_t base = IsolatedCall::AddressSpaceInUse();
    ASSERT_GT(base, 0u);
    auto allocate = [](std::size_t bytes) {
        return [bytes](std::string& payload, std::string&) {
            std::vector<char> block(bytes, 'x');
            payload = std::string(1, block.back());
            return true;
        };
    };
    const std::size_t limit = base + (std::size_t(512) << 20);
    // Bounded by their stall alone: filling 256 MiB takes seconds on a busy machine.
    EXPECT_EQ(IsolatedCall::Run(allocate(std::size_t(256) << 20), VornTest::GuardedLimits(limit)).status,
              Status::Succeeded);
    EXPECT_EQ(IsolatedCall::Run(allocate(std::size_t(2) << 30), VornTest::GuardedLimits(limit)).status,
              Status::Failed);
}

TEST(IsolatedCall, AKilledCallerTakesItsChildWithIt) {
    // A caller (a fork of this test) starts a child that would wait for its
    // stall limit (it pauses), writes the child's process id to a pipe and
    // is killed.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        ::close(fds[0]);
        IsolatedCall::Run(
            [&](std::string&, std::string&) -> bool {
                const pid_t self = ::getpid();
                (void)!::write(fds[1], &self, sizeof self);
                for (;;) {
                    ::pause();
                }
            },
            VornTest::GuardedLimits());
        _exit(0);
    }
    ::close(fds[1]);
    pid_t child = 0;
    ASSERT_EQ(::read(fds[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    ::close(fds[0]);
    ::kill(caller, SIGKILL);
    VornTest::WaitForChild(caller, "the killed caller");
    // The orphan is reaped by init once it is gone; until then /proc still
    // shows it (as a zombie at worst, which counts as ended). It is waited
    // for by the rule of every wait on a process: while it uses no CPU
    // time (it pauses), for the stall window.
    const bool gone = VornTest::WaitWhileWorking(child, [] { return false; }, "the orphan", VornTest::kStallSeconds,
                                                 true) != VornTest::Waited::Stalled;
    EXPECT_TRUE(gone) << "child " << child << " outlived its caller";
    if (!gone) {
        ::kill(child, SIGKILL);
    }
}

TEST(IsolatedCall, RefusesANonsenseTimeLimit) {
    for (double limit : {0.0, -1.0, std::nan("")}) {
        const IsolatedOutcome out =
            IsolatedCall::Run([](std::string&, std::string&) { return true; }, limit);
        EXPECT_EQ(out.status, Status::NotStarted) << limit;
        EXPECT_FALSE(out.message.empty());
    }
}

namespace {

// Work that uses CPU time without end.
[[noreturn]] void Spin() {
    volatile std::uint64_t n = 0;
    for (;;) {
        n = n + 1;
    }
}

// The CPU time this process has used, in seconds.
double OwnCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

Vorn::IsolatedLimits Limits(double cpu, double stall, double wall = 0) {
    Vorn::IsolatedLimits limits;
    limits.cpuSeconds = cpu;
    limits.stallSeconds = stall;
    limits.wallSeconds = wall;
    return limits;
}

}  // namespace

TEST(IsolatedCall, CpuAndStallLimitsWatchWhatTheChildDoes) {
    // No verdict here comes from the clock: a spinning child is stopped by
    // the CPU time it used, however long that took; a child that waits for
    // nothing uses none, so only the stall limit can stop it; and a child
    // that keeps working outlives a stall limit shorter than its work.
    struct Case {
        const char* name;
        IsolatedCall::Work work;
        Vorn::IsolatedLimits limits;
        Status status;
        const char* inMessage;
    };
    const std::vector<Case> cases = {
        {"spins", [](std::string&, std::string&) -> bool { Spin(); }, Limits(1, 600), Status::OutOfCpuTime,
         "used its CPU time limit of 1 s"},
        {"spins and ignores SIGXCPU",
         [](std::string&, std::string&) -> bool {
             ::signal(SIGXCPU, SIG_IGN);
             Spin();
         },
         Limits(1, 600), Status::OutOfCpuTime, "used its CPU time limit of 1 s"},
        {"a fraction rounds up", [](std::string&, std::string&) -> bool { Spin(); }, Limits(0.2, 600),
         Status::OutOfCpuTime, "used its CPU time limit of 1 s"},
        {"waits for nothing",
         [](std::string&, std::string&) -> bool {
             for (;;) ::pause();
         },
         Limits(600, 1), Status::Stalled, "used no CPU time for 1 s (stall limit)"},
        {"works longer than the stall limit",
         [](std::string& payload, std::string&) {
             // 3 s of its own CPU time: at least 3 s of wall time, a stall
             // limit of 2 s and a CPU limit far beyond the work.
             volatile std::uint64_t n = 0;
             while (OwnCpuSeconds() < 3.0) {
                 n = n + 1;
             }
             payload = "done";
             return true;
         },
         Limits(600, 2), Status::Succeeded, ""},
        {"limits beyond any need",
         [](std::string& payload, std::string&) {
             payload = "done";
             return true;
         },
         Limits(1e300, 1e300, 1e300), Status::Succeeded, ""},
        {"wall time beside the CPU limit",
         [](std::string&, std::string&) -> bool {
             for (;;) ::pause();
         },
         Limits(600, 0, 1), Status::TimedOut, "did not finish within 1 s"},
    };
    for (const Case& c : cases) {
        const IsolatedOutcome out = IsolatedCall::Run(c.work, c.limits);
        EXPECT_EQ(out.status, c.status) << c.name << ": " << out.message;
        EXPECT_NE(out.message.find(c.inMessage), std::string::npos) << c.name << ": " << out.message;
        if (c.status == Status::OutOfCpuTime) {
            // The system's own count of CPU time ends it; the child's usage
            // may show a few per cent less.
            EXPECT_GE(out.cpuSeconds, 0.9) << c.name;
        }
    }
}

namespace {

// The interruption check of the tests: true once the child has said on a
// pipe that it runs.
int g_started = -1;
int g_asked = 0;
bool ChildHasStarted() {
    ++g_asked;
    pollfd p{g_started, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

}  // namespace

TEST(IsolatedCall, AnInterruptionEndsTheChildAndReachesTheCaller) {
    // The child would run for ever (quietly, or handing parts over without
    // end); the caller's interruption check ends the wait, and the child is
    // gone (reaped) when the call throws.
    struct Case {
        const char* name;
        std::function<void(const IsolatedCall::Send&)> work;
    };
    const std::vector<Case> cases = {
        {"quiet", [](const IsolatedCall::Send&) {
             for (;;) ::pause();
         }},
        {"busy pipe", [](const IsolatedCall::Send& send) {
             const std::string part(64 * 1024, 'p');
             while (send(part)) {
             }
         }},
    };
    for (const Case& c : cases) {
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        g_started = started[0];
        g_asked = 0;
        Vorn::Interruption::SetCheck(&ChildHasStarted);
        pid_t child = 0;
        std::size_t parts = 0;
        EXPECT_THROW(IsolatedCall::RunInParts(
                         [&](const IsolatedCall::Send& send, std::string&, std::string&) -> bool {
                             const pid_t self = ::getpid();
                             (void)!::write(started[1], &self, sizeof self);
                             c.work(send);
                             return true;
                         },
                         [&](const std::string&) { ++parts; }, Limits(600, 600, 600)),
                     Vorn::Interrupted)
            << c.name;
        Vorn::Interruption::SetCheck(nullptr);
        ASSERT_EQ(::read(started[0], &child, sizeof child), static_cast<ssize_t>(sizeof child)) << c.name;
        ::close(started[0]);
        ::close(started[1]);
        EXPECT_GT(g_asked, 0) << c.name;
        // Reaped: no process (not even a zombie) has the child's id any more.
        EXPECT_NE(::kill(child, 0), 0) << c.name << ": child " << child << " is still there";
        if (::kill(child, 0) == 0) {
            ::kill(child, SIGKILL);
        }
    }
}

TEST(IsolatedCall, CtrlCOnTheTerminalLeavesTheChildToItsCaller) {
    // Ctrl-C reaches every process of the terminal's group: the child goes
    // on, and its caller decides (here the caller has no check, so the work
    // answers).
    const IsolatedOutcome out = IsolatedCall::Run(
        [](std::string& payload, std::string&) {
            ::raise(SIGINT);
            payload = "answered";
            return true;
        },
        VornTest::GuardedLimits());
    EXPECT_EQ(out.status, Status::Succeeded) << out.message;
    EXPECT_EQ(out.payload, "answered");
}

TEST(IsolatedCall, RefusesLimitsThatBoundNoTime) {
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    for (const Vorn::IsolatedLimits& limits :
         {Limits(0, 0), Limits(60, 0), Limits(0, 60), Limits(nan, 60), Limits(60, -1), Limits(inf, 60),
          Limits(60, 60, nan), Limits(0, 0, -5)}) {
        const IsolatedOutcome out = IsolatedCall::Run([](std::string&, std::string&) { return true; }, limits);
        EXPECT_EQ(out.status, Status::NotStarted)
            << limits.cpuSeconds << " " << limits.stallSeconds << " " << limits.wallSeconds;
        EXPECT_FALSE(out.message.empty());
    }
}
