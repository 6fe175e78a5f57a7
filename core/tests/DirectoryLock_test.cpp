// The lock of a directory across processes, its counting within one, and
// the system's reasons of failed writes and flushes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/Common/EnvironmentSetting.h"
#include "core/IOTools/DirectoryLock.h"
#include "core/Process/Interruption.h"
#include "core/IOTools/FileTools.h"
#include "core/tests/CoreTestSupport.h"
#include "core/tests/ChildWatch.h"

using namespace Vorn;

TEST(DirectoryLock, OneProcessAtATimeAndCountedWithinOne) {
    VornTest::ScratchDir scratch;
    EXPECT_FALSE(DirectoryLock::HeldElsewhere(scratch.path()));
    {
        DirectoryLock lock(scratch.path());
        ASSERT_TRUE(lock.Locked()) << lock.Problem();
        // Taken again through another spelling: no waiting for itself.
        DirectoryLock again(scratch.path() + "/.");
        EXPECT_TRUE(again.Locked());
        EXPECT_FALSE(DirectoryLock::HeldElsewhere(scratch.path()));

        // Another process sees it held, and cannot take it while it is.
        const pid_t child = ::fork();
        if (child == 0) ::_exit(DirectoryLock::HeldElsewhere(scratch.path()) ? 0 : 1);
        const int status = VornTest::WaitForChild(child);
        ASSERT_NE(status, -1);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Released with the last holder, and its file is gone; a process that
    // ends releases its lock.
    EXPECT_FALSE(VornTest::Exists(scratch / DirectoryLock::FileName()));
    const pid_t child = ::fork();
    if (child == 0) {
        DirectoryLock* lock = new DirectoryLock(scratch.path());  // never released: the process ends holding it
        ::_exit(lock->Locked() ? 0 : 1);
    }
    const int status = VornTest::WaitForChild(child);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(DirectoryLock::HeldElsewhere(scratch.path()));
    {
        DirectoryLock after(scratch.path());  // the file the ended process left
        EXPECT_TRUE(after.Locked());
    }
    EXPECT_FALSE(VornTest::Exists(scratch / DirectoryLock::FileName()));

    DirectoryLock missing(scratch / "gone");
    EXPECT_FALSE(missing.Locked());
    EXPECT_NE(missing.Problem().find("No such file or directory"), std::string::npos) << missing.Problem();
}

namespace {

// A child process that holds the directory's lock (mode) until it reads a
// byte from its pipe; returns its ID once it holds it.
pid_t HoldInChild(const std::string& directory, DirectoryLock::Mode mode, int& release) {
    int held[2];
    int go[2];
    if (::pipe(held) != 0 || ::pipe(go) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        DirectoryLock lock(directory, mode);
        (void)!::write(held[1], lock.Locked() ? "y" : "n", 1);
        char byte = 0;
        (void)!::read(go[0], &byte, 1);
        ::_exit(0);
    }
    char answer = 0;
    (void)!::read(held[0], &answer, 1);
    ::close(held[0]);
    ::close(held[1]);
    ::close(go[0]);
    release = go[1];
    return answer == 'y' ? child : -1;
}

void Release(pid_t child, int release) {
    (void)!::write(release, "r", 1);
    ::close(release);
    VornTest::WaitForChild(child);
}

int g_checks = 0;
bool InterruptOnThirdCheck() { return ++g_checks >= 3; }

}  // namespace

TEST(DirectoryLock, ReadersShareWritersWaitBoundedAndInterruptibly) {
    VornTest::ScratchDir scratch;
    ::setenv("VORN_LOCK_WAIT_SECONDS", "0.3", 1);
    int release = -1;

    // A reader elsewhere: readers go on, a writer waits and gives up,
    // naming the file (a shared holder writes no process ID).
    pid_t reader = HoldInChild(scratch.path(), DirectoryLock::Mode::Shared, release);
    ASSERT_GT(reader, 0);
    {
        DirectoryLock shared(scratch.path(), DirectoryLock::Mode::Shared);
        EXPECT_TRUE(shared.Locked()) << shared.Problem();
    }
    {
        DirectoryLock now(scratch.path(), DirectoryLock::Mode::Exclusive, DirectoryLock::Wait::Never);
        EXPECT_FALSE(now.Locked());
        EXPECT_TRUE(now.Busy());
        DirectoryLock bounded(scratch.path());
        EXPECT_FALSE(bounded.Locked());
        EXPECT_TRUE(bounded.Busy());
        EXPECT_NE(bounded.Problem().find(scratch / DirectoryLock::FileName()), std::string::npos) << bounded.Problem();
        EXPECT_NE(bounded.Problem().find("after 0.3 s"), std::string::npos) << bounded.Problem();
    }
    Release(reader, release);

    // A writer elsewhere: readers give up naming its process ID; a wait
    // that the interruption check ends throws, and holds nothing after.
    const pid_t writer = HoldInChild(scratch.path(), DirectoryLock::Mode::Exclusive, release);
    ASSERT_GT(writer, 0);
    {
        DirectoryLock shared(scratch.path(), DirectoryLock::Mode::Shared);
        EXPECT_FALSE(shared.Locked());
        EXPECT_NE(shared.Problem().find("process " + std::to_string(writer) + " holds it"), std::string::npos)
            << shared.Problem();
    }
    ::setenv("VORN_LOCK_WAIT_SECONDS", "30", 1);
    Interruption::SetCheck(&InterruptOnThirdCheck);
    EXPECT_THROW(DirectoryLock(scratch.path()), Interrupted);
    EXPECT_EQ(g_checks, 3);
    Interruption::SetCheck(nullptr);
    ::unsetenv("VORN_LOCK_WAIT_SECONDS");
    Release(writer, release);
    {
        DirectoryLock after(scratch.path());
        EXPECT_TRUE(after.Locked()) << after.Problem();
        // Counted within the process: taken shared below an exclusive hold;
        // the other way round is refused.
        DirectoryLock inner(scratch.path(), DirectoryLock::Mode::Shared);
        EXPECT_TRUE(inner.Locked());
    }
    {
        DirectoryLock shared(scratch.path(), DirectoryLock::Mode::Shared);
        ASSERT_TRUE(shared.Locked());
        DirectoryLock exclusive(scratch.path());
        EXPECT_FALSE(exclusive.Locked());
        EXPECT_NE(exclusive.Problem().find("shared"), std::string::npos) << exclusive.Problem();
    }
    // The last holder, shared or not, takes the file with it.
    EXPECT_FALSE(VornTest::Exists(scratch / DirectoryLock::FileName()));
}

TEST(DirectoryLock, WaitersAreServedInTurn) {
    VornTest::ScratchDir scratch;
    ::setenv("VORN_LOCK_WAIT_SECONDS", "60", 1);
    // A process that saves again and again: it takes the lock, tells each
    // take, holds the lock until another process waits for it (that process
    // holds the turnstile, its ID in it) and takes it again at once (20
    // times, or until asked to stop). Holds that end on the waiter rather
    // than on the clock keep the verdict the same on a busy machine.
    int takes[2];
    int stop[2];
    ASSERT_EQ(::pipe(takes), 0);
    ASSERT_EQ(::pipe(stop), 0);
    const std::string turnstile = scratch / DirectoryLock::TurnstileFileName();
    const pid_t saver = ::fork();
    if (saver == 0) {
        const std::string self = std::to_string(::getpid()) + "\n";
        // Waits for the test, which loads, while it works (by the rule of
        // every wait on a process: its tree uses CPU time).
        const pid_t test = ::getppid();
        auto waiterAhead = [&]() {
            bool stopped = false;
            bool ahead = false;
            VornTest::WaitWhileWorking(
                test,
                [&] {
                    struct pollfd asked {stop[0], POLLIN, 0};
                    stopped = ::poll(&asked, 1, 0) > 0;
                    const std::string holder = VornTest::ReadFile(turnstile);
                    ahead = !stopped && !holder.empty() && holder != self;
                    return stopped || ahead;
                },
                "the test", VornTest::kStallSeconds, true);
            return ahead;
        };
        for (int i = 0; i < 20; ++i) {
            bool again = false;
            {
                DirectoryLock lock(scratch.path());
                if (!lock.Locked()) ::_exit(1);
                (void)!::write(takes[1], "t", 1);
                again = waiterAhead();
            }
            if (!again) ::_exit(0);
        }
        ::_exit(0);
    }
    ::close(takes[1]);
    ::close(stop[0]);
    char byte = 0;
    ASSERT_EQ(::read(takes[0], &byte, 1), 1);  // it holds the lock

    // A load waits for one hold, not for the whole run of saves: the saver
    // that let go for it and wants the lock again waits behind it.
    {
        DirectoryLock load(scratch.path(), DirectoryLock::Mode::Shared);
        EXPECT_TRUE(load.Locked()) << load.Problem();
        int waiting = 0;
        ASSERT_EQ(::ioctl(takes[0], FIONREAD, &waiting), 0);
        EXPECT_EQ(waiting, 0) << "the saver took the lock again " << waiting << " times while the load waited";
        int status = 0;
        EXPECT_EQ(::waitpid(saver, &status, WNOHANG), 0);  // still saving: the load did not wait for its end
    }
    (void)!::write(stop[1], "s", 1);
    ::close(stop[1]);
    const int status = VornTest::WaitForChild(saver, "the saver");
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(takes[0]);
    EXPECT_FALSE(VornTest::Exists(scratch / DirectoryLock::TurnstileFileName()));

    // A waiter ahead (here: a process holding the turnstile) holds back the
    // next waiter, but neither a holder that takes the lock again nor a try
    // that never waits.
    ::setenv("VORN_LOCK_WAIT_SECONDS", "0.3", 1);
    {
        int ready[2];
        int go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        const pid_t waiter = ::fork();
        if (waiter == 0) {
            const int fd = ::open((scratch / DirectoryLock::TurnstileFileName()).c_str(), O_RDWR | O_CREAT, 0644);
            const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
            const std::string id = std::to_string(::getpid()) + "\n";
            (void)!::write(fd, id.data(), id.size());
            (void)!::write(ready[1], locked ? "y" : "n", 1);
            (void)!::read(go[0], &byte, 1);
            ::_exit(0);
        }
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ASSERT_EQ(byte, 'y');
        const int release = go[1];
        {
            DirectoryLock now(scratch.path(), DirectoryLock::Mode::Exclusive, DirectoryLock::Wait::Never);
            EXPECT_TRUE(now.Locked()) << now.Problem();
            DirectoryLock again(scratch.path(), DirectoryLock::Mode::Shared);
            EXPECT_TRUE(again.Locked()) << again.Problem();
        }
        DirectoryLock queued(scratch.path());
        EXPECT_FALSE(queued.Locked());
        EXPECT_TRUE(queued.Busy());
        EXPECT_NE(queued.Problem().find(scratch / DirectoryLock::FileName()), std::string::npos) << queued.Problem();
        EXPECT_NE(queued.Problem().find("process " + std::to_string(waiter) + " waits for it ahead of this one"),
                  std::string::npos)
            << queued.Problem();
        Release(waiter, release);
        ::close(ready[0]);
        ::close(ready[1]);
        ::close(go[0]);
    }
    ::unsetenv("VORN_LOCK_WAIT_SECONDS");
    {
        DirectoryLock after(scratch.path());
        EXPECT_TRUE(after.Locked()) << after.Problem();
    }
    EXPECT_FALSE(VornTest::Exists(scratch / DirectoryLock::FileName()));
    EXPECT_FALSE(VornTest::Exists(scratch / DirectoryLock::TurnstileFileName()));
}

TEST(FileTools, FailedWritesAndFlushesGiveTheSystemsReason) {
    VornTest::ScratchDir scratch;
    std::string problem;
    EXPECT_FALSE(FileTools::AppendToFile("/dev/full", "bytes", problem));
    EXPECT_EQ(problem, "/dev/full: No space left on device");
    EXPECT_FALSE(FileTools::SyncFile(scratch / "gone", problem));
    EXPECT_EQ(problem, scratch / "gone" + ": No such file or directory");

    EXPECT_FALSE(FileTools::AppendToFile(scratch / "file", "", problem));  // no such file
    VornTest::WriteFile(scratch / "file", "a");
    ASSERT_TRUE(FileTools::AppendToFile(scratch / "file", "bc", problem)) << problem;
    EXPECT_EQ(VornTest::ReadFile(scratch / "file"), "abc");
    EXPECT_TRUE(FileTools::SyncFile(scratch / "file", problem)) << problem;
    EXPECT_TRUE(FileTools::SyncDirectory(scratch.path(), problem)) << problem;
}

TEST(DirectoryLock, AWaitLimitTheVariableDoesNotTakeIsAnError) {
    VornTest::ScratchDir scratch;
    ::setenv(DirectoryLock::kWaitLimitVariable, "0", 1);
    EXPECT_EQ(DirectoryLock::WaitLimitSeconds(), 0.0);  // give up at once
    for (const char* refused : {"abc", "-5", "1e3", "60s"}) {
        ::setenv(DirectoryLock::kWaitLimitVariable, refused, 1);
        EXPECT_THROW(DirectoryLock::WaitLimitSeconds(), SettingError) << refused;
        EXPECT_THROW(DirectoryLock(scratch.path()), SettingError) << refused;
        // A lock that never waits does not read it.
        DirectoryLock now(scratch.path(), DirectoryLock::Mode::Exclusive, DirectoryLock::Wait::Never);
        EXPECT_TRUE(now.Locked()) << now.Problem();
    }
    ::unsetenv(DirectoryLock::kWaitLimitVariable);
    EXPECT_EQ(DirectoryLock::WaitLimitSeconds(), DirectoryLock::kWaitLimitSeconds);
}
