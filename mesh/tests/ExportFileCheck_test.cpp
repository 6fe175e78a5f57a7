// The read-back of the master mesh's MSH and STL exports (gmsh writes the
// MSH file without reporting a failed write, and writes on after one): files of
// healthy meshes are confirmed, whatever their element types, coordinates,
// retired nodes and file options; a file with a chunk missing in its middle
// or otherwise differing from the mesh is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unordered_set>

#include "core/IOTools/WrittenFileChecks.h"
#include "mesh/tests/MeshTestSupport.h"

using namespace Vorn;
using namespace Vorn::Testing;

namespace {

// Reads in binary mode so that the bytes of binary MSH files come back unchanged.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The file is truncated so that a shorter damaged case keeps no tail of a longer earlier one.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// An n x n triangle grid from (x0, 0) with steps of 1/7 and 0.1 and a wavy
// z: coordinates that %.16g does not give back bit for bit.
Mesh MakeOddGrid(int n, double x0)
{
    // Node tags are 1-based, row by row: tag = j*(n+1)+i+1, so for n = 6 row j = 1 starts at tag
    // 8.
    std::vector<std::size_t> tags;
    std::vector<double> coords;
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            tags.push_back(static_cast<std::size_t>(j * (n + 1) + i + 1));
            coords.insert(coords.end(), {x0 + i / 7.0, 0.1 * j + 0.2, std::sin(0.3 * i * j) * 1e-3});
        }
    }
    MeshPart part{2, 2, {}, {}};
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // a and b are the lower corners of a cell and c and d the upper ones. Each cell is
            // split along a-d into (a,b,d) and (a,d,c), so an n by n grid has 2n² triangles
            // numbered from 1.
            const std::size_t a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 1, d = c + 1;
            part.elementTags.insert(part.elementTags.end(), {part.elementTags.size() + 1, part.elementTags.size() + 2});
            part.nodeTags.insert(part.nodeTags.end(), {a, b, d, a, d, c});
        }
    }
    return MakeStandalone(tags, coords, {part});
}

class ExportFileCheckTest : public MasterMeshTest {
protected:
    void AddComponent(int id, const Mesh& mesh)
    {
        // The extra numbers are derived from id (2 gives 21 to 24), which keeps them distinct
        // between components.
        ComponentMesh component(id, 10 * id + 1, 10 * id + 2, 10 * id + 3, 10 * id + 4);
        // An ASSERT inside this void helper returns only from the helper, and the calling test
        // goes on.
        ASSERT_NE(master->ExtendComponentMesh(component, mesh, Models(), false), nullptr);
    }
    // This is the path the master mesh's exports are written to and read back from.
    std::string Path(const char* extension) const { return directory + "/DefaultMasterMesh" + extension; }
};

}  // namespace

