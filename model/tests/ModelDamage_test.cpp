// Damaged documents and interrupted saves. Every load of a damaged copy and
// every killed save runs in a child process, so that a fault ends only the
// child: the tests count crashes and hangs instead of dying of them.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <BRepPrimAPI_MakeBox.hxx>
#include <TDataStd_Name.hxx>

#include "core/IOTools/Checksum.h"
#include "core/Process/IsolatedCall.h"
#include "core/tests/ChildWatch.h"
#include "geomkit/GEOMImpl_CopyDriver.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOM_Object.h"
#include "geomkit/IsolatedRead.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "mesh/tests/MeshTestSupport.h"
#include "model/tests/ModelTestSupport.h"

using namespace Vorn;
using namespace VornModelTest;
namespace fs = std::filesystem;

namespace {

// A small model with one of everything a document holds: geometry, a mesh
// component, an element set.
void BuildSmallModel(Model& model, int gridSize) {
    const int geometry = model.AddContainer("Geometry").GetInstanceID();
    const int box = model.AddFile("Box", geometry).GetInstanceID();
    ASSERT_TRUE(model.AddGeometry(box, Wrap(BRepPrimAPI_MakeBox(10.0, 20.0, 30.0).Shape()), false, false, {})
                    .IsValid());
    const int meshes = model.AddContainer("Mesh").GetInstanceID();
    const int plate = model.AddFile("Plate", meshes).GetInstanceID();
    Mesh grid = Vorn::Testing::MakeTriangleGrid(gridSize);
    std::unordered_map<std::string, int> solverTypes;
    model.AddMesh(plate, grid, solverTypes, false);
    const int sets = model.AddContainer("Set").GetInstanceID();
    const int set = model.AddFile("Two", sets).GetInstanceID();
    ComponentMesh* component = MasterMesh::getInstance().GetComponentMesh(plate);
    ASSERT_NE(component, nullptr);
    const auto& ids = component->GetElementsByDimension(ElementDimension::TWO)->ElementIds();
    ASSERT_GE(ids.size(), 2u);
    std::vector<int> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    ASSERT_TRUE(model.AddMeshSet(set, {sorted[0], sorted[1]}, {}).IsValid());
}

// What a loaded model holds, as one text: the checksum of its document as
// the binary writer writes it (without the master mesh record, which names
// the save) and of the master mesh file gmsh writes.
std::string Digest(Model& model, const std::string& scratch) {
    // The records that name this save's files (its master mesh directory,
    // the document file's own identity) differ from save to save.
    for (const int tag : {3, 4}) {
        TDF_Label record = model.GetDocument()->Main().FindChild(0).FindChild(tag, Standard_False);
        if (!record.IsNull()) record.ForgetAllAttributes();
    }
    std::ostringstream document;
    if (Model::GetApplication()->SaveAs(model.GetDocument(), document) != PCDM_SS_OK) return "unwritable";
    const std::string bytes = document.str();
    Checksum64 sum;
    sum.Update(bytes.data(), bytes.size());
    fs::create_directories(scratch);
    const std::string mesh = MasterMesh::getInstance().WriteMesh(scratch, MeshFileFormat::MSH);
    std::uint64_t meshSum = 0;
    std::string problem;
    ChecksumOfFile(mesh, meshSum, problem);
    fs::remove_all(scratch);
    return Checksum64::ToText(sum.Digest()) + "/" + Checksum64::ToText(meshSum) + "/" +
           std::to_string(MasterMesh::getInstance().GetElementStoragePtr()->Size());
}

// Loads the document in a child process; "loaded <digest>" or "failed".
IsolatedOutcome LoadInChild(const std::string& path, const std::string& scratch) {
    return IsolatedCall::Run(
        [&](std::string& payload, std::string&) {
            Model* model = Model::LoadModel(path);
            payload = model ? "loaded " + Digest(*model, scratch) : "failed";
            return true;
        },
        VornTest::GuardedLimits());
}

void Damage(const std::string& path, const std::string& original, std::mt19937& random, int kind) {
    std::string bytes = original;
    auto at = [&](std::size_t from, std::size_t to) {
        return std::uniform_int_distribution<std::size_t>(from, std::max(from, to - 1))(random);
    };
    switch (kind) {
        case 0: {  // one flipped byte anywhere
            const std::size_t i = at(0, bytes.size());
            bytes[i] = static_cast<char>(bytes[i] ^ std::uniform_int_distribution<int>(1, 255)(random));
            break;
        }
        case 1:  // 32 garbled header bytes from offset 8
            for (std::size_t i = 8; i < 40 && i < bytes.size(); ++i) {
                bytes[i] = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
            }
            break;
        case 2:  // cut short
            bytes.resize(at(0, bytes.size()));
            break;
        case 3: {  // one flipped byte in the document's structure: outside the
                   // long run of zero bytes that the ID table is
            std::size_t runStart = 0, runLength = 0;
            for (std::size_t i = 0; i < bytes.size();) {
                std::size_t j = i;
                while (j < bytes.size() && bytes[j] == 0) ++j;
                if (j - i > runLength) runStart = i, runLength = j - i;
                i = j + 1;
            }
            std::size_t k = at(0, bytes.size() - runLength);
            if (k >= runStart) k += runLength;
            bytes[k] = static_cast<char>(bytes[k] ^ std::uniform_int_distribution<int>(1, 255)(random));
            break;
        }
    }
    WriteFile(path, bytes);
}

class DamagedDocuments : public ::testing::Test {
protected:
    void SetUp() override {
        base = MakeTempDirectory("vorn_model_damage");
        MasterMesh::deleteInstance();
    }
    void TearDown() override {
        Log::SetOutputFile("");
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    std::string base;
};

}  // namespace

// Seeded damage of every kind to a small saved model and to a copy of it as
// documents were saved before seals (no seal, no mesh record, the master
// mesh file in the mesh directory itself): no load crashes or hangs, no
// sealed copy loads as success with other content, a failed load logs one
// ERROR naming the file, and a healthy document loads in the same process
// afterwards.
TEST_F(DamagedDocuments, NoDamagedCopyCrashesHangsOrLoadsAsAnotherModel) {
    LogCapture log;
    const std::string sealedDirectory = base + "/sealed";
    const std::string legacyDirectory = base + "/legacy";
    fs::create_directories(sealedDirectory);
    fs::create_directories(legacyDirectory + "/mesh");
    {
        Model model(Configuration(sealedDirectory, "Small"));
        BuildSmallModel(model, 3);
        ASSERT_TRUE(model.SaveModel());
        fs::copy_file(SavedMeshFile(sealedDirectory + "/Small.cbf"), legacyDirectory + "/mesh/DefaultMasterMesh.msh");
        fs::copy(sealedDirectory + "/geo", legacyDirectory + "/geo", fs::copy_options::recursive);
        model.GetDocument()->Main().FindChild(0).FindChild(3).ForgetAllAttributes();
        std::ostringstream legacy;
        ASSERT_EQ(Model::GetApplication()->SaveAs(model.GetDocument(), legacy), PCDM_SS_OK);
        WriteFile(legacyDirectory + "/Small.cbf", legacy.str());
    }
    MasterMesh::deleteInstance();
    // An undamaged copy, loaded after each failed load.
    fs::copy(sealedDirectory, base + "/healthy", fs::copy_options::recursive);
    const std::string healthyDocument = base + "/healthy/Small.cbf";
    const std::string sealed = sealedDirectory + "/Small.cbf";
    const std::string legacy = legacyDirectory + "/Small.cbf";
    const std::string meshFile = SavedMeshFile(sealed);
    const std::string scratch = base + "/digest";

    // The healthy documents: both load, to the same model.
    const IsolatedOutcome healthy = LoadInChild(sealed, scratch);
    ASSERT_TRUE(healthy.Succeeded()) << healthy.message;
    ASSERT_EQ(healthy.payload.rfind("loaded ", 0), 0u) << healthy.payload;
    const std::string expected = healthy.payload;
    const IsolatedOutcome legacyHealthy = LoadInChild(legacy, scratch);
    ASSERT_TRUE(legacyHealthy.Succeeded()) << legacyHealthy.message;
    EXPECT_EQ(legacyHealthy.payload, expected);

    struct Case {
        std::string target;  // the file damaged
        bool legacy;
        int kind;
        int copies;
    };
    const std::vector<Case> cases = {
        {sealed, false, 0, 70},   {sealed, false, 3, 40}, {sealed, false, 1, 15}, {sealed, false, 2, 15},
        {meshFile, false, 0, 25}, {meshFile, false, 2, 5}, {legacy, true, 0, 10},  {legacy, true, 3, 40},
        {legacy, true, 1, 2},     {legacy, true, 2, 6},
    };
    // A damaged count can keep the document reader busy for minutes of CPU
    // time: a limit far beyond the healthy document's load keeps each such
    // trial reading to seconds of its own work. Each load runs in a child
    // of its own, bounded by what it does (the trial reading's child works
    // while its caller waits).
    IsolatedRead::SetCpuTimeLimit(10);
    struct RestoreLimit {
        ~RestoreLimit() { IsolatedRead::SetCpuTimeLimit(0); }
    } restore;
    IsolatedLimits outerLimits;
    outerLimits.cpuSeconds = 300;
    outerLimits.stallSeconds = 300;
    std::mt19937 random(20261214);
    int childFaults = 0, copies = 0, crashes = 0, hangs = 0, wrongContent = 0, loaded = 0, noisy = 0, unhealthy = 0;
    std::vector<std::string> faults;
    auto run = [&](const std::string& document, const std::string& label, bool checkContent) {
        ++copies;
        const IsolatedOutcome outcome = IsolatedCall::Run(
            [&](std::string& payload, std::string&) {
                const std::string caseLog = base + "/case.log";
                fs::remove(caseLog);
                Log::SetOutputFile(caseLog);
                Model* model = Model::LoadModel(document);
                Log::SetOutputFile("");
                if (model) {
                    payload = "loaded " + Digest(*model, scratch);
                    return true;
                }
                // One ERROR line, naming the file.
                std::istringstream lines(ReadFile(caseLog));
                int errors = 0;
                bool named = false;
                std::string reason;
                for (std::string line; std::getline(lines, line);) {
                    if (line.find("[ERROR]") == std::string::npos) continue;
                    ++errors;
                    named = named || line.find(document) != std::string::npos;
                    reason = line;
                }
                Model* again = Model::LoadModel(healthyDocument);
                payload = (errors == 1 && named ? "failed" : "noisy") + std::string(" then ") +
                          (again ? "loaded " + Digest(*again, scratch) : std::string("failed")) + "\n" + reason;
                return true;
            },
            outerLimits);
        if (outcome.status == IsolatedOutcome::Status::Crashed) {
            ++crashes;
            faults.push_back(label + ": " + outcome.message);
        } else if (outcome.status == IsolatedOutcome::Status::TimedOut ||
                   outcome.status == IsolatedOutcome::Status::OutOfCpuTime ||
                   outcome.status == IsolatedOutcome::Status::Stalled) {
            ++hangs;
            faults.push_back(label + ": " + outcome.message);
        } else if (outcome.payload.rfind("loaded ", 0) == 0) {
            ++loaded;
            if (checkContent && outcome.payload != expected) {
                ++wrongContent;
                faults.push_back(label + " loaded as another model");
            }
        } else {
            const std::string reason = outcome.payload.substr(outcome.payload.find('\n') + 1);
            childFaults += reason.find("The document reader crashed on") != std::string::npos ||
                           reason.find("used its CPU time limit") != std::string::npos ||
                           reason.find("used no CPU time") != std::string::npos;
            if (outcome.payload.rfind("noisy", 0) == 0) {
                ++noisy;
                faults.push_back(label + ": not one ERROR line naming the file");
            }
            const std::string then = outcome.payload.substr(outcome.payload.find(" then ") + 6);
            if (then.substr(0, then.find('\n')) != expected) {
                ++unhealthy;
                faults.push_back(label + ": the healthy document did not load after it");
            }
        }
    };
    for (const Case& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        const std::string original = ReadFile(c.target);
        for (int i = 0; i < c.copies; ++i) {
            Damage(c.target, original, random, c.kind);
            run(c.legacy ? legacy : sealed, c.target + " damage " + std::to_string(c.kind) + " #" + std::to_string(i),
                !c.legacy);
        }
        WriteFile(c.target, original);
        std::cout << c.copies << " copies of damage " << c.kind << (c.legacy ? " (no seal)" : "") << ": "
                  << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() << " s\n";
    }
    // Not documents at all.
    WriteFile(base + "/notes.cbf", "These are my notes, not a model.\n");
    run(base + "/notes.cbf", "a renamed text file", true);
    fs::create_directories(base + "/x.cbf/mesh");
    run(base + "/x.cbf", "a directory named x.cbf", true);
    WriteFile(base + "/empty.cbf", "");
    run(base + "/empty.cbf", "an empty file", true);
    run(base + "/missing.cbf", "a missing file", true);

    EXPECT_GE(copies, 200);
    EXPECT_EQ(crashes, 0);
    EXPECT_EQ(hangs, 0);
    EXPECT_EQ(wrongContent, 0);
    EXPECT_EQ(noisy, 0);
    EXPECT_EQ(unhealthy, 0);
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
    std::cout << copies << " damaged copies, " << loaded << " loaded (unchanged content or no seal), "
              << childFaults << " crashed or hung the document reader in the trial child\n";
}

namespace {

SaveStage g_killAt = SaveStage::MeshWritten;
void KillAtStage(SaveStage stage) {
    if (stage == g_killAt) ::raise(SIGKILL);
}

// Temporary names and master mesh directories beyond the one a document
// needs, in a model directory and its mesh directory.
int Leftovers(const std::string& directory) {
    int count = 0, masters = 0;
    for (const std::string& d : {directory, directory + "/mesh"}) {
        for (const auto& entry : fs::directory_iterator(d)) {
            const std::string name = entry.path().filename().string();
            count += name.find(".saving-") != std::string::npos ? 1 : 0;
            masters += name.rfind("master-", 0) == 0 ? 1 : 0;
        }
    }
    return count + std::max(0, masters - 1);
}

}  // namespace

// A save killed at each of its moments: the directory loads as the previous
// save or the new one, exactly, never a mix; what the killed saves left is
// gone after the next save or load.
TEST_F(DamagedDocuments, AKilledSaveLeavesThePreviousOrTheNewSave) {
    LogCapture log;
    const std::string directory = base + "/model";
    fs::create_directories(directory);
    const std::string document = directory + "/Small.cbf";
    int checks = 0;
    // Loads a copy of the directory (a load also removes leftovers, which
    // must stay here until the next save).
    auto loadCopy = [&]() {
        const std::string copy = base + "/check-" + std::to_string(++checks);
        fs::copy(directory, copy, fs::copy_options::recursive);
        const IsolatedOutcome outcome = LoadInChild(copy + "/Small.cbf", base + "/digest");
        fs::remove_all(copy);
        return outcome.Succeeded() ? outcome.payload : "no answer: " + outcome.message;
    };
    Model* model = new Model(Configuration(directory, "Small"));
    BuildSmallModel(*model, 2);
    ASSERT_TRUE(model->SaveModel());
    const std::string previous = loadCopy();
    ASSERT_EQ(previous.rfind("loaded ", 0), 0u) << previous;

    // The model changes: an item with a mesh of its own.
    auto change = [&](int size) {
        const int item = model->AddFile("More " + std::to_string(size), model->GetContainerIdByName("Mesh"))
                             .GetInstanceID();
        Mesh grid = Vorn::Testing::MakeTriangleGrid(size, 1000);
        std::unordered_map<std::string, int> solverTypes;
        model->AddMesh(item, grid, solverTypes, false);
    };
    auto killedSave = [&](SaveStage stage) {
        g_killAt = stage;
        SetSaveStageHook(&KillAtStage);
        const IsolatedOutcome outcome = IsolatedCall::Run(
            [&](std::string&, std::string&) { return model->SaveModel(); }, VornTest::GuardedLimits());
        SetSaveStageHook(nullptr);
        return outcome.status;
    };
    change(3);
    for (SaveStage stage : {SaveStage::MeshWritten, SaveStage::DocumentWritten, SaveStage::MeshInPlace}) {
        EXPECT_EQ(killedSave(stage), IsolatedOutcome::Status::Crashed);
        EXPECT_GT(Leftovers(directory), 0) << static_cast<int>(stage);
        EXPECT_EQ(loadCopy(), previous) << static_cast<int>(stage);
    }
    ASSERT_TRUE(model->SaveModel());
    EXPECT_EQ(Leftovers(directory), 0);
    const std::string saved = loadCopy();
    EXPECT_NE(saved, previous);

    // Killed right after the commit: the new save, with the previous master
    // mesh directory left over until the next save.
    change(4);
    EXPECT_EQ(killedSave(SaveStage::Committed), IsolatedOutcome::Status::Crashed);
    const std::string committed = loadCopy();
    EXPECT_NE(committed, saved);
    EXPECT_EQ(Leftovers(directory), 1);
    ASSERT_TRUE(model->SaveModel());
    EXPECT_EQ(Leftovers(directory), 0);
    EXPECT_EQ(loadCopy(), committed);

    // Names of the forms of earlier releases carry no mark of the engine's:
    // nothing proves them its own (a user may name a file so), and they
    // stay, as a user's files do.
    const std::string gone = "9999999";
    const std::vector<std::string> older = {"Small.cbf.saving-" + gone + "-3", "mesh/.saving-" + gone + "-3",
                                            "Other.cbf.saving-" + gone + "-3", ".0badcafe.saving-" + gone + "-3.cbf",
                                            "mesh/.saving-notes"};
    for (const std::string& name : older) {
        if (name == "mesh/.saving-" + gone + "-3") {
            fs::create_directories(directory + "/" + name);
        } else {
            WriteFile(directory + "/" + name, "kept");
        }
    }
    ASSERT_TRUE(model->SaveModel());
    for (const std::string& name : older) {
        EXPECT_TRUE(fs::exists(directory + "/" + name)) << name;
        fs::remove_all(directory + "/" + name);
    }

    // A load removes them too.
    change(2);
    EXPECT_EQ(killedSave(SaveStage::MeshInPlace), IsolatedOutcome::Status::Crashed);
    EXPECT_EQ(Leftovers(directory), 2);
    ASSERT_TRUE(Model::CloseModel(model));
    model = Model::LoadModel(document);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(Leftovers(directory), 0);
    Model::CloseModel(model);
}
