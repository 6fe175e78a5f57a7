// Files written under a temporary name and put in place when whole, and the
// checks that tell a whole STEP, STL or MSH file from a cut one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <signal.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/IOTools/StagedWrite.h"
#include "core/IOTools/TemporaryName.h"
#include "core/IOTools/WriterLock.h"
#include "core/IOTools/WrittenFileChecks.h"
#include "core/Process/Interruption.h"
#include "core/tests/CoreTestSupport.h"
#include "core/tests/ChildWatch.h"

using Vorn::StagedWrite;
using Vorn::WriterLock;
using VornTest::ReadFile;
using VornTest::ScratchDir;
using VornTest::WriteFile;

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Entries(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Complete(const std::string&) { return std::string(); }

}  // namespace

TEST(StagedWrite, ACommittedFileReplacesTheOldOneAndLeavesNoTemporaryName) {
    ScratchDir dir;
    const std::string path = dir / "part.step";
    WriteFile(path, "old");
    std::string problem;
    StagedWrite file(path);
    ASSERT_TRUE(file.Begin(problem)) << problem;
    EXPECT_NE(file.TemporaryPath(), path);
    EXPECT_EQ(fs::path(file.TemporaryPath()).parent_path(), fs::path(dir.path()));
    EXPECT_EQ(fs::path(file.TemporaryPath()).extension(), ".step");  // writers that go by the extension
    EXPECT_EQ(ReadFile(path), "old");  // untouched until the commit
    WriteFile(file.TemporaryPath(), "new");
    ASSERT_TRUE(file.Commit(Complete, problem)) << problem;
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"part.step"});
}

TEST(StagedWrite, AFailedWriteKeepsTheOldFileAndRemovesTheTemporaryOne) {
    ScratchDir dir;
    const std::string path = dir / "mesh.msh";
    WriteFile(path, "old");
    std::string problem;
    {
        StagedWrite file(path);
        ASSERT_TRUE(file.Begin(problem));
        WriteFile(file.TemporaryPath(), "cut");
        EXPECT_FALSE(file.Commit([](const std::string&) { return std::string("it is cut"); }, problem));
        EXPECT_EQ(problem, "it is cut");
        // A writer's own text names the destination, not the temporary name.
        EXPECT_EQ(file.FailureReason("cannot write " + file.TemporaryPath()), "cannot write " + path);
    }
    {
        StagedWrite file(path);
        ASSERT_TRUE(file.Begin(problem));
        WriteFile(file.TemporaryPath(), "abandoned");
    }  // never committed
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"mesh.msh"});
}

TEST(StagedWrite, DestinationsThatCannotTakeAFileAreRefusedWithTheReason) {
    ScratchDir dir;
    fs::create_directory(dir / "folder");
    WriteFile(dir / "plain", "x");
    const std::pair<std::string, std::string> cases[] = {
        {"", "no file name was given"},
        {dir / "missing/part.stl", "the folder " + (dir / "missing") + " does not exist"},
        {dir / "folder", "it is a directory"},
        {dir / "plain/part.stl", dir / "plain" + " is not a folder"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        std::string problem;
        StagedWrite file(path);
        EXPECT_FALSE(file.Begin(problem));
        EXPECT_EQ(problem, reason);
        EXPECT_TRUE(file.TemporaryPath().empty());
    }
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"folder", "plain"}));
}

TEST(StagedWrite, ALinkAtTheDestinationIsFollowed) {
    ScratchDir dir;
    fs::create_directory(dir / "real");
    WriteFile(dir / "real/part.stl", "old");
    fs::create_symlink(dir / "real/part.stl", dir / "link.stl");
    std::string problem;
    StagedWrite file(dir / "link.stl");
    ASSERT_TRUE(file.Begin(problem)) << problem;
    WriteFile(file.TemporaryPath(), "new");
    ASSERT_TRUE(file.Commit(Complete, problem)) << problem;
    EXPECT_TRUE(fs::is_symlink(dir / "link.stl"));
    EXPECT_EQ(ReadFile(dir / "real/part.stl"), "new");
}