TEST_F(ExportFileCheckTest, ExportsOfHealthyMeshesAreConfirmed)
{
    // Mesh.Binary is a global gmsh option, so it is saved here and restored at the end to keep
    // later tests unaffected.
    const double binary = Gmsh::option::getNumber("Mesh.Binary");
    // The steps run in order and each one builds on the master left by the earlier ones. For
    // example, the deletion step relies on the odd grid placed from x = 10 in the third step.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"empty", [] {}},
        {"a grid of integer coordinates", [&] { AddComponent(1, MakeTriangleGrid(3)); }},
        {"a grid of coordinates %.16g does not give back", [&] { AddComponent(2, MakeOddGrid(6, 10.0)); }},
        {"every element type and order", [&] { AddComponent(3, MakeMixedMesh()); }},
        {"an empty component", [&] { RegisterComponent(4); }},
        {"a grid beside the first, merged with it (nodes retired)",
         [&] {
             Mesh beside = MakeTriangleGrid(3);
             Gmsh::model::setCurrent(beside.GetModelName());
             std::vector<std::size_t> tags;
             std::vector<double> coords, parametric;
             Gmsh::model::mesh::getNodes(tags, coords, parametric, -1, -1, false, false);
             // Coordinates are stored as x, y, z triples, so this shifts each node 3 along x.
             for (std::size_t i = 0; i < tags.size(); ++i) coords[3 * i] += 3.0;
             // Only the two triangles {1, 2, 6} and {1, 6, 5} of the shifted grid are kept.
             Mesh moved = MakeStandalone(tags, coords, {MeshPart{2, 2, {1, 2}, {1, 2, 6, 1, 6, 5}}});
             AddComponent(5, moved);
             std::vector<int> all;
             // Every 3-node triangle, from all components, is passed to the merge, which uses a
             // tolerance of 1e-9.
             for (const Element& e : master->GetAllElements()) {
                 if (e.ElementShape == ElementShape::TRIANGLE_3NODE) all.push_back(e.ElementId);
             }
             ShapeModelMap models = Models();
             ASSERT_FALSE(master->MergeByElements(all, 1e-9, models, false).empty());
         }},
        {"after deletions that orphan nodes",
         [&] {
             std::unordered_set<int> orphans;
             // The second grid's triangles, whose nodes no other element uses.
             std::unordered_set<int> grid;
             for (const Element& e : master->GetAllElements()) {
                 // Only the odd grid starts at x = 10. Its 6 by 6 cells make 2*36 = 72 triangles,
                 // the count asserted below.
                 if (e.ElementShape == ElementShape::TRIANGLE_3NODE &&
                     master->GetNodeDefinition(e.NodeIDs[0]).Position.x >= 10.0) {
                     grid.insert(e.ElementId);
                 }
             }
             ASSERT_EQ(grid.size(), 72u);
             ASSERT_TRUE(master->DeleteElements(grid, orphans, true));
             ASSERT_FALSE(orphans.empty());
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.first);
        step.second();
        // Each state is exported and expected to succeed in both ASCII and binary form.
        for (double b : {0.0, 1.0}) {
            SCOPED_TRACE(b ? "binary" : "ASCII");
            Gmsh::option::setNumber("Mesh.Binary", b);
            EXPECT_TRUE(master->ExportMeshFile(MeshFileFormat::MSH, -1));
            // No STL expectation is made for the empty master.
            if (std::string(step.first) != "empty") EXPECT_TRUE(master->ExportMeshFile(MeshFileFormat::STL, -1));
        }
    }
    Gmsh::option::setNumber("Mesh.Binary", binary);
}

