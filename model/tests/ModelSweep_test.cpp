// The sweep of a model directory: it removes what no document there names
// and nothing else, and stops removing where a document cannot tell what
// it names.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "model/ModelOperations/ModelFiles.h"
#include "model/tests/ModelTestSupport.h"

using namespace Vorn;
using namespace VornModelTest;
namespace fs = std::filesystem;

namespace {

// A sealed document of the stem that names the master mesh directory (its
// document bytes are not a model: the sweep reads only seals, and asks the
// callback for geometry file names).
void WriteSealedDocument(const std::string& directory, const std::string& stem, const std::string& master) {
    const std::string path = directory + "/" + stem + ".cbf";
    WriteFile(path, "BINFILE and the rest of a document");
    MeshRecord record;
    record.directory = master;
    DocumentSeal seal;
    seal.documentLength = fs::file_size(path);
    seal.meshRecord = record.ToText();
    std::string problem;
    ASSERT_TRUE(AppendSeal(path, seal, problem)) << problem;
}

std::string Master(const std::string& stem, int n) {
    return "master-" + StemTag(stem) + "-4194305-" + std::to_string(n) + "-1a2b";
}

}  // namespace

TEST(ModelSweep, RemovesOnlyWhatNoDocumentNamesAndStopsWhereOneCannotTell) {
    struct Case {
        const char* name;
        const char* extraDocument;  // "" none, "legacy" (no seal), "damaged" (seal that does not hold)
        bool geometryKnown;         // what the callback answers
        std::set<std::string> kept;
    };
    // Always kept: what a document names, another model's master mesh
    // directory, names that only look alike, other files.
    const std::set<std::string> named = {"mesh/" + Master("plate", 1), "mesh/" + Master("bracket", 1),
                                         "mesh/" + Master("elsewhere", 1), "mesh/master-notes",
                                         "mesh/DefaultMasterMesh.msh", "geo/plate.t2g", "geo/bracket.t2g",
                                         "geo/notes.txt"};
    const std::set<std::string> unnamed = {"mesh/" + Master("plate", 2), "mesh/" + Master("bracket", 7),
                                           "geo/gone.t2g"};
    auto with = [&](std::set<std::string> extra) {
        extra.insert(named.begin(), named.end());
        return extra;
    };
    const Case cases[] = {
        {"every document sealed", "", true, named},
        {"geometry names unknown", "", false, with({"geo/gone.t2g"})},
        {"a document saved before seals", "legacy", true, with({"geo/gone.t2g"})},
        {"a document whose seal does not hold", "damaged", true, with(unnamed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = MakeTempDirectory("vorn_model_sweep");
        fs::create_directories(base + "/geo");
        fs::create_directories(base + "/mesh");
        WriteSealedDocument(base, "plate", Master("plate", 1));
        WriteSealedDocument(base, "bracket", Master("bracket", 1));
        if (std::string(c.extraDocument) == "legacy") WriteFile(base + "/old.cbf", "BINFILE without a seal");
        if (std::string(c.extraDocument) == "damaged") {
            WriteFile(base + "/odd.cbf", "BINFILE" + std::string(60, 'x') + "VORNSEND");
        }
        for (const std::set<std::string>* names : {&named, &unnamed}) {
            for (const std::string& name : *names) {
                if (name.rfind("mesh/master-", 0) == 0) {
                    fs::create_directories(base + "/" + name);
                    WriteFile(base + "/" + name + "/DefaultMasterMesh.msh", "x");
                } else {
                    WriteFile(base + "/" + name, "x");
                }
            }
        }
        const std::map<std::string, std::string> geometryOf = {{base + "/plate.cbf", "plate.t2g"},
                                                               {base + "/bracket.cbf", "bracket.t2g"}};
        SweepModelDirectory(base, base + "/mesh", base + "/geo", {"plate.t2g"},
                            [&](const std::string& path, const DocumentSeal&, std::set<std::string>& names) {
                                if (!c.geometryKnown) return false;
                                names.insert(geometryOf.at(path));
                                return true;
                            });
        std::set<std::string> left;
        for (const std::set<std::string>* names : {&named, &unnamed}) {
            for (const std::string& name : *names) {
                if (fs::exists(base + "/" + name)) left.insert(name);
            }
        }
        EXPECT_EQ(left, c.kept);
        fs::remove_all(base);
    }
}