namespace {

std::string BinaryStl(const std::vector<std::uint32_t>& solids) {
    std::string bytes;
    for (std::uint32_t count : solids) {
        bytes += std::string(80, 'h');
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<char>((count >> (8 * b)) & 0xFF));
        bytes += std::string(50 * count, '\1');
    }
    return bytes;
}

const std::string kMshHead = "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n";
const std::string kMshNodes = "$Nodes\n1 1 1 1\n0 1 0 1\n1\n0 0 0\n$EndNodes\n";
const std::string kMshElements = "$Elements\n1 1 1 1\n0 1 15 1\n1 1\n$EndElements\n";
const std::string kStep =
    "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('x'),'2;1');\nENDSEC;\nDATA;\n#1=CARTESIAN_POINT('',(0.,0.,0.));\n"
    "ENDSEC;\nEND-ISO-10303-21;\n";
const std::string kAsciiStl =
    "solid shape\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n   vertex 0 1 0\n"
    "  endloop\n endfacet\nendsolid shape\n";

}  // namespace

TEST(WrittenFileChecks, WholeFilesPassAndCutOnesFail) {
    ScratchDir dir;
    struct Case {
        const char* name;
        std::string content;
        std::function<std::string(const std::string&)> check;
        bool whole;
    };
    auto step = [](const std::string& p) { return Vorn::StepFileProblem(p); };
    auto binary = [](const std::string& p) { return Vorn::StlFileProblem(p, true); };
    auto binary3 = [](const std::string& p) { return Vorn::StlFileProblem(p, true, 3); };
    auto ascii = [](const std::string& p) { return Vorn::StlFileProblem(p, false); };
    auto ascii1 = [](const std::string& p) { return Vorn::StlFileProblem(p, false, 1); };
    auto ascii2 = [](const std::string& p) { return Vorn::StlFileProblem(p, false, 2); };
    const std::size_t vertex = kAsciiStl.find("   vertex 1");
    auto msh = [](const std::string& p) { return Vorn::MshFileProblem(p, true); };
    auto mshEmpty = [](const std::string& p) { return Vorn::MshFileProblem(p, false); };
    const std::string binaryStl = BinaryStl({3});
    const std::string v1 = "$NOD\n1\n1 0 0 0\n$ENDNOD\n$ELM\n1\n1 15 0 0 1 1\n$ENDELM\n";
    const Case cases[] = {
        {"STEP", kStep, step, true},
        {"STEP with CRLF line ends", "ISO-10303-21;\r\nDATA;\r\nENDSEC;\r\nEND-ISO-10303-21;\r\n", step, true},
        {"STEP cut before its end line", kStep.substr(0, kStep.size() - 18), step, false},
        {"STEP cut in its end line", kStep.substr(0, kStep.size() - 4), step, false},
        {"no STEP", "solid x\n", step, false},
        {"empty STEP", "", step, false},
        {"binary STL", binaryStl, binary, true},
        {"binary STL of the expected size", binaryStl, binary3, true},
        {"binary STL, two solids", BinaryStl({2, 1}), binary3, true},
        {"binary STL of no triangle", BinaryStl({0}), binary, true},
        {"binary STL cut by a byte", binaryStl.substr(0, binaryStl.size() - 1), binary, false},
        {"binary STL cut in its header", binaryStl.substr(0, 60), binary, false},
        {"binary STL, too few triangles", BinaryStl({2}), binary3, false},
        {"binary STL with bytes beyond", binaryStl + "x", binary, false},
        {"ASCII STL", kAsciiStl, ascii, true},
        {"ASCII STL cut", kAsciiStl.substr(0, kAsciiStl.size() - 7), ascii, false},
        {"ASCII STL without its last line end", kAsciiStl.substr(0, kAsciiStl.size() - 1), ascii, false},
        {"ASCII STL of the expected facets", kAsciiStl, ascii1, true},
        {"ASCII STL, two solids", kAsciiStl + kAsciiStl, ascii2, true},
        {"ASCII STL, a facet short", kAsciiStl, ascii2, false},
        {"ASCII STL, a vertex missing mid-file", kAsciiStl.substr(0, vertex) + kAsciiStl.substr(vertex + 16), ascii1,
         false},
        {"ASCII STL, a line cut mid-file", kAsciiStl.substr(0, vertex + 12) + kAsciiStl.substr(vertex + 15), ascii1,
         false},
        {"MSH", kMshHead + kMshNodes + kMshElements, msh, true},
        {"MSH with a section after its elements",
         kMshHead + kMshNodes + kMshElements + "$Periodic\n0\n$EndPeriodic\n", msh, true},
        {"MSH version 2", "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n1\n1 0 0 0\n$EndNodes\n"
                          "$Elements\n1\n1 15 2 0 1 1\n$EndElements\n", msh, true},
        {"MSH version 1", v1, msh, true},
        {"MSH without elements", kMshHead + kMshNodes, mshEmpty, true},
        {"MSH cut after its nodes", kMshHead + kMshNodes, msh, false},
        {"MSH cut in its elements", kMshHead + kMshNodes + kMshElements.substr(0, 20), msh, false},
        {"MSH cut in its last line", (kMshHead + kMshNodes + kMshElements).substr(0, 80), msh, false},
        {"MSH version 1 cut", v1.substr(0, v1.size() - 9), msh, false},
        {"no MSH", kStep, msh, false},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / ("case" + std::to_string(number++));
        WriteFile(path, c.content);
        const std::string problem = c.check(path);
        EXPECT_EQ(problem.empty(), c.whole) << problem;
    }
    EXPECT_EQ(Vorn::StepFileProblem(dir / "missing"), "it cannot be read: No such file or directory");
}

