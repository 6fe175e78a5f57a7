// The tessellation that runs in a capped child: what it puts on the shapes
// is what the mesher makes in the calling process, node for node; a meshing
// beyond the memory bound is refused with the bound named and leaves the
// shapes as they were.
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <IMeshTools_Parameters.hxx>
#include <Poly_Polygon3D.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gtest/gtest.h>

#include "core/Common/EnvironmentSetting.h"
#include "core/tests/StepSamples.h"
#include "geomkit/IsolatedTessellation.h"

namespace {

using Vorn::IsolatedTessellation;
using Vorn::SettingError;

// Copies the topology without copying geometry or triangulations, so each copy starts unmeshed and
// is meshed on its own.
TopoDS_Shape Copy(const TopoDS_Shape& shape) {
    return BRepBuilderAPI_Copy(shape, Standard_False, Standard_False).Shape();
}

// The longest side of the bounding box, which turns a relative deflection into an absolute one:
// the 100 x 40 x 10 box gives about 100.
double LargestExtent(const TopoDS_Shape& shape) {
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    return std::max({x1 - x0, y1 - y0, z1 - z0});
}

// Meshes in this process with an absolute deflection, the class's angular deflection and no
// parallel work; the mesher object is discarded while the triangulations stay on the shape.
void MeshHere(const TopoDS_Shape& shape, double deflection) {
    IMeshTools_Parameters parameters;
    parameters.Deflection = deflection;
    parameters.Angle = IsolatedTessellation::kAngularDeflection;
    parameters.Relative = Standard_False;
    parameters.InParallel = Standard_False;
    BRepMesh_IncrementalMesh mesher(shape, parameters);
}

// Empty when both copies carry the same triangulations, polygons on them
// and 3D polygons, value for value; otherwise the first difference.
std::string Difference(const TopoDS_Shape& a, const TopoDS_Shape& b) {
    // Both shapes are copies of one shape, so the maps list faces and edges in the same order and
    // index i names the same face or edge in each.
    TopTools_IndexedMapOfShape facesA, facesB, edgesA, edgesB;
    TopExp::MapShapes(a, TopAbs_FACE, facesA);
    TopExp::MapShapes(b, TopAbs_FACE, facesB);
    TopExp::MapShapes(a, TopAbs_EDGE, edgesA);
    TopExp::MapShapes(b, TopAbs_EDGE, edgesB);
    if (facesA.Extent() != facesB.Extent() || edgesA.Extent() != edgesB.Extent()) return "other topology";
    for (int i = 1; i <= facesA.Extent(); ++i) {
        const std::string at = "face " + std::to_string(i) + ": ";
        const TopoDS_Face& fa = TopoDS::Face(facesA(i));
        const TopoDS_Face& fb = TopoDS::Face(facesB(i));
        TopLoc_Location la, lb;
        const Handle(Poly_Triangulation) ta = BRep_Tool::Triangulation(fa, la);
        const Handle(Poly_Triangulation) tb = BRep_Tool::Triangulation(fb, lb);
        if (ta.IsNull() != tb.IsNull()) return at + "triangulated in one copy only";
        if (ta.IsNull()) continue;
        // Counts, uv nodes, normals and the recorded deflection must agree before any value is
        // compared.
        if (ta->NbNodes() != tb->NbNodes() || ta->NbTriangles() != tb->NbTriangles() ||
            ta->HasUVNodes() != tb->HasUVNodes() || ta->HasNormals() != tb->HasNormals() ||
            ta->Deflection() != tb->Deflection()) {
            return at + "other sizes";
        }
        for (int n = 1; n <= ta->NbNodes(); ++n) {
            // Tolerance 0: nodes must match exactly, not just closely.
            if (!ta->Node(n).IsEqual(tb->Node(n), 0.0)) return at + "node " + std::to_string(n);
            if (ta->HasUVNodes() && !ta->UVNode(n).IsEqual(tb->UVNode(n), 0.0)) return at + "uv " + std::to_string(n);
        }
        for (int t = 1; t <= ta->NbTriangles(); ++t) {
            for (int k = 1; k <= 3; ++k) {
                if (ta->Triangle(t).Value(k) != tb->Triangle(t).Value(k)) return at + "triangle " + std::to_string(t);
            }
        }
        TopTools_IndexedMapOfShape ea, eb;
        TopExp::MapShapes(fa, TopAbs_EDGE, ea);
        TopExp::MapShapes(fb, TopAbs_EDGE, eb);
        for (int e = 1; e <= ea.Extent(); ++e) {
            // A seam edge can carry a different polygon for each orientation, so both orientations
            // are compared.
            for (TopAbs_Orientation o : {TopAbs_FORWARD, TopAbs_REVERSED}) {
                const Handle(Poly_PolygonOnTriangulation)& pa =
                    BRep_Tool::PolygonOnTriangulation(TopoDS::Edge(ea(e).Oriented(o)), ta, la);
                const Handle(Poly_PolygonOnTriangulation)& pb =
                    BRep_Tool::PolygonOnTriangulation(TopoDS::Edge(eb(e).Oriented(o)), tb, lb);
                if (pa.IsNull() != pb.IsNull()) return at + "edge polygon in one copy only";
                if (pa.IsNull()) continue;
                if (pa->Nodes().Length() != pb->Nodes().Length() || pa->HasParameters() != pb->HasParameters()) {
                    return at + "other edge polygon";
                }
                for (int n = 1; n <= pa->NbNodes(); ++n) {
                    if (pa->Node(n) != pb->Node(n) ||
                        (pa->HasParameters() && pa->Parameter(n) != pb->Parameter(n))) {
                        return at + "edge polygon node " + std::to_string(n);
                    }
                }
            }
        }
    }
    for (int i = 1; i <= edgesA.Extent(); ++i) {
        TopLoc_Location la, lb;
        const Handle(Poly_Polygon3D)& pa = BRep_Tool::Polygon3D(TopoDS::Edge(edgesA(i)), la);
        const Handle(Poly_Polygon3D)& pb = BRep_Tool::Polygon3D(TopoDS::Edge(edgesB(i)), lb);
        const std::string at = "edge " + std::to_string(i) + ": ";
        if (pa.IsNull() != pb.IsNull()) return at + "3D polygon in one copy only";
        if (pa.IsNull()) continue;
        if (pa->NbNodes() != pb->NbNodes() || pa->HasParameters() != pb->HasParameters()) return at + "other 3D polygon";
        // The 3 x 4 matrix of each location must match value for value, so both 3D polygons sit in
        // the same place.
        for (int row = 1; row <= 3; ++row) {
            for (int column = 1; column <= 4; ++column) {
                if (la.Transformation().Value(row, column) != lb.Transformation().Value(row, column)) {
                    return at + "3D polygon placed elsewhere";
                }
            }
        }
        for (int n = 1; n <= pa->NbNodes(); ++n) {
            if (!pa->Nodes()(n).IsEqual(pb->Nodes()(n), 0.0) ||
                (pa->HasParameters() && pa->Parameters()(n) != pb->Parameters()(n))) {
                return at + "3D polygon node " + std::to_string(n);
            }
        }
    }
    return std::string();
}

TopoDS_Shape ReadSample(const char* name) {
    STEPControl_Reader reader;
    // A file that fails to read gives a null shape.
    if (reader.ReadFile(VornTest::StepSample(name).c_str()) != IFSelect_RetDone) return TopoDS_Shape();
    reader.TransferRoots();
    return reader.OneShape();
}

struct Case {
    std::string name;
    TopoDS_Shape shape;
    double relative;  // deflection over the largest extent
};

void ExpectSameAsHere(const Case& c) {
    // The relative deflection is scaled by the largest extent: a sphere of radius 10 spans about
    // 20, so 1/1000 gives about 0.02.
    const double deflection = c.relative * LargestExtent(c.shape);
    const TopoDS_Shape here = Copy(c.shape);
    const TopoDS_Shape there = Copy(c.shape);
    // The faces, then the edges alone, as the T2G and viewer tessellations ask.
    MeshHere(here, deflection);
    MeshHere(IsolatedTessellation::EdgesAlone(here), deflection);
    // The shape and its edges-alone view go to the child in one call with the same deflection,
    // while here they were meshed one after the other.
    const IsolatedTessellation::Outcome outcome =
        IsolatedTessellation::Mesh({there, IsolatedTessellation::EdgesAlone(there)}, deflection);
    ASSERT_TRUE(outcome.Meshed()) << c.name << ": " << outcome.message;
    // An empty string means no difference was found.
    EXPECT_EQ(Difference(here, there), "") << c.name << " at " << c.relative;
    // Again, finer and coarser over what is there: the mesher keeps a finer
    // triangulation and replaces a coarser one, in the child as here.
    for (double factor : {0.5, 4.0}) {
        // The factors give half and four times the deflection, about 0.01 and 0.08 for the sphere.
        MeshHere(here, deflection * factor);
        ASSERT_TRUE(IsolatedTessellation::Mesh({there}, deflection * factor).Meshed()) << c.name;
        EXPECT_EQ(Difference(here, there), "") << c.name << " at " << c.relative << " x " << factor;
    }
}

TEST(IsolatedTessellation, GivesWhatTheMesherGivesHere) {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(100.0, 40.0, 10.0).Shape();
    const TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(10.0).Shape();
    // One solid placed twice: its faces share their triangulations.
    TopoDS_Compound twice;
    BRep_Builder builder;
    builder.MakeCompound(twice);
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(5.0, 20.0).Shape();
    builder.Add(twice, cylinder);
    gp_Trsf shift;
    shift.SetTranslation(gp_Vec(30.0, 0.0, 0.0));
    // Moved keeps the same underlying solid, so both placements share faces and their
    // triangulations; the shift of 30 along X keeps them apart.
    builder.Add(twice, cylinder.Moved(TopLoc_Location(shift)));
    for (const Case& c : {Case{"box", box, 1.0 / 25}, Case{"sphere", sphere, 1.0 / 1000},
                          Case{"torus", BRepPrimAPI_MakeTorus(10.0, 2.0).Shape(), 1.0 / 300},
                          Case{"cylinder placed twice", twice, 1.0 / 500}}) {
        ExpectSameAsHere(c);
    }
}

TEST(IsolatedTessellation, GivesWhatTheMesherGivesHereOnTheSampleParts) {
    VORN_NEEDS_STEP_SAMPLES("as1_pe_203.stp", "splinecage.stp", "face_recognition_sample_part.stp");
    ExpectSameAsHere({"as1_pe_203.stp", ReadSample("as1_pe_203.stp"), 1.0 / 10000});
    ExpectSameAsHere({"splinecage.stp", ReadSample("splinecage.stp"), 1.0 / 25});
    ExpectSameAsHere({"face_recognition_sample_part.stp", ReadSample("face_recognition_sample_part.stp"), 1.0 / 25});
}

// The triangles of the shape's faces, as they are now (a face placed twice
// counted twice).
int Triangles(const TopoDS_Shape& shape) {
    // A face with no triangulation adds nothing, so an unmeshed shape gives 0.
    int count = 0;
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
        TopLoc_Location location;
        const Handle(Poly_Triangulation) t = BRep_Tool::Triangulation(TopoDS::Face(ex.Current()), location);
        if (!t.IsNull()) count += t->NbTriangles();
    }
    return count;
}

