/*
 * Checks IsRunning: true for this process, false for zero or negative IDs and for an exited,
 * reaped child.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "core/Process/ProcessInfo.h"
#include "core/tests/ChildWatch.h"

using Vorn::ProcessInfo;

TEST(ProcessInfo, TellsRunningFromEndedProcesses) {
    EXPECT_TRUE(ProcessInfo::IsRunning(ProcessInfo::CurrentId()));
    for (long id : {0L, -1L, -4242L}) EXPECT_FALSE(ProcessInfo::IsRunning(id)) << id;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit skips the test framework's cleanup in the child.
    if (child == 0) _exit(0);
    ASSERT_NE(VornTest::WaitForChild(child), -1);
    EXPECT_FALSE(ProcessInfo::IsRunning(child));  // ended and reaped
}