namespace {

// The interruption check says to stop at its n-th question (0: never).
int g_questions = 0;
int g_stopAt = 0;
bool StopAtQuestion() { return ++g_questions == g_stopAt; }

}  // namespace

TEST(StagedWrite, CtrlCBeforeTheFileIsInPlaceKeepsTheOldOneAndAfterItTheNewOneIsWhole) {
    // An ASCII STL file of many facets, read back whole by its check, which
    // asks as it goes; the commit asks before the flush and before the
    // rename. A stop at any question leaves the old file and no temporary
    // one; a commit that no question stops puts the whole file in place.
    ScratchDir dir;
    const std::string path = dir / "part.stl";
    const std::string facet = kAsciiStl.substr(kAsciiStl.find(" facet"), kAsciiStl.find("endsolid") -
                                                                           kAsciiStl.find(" facet"));
    std::string stl = "solid shape\n";
    const int facets = 20000;
    for (int i = 0; i < facets; ++i) stl += facet;
    stl += "endsolid shape\n";
    Vorn::Interruption::SetCheck(&StopAtQuestion);
    int stops = 0;
    for (g_stopAt = 1; g_stopAt < 10000; ++g_stopAt) {
        SCOPED_TRACE(g_stopAt);
        WriteFile(path, "old");
        g_questions = 0;
        bool interrupted = false;
        std::string problem;
        {
            StagedWrite file(path);
            ASSERT_TRUE(file.Begin(problem)) << problem;
            WriteFile(file.TemporaryPath(), stl);
            try {
                EXPECT_TRUE(file.Commit([](const std::string& at) { return Vorn::StlFileProblem(at, false, facets); },
                                        problem))
                    << problem;
            } catch (const Vorn::Interrupted&) {
                interrupted = true;
            }
        }
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"part.stl"});
        if (!interrupted) {
            EXPECT_EQ(ReadFile(path), stl);
            break;
        }
        ++stops;
        EXPECT_EQ(ReadFile(path), "old");
    }
    Vorn::Interruption::SetCheck(nullptr);
    // The read-back asks at least once, the commit twice more.
    EXPECT_GE(stops, 3);
}

