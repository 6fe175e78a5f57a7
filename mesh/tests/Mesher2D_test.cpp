// The 2D mesher through the mesh factory: free meshing, edge seeds,
// recombination, fixed boundaries, element order, failures and real parts.
#include <cmath>
#include <limits>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <Bnd_Box.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pln.hxx>

#include "core/tests/StepSamples.h"
#include "mesh/MeshEngineWrapper.h"
#include "mesh/MeshFactory/MeshFactory.h"
#include "mesh/Operations/MeshGeneration.h"
#include "mesh/Operations/Mesher2D.h"
#include "mesh/Operations/ModelContent.h"
#include "mesh/tests/MeshTestSupport.h"

namespace Vorn::Testing {
namespace {

// Fixture helpers for meshing the 10 by 5 rectangle and for inspecting the line elements on its
// edges.
class Mesher2DTest : public MasterMeshTest {
protected:
    // Meshes the 10 x 5 rectangle with the settings into a fresh mesh.
    Mesh MeshRectangle(const Mesh2DSettings& settings, bool fixedBoundary = false)
    {
        // Makes a new face and a new Mesh on each call, so every case meshes into its own model.
        Handle(GEOM_Object) face = WrapShape(MakeRectangle(10, 5));
        Mesh mesh(true);
        MeshFactory().Create2DMesh(mesh, face, settings, fixedBoundary);
        return mesh;
    }

    // Line elements whose two end nodes both lie on the line y = y0.
    std::size_t LinesAlongY(const Mesh& mesh, double y0)
    {
        // getElementsByType reads the current model, so the mesh's model must be made current
        // first.
        Gmsh::model::setCurrent(mesh.GetModelName());
        std::vector<std::size_t> tags, nodes;
        // Type 1 is gmsh's two-node line. nodes holds two node tags per element, element e at
        // positions 2e and 2e+1.
        Gmsh::model::mesh::getElementsByType(1, tags, nodes);
        std::size_t count = 0;
        std::vector<double> c, p;
        for (std::size_t e = 0; e < tags.size(); ++e) {
            bool on = true;
            for (int k = 0; k < 2; ++k) {
                // getNode fills c with x, y and z, so c[1] is the node's y.
                Gmsh::model::mesh::getNode(nodes[2 * e + k], c, p);
                // A line counts only if both of its ends lie within 1e-9 of y0. A line leaving y =
                // 0 into the face does not count.
                on = on && std::abs(c[1] - y0) < 1e-9;
            }
            if (on) ++count;
        }
        return count;
    }

