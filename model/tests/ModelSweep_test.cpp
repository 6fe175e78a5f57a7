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
#include "core/IOTools/TemporaryName.h"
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

    // The engine's temporary names (TemporaryName).
    auto temporary = [](const std::string& head, const char* kind, long process, long counter = -1,
                        const std::string& tail = "") { return TemporaryName::Of(head, kind, process, counter, tail).Text(); };
    const long self = ::getpid();
    const std::string heldSave = "mesh/" + temporary(".0badcafe", "saving", 1, 3);
    const std::string heldRewrite = "geo/" + temporary(T2G(own, 1), "rewriting", 1);
    const std::string heldExport = "./" + temporary(".part", "writing", 1, 2, ".step");
    const std::string unheldSave = "mesh/" + temporary(".0badcafe", "saving", self, 4);
    // An unsaved edit's file of the identity, held by the model that wrote it.
    const std::string heldEdit = "geo/" + T2G(own, 7);
    // A master mesh folder of the identity's exact form that holds a file a
    // save never writes there.
    const std::string sharedMaster = "mesh/" + Master(own, 5);
    // Kept: what the document names, another identity's assets, those of
    // documents saved before identities (an eight-digit tag, a T2G file
    // without identity), names that only look alike (the engine's forms
    // without their mark, those of releases before it among them, or in a
    // folder it writes no such file into), held temporaries.
    const std::set<std::string> kept = {
        "mesh/" + Master(own, 1), "mesh/" + Master(other, 1), "mesh/master-0badcafe-12-1-1a2b",
        "mesh/master-" + own, "mesh/DefaultMasterMesh.msh", "geo/" + T2G(own, 1), "geo/" + T2G(other, 2),
        "geo/1_2_Part.t2g", "geo/notes.txt", "geo/x" + GeometryInstance::OwnerSuffix(own.substr(1)),
        heldSave, heldRewrite, heldExport, "mesh/AllActiveNodes.mshp.tmp-1", "./plate.cbf.saving-1-2",
        "geo/" + T2G(own, 1) + ".rewriting-" + std::to_string(self), "geo/.part.writing-1-2.step",
        "./.0badcafe.saving-1-4.cbf", "./" + temporary(T2G(own, 1), "rewriting", 1),
        "geo/" + temporary("notes.txt", "tmp", 1), "./" + temporary(".0badcafe", "saving", 1, 4),
        // Users' copies whose names carry the identity, not of a form the
        // engine makes.
        "geo/old_" + T2G(own, 3), "geo/Copy of " + T2G(own, 3), "geo/" + T2G(own, 3) + ".bak",
        "geo/1_2_Part (copy)." + own + ".t2g.orig", "mesh/" + Master(own, 2) + "-backup", "mesh/master-" + own + "-mine",
        "mesh/master-" + own + "-1-2-1a2b-x", "mesh/master-" + own + "-1-2-1A2B", heldEdit, sharedMaster};
    // Removed: its own unnamed assets and unheld temporaries, whatever
    // process ID their names hold (this one's and PID 1 included).
    const std::set<std::string> removed = {
        "mesh/" + Master(own, 2), "geo/" + T2G(own, 3), unheldSave,
        "./" + temporary(".0badcafe", "saving", 1, 4, ".cbf"), "geo/" + temporary(T2G(own, 1), "rewriting", self),
        "geo/" + temporary(T2G(own, 1), "tmp", 1), "geo/" + temporary(".part", "writing", self, 2, ".step")};
    for (const std::set<std::string>* names : {&kept, &removed}) {
        for (const std::string& name : *names) {
            const std::string path = base + "/" + name;
            const bool directory = name.rfind("mesh/master-", 0) == 0 || name == heldSave || name == unheldSave;
            if (directory) {
                fs::create_directories(path);
                WriteFile(path + "/DefaultMasterMesh.msh", "x");
            } else {
                WriteFile(path, "x");
            }
        }
    }
    WriteFile(base + "/" + sharedMaster + "/notes.txt", "mine");
    // The held ones: a writer's lock on them (another description, as
    // another process's would be).
    const int directory = ::open((base + "/" + heldSave).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    ASSERT_EQ(::flock(directory, LOCK_EX | LOCK_NB), 0);
    std::vector<WriterLock> writers(3);
    std::string problem;
    ASSERT_TRUE(writers[0].Hold(base + "/" + heldRewrite, problem)) << problem;
    ASSERT_TRUE(writers[1].Hold(base + "/" + heldExport, problem)) << problem;
    ASSERT_TRUE(writers[2].Hold(base + "/" + heldEdit, problem)) << problem;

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
    for (const std::string& name : {heldSave, heldRewrite, heldExport, heldEdit}) {
        expected.erase(name);
        EXPECT_FALSE(fs::exists(base + "/" + name)) << name;
    }
    std::set<std::string> stays = kept;
    for (const std::string& name : {heldSave, heldRewrite, heldExport, heldEdit}) stays.erase(name);
    EXPECT_EQ(left(), stays);
    EXPECT_TRUE(fs::exists(base + "/" + sharedMaster + "/notes.txt"));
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
        if (noted) EXPECT_TRUE(AppendIdentityNote(path, record, {}, problem)) << problem;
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

namespace {

// How a document beside the swept one ends: its note lists its T2G files, or
// its note lists none (a list too long for a note, as a note of before the
// lists), or it has no note; or it is no sealed document at all.
// Foreign...: a file that ends as a document listing its files does, or in
// a damaged seal, but begins as no document does (a solver's output that
// holds a document's last bytes, say).
enum class Tail { Listed, Unlisted, NoNote, DamagedSeal, Unsealed, NotADocument, ForeignSeal, ForeignDamagedSeal };

// Writes a document as a save does: its bytes, its note (naming files under
// identity), its seal naming the master mesh directory.
void WriteDocument(const std::string& path, Tail tail, const std::string& identity, const std::string& master,
                   std::set<std::string> files) {
    const bool foreign = tail == Tail::ForeignSeal || tail == Tail::ForeignDamagedSeal;
    if (tail == Tail::ForeignSeal) tail = Tail::Listed;
    if (tail == Tail::ForeignDamagedSeal) tail = Tail::DamagedSeal;
    WriteFile(path, tail == Tail::NotADocument ? "notes"
                                               : (foreign ? "solver output" : "BINFILE") + std::string(300, 'd'));
    if (tail == Tail::NotADocument || tail == Tail::Unsealed) return;
    std::string problem;
    DocumentIdentityRecord record;
    record.id = identity;
    record.location = path;
    if (tail == Tail::Unlisted) {
        // Longer than a note holds.
        for (int i = 0; i < 1200; ++i) files.insert(std::string(60, 'a') + std::to_string(i) + ".t2g");
    }
    if (tail != Tail::NoNote) ASSERT_TRUE(AppendIdentityNote(path, record, files, problem)) << problem;
    DocumentSeal seal;
    seal.meshRecord = master + " 10 00000000000000ff";
    seal.documentLength = fs::file_size(path);
    ASSERT_TRUE(ChecksumOfFile(path, seal.documentChecksum, problem));
    ASSERT_TRUE(AppendSeal(path, seal, problem)) << problem;
    if (tail == Tail::DamagedSeal) {
        std::string bytes = ReadFile(path);
        bytes[bytes.size() - 40] ^= 0x10;
        WriteFile(path, bytes);
    }
}

}  // namespace

// What the documents beside the swept one name of its identity, or of the
// identity it replaced, stays: a copy kept beside its original carries the
// original's identity. Each case: the documents beside it (name, how it
// ends, its identity, the master mesh directory and the T2G files it names)
// and what of the unnamed assets then stays.
TEST(ModelSweep, WhatADocumentBesideNamesOfItsIdentityStays) {
    const std::string own = NewDocumentIdentity();
    const std::string replaced = NewDocumentIdentity();
    const std::string other = NewDocumentIdentity();
    // Many names: a list longer than what a sweep reads at first.
    std::set<std::string> many = {T2G(own, 2)};
    for (int i = 0; i < 100; ++i) many.insert(T2G(other, 100 + i));
    struct Beside {
        std::string name;
        Tail tail;
        std::string identity;
        int master;
        std::set<std::string> files;
    };
    struct Case {
        const char* what;
        std::vector<Beside> documents;
        std::set<std::string> stays;  // of the assets its own document does not name
    };
    const std::string temporaryDocument = TemporaryName::Of(".0badcafe", "saving", 1, 9, ".cbf").Text();
    const std::set<std::string> allUnnamed = {"mesh/" + Master(own, 2), "mesh/" + Master(own, 3),
                                              "mesh/" + Master(replaced, 1), "geo/" + T2G(own, 2),
                                              "geo/" + T2G(own, 3), "geo/" + T2G(replaced, 1)};
    const std::vector<Case> cases = {
        {"no other document", {}, {}},
        {"a copy listing its files", {{"copy.cbf", Tail::Listed, own, 2, {T2G(own, 2)}}},
         {"mesh/" + Master(own, 2), "geo/" + T2G(own, 2)}},
        {"a copy listing more than the first read holds", {{"copy.cbf", Tail::Listed, own, 2, many}},
         {"mesh/" + Master(own, 2), "geo/" + T2G(own, 2)}},
        {"a copy whose note lists nothing", {{"copy.cbf", Tail::Unlisted, own, 3, {}}},
         {"mesh/" + Master(own, 3), "geo/" + T2G(own, 2), "geo/" + T2G(own, 3)}},
        {"a copy without a note", {{"copy.cbf", Tail::NoNote, own, 3, {}}},
         {"mesh/" + Master(own, 3), "geo/" + T2G(own, 2), "geo/" + T2G(own, 3)}},
        // A copy is a copy whatever its name: the names people, editors
        // and backup tools give a kept version.
        {"copies under other names",
         {{"plate.cbf.bak", Tail::Listed, own, 2, {T2G(own, 2)}},
          {"plate.cbf~", Tail::Listed, own, 3, {}},
          {"plate.bak", Tail::Listed, replaced, 1, {}},
          {"plate.CBF", Tail::Listed, own, 3, {T2G(own, 3)}},
          {"plate.cbf.orig", Tail::Listed, replaced, 1, {T2G(replaced, 1)}}},
         allUnnamed},
        {"files without a seal under other names",
         {{"notes.txt", Tail::NotADocument, own, 2, {}}, {"plate.cbf~", Tail::Unsealed, own, 3, {}}}, {}},
        {"a copy of the replaced document", {{"old.cbf", Tail::Listed, replaced, 1, {T2G(replaced, 1)}}},
         {"mesh/" + Master(replaced, 1), "geo/" + T2G(replaced, 1)}},
        {"a document of another identity", {{"other.cbf", Tail::Listed, other, 1, {T2G(own, 2)}}}, {}},
        {"a damaged seal", {{"damaged.cbf", Tail::DamagedSeal, own, 2, {}}}, allUnnamed},
        {"a damaged seal of a document under another name", {{"plate.1", Tail::DamagedSeal, own, 2, {}}}, allUnnamed},
        // Only a file that begins like a document, or is named like one,
        // is one: others that end like one name nothing and keep nothing.
        {"files of no document that end like one",
         {{"solver.out", Tail::ForeignSeal, own, 2, {T2G(own, 2)}}, {"results.dat", Tail::ForeignDamagedSeal, own, 3, {}}},
         {}},
        {"a file named like a document that ends like one", {{"solver.cbf.out", Tail::ForeignSeal, own, 2, {T2G(own, 2)}}},
         {"mesh/" + Master(own, 2), "geo/" + T2G(own, 2)}},
        {"a document of before seals, and no document",
         {{"older.cbf", Tail::Unsealed, own, 2, {}}, {"notes.cbf", Tail::NotADocument, own, 2, {}}},
         {}},
        {"two copies, a link to one, a temporary",
         {{"a.cbf", Tail::Listed, own, 2, {T2G(own, 2)}},
          {"b.cbf", Tail::Listed, own, 3, {}},
          {temporaryDocument, Tail::Listed, replaced, 1, {T2G(replaced, 1)}}},
         {"mesh/" + Master(own, 2), "mesh/" + Master(own, 3), "geo/" + T2G(own, 2)}},
    };
    for (const Case& c : cases) {
        const std::string base = MakeTempDirectory("vorn_model_beside");
        fs::create_directories(base + "/geo");
        fs::create_directories(base + "/mesh");
        const std::set<std::string> named = {"mesh/" + Master(own, 1), "geo/" + T2G(own, 1)};
        for (const std::set<std::string>* names : {&named, &allUnnamed}) {
            for (const std::string& name : *names) {
                if (name.rfind("mesh/", 0) == 0) {
                    fs::create_directories(base + "/" + name);
                    WriteFile(base + "/" + name + "/DefaultMasterMesh.msh", "x");
                } else {
                    WriteFile(base + "/" + name, "x");
                }
            }
        }
        WriteDocument(base + "/plate.cbf", Tail::Listed, own, Master(own, 1), {T2G(own, 1)});
        for (const Beside& document : c.documents) {
            const std::string path = base + "/" + document.name;
            WriteDocument(path, document.tail, document.identity, Master(document.identity, document.master),
                          document.files);
            if (document.name == "b.cbf") {
                // A link to it: the document is read through the link too.
                fs::rename(path, base + "/geo/b.kept");
                fs::create_symlink(base + "/geo/b.kept", path);
            }
        }
        // A save's temporary document, held by its writer: nothing names it
        // yet (nor does a folder or a link to nothing).
        std::vector<WriterLock> held(1);
        std::string problem;
        const std::string temporary = base + "/" + temporaryDocument;
        if (fs::exists(temporary)) ASSERT_TRUE(held[0].Hold(temporary, problem)) << problem;
        fs::create_directories(base + "/folder.cbf");
        fs::create_symlink(base + "/gone.cbf", base + "/dangling.cbf");

        SweepOwner owner;
        owner.identity = own;
        owner.replaced = replaced;
        owner.meshDirectory = Master(own, 1);
        owner.geometryFiles = {T2G(own, 1)};
        SweepModelDirectory(base, base + "/mesh", base + "/geo", &owner);
        std::set<std::string> left;
        for (const std::string& name : allUnnamed) {
            if (fs::exists(base + "/" + name)) left.insert(name);
        }
        EXPECT_EQ(left, c.stays) << c.what;
        for (const std::string& name : named) EXPECT_TRUE(fs::exists(base + "/" + name)) << c.what << ": " << name;
        held.clear();
        fs::remove_all(base);
    }
}

// A document read by an earlier sweep is read again once its file changed:
// a copy refreshed in place (the same file, `cp` over it) names what it
// names now.
TEST(ModelSweep, ACopyRefreshedInPlaceIsReadAgain) {
    const std::string own = NewDocumentIdentity();
    const std::string base = MakeTempDirectory("vorn_model_refreshed");
    fs::create_directories(base + "/geo");
    for (int n = 1; n <= 3; ++n) fs::create_directories(base + "/mesh/" + Master(own, n));
    WriteDocument(base + "/plate.cbf", Tail::Listed, own, Master(own, 1), {});
    const std::string copy = base + "/copy.cbf";
    WriteDocument(copy, Tail::Listed, own, Master(own, 2), {});
    SweepOwner owner;
    owner.identity = own;
    owner.meshDirectory = Master(own, 1);
    SweepModelDirectory(base, base + "/mesh", base + "/geo", &owner);
    EXPECT_TRUE(fs::exists(base + "/mesh/" + Master(own, 2)));
    EXPECT_FALSE(fs::exists(base + "/mesh/" + Master(own, 3)));

    struct stat before {};
    ASSERT_EQ(::stat(copy.c_str(), &before), 0);
    fs::create_directories(base + "/mesh/" + Master(own, 3));
    WriteDocument(copy, Tail::Listed, own, Master(own, 3), {});  // the same length
    struct stat after {};
    ASSERT_EQ(::stat(copy.c_str(), &after), 0);
    ASSERT_EQ(before.st_ino, after.st_ino);
    SweepModelDirectory(base, base + "/mesh", base + "/geo", &owner);
    EXPECT_FALSE(fs::exists(base + "/mesh/" + Master(own, 2)));
    EXPECT_TRUE(fs::exists(base + "/mesh/" + Master(own, 3)));
    fs::remove_all(base);
}