TEST(StagedWrite, TheNextWriteIntoAFolderRemovesWhatNoWriterHolds) {
    // A process that holds the lock of its temporary file (as a writer does)
    // and one that has ended.
    ScratchDir dir;
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_NE(VornTest::WaitForChild(ended), -1);
    // The engine's temporary names of staged writes (TemporaryName).
    auto writing = [](const std::string& head, long process, long counter, const std::string& tail) {
        return Vorn::TemporaryName::Of(head, "writing", process, counter, tail).Text();
    };
    const std::string held = writing(".held", ended, 1, ".msh");
    WriteFile(dir / held, "partial");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        WriterLock hold;
        std::string problem;
        const char answer = hold.Hold(dir / held, problem) ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(holder, 0);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    struct Case {
        std::string name;
        long writer;  // WriterOf
    };
    const std::string dead = std::to_string(ended);
    const std::vector<Case> cases = {
        {writing(".mesh", ended, 3, ".msh"), ended},
        {writing(".part", ended, 12, ""), ended},                    // a destination without extension
        {writing(".a.writing-b", ended, 1, ".stl"), ended},          // the stem holds the marker
        {writing(".mesh", 1, 1, ".msh"), 1},                         // PID 1 of some namespace
        {writing(".mesh", ::getpid(), 9, ".msh"), ::getpid()},       // unheld, though this process runs
        {writing("mesh", ended, 3, ".msh"), -1},                     // not hidden
        {writing(".mesh", ended, -1, ".msh"), -1},                   // no counter
        // Without the engine's mark: a user's file, or one of a release
        // before the mark.
        {".mesh.writing-" + dead + "-3.msh", -1},
        {".draft.writing-12-1.txt", -1},
        {writing(".mesh", ended, 3, ".msh").replace(0, 2, ".n"), -1},  // the name changed, not its mark
        {".mesh.writing-x" + dead + "-3.msh", -1},
        {".mesh.writing-" + dead + "-3x.msh", -1},
        {".mesh.saving-" + dead + "-3.msh", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StagedWrite::WriterOf(c.name), c.writer) << c.name;
        WriteFile(dir / c.name, "partial");
    }
    // A directory at such a name is no leftover of a write.
    fs::create_directory(dir / writing(".dir", ended, 1, ""));

    std::string problem;
    StagedWrite file(dir / "mesh.msh");
    ASSERT_TRUE(file.Begin(problem)) << problem;
    WriteFile(file.TemporaryPath(), "whole");
    ASSERT_TRUE(file.Commit(Complete, problem)) << problem;

    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(dir / c.name), c.writer < 0) << c.name;
    }
    EXPECT_TRUE(fs::exists(dir / held));
    EXPECT_TRUE(fs::is_directory(dir / writing(".dir", ended, 1, "")));
    EXPECT_EQ(ReadFile(dir / "mesh.msh"), "whole");
    // Its writer gone, the held file goes with the next write.
    ::kill(holder, SIGKILL);
    VornTest::WaitForChild(holder);
    StagedWrite next(dir / "mesh.msh");
    ASSERT_TRUE(next.Begin(problem)) << problem;
    EXPECT_FALSE(fs::exists(dir / held));
    ::close(ready[0]);
    ::close(ready[1]);
}

namespace {

// A writer that runs as PID 1 of a PID namespace of its own: it begins a
// staged write into folder, reports its temporary name on a pipe of its own
// and waits for a byte, then writes and commits. The process between (which
// makes the namespace) reports the writer's host process ID on another pipe,
// so neither report depends on which of the two runs first. Each child closes
// every pipe end it does not use: once this process lets go of `go` (at the
// end of a round or when an assertion ends it early) the writer reads the end
// of the pipe and exits, and its parent with it; the destructor lets go and
// reaps the middle process, so no round leaves a child behind.
class NamespaceWriter {
public:
    ~NamespaceWriter() {
        CloseOurs();
        if (pid > 0) VornTest::WaitForChild(pid, "the writer");
    }