    // A seed names its curve by three points: start, middle and end. As the tests below show, a
    // seed applies only when those points fit a curve of the face.
    static EdgeSeedingParameters Seed(int nodes, XYZ a, XYZ b, XYZ c)
    {
        EdgeSeedingParameters seed;
        seed.number_of_nodes = nodes;
        seed.edge_start = a;
        seed.edge_mid = b;
        seed.edge_end = c;
        return seed;
    }
};

TEST_F(Mesher2DTest, RectangleGivesAValidTriangleMeshWithTheLogLines)
{
    LogCapture log;
    // Default triangle settings at size 1.0 on the free path, which writes the ComputeMesh start
    // and success lines.
    Mesh mesh = MeshRectangle(Mesh2DSettings::GetDefaultTriaMeshSettings(1.0));
    ASSERT_TRUE(mesh.IsValid()) << mesh.GetErrorMessage();
    EXPECT_EQ(mesh.GetMeshAdditionElementFilter(), 2);

    const auto counts = ElementTypeCounts(mesh.GetModelName());
    // No type 3 quadrangles, only type 2 triangles.
    EXPECT_EQ(counts.count(3), 0u);
    ASSERT_EQ(counts.count(2), 1u);
    // 50 square units at sizes between 0.8 and 1.2: on the order of 100 triangles.
    EXPECT_GT(counts.at(2), 60u);
    EXPECT_LT(counts.at(2), 250u);
    // Every node lies on the rectangle.
    std::vector<std::size_t> tags;
    std::vector<double> coords, p;
    // Reads the nodes of every entity, with coordinates packed as x, y, z per node.
    Gmsh::model::mesh::getNodes(tags, coords, p, -1, -1, false, false);
    for (std::size_t i = 0; i < tags.size(); ++i) {
        EXPECT_GE(coords[3 * i], -1e-9);
        EXPECT_LE(coords[3 * i], 10 + 1e-9);
        EXPECT_GE(coords[3 * i + 1], -1e-9);
        EXPECT_LE(coords[3 * i + 1], 5 + 1e-9);
        EXPECT_NEAR(coords[3 * i + 2], 0.0, 1e-9);
    }
    std::size_t all = 0;
    // The sum over all element types must equal the generatedElements count in the success log
    // line.
    for (const auto& c : counts) all += c.second;

    EXPECT_TRUE(log.Has("ComputeMesh starting | elementSize=1.000000 elementOrder=0 algorithm=5 "
                        "recombineAll=0 edgeSeeds=0"));
    EXPECT_TRUE(log.Has("Calling gmsh::model::mesh::generate(2)..."));
    EXPECT_TRUE(log.Has("ComputeMesh succeeded | generatedElements=" + std::to_string(all)));
    EXPECT_FALSE(log.Has("ERROR"));
    // The stored values are the floats 0.8 and 1.2 widened to double, hence the long decimals.
    EXPECT_DOUBLE_EQ(Gmsh::option::getNumber("Mesh.MeshSizeMin"), 0.800000011920929);
    EXPECT_DOUBLE_EQ(Gmsh::option::getNumber("Mesh.MeshSizeMax"), 1.2000000476837158);
}

TEST_F(Mesher2DTest, SeededEdgeGetsExactlyTheRequestedNodes)
{
    LogCapture log;
    Mesh2DSettings settings = Mesh2DSettings::GetDefaultTriaMeshSettings(1.0);
    // Seven nodes on the bottom edge, from (0,0,0) through (5,0,0) to (10,0,0), make exactly 6
    // line elements along y = 0.
    settings.SetEdgeSeedingParameters({Seed(7, XYZ(0, 0, 0), XYZ(5, 0, 0), XYZ(10, 0, 0))});
    Mesh mesh = MeshRectangle(settings);
    ASSERT_TRUE(mesh.IsValid()) << mesh.GetErrorMessage();
    EXPECT_EQ(LinesAlongY(mesh, 0.0), 6u);
    // One matched seed gives exactly one "Seeded curve" log line, naming its node count.
    EXPECT_EQ(log.Count("Seeded curve with tag "), 1u);
    EXPECT_TRUE(log.Has(" using 7 nodes."));
    // The opposite edge keeps the element size.
    EXPECT_GE(LinesAlongY(mesh, 5.0), 8u);
}

TEST_F(Mesher2DTest, SeedOffEveryCurveChangesNothing)
{
    LogCapture log;
    Mesh2DSettings settings = Mesh2DSettings::GetDefaultTriaMeshSettings(1.0);
    // On the line of the bottom edge but beyond its end, and inside the face.
    settings.SetEdgeSeedingParameters({Seed(3, XYZ(0, 0, 0), XYZ(5, 0, 0), XYZ(12, 0, 0)),
                                       Seed(3, XYZ(1, 1, 0), XYZ(2, 2, 0), XYZ(3, 3, 0))});
    // Neither seed matches a curve. The first ends at x = 12, beyond the bottom edge's end at 10,
    // and the second lies inside the face. So no curve is seeded and the bottom edge meshes at the
    // element size.
    Mesh mesh = MeshRectangle(settings);
    ASSERT_TRUE(mesh.IsValid());
    EXPECT_FALSE(log.Has("Seeded curve"));
    EXPECT_GE(LinesAlongY(mesh, 0.0), 8u);
}

TEST_F(Mesher2DTest, RecombinationGivesQuadrilaterals)
{
    struct Case {
        const char* name;
        int algorithm;
        RecombineAll recombine;
    };
    // Algorithm 5 with recombine all, algorithm 8 with recombine all, and the quasi-structured
    // algorithm without it must each give only type 3 quadrangles, over 20 of them for 50 square
    // units at size 1.
    const Case cases[] = {
        {"Delaunay with recombine all", 5, RecombineAll::TRUE},
        {"Frontal-Delaunay for quads with recombine all", 8, RecombineAll::TRUE},
        {"quasi-structured quads without recombine all", QUASI_STRUCTURED_QUAD_ALGORITHM, RecombineAll::FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh2DSettings settings(1.0, MeshElementOrder::FIRST, static_cast<Mesh2DAlgorithmChoice>(c.algorithm),
                                c.recombine, RecombinationAlgorithm::Blossom, 0.5f, RecombineNodePositioning::TRUE,
                                5);
        Mesh mesh = MeshRectangle(settings);
        ASSERT_TRUE(mesh.IsValid()) << mesh.GetErrorMessage();
        const auto counts = ElementTypeCounts(mesh.GetModelName(), 2);
        ASSERT_EQ(counts.count(3), 1u);
        EXPECT_GT(counts.at(3), 20u);
        EXPECT_EQ(counts.count(2), 0u);
    }
}

TEST_F(Mesher2DTest, QuadrangleModeWithMatchingSeedsGivesAStructuredGrid)
{
    Mesh2DSettings settings(1.0, MeshElementOrder::FIRST,
                            static_cast<Mesh2DAlgorithmChoice>(QUASI_STRUCTURED_QUAD_ALGORITHM), RecombineAll::FALSE,
                            RecombinationAlgorithm::Blossom, 0.5f, RecombineNodePositioning::TRUE, 5);
    // Eleven nodes on each long edge make 10 divisions, and six on each short edge make 5. A
    // structured grid therefore has exactly 10 × 5 = 50 quadrangles.
    settings.SetEdgeSeedingParameters({Seed(11, XYZ(0, 0, 0), XYZ(5, 0, 0), XYZ(10, 0, 0)),
                                       Seed(11, XYZ(0, 5, 0), XYZ(5, 5, 0), XYZ(10, 5, 0)),
                                       Seed(6, XYZ(0, 0, 0), XYZ(0, 2.5, 0), XYZ(0, 5, 0)),
                                       Seed(6, XYZ(10, 0, 0), XYZ(10, 2.5, 0), XYZ(10, 5, 0))});
    Mesh mesh = MeshRectangle(settings);
    ASSERT_TRUE(mesh.IsValid()) << mesh.GetErrorMessage();
    const auto counts = ElementTypeCounts(mesh.GetModelName(), 2);
    ASSERT_EQ(counts.count(3), 1u);
    EXPECT_EQ(counts.at(3), 50u);
}

TEST_F(Mesher2DTest, FixedBoundaryLeavesOneLineElementPerCurve)
{
    LogCapture log;
    // The second argument turns the fixed boundary on.
    Mesh mesh = MeshRectangle(Mesh2DSettings::GetDefaultTriaMeshSettings(1.0), true);
    ASSERT_TRUE(mesh.IsValid()) << mesh.GetErrorMessage();
    EXPECT_EQ(mesh.GetMeshAdditionElementFilter(), 2);
    Gmsh::model::setCurrent(mesh.GetModelName());
    std::vector<std::pair<int, int>> curves;
    Gmsh::model::getEntities(curves, 1);
    // The rectangle has four curves, and each holds exactly one line element despite an element
    // size of 1.
    ASSERT_EQ(curves.size(), 4u);
    for (const auto& curve : curves) {
        EXPECT_EQ(ElementTypeCounts(mesh.GetModelName(), 1, curve.second).at(1), 1u);
    }
    EXPECT_GT(ElementTypeCounts(mesh.GetModelName(), 2).at(2), 0u);
    // The fixed-boundary path writes no ComputeMesh log line, unlike the free path.
    EXPECT_FALSE(log.Has("ComputeMesh"));
}

TEST_F(Mesher2DTest, SecondOrderGivesSixNodeTriangles)
{
    Mesh2DSettings settings = Mesh2DSettings::GetDefaultTriaMeshSettings(1.0);
    // With second order on top of the default settings, triangles become gmsh type 9, the six-node
    // triangle, and none of type 2 remain.
    settings.SetElementOrder(MeshElementOrder::SECOND);
    Mesh mesh = MeshRectangle(settings);
    ASSERT_TRUE(mesh.IsValid()) << mesh.GetErrorMessage();
    const auto counts = ElementTypeCounts(mesh.GetModelName(), 2);
    EXPECT_EQ(counts.count(2), 0u);
    ASSERT_EQ(counts.count(9), 1u);
    EXPECT_GT(counts.at(9), 60u);
    // Mesh.ElementOrder is left at 2 in the session after this call.
    EXPECT_EQ(Gmsh::option::getNumber("Mesh.ElementOrder"), 2.0);
}

TEST_F(Mesher2DTest, NullFaceAndNullHandleLeaveAnInvalidEmptyMesh)
{
    for (bool fixedBoundary : {false, true}) {
        SCOPED_TRACE(fixedBoundary ? "fixed boundary" : "free");
        for (Handle(GEOM_Object) object : {WrapShape(TopoDS_Shape()), Handle(GEOM_Object)()}) {
            LogCapture log;
            Mesh mesh(true);
            MeshFactory().Create2DMesh(mesh, object, Mesh2DSettings::GetDefaultTriaMeshSettings(1.0), fixedBoundary);
            EXPECT_FALSE(mesh.IsValid());
            EXPECT_EQ(mesh.GetErrorMessage(), "Nothing to mesh: the geometry object holds no shape.");
            EXPECT_TRUE(ElementTypeCounts(mesh.GetModelName()).empty());
            // Find returns each message's position in the captured log, so the order of the
            // messages can be compared.
            const std::size_t nullFace = log.Find("Provided a null face for meshing!");
            const std::size_t invalid = log.Find("ComputeMesh called on invalid Mesher2D instance.");
            const std::size_t failed = log.Find("Returning a failed mesh result.");
            ASSERT_NE(nullFace, std::string::npos);
            ASSERT_NE(failed, std::string::npos);
            // The fixed-boundary path skips the invalid-instance message. The free path logs the
            // null face, then the invalid instance, then the failure, in that order.
            if (fixedBoundary) {
                EXPECT_EQ(invalid, std::string::npos);
            } else {
                ASSERT_NE(invalid, std::string::npos);
                EXPECT_LT(nullFace, invalid);
                EXPECT_LT(invalid, failed);
            }
        }
    }
}

TEST_F(Mesher2DTest, ElementSizeMustBeAPositiveNumberAMeshCanHold)
{
    Handle(GEOM_Object) face = WrapShape(MakeRectangle(10, 5));
    // A seed of 2,000,000 nodes along the edge y = 0 (gmsh works on one of
    // 100,000 for minutes); a size of 1e-12 gmsh would ignore.
    EdgeSeedingParameters seed;
    seed.number_of_nodes = 2000000;
    seed.edge_start = XYZ(0, 0, 0);
    seed.edge_mid = XYZ(5, 0, 0);
    seed.edge_end = XYZ(10, 0, 0);
    struct Case {
        double size;
        bool seeded;
        const char* text;
    };
    // Sizes 0, -1, NaN and infinity are refused outright. For 1e-12, the estimate 1.15e+26 is the
    // face area 50 over the area of an equilateral triangle of side 1e-12: 50 / (0.433 × 1e-24).
    // The last case refuses the seed count, not the size.
    const Case cases[] = {
        {0.0, false, "got 0"},
        {-1.0, false, "got -1"},
        {std::numeric_limits<double>::quiet_NaN(), false, "got nan"},
        {std::numeric_limits<double>::infinity(), false, "got inf"},
        {1e-12, false, "the element size 1e-12 would make about 1.15e+26 elements (face area 50)"},
        {1.0, true, "the element size 1 with edge seeds of 2000000 nodes would make about 7.44e+07 elements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (bool fixedBoundary : {false, true}) {
            if (c.seeded && fixedBoundary) continue;  // a fixed boundary takes no seeds
            Mesh mesh(true);
            Mesh2DSettings settings = Mesh2DSettings::GetDefaultTriaMeshSettings(c.size);
            // Only the seeded case adds the 2,000,000-node seed.
            if (c.seeded) settings.SetEdgeSeedingParameters({seed});
            try {
                MeshFactory().Create2DMesh(mesh, face, settings, fixedBoundary);
                ADD_FAILURE() << "not refused";
            } catch (const std::invalid_argument& e) {
                EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
            }
            // Whether or not the boundary is fixed, a refusal leaves the mesh's model with no
            // entity at all.
            Gmsh::model::setCurrent(mesh.GetModelName());
            std::vector<std::pair<int, int>> entities;
            Gmsh::model::getEntities(entities);
            EXPECT_TRUE(entities.empty());
        }
    }
}

TEST_F(Mesher2DTest, GmshFailureMarksTheMeshAndRestartsTheSession)
{
    // Quadrangle mode puts a transfinite arrangement on the face; one seeded
    // side against an unseeded opposite side cannot take it.
    Mesh2DSettings settings(1.0, MeshElementOrder::FIRST,
                            static_cast<Mesh2DAlgorithmChoice>(QUASI_STRUCTURED_QUAD_ALGORITHM), RecombineAll::FALSE,
                            RecombinationAlgorithm::Blossom, 0.5f, RecombineNodePositioning::TRUE, 5);
    settings.SetEdgeSeedingParameters({Seed(7, XYZ(0, 0, 0), XYZ(5, 0, 0), XYZ(10, 0, 0))});
    LogCapture log;
    Mesh mesh = MeshRectangle(settings);
    // The mesh is marked invalid with gmsh's message, that message is logged, and the session is
    // reset. The failed mesh's model is gone while the master model remains.
    EXPECT_FALSE(mesh.IsValid());
    EXPECT_FALSE(mesh.GetErrorMessage().empty());
    EXPECT_TRUE(log.Has("Failed to create 2D mesh!: " + mesh.GetErrorMessage()));
    EXPECT_TRUE(log.Has("Performing full GMSH session reset"));
    EXPECT_TRUE(log.Has("Returning a failed mesh result."));
    EXPECT_FALSE(ModelExists(mesh.GetModelName()));
    EXPECT_TRUE(ModelExists(master->GetModelName()));

    // The session is usable afterwards.
    Mesh next = MeshRectangle(Mesh2DSettings::GetDefaultTriaMeshSettings(2.0));
    EXPECT_TRUE(next.IsValid());
    // A triangle mesh at size 2 after the reset shows the session takes new work.
    EXPECT_GT(ElementTypeCounts(next.GetModelName(), 2).at(2), 0u);
}

TEST_F(Mesher2DTest, FaceWithoutAreaGivesAnInvalidMeshWithGmshsWarning)
{
    // A face bounded by one straight edge and the same edge back: no area.
    // With its boundary fixed, gmsh makes no triangle and only warns.
    const TopoDS_Vertex a = BRepBuilderAPI_MakeVertex(gp_Pnt(0, 0, 0));
    const TopoDS_Vertex b = BRepBuilderAPI_MakeVertex(gp_Pnt(1, 0, 0));
    const TopoDS_Wire wire =
        BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(a, b), BRepBuilderAPI_MakeEdge(b, a));
    const TopoDS_Face flat = BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), wire);
    Handle(GEOM_Object) object = WrapShape(flat);
    LogCapture log;
    Mesh mesh(true);
    // Meshed at size 0.1 with the boundary fixed; the error message carries gmsh's two warnings
    // joined by a semicolon.
    MeshFactory().Create2DMesh(mesh, object, Mesh2DSettings::GetDefaultTriaMeshSettings(0.1), true);
    EXPECT_FALSE(mesh.IsValid());
    EXPECT_EQ(mesh.GetErrorMessage(),
              "The 2D meshing made no 2D element (gmsh: Mesh generation of surface 1 skipped: only 2 nodes on the "
              "boundary; Surface 1 consists of no elements).");
    EXPECT_TRUE(log.Has("Failed to create 2D mesh!: " + mesh.GetErrorMessage()));
    EXPECT_TRUE(log.Has("Performing full GMSH session reset"));
    EXPECT_TRUE(log.Has("Returning a failed mesh result."));
    // gmsh's warnings reach neither the terminal nor the log otherwise: the
    // session's verbosity is back.
    EXPECT_EQ(Gmsh::option::getNumber("General.Verbosity"), 1);

