/*
 * Tests exporting the master mesh to MSH, STL, MED and INP files: each file is read back through
 * gmsh, the MED library or a plain text parse, and its nodes, elements, facets or numbers are
 * checked against the master. The ExportTest and WeldExportTest fixtures build their masters in
 * SetUp before each test, and WeldExportTest records the active, used and translated node ids its
 * checks compare with. Several tests change session-wide gmsh options such as Mesh.Binary and set
 * them back afterwards, so later tests see the old values. Other tests call the INP and MSH post
 * passes and the Abaqus number formatter directly on small hand-written files and values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "mesh/tests/MeshTestSupport.h"

#include "core/Process/Interruption.h"
#include "mesh/Entities/MeshFileWriters.h"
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
        // Each part lists a dimension, a gmsh element type, element tags and then the node tags of
        // all its elements in a row. The first part holds two type-2 triangles, so its two element
        // tags take six node tags.
        Mesh mesh = MakeStandalone(
            {1, 2, 3, 4, 5, 6, 7, 8, 9},
            {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0.5, 0.5, 1, 2, 0, 0, 2, 1, 0, 0, 0, -1, 3, 0, 0},
            {{2, 2, {1, 2}, {1, 2, 3, 3, 2, 4}},
             {2, 3, {3}, {2, 6, 7, 4}},
             {1, 1, {4}, {6, 9}},
             {3, 4, {5}, {1, 2, 3, 8}},
             {3, 7, {6}, {1, 2, 4, 3, 5}}});
        ComponentMesh component(1, 2, 3, 4, 5);
        // SetUp asserts, so a failed build stops each test before it exports anything.
        master->ExtendComponentMesh(component, mesh, {}, false);
        // 2 triangles + 1 quadrangle + 1 line + 1 tetrahedron + 1 pyramid gives 6.
        ASSERT_EQ(master->GetElementStoragePtr()->Size(), 6u);
    }

    // Every export writes its file under the name DefaultMasterMesh, with the format's extension,
    // in the test's directory.
    std::string Path(const char* extension) const { return directory + "/DefaultMasterMesh" + extension; }

    // Reads a written file back through gmsh under another name.
    std::pair<std::size_t, std::size_t> ReadBackWithGmsh(const std::string& path, const std::string& stem,
                                                         MeshFileFormat format) {
        // std::filesystem::copy_file fails if the target already exists, so each call within one
        // test needs its own stem.
        std::filesystem::copy_file(path, directory + "/" + stem + GetMeshFileExtension(format));
        Mesh mesh(true);
        mesh.SetFileName(stem);
        EXPECT_TRUE(mesh.LoadMesh(directory, format));
        std::vector<std::size_t> nodes;
        std::vector<double> coord, parametric;
        // Dimension and tag -1 ask for the nodes of every entity, boundaries included, with no
        // parametric coordinates.
        Gmsh::model::mesh::getNodes(nodes, coord, parametric, -1, -1, true, false);
        const std::size_t elements = CountModelElements(mesh.GetModelName());
        // The loaded copy is removed from the engine before the counts are returned.
        MeshEngineWrapper::getInstance().RemoveMesh(mesh);
        return {nodes.size(), elements};
    }
};

}  // namespace

TEST_F(ExportTest, MshReadsBackWithEveryNodeAndElement)
{
    ASSERT_TRUE(master->ExportMeshFile(MeshFileFormat::MSH, -1));
    const auto counts = ReadBackWithGmsh(Path(".msh"), "readback", MeshFileFormat::MSH);
    // All 9 nodes of the master come back.
    EXPECT_EQ(counts.first, 9u);
    EXPECT_EQ(counts.second, 6u);
}

TEST_F(ExportTest, GmshFilesOfEveryFileOptionPassTheCheckForTheirEnd)
{
    // The session's file options reach the exports: each of their files is
    // whole, and reads back.
    const double binary = Gmsh::option::getNumber("Mesh.Binary");
    // Both options are saved here and written back after the loops.
    const double version = Gmsh::option::getNumber("Mesh.MshFileVersion");
    int number = 0;
    for (double b : {0.0, 1.0}) {
        // Three file versions under each binary setting give six MSH exports.
        for (double v : {1.0, 2.2, 4.1}) {
            SCOPED_TRACE(std::to_string(b) + " " + std::to_string(v));
            Gmsh::option::setNumber("Mesh.Binary", b);
            Gmsh::option::setNumber("Mesh.MshFileVersion", v);
            ASSERT_TRUE(master->ExportMeshFile(MeshFileFormat::MSH, -1));
            // number runs across the MSH and STL reads, so the stems are options0 to options2,
            // options_stl3, options4 to options6 and options_stl7.
            const auto counts = ReadBackWithGmsh(Path(".msh"), "options" + std::to_string(number++), MeshFileFormat::MSH);
            EXPECT_EQ(counts.second, 6u);
        }
        // STL is written once per binary setting; the version option plays no part in it.
        ASSERT_TRUE(master->ExportMeshFile(MeshFileFormat::STL, -1));
        EXPECT_EQ(ReadBackWithGmsh(Path(".stl"), "options_stl" + std::to_string(number++), MeshFileFormat::STL).second,
                  4u);
    }
    Gmsh::option::setNumber("Mesh.Binary", binary);
    Gmsh::option::setNumber("Mesh.MshFileVersion", version);
    // No temporary file stays behind.
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        // A name containing ".writing-" is taken to be a temporary file of an export, so none may
        // remain once the exports are done.
        EXPECT_EQ(entry.path().filename().string().find(".writing-"), std::string::npos) << entry.path();
    }
}

TEST_F(ExportTest, StlHoldsTheSurfaceElements)
{
    ASSERT_TRUE(master->ExportMeshFile(MeshFileFormat::STL, -1));
    const auto counts = ReadBackWithGmsh(Path(".stl"), "readback_stl", MeshFileFormat::STL);
    // Two triangles and the quadrangle as two triangles.
    EXPECT_EQ(counts.second, 4u);
    // The triangles use nodes 1, 2, 3 and 4, and the quadrangle uses 2, 6, 7 and 4. Their union
    // {1, 2, 3, 4, 6, 7} has 6 nodes. The line and the solids add no facets and no nodes.
    EXPECT_EQ(counts.first, 6u);
}

TEST_F(ExportTest, MedReadsBackWithTheMedLibrary)
{
    ASSERT_TRUE(master->ExportMeshFile(MeshFileFormat::MED, -1));
    // A negative id means the file could not be opened, and the assertion stops the test there.
    const med_idt fid = MEDfileOpen(Path(".med").c_str(), MED_ACC_RDONLY);
    ASSERT_GE(fid, 0);
    // The buffer holds the mesh name the export gave the mesh inside the MED file.
    char name[MED_NAME_SIZE + 1] = "DefaultMasterMesh";
    med_bool changed = MED_FALSE, transformed = MED_FALSE;
    // The number of node coordinate entries is the number of nodes written.
    EXPECT_EQ(MEDmeshnEntity(fid, name, MED_NO_DT, MED_NO_IT, MED_NODE, MED_NONE, MED_COORDINATE, MED_NO_CMODE,
                             &changed, &transformed),
              9);
    // Each gmsh shape maps to its MED geometry type with the master's count of that shape.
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
    // The connectivity holds positions in the file's node list, not node numbers.
    EXPECT_GE(MEDmeshElementConnectivityRd(fid, name, MED_NO_DT, MED_NO_IT, MED_CELL, MED_TETRA4, MED_NODAL,
                                           MED_FULL_INTERLACE, connectivity.data()),
              0);
    std::vector<med_int> numbers(9);
    // The node numbers map each position back to the master's node id.
    EXPECT_GE(MEDmeshEntityNumberRd(fid, name, MED_NO_DT, MED_NO_IT, MED_NODE, MED_NONE, numbers.data()), 0);
    std::vector<med_int> tetNodes;
    // The positions are 1-based, so position 1 reads numbers[0].
    for (med_int position : connectivity) tetNodes.push_back(numbers[position - 1]);
    Element tet;
    for (const Element& e : master->GetAllElements()) {
        // The master has only one tetrahedron, so the loop finds exactly that one.
        if (e.ElementShape == ElementShape::TETRAHEDRON_4NODE) tet = e;
    }
    // The MED order swaps the second and third nodes: master nodes (n0, n1, n2, n3) come back as
    // n0, n2, n1, n3.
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
        // Keyword lines start with '*'. They are upper-cased so that type names match whatever
        // case the writer used.
        if (line[0] == '*') {
            block = line;
            for (char& c : block) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            continue;
        }
        // The field count includes the element id, so a 4-node element gives 5 fields.
        const std::size_t fields = SplitByComma(line).size();
        if (block == "*NODE") {
            ++nodes;
        } else if (block.rfind("*ELEMENT", 0) == 0) {
            ++elements;
            // With no comma after TYPE=, find gives npos and substr takes the rest of the line.
            const std::size_t at = block.find("TYPE=");
            // Each type keeps the field count of its last element line.
            fieldsByType[block.substr(at + 5, block.find(',', at) - at - 5)] = fields;
        }
    }
    EXPECT_EQ(nodes, 9u);
    EXPECT_EQ(elements, 6u);
    // The pyramid is not written as a 5-node element.
    EXPECT_EQ(fieldsByType.count("C3D5"), 0u);
    ASSERT_EQ(fieldsByType.count("C3D8R"), 1u);
    // 9 fields are the id plus 8 nodes: the pyramid's 5 nodes followed by the last one repeated,
    // as the post-pass test below shows.
    EXPECT_EQ(fieldsByType["C3D8R"], 9u);
    EXPECT_EQ(fieldsByType["C3D4"], 5u);
}

TEST_F(ExportTest, ExportsThatWriteNothingFail)
{
    // An INP export with 5 as its second argument fails and leaves no file behind.
    EXPECT_FALSE(master->ExportMeshFile(MeshFileFormat::INP, 5));
    EXPECT_FALSE(std::filesystem::exists(Path(".inp")));
    // 7 is a format value that the export handles as a failure.
    EXPECT_FALSE(master->ExportMeshFile(static_cast<MeshFileFormat>(7), -1));
    // An empty export directory makes the export fail as well.
    MeshFactory::SetExportDirectory("");
    EXPECT_FALSE(master->ExportMeshFile(MeshFileFormat::MSH, -1));
}

namespace {

// The facets of an STL file: their count and summed area.
std::pair<std::size_t, double> StlFacetsAndArea(const std::string& path, bool binary)
{
    std::vector<std::array<double, 9>> facets;
    std::ifstream in(path, std::ios::binary);
    if (binary) {
        char header[84];
        // A binary STL starts with an 80-byte header and a 4-byte facet count, and both are
        // skipped.
        in.read(header, 84);
        char record[50];
        // Each 50-byte record holds a 12-byte normal, three 12-byte vertices and 2 attribute
        // bytes. The loop ends at the first short read.
        while (in.read(record, 50)) {
            std::array<double, 9> corners;
            for (int k = 0; k < 9; ++k) {
                float value;
                // Vertex k's coordinate is the k-th float after the normal.
                std::memcpy(&value, record + 12 + 4 * k, 4);
                corners[k] = value;
            }
            facets.push_back(corners);
        }
    } else {
        std::string word;
        std::array<double, 9> corners;
        int vertex = 0;
        while (in >> word) {
            // Only the three numbers after each "vertex" token are read, so normals and keywords
            // are skipped. Every third vertex closes a facet.
            if (word != "vertex") continue;
            in >> corners[3 * vertex] >> corners[3 * vertex + 1] >> corners[3 * vertex + 2];
            if (++vertex == 3) {
                facets.push_back(corners);
                vertex = 0;
            }
        }
    }
    double area = 0;
    for (const auto& c : facets) {
        const double u[3] = {c[3] - c[0], c[4] - c[1], c[5] - c[2]};
        const double w[3] = {c[6] - c[0], c[7] - c[1], c[8] - c[2]};
        // Half the length of the cross product is the area. For example, (0,0,0), (1,0,0), (0,1,0)
        // gives n = (0,0,1) and an area of 0.5.
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
    return {facets.size(), area};
}

}  // namespace

TEST_F(MasterMeshTest, StlFacetsCoverTheSurfaceOfEveryElementKindInBothForms)
{
    // A 10 x 20 face meshed into triangles and quadrangles of first and
    // second order (8-node quadrangles through gmsh's incomplete second
    // order), each a component of its own beside the others.
    struct Kind {
        const char* name;
        MeshElementOrder order;
        bool quadrangles;
        bool incomplete;
        int gmshType;
    };
    // The gmsh types 2, 9, 3, 16 and 10 are the 3-node triangle, 6-node triangle, 4-node
    // quadrangle, 8-node quadrangle and 9-node quadrangle.
    const Kind kinds[] = {{"3-node triangles", MeshElementOrder::FIRST, false, false, 2},
                          {"6-node triangles", MeshElementOrder::SECOND, false, false, 9},
                          {"4-node quadrangles", MeshElementOrder::FIRST, true, false, 3},
                          {"8-node quadrangles", MeshElementOrder::SECOND, true, true, 16},
                          {"9-node quadrangles", MeshElementOrder::SECOND, true, false, 10}};
    // The option is saved so it can be restored after all kinds are meshed.
    const double incomplete = Gmsh::option::getNumber("Mesh.SecondOrderIncomplete");
    std::size_t expectedFacets = 0;
    int id = 1;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Only the 8-node kind meshes with the incomplete second order on.
        Gmsh::option::setNumber("Mesh.SecondOrderIncomplete", kind.incomplete ? 1 : 0);
        const Mesh2DSettings settings(2.0, kind.order,
                                      kind.quadrangles ? Mesh2DAlgorithmChoice::DELAUNAY_QUAD
                                                       : Mesh2DAlgorithmChoice::DELAUNAY,
                                      kind.quadrangles ? RecombineAll::TRUE : RecombineAll::FALSE,
                                      RecombinationAlgorithm::Blossom, 0.5, RecombineNodePositioning::TRUE, 5);
        Mesh mesh(true);
        // The third argument differs for each id, so each face lies beside the others, as the
        // test's comment says.
        Handle(GEOM_Object) face = WrapShape(MakeRectangle(10, 20, 15.0 * id));
        MeshFactory().Create2DMesh(mesh, face, settings, false);
        const std::map<int, std::size_t> counts = ElementTypeCounts(mesh.GetModelName(), 2);
        // A mesh holding more than one 2D type would make the facet count ambiguous, so the test
        // requires exactly one.
        ASSERT_EQ(counts.size(), 1u);
        ASSERT_EQ(counts.begin()->first, kind.gmshType);
        // Each quadrangle becomes two facets. For example, 40 quadrangles add 80 facets, while 40
        // triangles add 40.
        expectedFacets += counts.begin()->second * (kind.quadrangles ? 2 : 1);
        // Ids differ for each kind; id 2 gives component 2 with 21, 22, 23 and 24.
        ComponentMesh component(id, 10 * id + 1, 10 * id + 2, 10 * id + 3, 10 * id + 4);
        ASSERT_NE(master->ExtendComponentMesh(component, mesh, Models(), false), nullptr);
        ++id;
    }
    Gmsh::option::setNumber("Mesh.SecondOrderIncomplete", incomplete);
    const double binary = Gmsh::option::getNumber("Mesh.Binary");
    for (double b : {0.0, 1.0}) {
        SCOPED_TRACE(b ? "binary" : "ASCII");
        Gmsh::option::setNumber("Mesh.Binary", b);
        ASSERT_TRUE(master->ExportMeshFile(MeshFileFormat::STL, -1));
        const auto facets = StlFacetsAndArea(directory + "/DefaultMasterMesh.stl", b != 0);
        EXPECT_EQ(facets.first, expectedFacets);
        // Five 10 x 20 faces cover 1000. Binary STL stores 32-bit floats, so its area only matches
        // to 1e-3.
        EXPECT_NEAR(facets.second, 5 * 200.0, b ? 1e-3 : 1e-9);
    }
    Gmsh::option::setNumber("Mesh.Binary", binary);
}

TEST_F(MasterMeshTest, AnInterruptedStlExportKeepsTheEarlierFile)
{
    // More facets than the writer writes between two asks of the caller.
    ComponentMesh component(1, 11, 12, 13, 14);
    // The grid is large enough for the writer to check for interruption before it finishes.
    ASSERT_NE(master->ExtendComponentMesh(component, MakeTriangleGrid(185), Models(), false), nullptr);
    const std::string path = directory + "/DefaultMasterMesh.stl";
    WriteWholeFile(path, "an earlier export");
    // The check always reports an interruption, so the export throws Interrupted at its first
    // check.
    Interruption::SetCheck([] { return true; });
    EXPECT_THROW(master->ExportMeshFile(MeshFileFormat::STL, -1), Interrupted);
    // The check is cleared here; otherwise the final export would throw too.
    Interruption::SetCheck(nullptr);
    // The interrupted export neither changes nor replaces the file that was already in place.
    EXPECT_EQ(ReadWholeFile(path), "an earlier export");
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        EXPECT_EQ(entry.path().filename().string().find(".writing-"), std::string::npos) << entry.path();
    }
    // The same export succeeds once nothing interrupts it.
    EXPECT_TRUE(master->ExportMeshFile(MeshFileFormat::STL, -1));
}

TEST(InpPostPass, RewritesPyramidBlocksOnly)
{
    const std::string directory = MakeScratchDirectory("inp");
    const std::string path = directory + "/case.inp";
    {
        std::ofstream out(path);
        // The block's type is written in lower case. Element 7 has 5 nodes and tight spacing, 8
        // has 6 nodes, 9 ends in a comma, and 10 follows a "**" comment line.
        out << "*Element, Type=c3d5h, ELSET=P\n  7,1,2,3,4,5\n8, 1, 2, 3, 4, 5, 6\n9, 1, 2, 3, 4, 5,\n"
            << "** comment\n10, 1, 2, 3, 4, 5\n*ELEMENT, TYPE=C3D4\n11, 1, 2, 3, 4, 5\n";
    }
    ASSERT_TRUE(_convertPyramidElementsToReducedHexInAbaqusInp(path));
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    // No line is added or removed, so the comment line stays at index 4.
    ASSERT_EQ(lines.size(), 8u);
    // The type is rewritten in upper case with R inserted (C3D8RH), and ELSET is kept.
    EXPECT_EQ(lines[0], "*Element, TYPE=C3D8RH, ELSET=P");
    // A 5-node line is padded to 8 nodes by repeating node 5, and its spacing is normalised.
    EXPECT_EQ(lines[1], "7, 1, 2, 3, 4, 5, 5, 5, 5");
    // A line with 6 nodes is not a pyramid and stays as it was.
    EXPECT_EQ(lines[2], "8, 1, 2, 3, 4, 5, 6");
    // The trailing comma adds no node, so element 9 counts as 5 nodes.
    EXPECT_EQ(lines[3], "9, 1, 2, 3, 4, 5, 5, 5, 5");
    // The "**" line starts with '*', so it ends the pyramid block and element 10 stays as it was.
    EXPECT_EQ(lines[5], "10, 1, 2, 3, 4, 5");
    // Elements under another type are left alone.
    EXPECT_EQ(lines[7], "11, 1, 2, 3, 4, 5");
    // A missing file gives false, not an exception.
    EXPECT_FALSE(_convertPyramidElementsToReducedHexInAbaqusInp(directory + "/missing.inp"));
    // Empty fields are kept, and an empty line gives no fields.
    EXPECT_EQ(SplitByComma("a,,b"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(SplitByComma("").empty());
    std::filesystem::remove_all(directory);
}

TEST(InpPostPass, WritesEachElementUnderItsSolverType)
{
    const std::string directory = MakeScratchDirectory("inptypes");
    const std::string path = directory + "/case.inp";
    // Element 4 is a 20-node hexahedron on two lines; 9 has no solver type.
    const std::string head = "*Heading\n x\n*Node\n1, 0, 0, 0\n";
    // The hexahedron's node list carries on onto a second line.
    const std::string hexahedron = "4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,\n16, 17, 18, 19, 20\n";
    // *ELEMENT OUTPUT is not an element block, so the line after it is not treated as an element.
    const std::string tail = "*ELEMENT OUTPUT, ELSET=X\n5, 1, 2, 3\n";
    auto write = [&](const std::string& text) { WriteWholeFile(path, text); };
    auto read = [&] { return ReadWholeFile(path); };
    const std::map<int, SolverElementType> types{{1, SolverElementType::S3},  {2, SolverElementType::DKT},
                                                 {3, SolverElementType::S3R}, {4, SolverElementType::C3D8R},
                                                 {5, SolverElementType::S4},  {6, SolverElementType::S3}};
    // Ids missing from the map get NOT_SPECIFIED; here that is 9.
    auto typeOf = [&](int id) {
        const auto found = types.find(id);
        return found == types.end() ? SolverElementType::NOT_SPECIFIED : found->second;
    };
    write(head + "*Element, type=CPS3, ELSET=TRIANGLE_3NODE\n1, 1, 2, 3\n2, 4, 5, 6\n3, 7, 8, 9\n9, 1, 2, 3\n" +
          "6, 3, 2, 1\n*Element, type=C3D20, ELSET=HEXAHEDRON_20NODE_SECOND_ORDER\n" + hexahedron + tail);
    _writeSolverElementTypesInAbaqusInp(path, typeOf);
    // Elements are regrouped into blocks by solver type in the order each type first appears. 1
    // and 6 go under S3 and 3 under S3R. 2 (DKT) and 9 (unspecified) keep CPS3. Element 4, typed
    // C3D8R, is written as C3D20R because it has 20 nodes, and its continuation line is kept.
    EXPECT_EQ(read(), head + "*Element, type=S3, ELSET=TRIANGLE_3NODE\n1, 1, 2, 3\n6, 3, 2, 1\n" +
                          "*Element, type=CPS3, ELSET=TRIANGLE_3NODE\n2, 4, 5, 6\n9, 1, 2, 3\n" +
                          "*Element, type=S3R, ELSET=TRIANGLE_3NODE\n3, 7, 8, 9\n" +
                          "*Element, type=C3D20R, ELSET=HEXAHEDRON_20NODE_SECOND_ORDER\n" + hexahedron + tail);

    // Nothing to change: the file stays as it is, byte for byte.
    const std::string plain = head + "*ELEMENT,TYPE=S3 ,ELSET=T\r\n1, 1, 2, 3\r\n*Element, type=T3D2, ELSET=L\n7, 1, 2\n";
    write(plain);
    _writeSolverElementTypesInAbaqusInp(path, typeOf);
    EXPECT_EQ(read(), plain);

    // A solver type Abaqus has no element of that node count for: refused,
    // the file unchanged.
    const std::string quadratic = head + "*Element, type=CPS6, ELSET=T6\n5, 1, 2, 3, 4, 5, 6\n";
    write(quadratic);
    try {
        _writeSolverElementTypesInAbaqusInp(path, typeOf);
        ADD_FAILURE() << "not refused";
    } catch (const std::runtime_error& e) {
        // The message names the element, its solver type and its node count.
        EXPECT_EQ(std::string(e.what()), "element 5 has the solver type S4, and Abaqus has no such element of 6 nodes");
    }
    // The refusal happens before anything is written.
    EXPECT_EQ(read(), quadratic);
    // Unlike the pyramid pass, this pass throws on a missing file.
    EXPECT_THROW(_writeSolverElementTypesInAbaqusInp(directory + "/missing.inp", typeOf), std::runtime_error);
    std::filesystem::remove_all(directory);
}

namespace {

// Two 2 x 2 grids of triangles in components 1 and 2, the second's left
// column of nodes on the first's right column. Welding them retires that
// column's three nodes of the second grid; a translation keeps its node's
// original active without elements; deleting the triangle at a corner
// retires that corner.
class WeldExportTest : public MasterMeshTest {
protected:
    void SetUp() override {
        MasterMeshTest::SetUp();
        for (int component : {1, 2}) {
            // Component 2 starts at x = 2, so its left column lies on component 1's right column.
            const double x0 = component == 1 ? 0.0 : 2.0;
            std::vector<double> coords;
            for (int j = 0; j <= 2; ++j) {
                // Nodes are laid out row by row, so the node at column i of row j has tag j*3 + i
                // + 1.
                for (int i = 0; i <= 2; ++i) coords.insert(coords.end(), {x0 + i, double(j), 0.0});
            }
            MeshPart part{2, 2, {}, {}};
            for (std::size_t j = 0; j < 2; ++j) {
                for (std::size_t i = 0; i < 2; ++i) {
                    // a and b are a cell's lower corners and c and d its upper ones. The cell is
                    // split into triangles (a, b, d) and (a, d, c); cell (0, 0) gives a=1, b=2,
                    // c=4, d=5.
                    const std::size_t a = j * 3 + i + 1, b = a + 1, c = a + 3, d = c + 1;
                    // Element tags continue from the part's current size, giving 1 to 8.
                    part.elementTags.insert(part.elementTags.end(), {part.elementTags.size() + 1,
                                                                     part.elementTags.size() + 2});
                    part.nodeTags.insert(part.nodeTags.end(), {a, b, d, a, d, c});
                }
            }
            Mesh grid = MakeStandalone({1, 2, 3, 4, 5, 6, 7, 8, 9}, coords, {part});
            ComponentMesh target(component, 10 * component + 1, 10 * component + 2, 10 * component + 3,
                                 10 * component + 4);
            ASSERT_NE(master->ExtendComponentMesh(target, grid, Models(), false), nullptr);
        }
        std::vector<int> all;
        for (const Element& e : master->GetAllElements()) all.push_back(e.ElementId);
        ShapeModelMap models = Models();
        // 18 nodes minus the 3 shared ones leaves 15 active.
        ASSERT_FALSE(master->MergeByElements(all, 1e-6, models, false).empty());
        ASSERT_EQ(master->GetActiveNodeIDs().size(), 15u);

        // The node at (4, 2) moves up: its original stays, used by nothing.
        for (std::uint64_t id : master->GetActiveNodeIDs()) {
            const Node node = master->GetNodeDefinition(static_cast<int>(id));
            // The coordinates are whole numbers, so exact comparison finds the node.
            if (node.Position.x == 4.0 && node.Position.y == 2.0) translated = static_cast<int>(id);
        }
        ASSERT_GT(translated, 0);
        ASSERT_EQ(master->TranslateNodes({translated}, {0.0f, 0.0f, 1.0f}, models, false).size(), 2u);
        // The one triangle at the corner (4, 0) goes with its corner node.
        for (const Element& e : master->GetAllElements()) {
            for (int id : e.NodeIDs) {
                const Node node = master->GetNodeDefinition(id);
                // Corner (4, 0) is node b of component 2's cell (1, 0), which appears only in
                // triangle (a, b, d), so exactly one element matches.
                if (node.Position.x == 4.0 && node.Position.y == 0.0) corner = e.ElementId;
            }
        }
        std::unordered_set<int> orphans;
        // The set receives the nodes that the deletion leaves unused.
        ASSERT_TRUE(master->DeleteElements({corner}, orphans, true));
        ASSERT_FALSE(orphans.empty());

        for (std::uint64_t id : master->GetActiveNodeIDs()) active.insert(static_cast<std::size_t>(id));
        std::vector<std::uint64_t> all64 = master->GetAllNodeIDs();
        // Retired nodes are still in the model, so an export must leave them out on purpose.
        ASSERT_GT(all64.size(), active.size());  // the retired nodes are still in the model
        for (const Element& e : master->GetAllElements()) used.insert(e.NodeIDs.begin(), e.NodeIDs.end());
    }

    std::string Path(const char* extension) const { return directory + "/DefaultMasterMesh" + extension; }

    // Every active node is used by an element or is the translated original.
    void ExpectActiveNodes(const std::set<std::size_t>& written) const {
        // The written ids must equal the active ids.
        EXPECT_EQ(written, active);
        std::set<std::size_t> kept(used.begin(), used.end());
        // The translated node's original stays active though no element uses it, so it must be
        // written beside the used nodes.
        kept.insert(static_cast<std::size_t>(translated));
        EXPECT_EQ(written, kept);
    }

    int translated = 0;
    int corner = 0;
    std::set<std::size_t> active;
    std::set<int> used;
};

}  // namespace

TEST_F(WeldExportTest, ExportsHoldTheActiveNodesOnly)
{
    // MSH, whatever file options the session holds; read back by gmsh.
    for (double binary : {0.0, 1.0}) {
        SCOPED_TRACE(binary);
        Gmsh::option::setNumber("Mesh.Binary", binary);
        ASSERT_TRUE(master->ExportMeshFile(MeshFileFormat::MSH, -1));
        // The export leaves the session's binary option as it found it.
        EXPECT_EQ(Gmsh::option::getNumber("Mesh.Binary"), binary);
        // The option is set back to 0 before the read-back, and it stays 0 when the loop ends.
        Gmsh::option::setNumber("Mesh.Binary", 0);
        const std::string stem = "weld_readback_" + std::to_string(static_cast<int>(binary));
        std::filesystem::copy_file(Path(".msh"), directory + "/" + stem + ".msh");
        Mesh mesh(true);
        mesh.SetFileName(stem);
        ASSERT_TRUE(mesh.LoadMesh(directory, MeshFileFormat::MSH));
        std::vector<std::size_t> tags;
        std::vector<double> coord, parametric;
        Gmsh::model::mesh::getNodes(tags, coord, parametric, -1, -1, true, false);
        ExpectActiveNodes(std::set<std::size_t>(tags.begin(), tags.end()));
        // The element count must still match the master after the welding and deletion.
        EXPECT_EQ(CountModelElements(mesh.GetModelName()), master->GetAllElements().size());
        MeshEngineWrapper::getInstance().RemoveMesh(mesh);
    }

    // MED, read with the MED library.
    ASSERT_TRUE(master->ExportMeshFile(MeshFileFormat::MED, -1));
    const med_idt fid = MEDfileOpen(Path(".med").c_str(), MED_ACC_RDONLY);
    ASSERT_GE(fid, 0);
    char name[MED_NAME_SIZE + 1] = "DefaultMasterMesh";
    med_bool changed = MED_FALSE, transformed = MED_FALSE;
    const med_int count = MEDmeshnEntity(fid, name, MED_NO_DT, MED_NO_IT, MED_NODE, MED_NONE, MED_COORDINATE,
                                         MED_NO_CMODE, &changed, &transformed);
    ASSERT_GT(count, 0);
    // The node numbers are the master's ids of the nodes written.
    std::vector<med_int> numbers(static_cast<std::size_t>(count));
    EXPECT_GE(MEDmeshEntityNumberRd(fid, name, MED_NO_DT, MED_NO_IT, MED_NODE, MED_NONE, numbers.data()), 0);
    MEDfileClose(fid);
    ExpectActiveNodes(std::set<std::size_t>(numbers.begin(), numbers.end()));

    // INP, parsed.
    ASSERT_TRUE(master->ExportMeshFile(MeshFileFormat::INP, -1));
    std::ifstream in(Path(".inp"));
    std::string line, block;
    std::set<std::size_t> nodes;
    while (std::getline(in, line)) {
        // Here the block name is compared without changing its case.
        if (!line.empty() && line[0] == '*') {
            block = line;
        } else if (block == "*Node") {
            // The first field of each node line is its id.
            nodes.insert(std::stoul(SplitByComma(line).at(0)));
        }
    }
    ExpectActiveNodes(nodes);
}

TEST(MshNodePass, LeavesOutUnusedListedNodesAndRefusesOtherFormats)
{
    const std::string directory = MakeScratchDirectory("mshpass");
    const std::string path = directory + "/nodes.msh";
    // The header is a format 4.1 ASCII file with 8-byte data.
    const std::string head = "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n";
    // The file has one element, a triangle over nodes 1, 2 and 3.
    const std::string elements = "$Elements\n1 1 1 1\n2 1 2 1\n1 1 2 3\n$EndElements\n";
    auto write = [&](const std::string& text) { WriteWholeFile(path, text); };
    auto read = [&] { return ReadWholeFile(path); };
    // Nodes 1-3 make the triangle; 4 sits alone in its block, 5 beside 1-3.
    write(head + "$Nodes\n2 5 1 5\n0 1 0 1\n4\n9 9 9\n2 1 0 4\n1\n2\n3\n5\n0 0 0\n1 0 0\n0 1 0\n5 5 5\n$EndNodes\n" +
          elements);
    LeaveNodesOutOfMshFile(path, {2, 4, 5});  // 2 is used: it stays
    // Node 4's block is dropped, node 5 is removed, and the header and block counts fall to 3.
    EXPECT_EQ(read(), head + "$Nodes\n1 3 1 3\n2 1 0 3\n1\n2\n3\n0 0 0\n1 0 0\n0 1 0\n$EndNodes\n" + elements);
    const std::string unchanged = read();
    // An id that is not in the file changes nothing.
    LeaveNodesOutOfMshFile(path, {7});
    EXPECT_EQ(read(), unchanged);
    for (const std::string& text : {std::string("$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n1\n1 0 0 0\n$EndNodes\n"),
                                    std::string("$MeshFormat\n4.1 1 8\n$EndMeshFormat\n"),
                                    head + "$Nodes\n1 3 1 3\n2 1 0 30\n1\n$EndNodes\n"}) {
        write(text);
        EXPECT_THROW(LeaveNodesOutOfMshFile(path, {1}), std::runtime_error) << text;
        EXPECT_EQ(read(), text);
    }
    std::error_code ec;
    std::filesystem::remove_all(directory, ec);
}

namespace {

// Coordinates an INP file must carry: round-off of meshed faces (the first
// two once stopped a solver and were read as another number), huge, tiny,
// negative, exact integers and plain decimals. exact: the value's own
// shortest text fits the field and gives it back bit for bit.
struct InpNumberCase {
    // The name is shown in SCOPED_TRACE when a case fails.
    const char* name;
    double value;
    // When exact is false, a relative tolerance is applied instead of a bit-for-bit match.
    bool exact;
};
const InpNumberCase kInpNumbers[] = {
    {"round-off too long for the field", -1.4802973661668753e-16, false},
    {"round-off whose first 20 characters are another number", 9.869298361009911e-14, false},
    {"round-off of 17 digits", 1.1102230246251565e-15, false},
    {"zero", 0.0, true},
    {"negative zero", -0.0, true},
    {"an exact integer", 100.0, true},
    {"a negative exact integer", -250000.0, true},
    {"an exact integer of 20 digits", 12345678901234567890.0, true},
    {"a decimal", 0.1, true},
    {"a coordinate of 17 digits", 12.345678901234567, true},
    {"a negative coordinate of 17 digits", -1234.5678901234567, true},
    {"a small number in fixed form", -0.00012345678901234567, false},
    {"one third", 1.0 / 3.0, true},
    {"huge", 1.7976931348623157e308, false},
    {"huge and negative", -1.7976931348623157e308, false},
    {"a huge power of ten", 1e300, true},
    {"the smallest normal number", 2.2250738585072014e-308, false},
    {"a tiny negative number of 17 digits", -1.2345678901234567e-100, false},
    {"the smallest subnormal number", 4.9406564584124654e-324, true},
};

// The text fits the field and reads back as the value, exactly or to the
// 13 significant digits the field carries at the least.
void ExpectReadsBack(const std::string& text, double value, bool exact)
{
    // The text has to fit the fixed-width real field.
    EXPECT_LE(text.size(), kAbaqusRealWidth) << text;
    // Only digits, signs, a point and a lower-case e may appear.
    EXPECT_EQ(text.find_first_not_of("0123456789+-.e"), std::string::npos) << text;
    char* end = nullptr;
    const double back = std::strtod(text.c_str(), &end);
    // strtod must use up the whole text.
    EXPECT_EQ(*end, '\0') << text;
    if (exact) {
        // The bytes are compared so that -0.0 and 0.0 count as different.
        EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
    } else {
        // 5e-13 relative is half a unit in the 13th significant digit; for 1.0 the allowed
        // difference is 5e-13.
        EXPECT_NEAR(back, value, 5e-13 * std::fabs(value)) << text;
    }
}

std::string AbaqusText(double value)
{
    char text[kAbaqusRealWidth];
    // The formatter's return value gives the text length, since the buffer has no room for a
    // terminator.
    return std::string(text, FormatAbaqusReal(value, text));
}

}  // namespace

TEST(InpNumbers, FitTheFieldAndReadBack)
{
    for (const InpNumberCase& c : kInpNumbers) {
        SCOPED_TRACE(c.name);
        ExpectReadsBack(AbaqusText(c.value), c.value, c.exact);
    }
    // Both expected texts are 20 characters long.
    EXPECT_EQ(AbaqusText(-1.4802973661668753e-16), "-1.4802973661669e-16");
    EXPECT_EQ(AbaqusText(9.869298361009911e-14), "9.86929836100991e-14");
    // Doubles of every exponent and sign.
    std::uint64_t bits = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 200000; ++i) {
        bits ^= bits << 13;
        bits ^= bits >> 7;
        bits ^= bits << 17;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // Non-finite values are tested separately below.
        if (!std::isfinite(value)) continue;
        char shortest[32];
        // When the shortest round-trip text is 20 characters or fewer, the output must give the
        // value back bit for bit.
        const bool fits = std::to_chars(shortest, shortest + sizeof shortest, value).ptr - shortest <= 20;
        ExpectReadsBack(AbaqusText(value), value, fits);
        // The loop stops at the first failure so one fault does not flood the log.
        if (::testing::Test::HasFailure()) break;
    }
    // NaN and both infinities are refused.
    for (double value : {std::nan(""), HUGE_VAL, -HUGE_VAL}) EXPECT_THROW(AbaqusText(value), std::runtime_error);
}

TEST_F(MasterMeshTest, InpNodeLinesHoldEveryCoordinateInTheField)
{
    // Triangles over nodes whose coordinates are the table's values, each in
    // x, y and z of some node.
    const std::size_t n = std::size(kInpNumbers);
    std::vector<std::size_t> tags;
    std::vector<double> coords;
    MeshPart triangles{2, 2, {}, {}};
    for (std::size_t k = 0; k < n; ++k) {
        tags.push_back(k + 1);
        // Node k takes values k, k+1 and k+2 modulo n. With 19 values, node 19 (k=18) gets values
        // 18, 0 and 1, so each value appears in x, y and z.
        for (std::size_t c = 0; c < 3; ++c) coords.push_back(kInpNumbers[(k + c) % n].value);
        // Triangles run over three consecutive nodes, so 17 triangles use all 19 nodes.
        if (k + 2 < n) {
            triangles.elementTags.push_back(k + 1);
            triangles.nodeTags.insert(triangles.nodeTags.end(), {k + 1, k + 2, k + 3});
        }
    }
    ComponentMesh component(1, 2, 3, 4, 5);
    ASSERT_NE(master->ExtendComponentMesh(component, MakeStandalone(tags, coords, {triangles}), Models(), false),
              nullptr);
    ASSERT_TRUE(master->ExportMeshFile(MeshFileFormat::INP, -1));

    // The master's model is made current so that getNodes reads the master's coordinates.
    MeshEngineWrapper::getInstance().ActivateMasterMesh();
    std::vector<std::size_t> modelTags;
    std::vector<double> modelCoords, parametric;
    Gmsh::model::mesh::getNodes(modelTags, modelCoords, parametric, -1, -1, true, false);
    std::map<std::size_t, const double*> position;
    for (std::size_t i = 0; i < modelTags.size(); ++i) position[modelTags[i]] = &modelCoords[3 * i];

    std::ifstream in(directory + "/DefaultMasterMesh.inp");
    std::string line, block;
    std::size_t nodes = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '*') {
            block = line;
            continue;
        }
        if (block != "*Node") continue;
        SCOPED_TRACE(line);
        const std::vector<std::string> fields = SplitByComma(line);
        ASSERT_EQ(fields.size(), 4u);
        const auto at = position.find(std::stoul(fields[0]));
        ASSERT_NE(at, position.end());
        for (std::size_t c = 0; c < 3; ++c) {
            const double value = at->second[c];
            // Comparing bits keeps -0.0 apart from 0.0 when looking up the case's exact flag.
            const auto known = std::find_if(std::begin(kInpNumbers), std::end(kInpNumbers), [&](const auto& k) {
                return std::memcmp(&k.value, &value, sizeof value) == 0;
            });
            ASSERT_NE(known, std::end(kInpNumbers));
            ExpectReadsBack(fields[c + 1], value, known->exact);
        }
        ++nodes;
    }
    // Every node is checked, each once.
    EXPECT_EQ(nodes, n);
}
