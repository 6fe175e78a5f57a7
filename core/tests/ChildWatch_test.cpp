// The tests' waits on other processes: the CPU time of a process's whole tree
// counts as its work, and only a tree that does none for the stall window is
// given up on.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/tests/ChildWatch.h"

namespace {

[[noreturn]] void Spin() {
    for (volatile unsigned long n = 0;; n = n + 1) {
    }
}

[[noreturn]] void Pause() {
    for (;;) ::pause();
}

TEST(ChildWatch, TheWorkOfAProcessBelowTheChildCountsAndAStoppedTreeIsGivenUpOn) {
    // A child that waits while a process below it works: the tree's CPU
    // time grows, the child's own does not.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const pid_t worker = ::fork();
        if (worker == 0) Spin();
        (void)!::write(pipeFds[1], &worker, sizeof worker);
        Pause();
    }
    pid_t worker = 0;
    ASSERT_EQ(::read(pipeFds[0], &worker, sizeof worker), static_cast<ssize_t>(sizeof worker));
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    const std::vector<pid_t> tree = VornTest::ProcessTree(child);
    EXPECT_EQ(tree, (std::vector<pid_t>{child, worker}));
    const long ticks = sysconf(_SC_CLK_TCK);
    EXPECT_EQ(VornTest::WaitWhileWorking(child, [&] { return VornTest::TreeCpuTicks(child) >= ticks / 2; },
                                         "the child and its worker"),
              VornTest::Waited::Done);
    VornTest::KillTree(child);
    const int status = VornTest::WaitForChild(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(VornTest::WaitWhileWorking(worker, [] { return false; }, "the worker"), VornTest::Waited::Ended);
    EXPECT_EQ(VornTest::TreeCpuTicks(child), -1);

    // A child that does nothing is given up on once the stall window has
    // gone by without any CPU time used; one that ends is reaped with its
    // status.
    const pid_t idle = ::fork();
    ASSERT_GE(idle, 0);
    if (idle == 0) Pause();
    EXPECT_EQ(VornTest::WaitWhileWorking(idle, [] { return false; }, "the idle child", 0.3, true),
              VornTest::Waited::Stalled);
    EXPECT_TRUE(VornTest::Running(idle));
    VornTest::KillTree(idle);
    VornTest::WaitForChild(idle);
    const pid_t quick = ::fork();
    ASSERT_GE(quick, 0);
    if (quick == 0) ::_exit(7);
    const int quickStatus = VornTest::WaitForChild(quick);
    EXPECT_TRUE(WIFEXITED(quickStatus) && WEXITSTATUS(quickStatus) == 7) << quickStatus;
}

}  // namespace