    // Its edges still mesh in 1D.
    Mesh lines(true);
    // The two edges, each of length 1, at size 0.1 give 10 + 10 = 20 line elements.
    MeshFactory().Create1DMesh(lines, object, Mesh1DSettings(0.1, MeshElementOrder::FIRST));
    EXPECT_TRUE(lines.IsValid()) << lines.GetErrorMessage();
    EXPECT_EQ(ElementTypeCounts(lines.GetModelName(), 1).at(1), 20u);
}

TEST_F(Mesher2DTest, FacesOfRealPartsMeshWithoutFailure)
{
    VORN_NEEDS_STEP_SAMPLES("face_recognition_sample_part.stp", "splinecage.stp");
    const std::string dataDir = VornTest::StepSampleDir();
    for (const char* file : {"face_recognition_sample_part.stp", "splinecage.stp"}) {
        SCOPED_TRACE(file);
        STEPPlugin_IOperations step(GEOMImpl_Gen::GetGeometryEngine());
        Handle(GEOM_Object) part;
        step.ImportSTEP(part, TCollection_AsciiString((dataDir + "/" + file).c_str()), true, false);
        ASSERT_FALSE(part.IsNull());
        Bnd_Box box;
        double x0, y0, z0, x1, y1, z1;
        BRepBndLib::Add(part->GetValue(), box);
        box.Get(x0, y0, z0, x1, y1, z1);
        // The element size is a fortieth of the part's bounding-box diagonal, so a diagonal of 200
        // gives size 5.
        const double size = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0) + (z1 - z0) * (z1 - z0)) / 40;
        int faces = 0;
        // Each face is wrapped and meshed on its own on the free path. The comma increments faces
        // for the failure messages.
        for (TopExp_Explorer it(part->GetValue(), TopAbs_FACE); it.More(); it.Next(), ++faces) {
            Handle(GEOM_Object) face = WrapShape(it.Current());
            Mesh mesh(true);
            MeshFactory().Create2DMesh(mesh, face, Mesh2DSettings::GetDefaultTriaMeshSettings(size), false);
            ASSERT_TRUE(mesh.IsValid()) << "face " << faces << ": " << mesh.GetErrorMessage();
            const auto counts = ElementTypeCounts(mesh.GetModelName(), 2);
            ASSERT_EQ(counts.count(2), 1u) << "face " << faces;
            EXPECT_GT(counts.at(2), 0u);
            // Removes each face's mesh before the next face is meshed.
            MeshEngineWrapper::getInstance().RemoveMesh(mesh);
        }
        // Each part must have yielded at least one face.
        EXPECT_GT(faces, 0);
    }
}

