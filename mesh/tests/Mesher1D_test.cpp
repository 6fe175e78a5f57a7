// The 1D mesher through the mesh factory and the geometry import's unit
// check.
#include <cmath>
#include <limits>

#include <filesystem>

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <TopExp_Explorer.hxx>

#include "core/tests/StepSamples.h"
#include "mesh/MeshFactory/MeshFactory.h"
#include "mesh/Operations/GeometryImport.h"
#include "mesh/Operations/Mesher1D.h"
#include "mesh/tests/MeshTestSupport.h"

namespace Vorn::Testing {
namespace {

using Mesher1DTest = MasterMeshTest;

TEST_F(Mesher1DTest, CurvesOfAFaceGiveLineElementsOnly)
{
    LogCapture log;
    Handle(GEOM_Object) face = WrapShape(MakeRectangle(10, 5));
    Mesh mesh(true);
    MeshFactory().Create1DMesh(mesh, face, Mesh1DSettings(1.0, MeshElementOrder::FIRST));
    ASSERT_TRUE(mesh.IsValid());
    // The 1D path records 1 here, where the 2D mesher's tests expect 2.
    EXPECT_EQ(mesh.GetMeshAdditionElementFilter(), 1);
    // Although the input is a face, the 1D mesher gives no element of dimension 2.
    EXPECT_TRUE(ElementTypeCounts(mesh.GetModelName(), 2).empty());
    // ElementTypeCounts maps gmsh element type to its count for the given dimension, so a size of
    // 1 means a single element kind: type 1, gmsh's two-node line.
    const auto lines = ElementTypeCounts(mesh.GetModelName(), 1);
    ASSERT_EQ(lines.size(), 1u);
    // Perimeter 30 at element size 1.
    EXPECT_EQ(lines.at(1), 30u);
    // Minimum and maximum size are both pinned to the requested 1.0 and compared exactly, unlike
    // the 2D mesher's 0.8 and 1.2.
    EXPECT_EQ(Gmsh::option::getNumber("Mesh.MeshSizeMin"), 1.0);
    EXPECT_EQ(Gmsh::option::getNumber("Mesh.MeshSizeMax"), 1.0);
    EXPECT_FALSE(log.Has("ERROR"));
}

TEST_F(Mesher1DTest, PlacedInTheMasterMeshOnlyTheLinesArrive)
{
    Handle(GEOM_Object) face = WrapShape(MakeRectangle(10, 5));
    Mesh mesh(true);
    MeshFactory().Create1DMesh(mesh, face, Mesh1DSettings(1.0, MeshElementOrder::FIRST));
    ComponentMesh component(1, 2, 3, 4, 5);
    // Merges the 1D mesh into the fixture's master mesh; the component is then read back with
    // GetComponentMesh(1).
    master->ExtendComponentMesh(component, mesh, Models(), false);
    ComponentMesh* stored = master->GetComponentMesh(1);
    ASSERT_NE(stored, nullptr);
    // All 30 perimeter lines arrive under dimension ONE, while nothing is stored under ZERO or
    // TWO.
    EXPECT_EQ(stored->GetElementsByDimension(ElementDimension::ONE)->ElementIds().size(), 30u);
    EXPECT_TRUE(stored->GetElementsByDimension(ElementDimension::ZERO)->ElementIds().empty());
    EXPECT_TRUE(stored->GetElementsByDimension(ElementDimension::TWO)->ElementIds().empty());
}

TEST_F(Mesher1DTest, SecondOrderGivesThreeNodeLinesWhateverTheSessionHeld)
{
    Handle(GEOM_Object) face = WrapShape(MakeRectangle(10, 5));
    // The second-order mesh is made first, so the session holds order 2 when the first-order mesh
    // is made. If the later result has type 1 and no type 8 (gmsh's three-node line), the order is
    // set on each call rather than inherited.
    Mesh second(true);
    MeshFactory().Create1DMesh(second, face, Mesh1DSettings(1.0, MeshElementOrder::SECOND));
    EXPECT_EQ(ElementTypeCounts(second.GetModelName(), 1).count(8), 1u);
    Mesh first(true);
    MeshFactory().Create1DMesh(first, face, Mesh1DSettings(1.0, MeshElementOrder::FIRST));
    const auto lines = ElementTypeCounts(first.GetModelName(), 1);
    EXPECT_EQ(lines.count(8), 0u);
    EXPECT_EQ(lines.count(1), 1u);
}

TEST_F(Mesher1DTest, NullShapeLogsOnceAndLeavesTheMeshInvalidAndUnmeshed)
{
    // Two null inputs are tried: a handle wrapping an empty TopoDS_Shape and a null handle. Both
    // must take the same path.
    for (Handle(GEOM_Object) object : {WrapShape(TopoDS_Shape()), Handle(GEOM_Object)()}) {
        LogCapture log;
        Mesh mesh(true);
        MeshFactory().Create1DMesh(mesh, object, Mesh1DSettings(1.0, MeshElementOrder::FIRST));
        EXPECT_FALSE(mesh.IsValid());
        EXPECT_EQ(mesh.GetErrorMessage(), "Nothing to mesh: the geometry object holds no shape.");
        // Without a dimension, ElementTypeCounts covers every dimension, so the model holds no
        // element at all.
        EXPECT_TRUE(ElementTypeCounts(mesh.GetModelName()).empty());
        // Exactly one ERROR line and no WARN line per input, so the null case is reported once.
        EXPECT_EQ(log.Count("Provided a null face for meshing!"), 1u);
        EXPECT_EQ(log.Count("ERROR"), 1u);
        EXPECT_EQ(log.Count("WARN"), 0u);
    }
}

TEST_F(Mesher1DTest, ElementSizeMustBeAPositiveNumberAMeshCanHold)
{
    Handle(GEOM_Object) face = WrapShape(MakeRectangle(10, 5));
    // gmsh itself ignores a size as fine as 1e-12 and makes 12 lines.
    const std::pair<double, const char*> cases[] = {
        {0.0, "got 0"}, {-2.0, "got -2"}, {std::numeric_limits<double>::quiet_NaN(), "got nan"},
        {1e-12, "the element size 1e-12 would make about 3e+13 elements (total edge length 30)"}};
    // Each bad size must throw std::invalid_argument whose message contains the text. For 1e-12
    // the estimate is total edge length over size, 30 / 1e-12 = 3e13, and NaN prints as "nan".
    for (const auto& [size, text] : cases) {
        SCOPED_TRACE(size);
        Mesh mesh(true);
        try {
            MeshFactory().Create1DMesh(mesh, face, Mesh1DSettings(size, MeshElementOrder::FIRST));
            // Reached only if Create1DMesh returned without throwing.
            ADD_FAILURE() << "not refused";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
        // The refusal leaves the mesh's model without any element.
        EXPECT_TRUE(ElementTypeCounts(mesh.GetModelName()).empty());
    }
}

// ComputeImportScaleRatio compares a gmsh box with a kit box, each ordered xmin, ymin, zmin, xmax,
// ymax, zmax, after taking the slack off the gmsh extents. The cases below pin its behaviour.
TEST(GeometryImportRatio, ComparesPerAxisExtents)
{
    struct Case {
        const char* name;
        double gmsh[6];
        double kit[6];
        double slack;
        double expected;
    };
    // The flat face's z extent of 2e-7 against the kit's 0 still gives 1, so an axis of zero kit
    // extent does not count. In "one axis larger decides", x and z match and y gives 12.5 / 5 =
    // 2.5. Results round to three decimals: 1.0004 gives 1 and 1.0006 gives 1.001. In the
    // tolerance case, 1.2e-3 less the slack 2e-4 is 1e-3, giving ratio 1. A zero box on either
    // side gives 0.
    const Case cases[] = {
        {"flat face at z = 0, same size", {0, 0, -1e-7, 10, 5, 1e-7}, {0, 0, 0, 10, 5, 0}, 0, 1.0},
        {"flat face away from the origin", {-20, -30, 7, -10, -25, 7}, {-20, -30, 7, -10, -25, 7}, 0, 1.0},
        {"thousand times larger", {0, 0, 0, 10000, 5000, 0}, {0, 0, 0, 10, 5, 0}, 0, 1000.0},
        {"one axis larger decides", {0, 0, 0, 10, 12.5, 1}, {0, 0, 0, 10, 5, 1}, 0, 2.5},
        {"1.0004 rounds to 1", {0, 0, 0, 10.004, 5, 0}, {0, 0, 0, 10, 5, 0}, 0, 1.0},
        {"1.0006 rounds to 1.001", {0, 0, 0, 10.006, 5, 0}, {0, 0, 0, 10, 5, 0}, 0, 1.001},
        {"tolerance widening taken off", {-1e-4, -1e-4, 0, 1e-3 + 1e-4, 1e-3 + 1e-4, 0}, {0, 0, 0, 1e-3, 1e-3, 0},
         2e-4, 1.0},
        {"nothing imported", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 10, 5, 0}, 0, 0.0},
        {"empty kit box", {0, 0, 0, 10, 5, 0}, {0, 0, 0, 0, 0, 0}, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(ComputeImportScaleRatio(c.gmsh, c.kit, c.slack), c.expected);
    }
}

class GeometryImportTest : public MasterMeshTest {
protected:
    // getBoundingBox with dim and tag -1 gives the box of the whole current model, in the same
    // min-then-max order the ratio cases use.
    static void CurrentBox(double box[6])
    {
        Gmsh::model::getBoundingBox(-1, -1, box[0], box[1], box[2], box[3], box[4], box[5]);
    }
    // No temporary STEP file stays behind in the export directory.
    bool NoStepFileLeft() const
    {
        // directory_iterator is not recursive, so only files directly in the fixture's directory
        // count. The first .step extension found ends the scan.
        for (const auto& entry : std::filesystem::directory_iterator(directory)) {
            if (entry.path().extension() == ".step") return false;
        }
        return true;
    }
};

TEST_F(GeometryImportTest, BothTransfersImportAtTheKitsScaleAndLeaveNoFile)
{
    // As the expected box below shows, this rectangle spans x 3 to 13, reaches y 9 and lies at z
    // 2, away from the origin.
    const TopoDS_Shape face = MakeRectangle(10, 5, 3, 4, 2);
    for (GeometryTransfer transfer : {GeometryTransfer::InMemory, GeometryTransfer::StepFile}) {
        Mesh mesh(true);
        // Activates the fresh mesh before the import, so the import and the box read below concern
        // its model.
        MeshEngineWrapper::getInstance().ActivateMesh(mesh);
        GeometryImportOptions options = FaceImportOptions();
        options.transfer = transfer;
        const auto imported = importShapeForMeshing(face, options);
        ASSERT_EQ(imported.size(), 1u);
        // Each transfer brings in exactly one entity, of dimension 2.
        EXPECT_EQ(imported[0].first, 2);
        double box[6];
        CurrentBox(box);
        EXPECT_NEAR(box[0], 3, 1e-5);
        EXPECT_NEAR(box[3], 13, 1e-5);
        EXPECT_NEAR(box[4], 9, 1e-5);
        EXPECT_NEAR(box[5], 2, 1e-5);
        // The StepFile transfer must delete its temporary file after each import.
        EXPECT_TRUE(NoStepFileLeft());
    }
}

TEST_F(GeometryImportTest, CurvedFacesThroughStepKeepTheirSize)
{
    VORN_NEEDS_STEP_SAMPLES("splinecage.stp");
    // One face of this part has an exact box far smaller than its control
    // points' box on one axis; it must not be taken for a unit mismatch.
    STEPPlugin_IOperations step(GEOMImpl_Gen::GetGeometryEngine());
    Handle(GEOM_Object) part;
    step.ImportSTEP(part, TCollection_AsciiString(VornTest::StepSample("splinecage.stp").c_str()),
                    true, false);
    ASSERT_FALSE(part.IsNull());
    int faces = 0;
    // The comma in the increment counts faces as the explorer advances. Each face is imported
    // through a STEP file with both the face and the curve options.
    for (TopExp_Explorer it(part->GetValue(), TopAbs_FACE); it.More(); it.Next(), ++faces) {
        SCOPED_TRACE(faces);
        for (const GeometryImportOptions base : {FaceImportOptions(), CurveImportOptions()}) {
            Mesh mesh(true);
            MeshEngineWrapper::getInstance().ActivateMesh(mesh);
            GeometryImportOptions options = base;
            options.transfer = GeometryTransfer::StepFile;
            importShapeForMeshing(it.Current(), options);
            // Synchronizes the OCC kernel with the model before the box is read.
            Gmsh::model::occ::synchronize();
            double gmshBox[6];
            CurrentBox(gmshBox);
            Bnd_Box box;
            BRepBndLib::Add(it.Current(), box);
            double kitBox[6];
            box.Get(kitBox[0], kitBox[1], kitBox[2], kitBox[3], kitBox[4], kitBox[5]);
            for (int axis = 0; axis < 3; ++axis) {
                const double kitExtent = kitBox[axis + 3] - kitBox[axis];
                // The tolerance grows with the extent: a 100-unit extent may differ by 0.101.
                EXPECT_NEAR(gmshBox[axis + 3] - gmshBox[axis], kitExtent, 1e-3 * (1 + kitExtent)) << "axis " << axis;
            }
            // Removes each per-face mesh before the next one is made.
            MeshEngineWrapper::getInstance().RemoveMesh(mesh);
        }
    }
    // The sample holds four faces, so a different count means the loop checked something else.
    EXPECT_EQ(faces, 4);
}

TEST_F(GeometryImportTest, ShapeReadAtAnotherScaleIsScaledBackAndImportedAgain)
{
    // gmsh's STEP reader scales what it reads by this option: the first import
    // comes out a thousand times larger than the kit's shape.
    Gmsh::option::setNumber("Geometry.OCCScaling", 1000);
    for (const GeometryImportOptions base : {FaceImportOptions(), CurveImportOptions()}) {
        Mesh mesh(true);
        MeshEngineWrapper::getInstance().ActivateMesh(mesh);
        GeometryImportOptions options = base;
        options.transfer = GeometryTransfer::StepFile;
        // With scaling 1000, a single surface with extents 10 and 5 shows the import scaled the
        // shape back and imported it again, rather than keeping the enlarged copy alongside it.
        const auto imported = importShapeForMeshing(MakeRectangle(10, 5), options);
        Gmsh::model::occ::synchronize();
        ASSERT_EQ(imported.size(), 1u);
        std::vector<std::pair<int, int>> surfaces;
        Gmsh::model::getEntities(surfaces, 2);
        EXPECT_EQ(surfaces.size(), 1u);
        double box[6];
        CurrentBox(box);
        // The STEP round trip widens the box by the shape's tolerance.
        EXPECT_NEAR(box[3] - box[0], 10, 1e-3);
        EXPECT_NEAR(box[4] - box[1], 5, 1e-3);
        EXPECT_TRUE(NoStepFileLeft());
    }
    // Restores scaling 1 for the tests that follow in the same session.
    Gmsh::option::setNumber("Geometry.OCCScaling", 1);
}

}  // namespace
}  // namespace Vorn::Testing
