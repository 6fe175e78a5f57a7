#include <gtest/gtest.h>

#include <Standard_Failure.hxx>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "core/Process/IsolatedCall.h"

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
        30);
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
        30);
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
        const IsolatedOutcome out = IsolatedCall::Run(c.work, 1.0);
        EXPECT_EQ(out.status, c.status) << c.name << ": " << out.message;
        EXPECT_NE(out.message.find(c.inMessage), std::string::npos) << c.name << ": " << out.message;
        EXPECT_TRUE(out.payload.empty()) << c.name;
    }
}

TEST(IsolatedCall, MemoryLimitStopsARunawayAllocation) {
    const IsolatedOutcome out = IsolatedCall::Run(
        [](std::string& payload, std::string&) {
            std::vector<char> huge(std::size_t(8) << 30, 'x');  // 8 GiB
            payload = std::string(1, huge.back());
            return true;
        },
        30, std::size_t(1) << 30);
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
    EXPECT_EQ(IsolatedCall::Run(allocate(std::size_t(256) << 20), 30, limit).status, Status::Succeeded);
    EXPECT_EQ(IsolatedCall::Run(allocate(std::size_t(2) << 30), 30, limit).status, Status::Failed);
}

TEST(IsolatedCall, AKilledCallerTakesItsChildWithIt) {
    // A caller (a fork of this test) starts a child that would run for a
    // minute, writes the child's process id to a pipe and is killed.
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
            60);
        _exit(0);
    }
    ::close(fds[1]);
    pid_t child = 0;
    ASSERT_EQ(::read(fds[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    ::close(fds[0]);
    ::kill(caller, SIGKILL);
    int status = 0;
    ::waitpid(caller, &status, 0);
    // The orphan is reaped by init once it is gone; until then kill(pid, 0)
    // still finds it (as a zombie at worst, which /proc shows as 'Z').
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        std::FILE* stat = std::fopen(("/proc/" + std::to_string(child) + "/stat").c_str(), "r");
        char state = 'Z';
        if (stat != nullptr) {
            (void)!std::fscanf(stat, "%*d %*s %c", &state);
            std::fclose(stat);
        }
        gone = stat == nullptr || state == 'Z' || state == 'X';
        if (!gone) {
            ::usleep(10000);
        }
    }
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