TEST(IsolatedTessellation, MeshingThereUsesTheMeshInTheChildAndLeavesTheCallersShapes) {
    const TopoDS_Shape torus = BRepPrimAPI_MakeTorus(10.0, 2.0).Shape();
    const double deflection = 0.05;
    const TopoDS_Shape reference = Copy(torus);
    // The reference: the torus meshed here at 0.05.
    MeshHere(reference, deflection);
    // A finer mesh the shape carries already is dropped there: the child's
    // mesh follows the deflection asked for.
    const TopoDS_Shape carrying = Copy(torus);
    // Meshed ten times finer first, so this shape starts with more triangles than the reference.
    MeshHere(carrying, deflection / 10);
    const int carried = Triangles(carrying);
    ASSERT_GT(carried, Triangles(reference));
    for (const TopoDS_Shape& shape : {torus, carrying}) {
        std::string answer;
        const IsolatedTessellation::Outcome outcome = IsolatedTessellation::MeshThere(
            {shape}, deflection, [&shape] { return std::to_string(Triangles(shape)); }, answer);
        ASSERT_TRUE(outcome.Meshed()) << outcome.message;
        EXPECT_EQ(answer, std::to_string(Triangles(reference)));
    }
    // The caller's shapes are untouched: the bare torus still has no triangles and the other keeps
    // its finer mesh.
    EXPECT_EQ(Triangles(torus), 0);
    EXPECT_EQ(Triangles(carrying), carried);

    // What fails there fails the call, the failure named.
    std::string answer;
    const IsolatedTessellation::Outcome failed = IsolatedTessellation::MeshThere(
        {torus}, deflection, []() -> std::string { throw std::runtime_error("no room for the file"); }, answer);
    EXPECT_EQ(failed.status, IsolatedTessellation::Outcome::Status::Failed);
    EXPECT_NE(failed.message.find("no room for the file"), std::string::npos) << failed.message;
}