TEST_F(Mesher2DTest, CurvedSolidsPassTheSkinCheckAsGmshMeshesThem)
{
    // Seams (the torus's two cross), poles and apexes, where the faces'
    // parameter planes wrap or degenerate: healthy meshes pass the skin
    // check at once, fine and coarse, in every element kind.
    const std::pair<const char*, TopoDS_Shape> shapes[] = {
        {"cylinder", BRepPrimAPI_MakeCylinder(5.0, 30.0).Shape()},
        {"sphere", BRepPrimAPI_MakeSphere(10.0).Shape()},
        {"cone with an apex", BRepPrimAPI_MakeCone(10.0, 0.0, 20.0).Shape()},
        {"truncated cone", BRepPrimAPI_MakeCone(10.0, 4.0, 20.0).Shape()},
        {"torus", BRepPrimAPI_MakeTorus(20.0, 5.0).Shape()},
    };
    struct Kind {
        const char* name;
        MeshElementOrder order;
        Mesh2DAlgorithmChoice algorithm;
    };
    // Each shape is meshed in three kinds, at a fine size of 3 and a coarse size of 20: thirty
    // runs in all.
    const Kind kinds[] = {{"Delaunay", MeshElementOrder::FIRST, Mesh2DAlgorithmChoice::DELAUNAY},
                          {"second order", MeshElementOrder::SECOND, Mesh2DAlgorithmChoice::FRONTAL},
                          {"MeshAdapt", MeshElementOrder::FIRST, Mesh2DAlgorithmChoice::MESH_ADAPT}};
    for (const auto& shape : shapes) {
        for (const Kind& kind : kinds) {
            for (double size : {3.0, 20.0}) {
                SCOPED_TRACE(std::string(shape.first) + ", " + kind.name + ", size " + std::to_string(size));
                LogCapture log;
                Handle(GEOM_Object) object = WrapShape(shape.second);
                Mesh mesh(true);
                MeshFactory().Create2DMesh(mesh,
                                           object,
                                           Mesh2DSettings(size, kind.order, kind.algorithm, RecombineAll::FALSE,
                                                          RecombinationAlgorithm::Blossom, 0.5f,
                                                          RecombineNodePositioning::TRUE, 5),
                                           false);
                // Only the torus at size 20 is expected to fail. Its error must not carry the
                // words "not sound" that the other runs must not log either.
                if (std::string(shape.first) == "torus" && size == 20.0) {
                    // gmsh cannot mesh the torus that coarsely, and says so.
                    EXPECT_FALSE(mesh.IsValid());
                    EXPECT_EQ(mesh.GetErrorMessage().find("not sound"), std::string::npos);
                    continue;
                }
                ASSERT_TRUE(mesh.IsValid()) << mesh.GetErrorMessage();
                // A healthy mesh passes with no "not sound" message in the log.
                EXPECT_FALSE(log.Has("not sound"));
                // Removes each run's mesh before the next run.
                MeshEngineWrapper::getInstance().RemoveMesh(mesh);
            }
        }
    }
}

