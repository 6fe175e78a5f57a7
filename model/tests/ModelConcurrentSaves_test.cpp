// Two processes on one model directory: saves run one after the other, and
// a load's removal of killed saves' leftovers never removes the master mesh
// directory that the document on disk names. The other process is a fork of
// the test, so it holds the same model; pipes and stage hooks fix the order
// of events.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/IOTools/DirectoryLock.h"
#include "core/tests/ChildWatch.h"
#include "mesh/tests/MeshTestSupport.h"
#include "model/tests/ModelTestSupport.h"

using namespace Vorn;
using namespace VornModelTest;
namespace fs = std::filesystem;

namespace {

// Adds a mesh item of a grid of size x size squares; the element count of
// the master mesh tells the saves apart.
void AddGrid(Model& model, int size, std::size_t firstTag) {
    int container = model.GetContainerIdByName("Mesh");
    if (container < 0) container = model.AddContainer("Mesh").GetInstanceID();
    const int item = model.AddFile("Grid " + std::to_string(size), container).GetInstanceID();
    Mesh grid = Vorn::Testing::MakeTriangleGrid(size, firstTag);
    std::unordered_map<std::string, int> solverTypes;
    model.AddMesh(item, grid, solverTypes, false);
}

std::size_t ElementCount() { return MasterMesh::getInstance().GetElementStoragePtr()->Size(); }

int MasterDirectories(const std::string& meshDirectory) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(meshDirectory)) {
        count += entry.path().filename().string().rfind("master-", 0) == 0 ? 1 : 0;
    }
    return count;
}

// Runs work in a forked process that first waits for a byte on the pipe;
// the process ends with 0 when work returned true.
template <typename Work>
pid_t ForkWaiting(int (&pipeFds)[2], Work work) {
    if (::pipe(pipeFds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[1]);
        char go = 0;
        const bool started = ::read(pipeFds[0], &go, 1) == 1;
        ::_exit(started && work() ? 0 : 1);
    }
    ::close(pipeFds[0]);
    return pid;
}

int ExitCode(pid_t pid) {
    const int status = VornTest::WaitForChild(pid);
    if (status == -1) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The load's pause: the other process saves, and the load goes on when
// that save has ended.
int g_startSaver = -1;
pid_t g_saver = -1;
int g_saverExit = -1;
void SaveInOtherProcess(LoadStage) {
    (void)!::write(g_startSaver, "s", 1);
    g_saverExit = ExitCode(g_saver);
}

// A save's pause at the moment its master mesh file is written: it tells
// the test through one pipe and goes on when the test writes to another.
int g_pausedSignal = -1;
int g_resume = -1;
void PauseSave(SaveStage stage) {
    if (stage != SaveStage::MeshWritten || g_pausedSignal < 0) return;
    (void)!::write(g_pausedSignal, "p", 1);
    char go = 0;
    (void)!::read(g_resume, &go, 1);
}

class ConcurrentSaves : public SavedModelFixture {
protected:
    ConcurrentSaves() : SavedModelFixture("vorn_model_concurrent", "Shared") {}
    void TearDown() override {
        SetLoadStageHook(nullptr);
        SetSaveStageHook(nullptr);
        SavedModelFixture::TearDown();
    }
};

}  // namespace

