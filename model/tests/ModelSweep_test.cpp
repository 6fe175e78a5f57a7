// The sweep of a model directory: it removes the assets of its own identity
// that its document no longer names, and temporaries no writer holds; nothing
// of another identity, of none, or still held.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/IOTools/Checksum.h"
#include "core/IOTools/WriterLock.h"
#include "model/ModelInstances/GeometryInstance.h"
#include "model/ModelOperations/ModelFiles.h"
#include "model/tests/ModelTestSupport.h"

using namespace Vorn;
using namespace VornModelTest;
namespace fs = std::filesystem;

namespace {

std::string Master(const std::string& identity, int n) {
    return "master-" + identity + "-4194305-" + std::to_string(n) + "-1a2b";
}

std::string T2G(const std::string& identity, int item) {
    return GeometryInstance::MakeT2GFileName(item, item + 1, "Part", identity);
}

}  // namespace

TEST(ModelSweep, RemovesOnlyWhatItsIdentityNoLongerNamesAndTemporariesNoWriterHolds) {
    const std::string own = NewDocumentIdentity();
    const std::string other = NewDocumentIdentity();
    ASSERT_TRUE(IsDocumentIdentity(own));
    ASSERT_NE(own, other);
    const std::string base = MakeTempDirectory("vorn_model_sweep");
    fs::create_directories(base + "/geo");
    fs::create_directories(base + "/mesh");

    // Kept: what the document names, another identity's assets, those of
    // documents saved before identities (an eight-digit tag, a T2G file
    // without identity), names that only look alike, held temporaries.
    const std::set<std::string> kept = {
        "mesh/" + Master(own, 1), "mesh/" + Master(other, 1), "mesh/master-0badcafe-12-1-1a2b",
        "mesh/master-" + own, "mesh/DefaultMasterMesh.msh", "geo/" + T2G(own, 1), "geo/" + T2G(other, 2),
        "geo/1_2_Part.t2g", "geo/notes.txt", "geo/x" + GeometryInstance::OwnerSuffix(own.substr(1)),
        "mesh/.0badcafe.saving-1-3", "geo/" + T2G(own, 1) + ".rewriting-1", "./.part.writing-1-2.step"};
    // Removed: its own unnamed assets and unheld temporaries, whatever
    // process ID their names hold (this one's and PID 1 included).
    const std::string self = std::to_string(::getpid());
    const std::set<std::string> removed = {
        "mesh/" + Master(own, 2), "geo/" + T2G(own, 3), "mesh/.0badcafe.saving-" + self + "-4",
        "./.0badcafe.saving-1-4.cbf", "geo/" + T2G(own, 1) + ".rewriting-" + self, "mesh/AllActiveNodes.mshp.tmp-1",
        "./plate.cbf.saving-1-2", "geo/.part.writing-" + self + "-2.step"};
    for (const std::set<std::string>* names : {&kept, &removed}) {
        for (const std::string& name : *names) {
            const std::string path = base + "/" + name;
            const bool directory = name.rfind("mesh/master-", 0) == 0 || name.find(".saving-1-3") != std::string::npos ||
                                   name.find(".saving-" + self + "-4") != std::string::npos;
            if (directory) {
                fs::create_directories(path);
                WriteFile(path + "/DefaultMasterMesh.msh", "x");
            } else {
                WriteFile(path, "x");
            }
        }
    }
    // The held ones: a writer's lock on them (another description, as
    // another process's would be).
    const int directory = ::open((base + "/mesh/.0badcafe.saving-1-3").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    ASSERT_EQ(::flock(directory, LOCK_EX | LOCK_NB), 0);
    std::vector<WriterLock> writers(2);
    std::string problem;
    ASSERT_TRUE(writers[0].Hold(base + "/geo/" + T2G(own, 1) + ".rewriting-1", problem)) << problem;
    ASSERT_TRUE(writers[1].Hold(base + "/./.part.writing-1-2.step", problem)) << problem;

    auto left = [&]() {
        std::set<std::string> found;
        for (const std::set<std::string>* names : {&kept, &removed}) {
            for (const std::string& name : *names) {
                if (fs::exists(base + "/" + name)) found.insert(name);
            }
        }
        return found;
    };
    // Without an owner only the unheld temporaries go.
    SweepModelDirectory(base, base + "/mesh", base + "/geo", nullptr);
    std::set<std::string> expected = kept;
    expected.insert({"mesh/" + Master(own, 2), "geo/" + T2G(own, 3)});
    EXPECT_EQ(left(), expected);

    SweepOwner owner;
    owner.identity = own;
    owner.meshDirectory = Master(own, 1);
    owner.geometryFiles = {T2G(own, 1), "1_2_Part.t2g"};
    SweepModelDirectory(base, base + "/mesh", base + "/geo", &owner);
    EXPECT_EQ(left(), kept);

    // Once their writers are gone, the held temporaries go too.
    ::close(directory);
    writers.clear();
    SweepModelDirectory(base, base + "/mesh", base + "/geo", &owner);
    for (const std::string& name :
         {std::string("mesh/.0badcafe.saving-1-3"), "geo/" + T2G(own, 1) + ".rewriting-1", std::string("./.part.writing-1-2.step")}) {
        expected.erase(name);
        EXPECT_FALSE(fs::exists(base + "/" + name)) << name;
    }
    fs::remove_all(base);
}

TEST(ModelSweep, AnIdentityRecordTellsWhetherItsDocumentIsWhereItWasSaved) {
    const std::string base = MakeTempDirectory("vorn_model_identity");
    const std::string path = base + "/plate.cbf";
    WriteFile(path, "BINFILE");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    DocumentIdentityRecord record;
    record.id = NewDocumentIdentity();
    record.device = info.st_dev;
    record.inode = info.st_ino;
    record.location = DocumentLocation(path);
    DocumentIdentityRecord read;
    ASSERT_TRUE(DocumentIdentityRecord::FromText(record.ToText(), read));
    EXPECT_EQ(read.ToText(), record.ToText());
    EXPECT_TRUE(IsHomeOf(record, path));
    // A link to the folder leads to the same location.
    fs::create_directory_symlink(base, base + "-link");
    EXPECT_TRUE(IsHomeOf(record, base + "-link/plate.cbf"));
    // A copy, a link to the file, a second name, a moved file are elsewhere.
    fs::copy_file(path, base + "/copy.cbf");
    EXPECT_FALSE(IsHomeOf(record, base + "/copy.cbf"));
    fs::create_symlink(path, base + "/alias.cbf");
    EXPECT_FALSE(IsHomeOf(record, base + "/alias.cbf"));
    EXPECT_TRUE(IsHomeOf(record, path));
    ASSERT_EQ(::link(path.c_str(), (base + "/second.cbf").c_str()), 0);
    EXPECT_FALSE(IsHomeOf(record, path));
    fs::remove(base + "/second.cbf");
    fs::rename(path, base + "/moved.cbf");
    EXPECT_FALSE(IsHomeOf(record, base + "/moved.cbf"));
    for (const std::string& text : std::vector<std::string>{"", "xyz 1 2 /a", record.id + " 1 2",
                                                             record.id + " 1 x /a", record.id.substr(1) + " 1 2 /a"}) {
        EXPECT_FALSE(DocumentIdentityRecord::FromText(text, read)) << text;
    }
    fs::remove(base + "-link");
    fs::remove_all(base);
}

TEST(ModelSweep, TheIdentityNoteLiesInTheDocumentsBytesAndReadsBackFromItsSeal) {
    const std::string base = MakeTempDirectory("vorn_model_note");
    const std::string document = std::string("BINFILE") + std::string(300, 'd');
    DocumentIdentityRecord record;
    record.id = NewDocumentIdentity();
    record.device = 7;
    record.inode = 1234567;
    record.location = base + "/a folder/plate.cbf";
    // Written as a save writes it: the document, the note, the seal over both.
    auto sealed = [&](const std::string& path, bool noted) {
        WriteFile(path, document);
        std::string problem;
        if (noted) EXPECT_TRUE(AppendIdentityNote(path, record, problem)) << problem;
        DocumentSeal seal;
        seal.meshRecord = "master-" + record.id + "-1-1-1a 10 00000000000000ff";
        seal.documentLength = fs::file_size(path);
        EXPECT_TRUE(ChecksumOfFile(path, seal.documentChecksum, problem));
        EXPECT_TRUE(AppendSeal(path, seal, problem)) << problem;
    };
    const std::string noted = base + "/noted.cbf";
    sealed(noted, true);
    DocumentSeal seal;
    std::string problem;
    ASSERT_EQ(ReadSeal(noted, seal, problem), SealState::Present) << problem;
    EXPECT_GT(seal.documentLength, document.size());  // the note counts with the document
    EXPECT_EQ(ReadFile(noted).substr(0, document.size()), document);
    DocumentIdentityRecord read;
    ASSERT_TRUE(ReadIdentityNote(noted, seal, read));
    EXPECT_EQ(read.ToText(), record.ToText());

    // A document of before notes, and notes damaged byte by byte: no note.
    const std::string plain = base + "/plain.cbf";
    sealed(plain, false);
    ASSERT_EQ(ReadSeal(plain, seal, problem), SealState::Present) << problem;
    EXPECT_FALSE(ReadIdentityNote(plain, seal, read));
    const std::string bytes = ReadFile(noted);
    ASSERT_EQ(ReadSeal(noted, seal, problem), SealState::Present);
    for (std::size_t at = document.size(); at < seal.documentLength; ++at) {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x04);
        WriteFile(plain, damaged);
        DocumentSeal kept;
        ASSERT_EQ(ReadSeal(plain, kept, problem), SealState::Present);  // the seal's own bytes are whole
        EXPECT_FALSE(ReadIdentityNote(plain, kept, read)) << at;
    }
    fs::remove_all(base);
}