TEST_F(ExportFileCheckTest, ExportedFilesWithAChunkMissingAreRefused)
{
    AddComponent(1, MakeTriangleGrid(30));
    AddComponent(2, MakeOddGrid(10, 40.0));
    AddComponent(3, MakeMixedMesh());
    std::unordered_set<int> orphans;
    // Three triangles of the first grid's corner, which orphan its node.
    ASSERT_TRUE(master->DeleteElements({1, 2, 3}, orphans, true));
    ASSERT_FALSE(orphans.empty());
    for (int id : {1, 2, 3}) ASSERT_FALSE(master->GetElementStoragePtr()->HasElement(id));
    // The orphaned node IDs are converted to the size_t set that ConfirmWrittenMeshFile takes as
    // its retired nodes.
    std::unordered_set<std::size_t> retired(orphans.begin(), orphans.end());

    ASSERT_TRUE(master->ExportMeshFile(MeshFileFormat::MSH, -1));
    const std::string msh = ReadBytes(Path(".msh"));
    // The header names MSH version 4.1, file type 0 (ASCII) and a data size of 8.
    ASSERT_EQ(msh.compare(0, 20, "$MeshFormat\n4.1 0 8\n"), 0);
    ASSERT_GT(msh.size(), 40000u);
    ASSERT_TRUE(master->ExportMeshFile(MeshFileFormat::STL, -1));
    const std::string stl = ReadBytes(Path(".stl"));
    ASSERT_GT(stl.size(), 40000u);
    // 1797 triangles of the grid, 200 of the other, a 6-node triangle and
    // the 4-, 8- and 9-node quadrangles as two each.
    const std::int64_t facets = 1797 + 200 + 1 + 2 + 2 + 2;

    // Each offset points just past its section's header line, whose lengths are 10, 7 and 10
    // bytes.
    const std::size_t entities = msh.find("$Entities\n") + 10;
    const std::size_t nodes = msh.find("$Nodes\n") + 7;
    const std::size_t elements = msh.find("$Elements\n") + 10;
    ASSERT_LT(entities, nodes);
    ASSERT_LT(nodes, elements);
    // The line that starts at or after `at`, with its line end.
    auto lineAt = [](const std::string& text, std::size_t at) {
        // The line taken is the one that begins after the next line end at or after at. The length
        // returned includes that line's own line end.
        const std::size_t start = text.find('\n', at) + 1;
        return std::make_pair(start, text.find('\n', start) + 1 - start);
    };
    auto without = [](const std::string& text, std::pair<std::size_t, std::size_t> range) {
        return text.substr(0, range.first) + text.substr(range.first + range.second);
    };
    auto twice = [](const std::string& text, std::pair<std::size_t, std::size_t> range) {
        // Keeps the range and then repeats everything from its start, so the range appears twice
        // in a row.
        return text.substr(0, range.first + range.second) + text.substr(range.first);
    };
    auto digitChanged = [](const std::string& text, std::size_t at) {
        std::string bytes = text;
        // The first nonzero digit at or after at is changed, 9 becoming 8 and any other digit
        // going up by one, so exactly one character differs and the length is kept.
        at = bytes.find_first_of("123456789", at);
        bytes[at] = bytes[at] == '9' ? '8' : static_cast<char>(bytes[at] + 1);
        return bytes;
    };
    // Node tags and the entity lines before them hold integers only, so the first '.' after the
    // nodes header falls within a coordinate.
    const std::size_t coordinates = msh.find(".", nodes);

    struct Case {
        const char* name;
        std::string bytes;
        bool whole;
    };
    const Case mshCases[] = {
        {"the export as written", msh, true},
        // What a write refused for an instant leaves: a buffer's worth of
        // bytes missing, and the file going on after it.
        {"4096 bytes missing among the node tags", without(msh, {nodes + 200, 4096}), false},
        {"4096 bytes missing among the coordinates", without(msh, {(nodes + elements) / 2, 4096}), false},
        {"4096 bytes missing among the elements", without(msh, {(elements + msh.size()) / 2, 4096}), false},
        {"a chunk missing across nodes and elements", without(msh, {elements - 2000, 4096}), false},
        {"a line of the entities missing", without(msh, lineAt(msh, entities)), false},
        {"a node tag's line missing", without(msh, lineAt(msh, nodes + 100)), false},
        {"a node's coordinates missing", without(msh, lineAt(msh, coordinates)), false},
        {"an element's line missing", without(msh, lineAt(msh, elements + 500)), false},
        {"an element's line twice", twice(msh, lineAt(msh, elements + 500)), false},
        {"a digit of a coordinate", digitChanged(msh, coordinates), false},
        // Text the C library reads as the same number passes, as the number.
        {"a coordinate with a sign '+'", msh.substr(0, msh.rfind('\n', coordinates) + 1) + "+" +
                                             msh.substr(msh.rfind('\n', coordinates) + 1),
         true},
        {"a node tag beyond 64 bits",
         msh.substr(0, lineAt(msh, nodes + 100).first) + "18446744073709551616" +
             msh.substr(msh.find('\n', lineAt(msh, nodes + 100).first)),
         false},
        {"a digit of an element's node", digitChanged(msh, msh.size() - 30), false},
        {"cut in its nodes", msh.substr(0, nodes + 1000), false},
        {"cut before its end line", msh.substr(0, msh.size() - 13), false},
        {"cut by one byte", msh.substr(0, msh.size() - 1), false},
        {"bytes after its end", msh + "$Nodes\n", false},
        {"empty", "", false},
        {"MSH 2.2", "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n", false},
    };
    // One scratch file is rewritten for each case.
    const std::string damaged = directory + "/damaged";
    for (const Case& c : mshCases) {
        SCOPED_TRACE(c.name);
        WriteBytes(damaged, c.bytes);
        std::string difference;
        // The result and the difference text must agree: the difference is empty exactly when the
        // file is confirmed.
        EXPECT_EQ(master->ConfirmWrittenMeshFile(damaged, retired, difference), c.whole) << difference;
        EXPECT_EQ(difference.empty(), c.whole) << difference;
    }
    // The file leaves out the retired nodes, and only those.
    WriteBytes(damaged, msh);
    std::string difference;
    // With no retired nodes given, the file's missing orphans now count as a difference, reported
    // with "nodes of entity".
    EXPECT_FALSE(master->ConfirmWrittenMeshFile(damaged, {}, difference));
    EXPECT_NE(difference.find("nodes of entity"), std::string::npos) << difference;
    // The save's check reads binary files only.
    EXPECT_FALSE(master->ConfirmExactMeshFile(damaged, difference));

    // Facet and vertex are searched for from the middle, so the damage lies inside the file and
    // not at either end.
    const std::size_t middle = stl.size() / 2;
    const std::size_t facet = stl.find("facet normal", middle);
    const std::size_t vertex = stl.find("vertex", middle);
    const Case stlCases[] = {
        {"the export as written", stl, true},
        {"4096 bytes missing", without(stl, {middle, 4096}), false},
        {"a facet missing", without(stl, {facet, stl.find("facet normal", facet + 1) - facet}), false},
        {"a facet twice", twice(stl, {facet, stl.find("facet normal", facet + 1) - facet}), false},
        {"a vertex missing", without(stl, lineAt(stl, vertex - 8)), false},
        {"a vertex's last number missing",
         without(stl, {stl.rfind(' ', stl.find('\n', vertex)), stl.find('\n', vertex) - stl.rfind(' ', stl.find('\n', vertex))}),
         false},
        {"cut after a facet", stl.substr(0, facet), false},
    };
    // The expected facet count is 1797 + 200 + 1 + 2 + 2 + 2 = 2004.
    for (const Case& c : stlCases) {
        SCOPED_TRACE(c.name);
        WriteBytes(damaged, c.bytes);
        // StlFileProblem returns an empty string for a file it accepts and a description
        // otherwise.
        EXPECT_EQ(StlFileProblem(damaged, false, facets).empty(), c.whole) << StlFileProblem(damaged, false, facets);
    }
}