// Another process commits a save while a load sits between reading the
// document and its sweep: the sweep keeps the new save's master mesh
// directory, and the folder loads as the other process's save.
TEST_F(ConcurrentSaves, ALoadNeverRemovesTheSaveAnotherProcessCommittedMeanwhile) {
    AddGrid(*model, 2, 1);
    ASSERT_TRUE(model->SaveModel());
    const std::string document = model->GetLastSaveLocation();
    const std::size_t first = ElementCount();

    int pipeFds[2];
    g_saver = ForkWaiting(pipeFds, [&]() {
        AddGrid(*model, 3, 1000);
        return model->SaveModel();
    });
    ASSERT_GT(g_saver, 0);
    g_startSaver = pipeFds[1];
    SetLoadStageHook(&SaveInOtherProcess);
    Model* loaded = Model::LoadModel(document);
    SetLoadStageHook(nullptr);
    ::close(pipeFds[1]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(g_saverExit, 0);
    EXPECT_EQ(ElementCount(), first);  // the load read the earlier save

    const std::string committed = SavedMeshFile(document);
    EXPECT_TRUE(fs::is_regular_file(committed)) << committed;
    ASSERT_TRUE(Model::CloseModel(loaded));
    Model* again = Model::LoadModel(document);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(ElementCount(), first + 18);
    Model::CloseModel(again);
}

// Two processes save the same model at once: the second waits for the
// first to end, both succeed, and the folder loads as the later save with
// one master mesh directory.
TEST_F(ConcurrentSaves, TwoProcessesSavingAtOnceSaveOneAfterTheOther) {
    AddGrid(*model, 2, 1);
    ASSERT_TRUE(model->SaveModel());
    const std::string document = model->GetLastSaveLocation();
    const std::size_t first = ElementCount();

    int paused[2];
    int resume[2];
    ASSERT_EQ(::pipe(paused), 0);
    ASSERT_EQ(::pipe(resume), 0);
    g_pausedSignal = paused[1];
    g_resume = resume[0];
    SetSaveStageHook(&PauseSave);
    int startFirst[2];
    const pid_t early = ForkWaiting(startFirst, [&]() {
        AddGrid(*model, 3, 1000);
        return model->SaveModel();
    });
    g_pausedSignal = -1;  // the later save does not pause
    int startSecond[2];
    const pid_t late = ForkWaiting(startSecond, [&]() {
        AddGrid(*model, 4, 2000);
        return model->SaveModel();
    });
    ASSERT_GT(early, 0);
    ASSERT_GT(late, 0);

    (void)!::write(startFirst[1], "s", 1);
    char signal = 0;
    ASSERT_EQ(::read(paused[0], &signal, 1), 1);  // the early save holds the lock, half done
    EXPECT_TRUE(DirectoryLock::HeldElsewhere(base));
    (void)!::write(startSecond[1], "s", 1);
    // Until the later save waits for the lock (it holds the turnstile, its
    // process ID in it) or has ended without waiting. It is given up on
    // only once it has used no CPU time for five minutes: a busy machine
    // makes the wait longer, not the verdict different.
    const std::string turnstile = base + "/" + DirectoryLock::TurnstileFileName();
    const std::string lateId = std::to_string(late) + "\n";
    const VornTest::Waited waited = VornTest::WaitWhileWorking(
        late, [&] { return ReadFile(turnstile) == lateId; }, "the later save", VornTest::kStallSeconds, true);
    const bool waits = waited == VornTest::Waited::Done;
    const bool ended = waited == VornTest::Waited::Ended;
    const bool stalled = waited == VornTest::Waited::Stalled;
    EXPECT_TRUE(waits) << (ended ? "the later save did not wait"
                                 : "the later save is still running but used no CPU time for 5 minutes short of "
                                   "the lock");
    if (stalled) ::kill(late, SIGKILL);
    (void)!::write(resume[1], "r", 1);
    EXPECT_EQ(ExitCode(early), 0);
    if (ended) {
        ExitCode(late);
    } else {
        EXPECT_EQ(ExitCode(late), 0);
    }
    for (int fd : {paused[0], paused[1], resume[0], resume[1], startFirst[1], startSecond[1]}) ::close(fd);

    EXPECT_FALSE(DirectoryLock::HeldElsewhere(base));
    EXPECT_EQ(MasterDirectories(base + "/mesh"), 1);
    ASSERT_TRUE(Model::CloseModel(model));
    model = Model::LoadModel(document);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(ElementCount(), first + 32);  // the later save's: its grid of 4 x 4
}
