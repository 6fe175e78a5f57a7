// The lock of a directory across processes, its counting within one, and
// the system's reasons of failed writes and flushes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "core/IOTools/DirectoryLock.h"
#include "core/IOTools/FileTools.h"
#include "core/tests/CoreTestSupport.h"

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
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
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
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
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