TEST(IsolatedTessellation, BeyondTheMemoryBoundIsRefusedAndChangesNothing) {
    const TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(10.0).Shape();
    // 32 MiB, well below what a sphere of radius 10 needs at deflection 1e-3.
    IsolatedTessellation::SetMemoryBoundMiB(32);
    // About 100,000 triangles: some hundred MB in the mesher.
    const IsolatedTessellation::Outcome refused = IsolatedTessellation::Mesh({sphere}, 1e-3);
    // The same within the bound.
    const IsolatedTessellation::Outcome small = IsolatedTessellation::Mesh({Copy(sphere)}, 1.0);
    std::string answer;
    const IsolatedTessellation::Outcome refusedThere =
        IsolatedTessellation::MeshThere({sphere}, 1e-3, [] { return std::string("written"); }, answer);
    // Setting 0 clears the bound before the checks, so nothing after this line is capped, the
    // meshing at 960 included.
    IsolatedTessellation::SetMemoryBoundMiB(0);
    EXPECT_EQ(refusedThere.status, IsolatedTessellation::Outcome::Status::BeyondMemory) << refusedThere.message;
    // A refused MeshThere leaves answer empty.
    EXPECT_EQ(answer, "");
    EXPECT_EQ(refused.status, IsolatedTessellation::Outcome::Status::BeyondMemory) << refused.message;
    // The message gives the deflection as 0.001, names the bound and names the variable that sets
    // it.
    EXPECT_NE(refused.message.find("meshing with deflection 0.001 needs more than the 32 MiB"), std::string::npos)
        << refused.message;
    EXPECT_NE(refused.message.find(IsolatedTessellation::kMemoryBoundVariable), std::string::npos);
    TopLoc_Location location;
    // The refused meshing left the sphere's faces without triangulations.
    for (TopExp_Explorer ex(sphere, TopAbs_FACE); ex.More(); ex.Next()) {
        EXPECT_TRUE(BRep_Tool::Triangulation(TopoDS::Face(ex.Current()), location).IsNull());
    }
    EXPECT_TRUE(small.Meshed()) << small.message;
    // With the bound cleared the same meshing succeeds.
    const IsolatedTessellation::Outcome meshed = IsolatedTessellation::Mesh({sphere}, 1e-3);
    EXPECT_TRUE(meshed.Meshed()) << meshed.message;
}