TEST_F(ExportFileCheckTest, FilesLargerThanTheReadBufferAreReadWhole)
{
    // The read-back reads through a buffer of a mebibyte: files of several,
    // in both forms, with damage where one buffer ends and the next begins.
    AddComponent(1, MakeTriangleGrid(300));
    AddComponent(2, MakeOddGrid(60, 300.0));
    // One mebibyte is 1,048,576 bytes, the size of the read buffer.
    constexpr std::size_t kMiB = std::size_t(1) << 20;
    const double binary = Gmsh::option::getNumber("Mesh.Binary");
    for (double b : {0.0, 1.0}) {
        SCOPED_TRACE(b ? "binary" : "ASCII");
        Gmsh::option::setNumber("Mesh.Binary", b);
        ASSERT_TRUE(master->ExportMeshFile(MeshFileFormat::MSH, -1));
        const std::string msh = ReadBytes(Path(".msh"));
        // The file must exceed four buffers so that the offset 3 MiB + 17 lies inside the fourth
        // one.
        ASSERT_GT(msh.size(), 4 * kMiB);
        auto without = [&](std::size_t at, std::size_t length) { return msh.substr(0, at) + msh.substr(at + length); };
        auto flipped = [&](std::size_t at) {
            std::string bytes = msh;
            // Flips one bit of a single byte, bit 0 in binary form and bit 1 in ASCII, without
            // changing the length.
            bytes[at] = static_cast<char>(bytes[at] ^ (b ? 0x01 : 0x02));
            return bytes;
        };
        // This is the first line end at or after the last byte of the first buffer, so removing it
        // joins two lines across the buffer boundary.
        const std::size_t lineEnd = msh.find('\n', kMiB - 1);
        const std::pair<const char*, std::string> cases[] = {
            {"a byte changed at the first buffer's end", flipped(kMiB - 1)},
            {"a byte changed at the second buffer's start", flipped(kMiB)},
            {"a byte changed in the fourth buffer", flipped(3 * kMiB + 17)},
            {"8 bytes missing across the first buffer's end", without(kMiB - 4, 8)},
            {"4096 bytes missing in the third buffer", without(2 * kMiB + 100, 4096)},
            {"a line end missing at the first buffer's end", without(lineEnd, 1)},
            {"cut at the second buffer's end", msh.substr(0, 2 * kMiB)},
            {"cut by one byte", msh.substr(0, msh.size() - 1)},
        };
        const std::string damaged = directory + "/damaged";
        for (const auto& c : cases) {
            SCOPED_TRACE(c.first);
            WriteBytes(damaged, c.second);
            std::string difference;
            // Every damaged form must be refused with a non-empty difference.
            EXPECT_FALSE(master->ConfirmWrittenMeshFile(damaged, {}, difference));
            EXPECT_FALSE(difference.empty());
        }
        WriteBytes(damaged, msh);
        std::string difference;
        // The undamaged bytes, written the same way, are confirmed, so each refusal above comes
        // from its damage alone.
        EXPECT_TRUE(master->ConfirmWrittenMeshFile(damaged, {}, difference)) << difference;
    }
    // Restores the global option saved before the loop.
    Gmsh::option::setNumber("Mesh.Binary", binary);
}
