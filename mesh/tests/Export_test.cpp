#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include "mesh/tests/MeshTestSupport.h"

#include "mesh/MedLibrary.h"

using namespace Vorn;
using namespace Vorn::Testing;

namespace {

// The master holds 2 triangles, 1 quadrangle, 1 line, 1 tetrahedron and 1
// pyramid over 9 nodes.
class ExportTest : public MasterMeshTest {
protected:
    void SetUp() override {
        MasterMeshTest::SetUp();
        Mesh mesh = MakeStandalone(
            {1, 2, 3, 4, 5, 6, 7, 8, 9},
            {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0.5, 0.5, 1, 2, 0, 0, 2, 1, 0, 0, 0, -1, 3, 0, 0},
            {{2, 2, {1, 2}, {1, 2, 3, 3, 2, 4}},
             {2, 3, {3}, {2, 6, 7, 4}},
             {1, 1, {4}, {6, 9}},
             {3, 4, {5}, {1, 2, 3, 8}},
             {3, 7, {6}, {1, 2, 4, 3, 5}}});
        ComponentMesh component(1, 2, 3, 4, 5);
        master->ExtendComponentMesh(component, mesh, {}, false);
        ASSERT_EQ(master->GetElementStoragePtr()->Size(), 6u);
    }

    std::string Path(const char* extension) const { return directory + "/DefaultMasterMesh" + extension; }

    // Reads a written file back through gmsh under another name.
    std::pair<std::size_t, std::size_t> ReadBackWithGmsh(const std::string& path, const std::string& stem,
                                                         MeshFileFormat format) {
        std::filesystem::copy_file(path, directory + "/" + stem + GetMeshFileExtension(format));
        Mesh mesh(true);
        mesh.SetFileName(stem);
        EXPECT_TRUE(mesh.LoadMesh(directory, format));
        std::vector<std::size_t> nodes;
        std::vector<double> coord, parametric;
        Gmsh::model::mesh::getNodes(nodes, coord, parametric, -1, -1, true, false);
        const std::size_t elements = CountModelElements(mesh.GetModelName());
        MeshEngineWrapper::getInstance().RemoveMesh(mesh);
        return {nodes.size(), elements};
    }
};

}  // namespace

TEST_F(ExportTest, MshReadsBackWithEveryNodeAndElement)
{
    ASSERT_TRUE(master->ExportMeshFile(MeshFileFormat::MSH, -1));
    const auto counts = ReadBackWithGmsh(Path(".msh"), "readback", MeshFileFormat::MSH);
    EXPECT_EQ(counts.first, 9u);
    EXPECT_EQ(counts.second, 6u);
}

TEST_F(ExportTest, StlHoldsTheSurfaceElements)
{
    ASSERT_TRUE(master->ExportMeshFile(MeshFileFormat::STL, -1));
    const auto counts = ReadBackWithGmsh(Path(".stl"), "readback_stl", MeshFileFormat::STL);
    // Two triangles and the quadrangle as two triangles.
    EXPECT_EQ(counts.second, 4u);
    EXPECT_EQ(counts.first, 6u);
}

TEST_F(ExportTest, MedReadsBackWithTheMedLibrary)
{
    ASSERT_TRUE(master->ExportMeshFile(MeshFileFormat::MED, -1));
    const med_idt fid = MEDfileOpen(Path(".med").c_str(), MED_ACC_RDONLY);
    ASSERT_GE(fid, 0);
    char name[MED_NAME_SIZE + 1] = "DefaultMasterMesh";
    med_bool changed = MED_FALSE, transformed = MED_FALSE;
    EXPECT_EQ(MEDmeshnEntity(fid, name, MED_NO_DT, MED_NO_IT, MED_NODE, MED_NONE, MED_COORDINATE, MED_NO_CMODE,
                             &changed, &transformed),
              9);
    const std::map<med_geometry_type, med_int> expected{
        {MED_TRIA3, 2}, {MED_QUAD4, 1}, {MED_SEG2, 1}, {MED_TETRA4, 1}, {MED_PYRA5, 1}};
    for (const auto& entry : expected) {
        EXPECT_EQ(MEDmeshnEntity(fid, name, MED_NO_DT, MED_NO_IT, MED_CELL, entry.first, MED_CONNECTIVITY, MED_NODAL,
                                 &changed, &transformed),
                  entry.second)
            << entry.first;
    }
    // The tetrahedron (1, 2, 3, 8) is written in MED's node order with the
    // node numbers of the file (1-based positions).
    std::vector<med_int> connectivity(4);
    EXPECT_GE(MEDmeshElementConnectivityRd(fid, name, MED_NO_DT, MED_NO_IT, MED_CELL, MED_TETRA4, MED_NODAL,
                                           MED_FULL_INTERLACE, connectivity.data()),
              0);
    std::vector<med_int> numbers(9);
    EXPECT_GE(MEDmeshEntityNumberRd(fid, name, MED_NO_DT, MED_NO_IT, MED_NODE, MED_NONE, numbers.data()), 0);
    std::vector<med_int> tetNodes;
    for (med_int position : connectivity) tetNodes.push_back(numbers[position - 1]);
    Element tet;
    for (const Element& e : master->GetAllElements()) {
        if (e.ElementShape == ElementShape::TETRAHEDRON_4NODE) tet = e;
    }
    EXPECT_EQ(tetNodes, (std::vector<med_int>{tet.NodeIDs[0], tet.NodeIDs[2], tet.NodeIDs[1], tet.NodeIDs[3]}));
    MEDfileClose(fid);
}