TEST(IsolatedTessellation, TheBoundComesFromTheEnvironmentOrTheDefault) {
    // Sets the variable, or unsets it for null, then reads the bound that results.
    const auto withVariable = [](const char* value) {
        if (value == nullptr) {
            unsetenv(IsolatedTessellation::kMemoryBoundVariable);
        } else {
            setenv(IsolatedTessellation::kMemoryBoundVariable, value, 1);
        }
        return IsolatedTessellation::MemoryBoundMiB();
    };
    const std::size_t standard = IsolatedTessellation::kDefaultMemoryBoundMiB;
    EXPECT_EQ(withVariable("512"), 512u);
    // Spaces around the number and a leading plus are accepted; an empty value gives the default.
    EXPECT_EQ(withVariable(" +512 "), 512u);
    EXPECT_EQ(withVariable(""), standard);
    // A value the variable does not take is an error, never the default;
    // a tessellation then fails naming the variable and the value.
    for (const char* unusable : {"0", "-5", "2GB", "1.5", "abc"}) {
        EXPECT_THROW(withVariable(unusable), SettingError) << unusable;
    }
    setenv(IsolatedTessellation::kMemoryBoundVariable, "2GB", 1);
    const IsolatedTessellation::Outcome refused =
        IsolatedTessellation::Mesh({BRepPrimAPI_MakeBox(1.0, 1.0, 1.0).Shape()}, 0.1);
    // With an unusable value set, meshing fails instead of falling back, and the message quotes
    // the variable and its value.
    EXPECT_EQ(refused.status, IsolatedTessellation::Outcome::Status::Failed);
    EXPECT_NE(refused.message.find(std::string(IsolatedTessellation::kMemoryBoundVariable) + " is \"2GB\""),
              std::string::npos)
        << refused.message;
    // A bound set in code wins over the variable, whatever the variable holds.
    IsolatedTessellation::SetMemoryBoundMiB(77);
    EXPECT_EQ(withVariable("512"), 77u);
    EXPECT_EQ(withVariable("abc"), 77u);  // not read while a bound is set
    IsolatedTessellation::SetMemoryBoundMiB(0);
    // Unsetting the variable and clearing the bound give the default again and leave no variable
    // behind.
    EXPECT_EQ(withVariable(nullptr), standard);
}

}  // namespace