    void CloseOurs() {
        for (int* fd : {&hostReport, &nameReport, &go}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
    }

    // Waits for the middle process and forgets it.
    int Reap() {
        const int status = VornTest::WaitForChild(pid, "the writer");
        pid = -1;
        return status;
    }

    pid_t pid = -1;  // as this namespace sees it
    long host = 0;   // the writer, as this namespace sees it
    int hostReport = -1;
    int nameReport = -1;
    int go = -1;
};

bool StartNamespaceWriter(const std::string& destination, NamespaceWriter& writer) {
    int hostPipe[2];
    int namePipe[2];
    int goPipe[2];
    if (::pipe(hostPipe) != 0) return false;
    if (::pipe(namePipe) != 0) {
        ::close(hostPipe[0]);
        ::close(hostPipe[1]);
        return false;
    }
    if (::pipe(goPipe) != 0) {
        for (int fd : {hostPipe[0], hostPipe[1], namePipe[0], namePipe[1]}) ::close(fd);
        return false;
    }
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::close(hostPipe[0]);
        ::close(namePipe[0]);
        ::close(goPipe[1]);
        if (::unshare(CLONE_NEWPID) != 0) ::_exit(3);
        const pid_t first = ::fork();
        if (first == 0) {
            ::close(hostPipe[1]);
            StagedWrite file(destination);
            std::string problem;
            if (::getpid() != 1 || !file.Begin(problem)) ::_exit(4);
            const std::string name = fs::path(file.TemporaryPath()).filename().string() + "\n";
            (void)!::write(namePipe[1], name.data(), name.size());
            ::close(namePipe[1]);
            char byte = 0;
            if (::read(goPipe[0], &byte, 1) != 1) ::_exit(5);
            WriteFile(file.TemporaryPath(), "from the namespace");
            ::_exit(file.Commit(Complete, problem) ? 0 : 6);
        }
        ::close(namePipe[1]);
        ::close(goPipe[0]);
        const long host = first;
        (void)!::write(hostPipe[1], &host, sizeof(host));
        ::close(hostPipe[1]);
        const int status = VornTest::WaitForChild(first, "the first writer");
        ::_exit(status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : 9);
    }
    ::close(hostPipe[1]);
    ::close(namePipe[1]);
    ::close(goPipe[0]);
    writer.pid = middle;
    writer.hostReport = hostPipe[0];
    writer.nameReport = namePipe[0];
    writer.go = goPipe[1];
    return middle > 0;
}

}  // namespace

TEST(StagedWrite, AWriterInAnotherPidNamespaceKeepsItsFileAndItsLeftoverGoes) {
    ScratchDir dir;
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "finishing");
        NamespaceWriter writer;
        ASSERT_TRUE(StartNamespaceWriter(dir / "part.step", writer));
        if (::read(writer.hostReport, &writer.host, sizeof(writer.host)) != static_cast<ssize_t>(sizeof(writer.host))) {
            const int status = writer.Reap();
            GTEST_SKIP() << "no PID namespace can be made here (needs root): exit " << WEXITSTATUS(status);
        }
        std::string name;
        char c = 0;
        while (::read(writer.nameReport, &c, 1) == 1 && c != '\n') name += c;
        ASSERT_EQ(StagedWrite::WriterOf(name), 1) << name;
        // This process's own write beside it, into the same folder: the
        // other's file stays.
        std::string problem;
        StagedWrite here(dir / "part.step");
        ASSERT_TRUE(here.Begin(problem)) << problem;
        EXPECT_TRUE(fs::exists(dir / name));
        WriteFile(here.TemporaryPath(), "from here");
        ASSERT_TRUE(here.Commit(Complete, problem)) << problem;
        EXPECT_TRUE(fs::exists(dir / name));
        if (killed) {
            ::kill(static_cast<pid_t>(writer.host), SIGKILL);
            writer.Reap();
            EXPECT_TRUE(fs::exists(dir / name));
            // The next write into the folder removes what PID 1 left.
            StagedWrite next(dir / "other.stl");
            ASSERT_TRUE(next.Begin(problem)) << problem;
            EXPECT_FALSE(fs::exists(dir / name));
        } else {
            ASSERT_EQ(::write(writer.go, "g", 1), 1);
            const int status = writer.Reap();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(ReadFile(dir / "part.step"), "from the namespace");
        }
    }
}