// gmsh's meshing in a child gives the caller's model the very mesh gmsh
// makes in the caller: the same nodes by tag at the same positions and
// parametric coordinates, the same elements by tag on the same entities,
// on a curved surface at second order too; a gmsh error comes back as the
// error gmsh gives here.
TEST(MeshGenerationInChild, GivesTheModelTheMeshGmshMakesHere)
{
    MeshEngineWrapper& session = MeshEngineWrapper::getInstance();
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(3.0, 10.0).Shape();
    // Builds a fresh mesh and imports the cylinder into it. It then sets maximum size 1 and the
    // element order, and meshes in 2D either here or in a child. Finally it reads back every
    // entity's nodes, parametric coordinates and elements, and removes the mesh.
    const auto meshed = [&](bool inChild, int order) {
        Mesh mesh(true);
        session.ActivateMesh(mesh);
        Gmsh::DimTags imported;
        Gmsh::model::occ::importShapesNativePointer(&cylinder, imported, true);
        Gmsh::model::occ::synchronize();
        Gmsh::option::setNumber("Mesh.MeshSizeMax", 1.0);
        Gmsh::option::setNumber("Mesh.ElementOrder", order);
        if (inChild) {
            GenerateMeshInChild(2);
        } else {
            GenerateMesh(2);
        }
        Gmsh::DimTags entities;
        Gmsh::model::getEntities(entities, -1);
        std::vector<EntityContent> contents;
        for (const auto& entity : entities) contents.push_back(ReadCurrentEntity(entity, true));
        session.RemoveMesh(mesh);
        return contents;
    };
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        // Both runs start from a fresh mesh and the same import, so tags compare one to one,
        // entity by entity, in getEntities order.
        const std::vector<EntityContent> here = meshed(false, order), apart = meshed(true, order);
        ASSERT_EQ(here.size(), apart.size());
        std::size_t parametric = 0;
        for (std::size_t i = 0; i < here.size(); ++i) {
            EXPECT_EQ(here[i].dim, apart[i].dim);
            EXPECT_EQ(here[i].tag, apart[i].tag);
            EXPECT_EQ(here[i].nodeTags, apart[i].nodeTags);
            EXPECT_EQ(here[i].coordinates, apart[i].coordinates);
            EXPECT_EQ(here[i].parametric, apart[i].parametric);
            EXPECT_EQ(here[i].elementTypes, apart[i].elementTypes);
            EXPECT_EQ(here[i].elementTags, apart[i].elementTags);
            EXPECT_EQ(here[i].elementNodes, apart[i].elementNodes);
            parametric += apart[i].parametric.size();
        }
        // Some entity must carry parametric coordinates, so that their comparison above actually
        // tests something.
        EXPECT_GT(parametric, 0u);
    }
    // Resets the two options the lambda changed before the error case.
    Gmsh::option::setNumber("Mesh.ElementOrder", 1);
    Gmsh::option::setNumber("Mesh.MeshSizeMax", 1e22);

    // A model with no face: gmsh's warning comes back in the same error.
    std::string errors[2];
    for (bool inChild : {false, true}) {
        Mesh mesh(true);
        session.ActivateMesh(mesh);
        // A single straight edge gives a model with no face, so the 2D generation must raise an
        // error.
        const TopoDS_Shape line = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Shape();
        Gmsh::DimTags imported;
        Gmsh::model::occ::importShapesNativePointer(&line, imported, true);
        Gmsh::model::occ::synchronize();
        try {
            if (inChild) {
                GenerateMeshInChild(2);
            } else {
                GenerateMesh(2);
            }
        } catch (const std::runtime_error& e) {
            // Index 0 holds the error raised here and index 1 the one from the child.
            errors[inChild ? 1 : 0] = e.what();
        }
        session.RemoveMesh(mesh);
    }
    EXPECT_FALSE(errors[0].empty());
    // Both paths must produce the same error text.
    EXPECT_EQ(errors[0], errors[1]);
    // Leaves the master mesh active for whatever runs next.
    session.ActivateMasterMesh();
}

}  // namespace
}  // namespace Vorn::Testing