TEST_F(ExportTest, InpKeepsThePyramidAsACollapsedHexahedron)
{
    ASSERT_TRUE(master->ExportMeshFile(MeshFileFormat::INP, -1));
    std::ifstream in(Path(".inp"));
    std::string line, block;
    std::size_t nodes = 0, elements = 0;
    std::map<std::string, std::size_t> fieldsByType;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line[0] == '*') {
            block = line;
            for (char& c : block) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            continue;
        }
        const std::size_t fields = SplitByComma(line).size();
        if (block == "*NODE") {
            ++nodes;
        } else if (block.rfind("*ELEMENT", 0) == 0) {
            ++elements;
            const std::size_t at = block.find("TYPE=");
            fieldsByType[block.substr(at + 5, block.find(',', at) - at - 5)] = fields;
        }
    }
    EXPECT_EQ(nodes, 9u);
    EXPECT_EQ(elements, 6u);
    EXPECT_EQ(fieldsByType.count("C3D5"), 0u);
    ASSERT_EQ(fieldsByType.count("C3D8R"), 1u);
    EXPECT_EQ(fieldsByType["C3D8R"], 9u);
    EXPECT_EQ(fieldsByType["C3D4"], 5u);
}

TEST_F(ExportTest, ExportsThatWriteNothingFail)
{
    EXPECT_FALSE(master->ExportMeshFile(MeshFileFormat::INP, 5));
    EXPECT_FALSE(std::filesystem::exists(Path(".inp")));
    EXPECT_FALSE(master->ExportMeshFile(static_cast<MeshFileFormat>(7), -1));
    MeshFactory::SetExportDirectory("");
    EXPECT_FALSE(master->ExportMeshFile(MeshFileFormat::MSH, -1));
}

TEST(InpPostPass, RewritesPyramidBlocksOnly)
{
    const std::string directory = MakeScratchDirectory("inp");
    const std::string path = directory + "/case.inp";
    {
        std::ofstream out(path);
        out << "*Element, Type=c3d5h, ELSET=P\n  7,1,2,3,4,5\n8, 1, 2, 3, 4, 5, 6\n9, 1, 2, 3, 4, 5,\n"
            << "** comment\n10, 1, 2, 3, 4, 5\n*ELEMENT, TYPE=C3D4\n11, 1, 2, 3, 4, 5\n";
    }
    ASSERT_TRUE(_convertPyramidElementsToReducedHexInAbaqusInp(path));
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "*Element, TYPE=C3D8RH, ELSET=P");
    EXPECT_EQ(lines[1], "7, 1, 2, 3, 4, 5, 5, 5, 5");
    EXPECT_EQ(lines[2], "8, 1, 2, 3, 4, 5, 6");
    EXPECT_EQ(lines[3], "9, 1, 2, 3, 4, 5, 5, 5, 5");
    EXPECT_EQ(lines[5], "10, 1, 2, 3, 4, 5");
    EXPECT_EQ(lines[7], "11, 1, 2, 3, 4, 5");
    EXPECT_FALSE(_convertPyramidElementsToReducedHexInAbaqusInp(directory + "/missing.inp"));
    EXPECT_EQ(SplitByComma("a,,b"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(SplitByComma("").empty());
    std::filesystem::remove_all(directory);
}
