// Boolean family: the four operations, lists, partitions and failures.
#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepGProp.hxx>
#include <STEPControl_Reader.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Iterator.hxx>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include <TColStd_HArray1OfInteger.hxx>

#include "core/tests/StepSamples.h"
#include "geomkit/GEOMImpl_IBooleanOperations.h"
#include "geomkit/GEOMImpl_IShapesOperations.h"
#include "geomkit/tests/GeomKitTestSupport.h"

namespace {

using Boolean = GEOMImpl_IBooleanOperations;

int Count(const Handle(GEOM_Object)& object, TopAbs_ShapeEnum type) {
    int n = 0;
    for (TopExp_Explorer e(object->GetValue(), type); e.More(); e.Next()) ++n;
    return n;
}

Handle(TColStd_HSequenceOfTransient) Seq(std::initializer_list<Handle(GEOM_Object)> objects) {
    Handle(TColStd_HSequenceOfTransient) seq = new TColStd_HSequenceOfTransient();
    for (const auto& o : objects) seq->Append(o);
    return seq;
}

class BooleanTest : public ::testing::Test {
protected:
    Boolean& ops = *kittest::Engine()->GetIBooleanOperations();
    // Two 2×2×2 boxes overlapping in a 1×2×2 slab.
    Handle(GEOM_Object) a = kittest::Box(0, 0, 0, 2, 2, 2);
    Handle(GEOM_Object) b = kittest::Box(1, 0, 0, 2, 2, 2);
};

TEST_F(BooleanTest, OperationsByCode) {
    struct Case {
        int op;
        double volume;
    } cases[] = {{Boolean::BOOLEAN_COMMON, 4.0}, {Boolean::BOOLEAN_CUT, 4.0}, {Boolean::BOOLEAN_FUSE, 12.0}};
    for (const Case& c : cases) {
        Handle(GEOM_Object) result = ops.MakeBoolean(a, b, c.op, false);
        ASSERT_FALSE(result.IsNull()) << c.op << ": " << ops.GetErrorCode();
        EXPECT_TRUE(ops.IsDone());
        EXPECT_NEAR(kittest::Volume(result), c.volume, 1e-9) << c.op;
    }
    Handle(GEOM_Object) section = ops.MakeBoolean(a, b, Boolean::BOOLEAN_SECTION, false);
    ASSERT_FALSE(section.IsNull());
    EXPECT_GT(Count(section, TopAbs_EDGE), 0);
    EXPECT_EQ(Count(section, TopAbs_SOLID), 0);
    // The arguments stay as they were.
    EXPECT_NEAR(kittest::Volume(a), 8.0, 1e-9);
    EXPECT_NEAR(kittest::Volume(b), 8.0, 1e-9);
}

TEST_F(BooleanTest, FuseRemovesExtraEdgesOnRequest) {
    Handle(GEOM_Object) plain = ops.MakeFuse(a, b, false, false);
    Handle(GEOM_Object) clean = ops.MakeFuse(a, b, true, true);
    ASSERT_FALSE(plain.IsNull());
    ASSERT_FALSE(clean.IsNull()) << ops.GetErrorCode();
    EXPECT_NEAR(kittest::Volume(clean), 12.0, 1e-9);
    EXPECT_EQ(Count(clean, TopAbs_FACE), 6);
    EXPECT_GT(Count(plain, TopAbs_FACE), 6);
}

TEST_F(BooleanTest, Lists) {
    Handle(GEOM_Object) c = kittest::Box(0, 1, 0, 2, 2, 2);
    Handle(GEOM_Object) fused = ops.MakeFuseList(Seq({a, b, c}), false, true);
    ASSERT_FALSE(fused.IsNull()) << ops.GetErrorCode();
    EXPECT_NEAR(kittest::Volume(fused), 16.0, 1e-9);
    Handle(GEOM_Object) common = ops.MakeCommonList(Seq({a, b, c}), false);
    EXPECT_NEAR(kittest::Volume(common), 2.0, 1e-9);
    Handle(GEOM_Object) cut = ops.MakeCutList(a, Seq({b, c}), false);
    EXPECT_NEAR(kittest::Volume(cut), 2.0, 1e-9);
    Handle(GEOM_Object) single = ops.MakeFuseList(Seq({a}), false, false);
    ASSERT_FALSE(single.IsNull());
    EXPECT_NE(single, a);
    EXPECT_NEAR(kittest::Volume(single), 8.0, 1e-9);
}

TEST_F(BooleanTest, PartitionAndHalfPartition) {
    Handle(GEOM_Object) parts = ops.MakePartition(Seq({a}), Seq({b}), nullptr, nullptr, TopAbs_SOLID, false,
                                                  nullptr, 0, false, false);
    ASSERT_FALSE(parts.IsNull()) << ops.GetErrorCode();
    EXPECT_EQ(Count(parts, TopAbs_SOLID), 2);
    EXPECT_NEAR(kittest::Volume(parts), 8.0, 1e-9);

    Handle(GEOM_Object) kept = ops.MakePartition(Seq({a}), Seq({}), Seq({b}), nullptr, TopAbs_SOLID, false, nullptr,
                                                 0, false, false);
    ASSERT_FALSE(kept.IsNull()) << ops.GetErrorCode();
    EXPECT_NEAR(kittest::Volume(kept), 4.0, 1e-9);

    // An L-shaped piece whose centre of mass lies in the removed corner.
    Handle(GEOM_Object) plate = kittest::Box(0, 0, 0, 4, 4, 1);
    Handle(GEOM_Object) corner = kittest::Box(1, 1, -1, 3, 3, 3);
    Handle(GEOM_Object) lShape = ops.MakePartition(Seq({plate}), nullptr, nullptr, Seq({corner}), TopAbs_SOLID,
                                                   false, nullptr, 0, false, false);
    ASSERT_FALSE(lShape.IsNull()) << ops.GetErrorCode();
    EXPECT_NEAR(kittest::Volume(lShape), 7.0, 1e-9);
    Handle(GEOM_Object) square = ops.MakePartition(Seq({plate}), nullptr, Seq({corner}), nullptr, TopAbs_SOLID,
                                                   false, nullptr, 0, false, false);
    ASSERT_FALSE(square.IsNull()) << ops.GetErrorCode();
    EXPECT_NEAR(kittest::Volume(square), 9.0, 1e-9);

    Handle(GEOM_Object) halves = ops.MakeHalfPartition(kittest::Box(0, 0, 0, 4, 4, 4),
                                                       kittest::PlaneFace(gp_Pnt(0, 0, 1), gp_Dir(0, 0, 1), 0.5));
    ASSERT_FALSE(halves.IsNull()) << ops.GetErrorCode();
    EXPECT_EQ(Count(halves, TopAbs_SOLID), 2);
    EXPECT_NEAR(kittest::Volume(halves), 64.0, 1e-9);
}

// Tools that touch a solid or miss it leave it whole: a partition gives the
// one solid Open CASCADE's splitter gives, imprinted where a tool touches it,
// whatever the limit (a limit of SHAPE never a shell of it), with the box's
// volume.
TEST_F(BooleanTest, APartitionThatDoesNotCutKeepsTheSolidWhole) {
    const TopoDS_Shape plate = BRepPrimAPI_MakeBox(10, 10, 2).Shape();
    const gp_Pln top(gp_Pnt(0, 0, 2), gp::DZ());
    const TopoDS_Shape disk = BRepBuilderAPI_MakeFace(
        top, BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(5, 5, 2), gp::DZ()), 2)).Edge())
                 .Wire()).Face();
    struct Case {
        const char* name;
        TopoDS_Shape tool;
        int faces;  // of the plate as the splitter gives it
    };
    const Case cases[] = {
        {"a disk lying on the top face", disk, 7},
        {"a box touching the top face", BRepPrimAPI_MakeBox(gp_Pnt(3, 3, 2), 4, 4, 4).Shape(), 7},
        {"a box far away", BRepPrimAPI_MakeBox(gp_Pnt(50, 50, 50), 4, 4, 4).Shape(), 6},
        {"the plane of the top face", BRepBuilderAPI_MakeFace(top, -20, 20, -20, 20).Face(), 6},
        {"a stiffener standing across the plate", BRepPrimAPI_MakeBox(gp_Pnt(0, 4, 2), 10, 1, 5).Shape(), 8},
    };
    for (const Case& c : cases) {
        BRepAlgoAPI_Splitter plain;
        TopTools_ListOfShape arguments, tools;
        arguments.Append(plate);
        tools.Append(c.tool);
        plain.SetArguments(arguments);
        plain.SetTools(tools);
        plain.Build();
        ASSERT_TRUE(plain.IsDone()) << c.name;
        ASSERT_EQ(plain.Shape().ShapeType(), TopAbs_SOLID) << c.name;
        TopTools_IndexedMapOfShape plainFaces;
        TopExp::MapShapes(plain.Shape(), TopAbs_FACE, plainFaces);
        ASSERT_EQ(plainFaces.Extent(), c.faces) << c.name;
        for (const TopAbs_ShapeEnum limit : {TopAbs_SOLID, TopAbs_SHAPE}) {
            SCOPED_TRACE(std::string(c.name) + (limit == TopAbs_SOLID ? ", limit SOLID" : ", limit SHAPE"));
            const Handle(GEOM_Object) result = ops.MakePartition(Seq({kittest::Wrap(plate)}), Seq({kittest::Wrap(c.tool)}),
                                                                 nullptr, nullptr, limit, false, nullptr, 0, false, false);
            ASSERT_FALSE(result.IsNull()) << ops.GetErrorCode();
            EXPECT_EQ(result->GetValue().ShapeType(), TopAbs_SOLID);
            EXPECT_EQ(kittest::Count(result, TopAbs_SOLID), 1);
            EXPECT_EQ(kittest::Count(result, TopAbs_FACE), c.faces);
            EXPECT_NEAR(kittest::Volume(result), 200.0, 1e-9);
        }
    }
}

// A partition or half partition that gives no shape says why in the log,
// as every refusal of the kit does: Python sees only the null result.
TEST_F(BooleanTest, ARefusedPartitionLogsItsReason) {
    struct Case {
        const char* name;
        std::function<Handle(GEOM_Object)()> run;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a half partition by a point", [&] { return ops.MakeHalfPartition(a, kittest::Point(0, 0, 0)); },
         "A face is expected"},
        {"a half partition of nothing", [&] { return ops.MakeHalfPartition(nullptr, kittest::PlaneFace(gp_Pnt(), gp::DZ())); },
         "Null object given as shape"},
        {"a partition keeping what lies inside a far box",
         [&] {
             return ops.MakePartition(Seq({a}), Seq({b}), Seq({kittest::Box(50, 50, 50, 1, 1, 1)}), nullptr,
                                      TopAbs_SOLID, false, nullptr, 0, false, false);
         },
         "The partition gave no shape"},
        {"a partition at a limit that is no shape type",
         [&] { return ops.MakePartition(Seq({a}), Seq({b}), nullptr, nullptr, 42, false, nullptr, 0, false, false); },
         "The limit must be a shape type"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        const Handle(GEOM_Object) result = c.run();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(result.IsNull()) << c.name;
        EXPECT_NE(kittest::Code(ops.GetErrorCode()).find(c.reason), std::string::npos) << c.name << ": " << ops.GetErrorCode();
        EXPECT_NE(log.find("[ERROR]"), std::string::npos) << c.name << ": " << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << c.name << ": " << log;
        EXPECT_EQ(log.find("[ERROR]"), log.rfind("[ERROR]")) << c.name << " logs once: " << log;
    }
    // A healthy partition logs nothing.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ops.MakePartition(Seq({a}), Seq({b}), nullptr, nullptr, TopAbs_SOLID, false, nullptr, 0, false, false)
                     .IsNull());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Open CASCADE's splitter fails on as1_pe_203 by the plane of its far x
// face, and so the half partition is refused, saying why.
TEST_F(BooleanTest, AHalfPartitionTheSplitterFailsOnLogsWhy) {
    VORN_NEEDS_STEP_SAMPLES("as1_pe_203.stp");
    STEPControl_Reader reader;
    ASSERT_EQ(reader.ReadFile(VornTest::StepSample("as1_pe_203.stp").c_str()), IFSelect_RetDone);
    reader.TransferRoots();
    const Handle(GEOM_Object) part = kittest::Wrap(reader.OneShape());
    const kittest::Bounds b = kittest::TightBounds(part->GetValue());
    testing::internal::CaptureStdout();
    const Handle(GEOM_Object) halves =
        ops.MakeHalfPartition(part, kittest::PlaneFace(gp_Pnt(b.x1, 0, 0), gp::DX(), 1000));
    const std::string log = testing::internal::GetCapturedStdout();
    if (!halves.IsNull()) GTEST_SKIP() << "the splitter splits the part here";
    EXPECT_NE(log.find("[ERROR]"), std::string::npos) << log;
    EXPECT_NE(log.find("MakeHalfPartition: The half partition failed ("), std::string::npos) << log;
}

// The overlapping boxes as arguments: split by each other or each on its
// own; the webs between pieces of one material removed.
TEST_F(BooleanTest, PartitionSelfIntersectionsWebsAndMaterials) {
    auto partition = [&](bool removeWebs, const Handle(TColStd_HArray1OfInteger)& materials, bool selfIntersections) {
        Handle(GEOM_Object) result = ops.MakePartition(Seq({a, b}), nullptr, nullptr, nullptr, TopAbs_SOLID,
                                                       removeWebs, materials, 0, selfIntersections, false);
        EXPECT_FALSE(result.IsNull()) << ops.GetErrorCode();
        return result;
    };
    Handle(GEOM_Object) split = partition(false, nullptr, true);
    EXPECT_EQ(Count(split, TopAbs_SOLID), 3);
    EXPECT_NEAR(kittest::Volume(split), 12.0, 1e-9);
    Handle(GEOM_Object) apart = partition(false, nullptr, false);
    EXPECT_EQ(Count(apart, TopAbs_SOLID), 2);
    EXPECT_NEAR(kittest::Volume(apart), 16.0, 1e-9) << "the overlap counted in each box";

    Handle(GEOM_Object) one = partition(true, nullptr, true);
    EXPECT_EQ(Count(one, TopAbs_SOLID), 1);
    EXPECT_NEAR(kittest::Volume(one), 12.0, 1e-9);
    Handle(TColStd_HArray1OfInteger) materials = new TColStd_HArray1OfInteger(1, 2);
    materials->SetValue(1, 7);
    materials->SetValue(2, 8);
    Handle(GEOM_Object) two = partition(true, materials, true);
    EXPECT_EQ(Count(two, TopAbs_SOLID), 2);
    EXPECT_NEAR(kittest::Volume(two), 12.0, 1e-9);
    materials->SetValue(2, 7);
    EXPECT_EQ(Count(partition(true, materials, true), TopAbs_SOLID), 1);
    Handle(TColStd_HArray1OfInteger) tooFew = new TColStd_HArray1OfInteger(1, 1);
    tooFew->SetValue(1, 1);
    EXPECT_TRUE(ops.MakePartition(Seq({a, b}), nullptr, nullptr, nullptr, TopAbs_SOLID, true, tooFew, 0, true, false)
                    .IsNull());
}

// The compound of some objects, made by the kit as a user makes it.
Handle(GEOM_Object) CompoundOf(std::initializer_list<Handle(GEOM_Object)> objects) {
    return kittest::Engine()->GetIShapesOperations()->MakeCompound(std::list<Handle(GEOM_Object)>(objects));
}

Handle(GEOM_Object) Disk(const gp_Pnt& centre, const gp_Dir& normal, double radius) {
    return kittest::Wrap(
        BRepBuilderAPI_MakeFace(gp_Pln(centre, normal),
                                BRepBuilderAPI_MakeWire(
                                    BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(centre, normal), radius)).Edge())
                                    .Wire())
            .Face());
}

bool Valid(const Handle(GEOM_Object)& object) { return BRepCheck_Analyzer(object->GetValue()).IsValid(); }

// A partition of shapes, or by tools, given in a list and in one compound:
// both sound, with the solids and volume expected, and as many faces.
void ExpectSplitAlike(const Handle(GEOM_Object)& byList, const Handle(GEOM_Object)& byCompound, int solids,
                      double volume, Boolean& ops) {
    ASSERT_FALSE(byList.IsNull()) << ops.GetErrorCode();
    ASSERT_FALSE(byCompound.IsNull()) << ops.GetErrorCode();
    for (const Handle(GEOM_Object)& result : {byList, byCompound}) {
        EXPECT_EQ(Count(result, TopAbs_SOLID), solids);
        EXPECT_NEAR(kittest::Volume(result), volume, 1e-9 * volume);
        EXPECT_TRUE(Valid(result));
    }
    EXPECT_EQ(Count(byCompound, TopAbs_FACE), Count(byList, TopAbs_FACE));
}

// Tools that cross, passed as one compound (an everyday way to pass them),
// cut each other as the same tools given in a list do: the three mid-planes
// of a box or a cylinder make 8 pieces, a disk lying on a plate's top face
// and a stiffener standing across it imprint the plate; at each limit, with
// the self-intersection check too (each member on its own is sound).
TEST_F(BooleanTest, ACompoundOfToolsCutsAsTheSameToolsListed) {
    auto planes = [](const gp_Pnt& at) {
        return std::vector<Handle(GEOM_Object)>{kittest::PlaneFace(at, gp::DX(), 20),
                                                kittest::PlaneFace(at, gp::DY(), 20),
                                                kittest::PlaneFace(at, gp::DZ(), 20)};
    };
    struct Case {
        const char* name;
        Handle(GEOM_Object) shape;
        std::vector<Handle(GEOM_Object)> tools;
        int solids;
        double volume;
    };
    const Case cases[] = {
        {"a box by its mid-planes", kittest::Box(0, 0, 0, 10, 10, 10), planes(gp_Pnt(5, 5, 5)), 8, 1000.0},
        {"a cylinder by its mid-planes",
         kittest::Wrap(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5, 5, 0), gp::DZ()), 5, 10).Shape()),
         planes(gp_Pnt(5, 5, 5)), 8, 250.0 * M_PI},
        {"a plate by a disk on its top face and a stiffener across it", kittest::Box(0, 0, 0, 10, 10, 2),
         {Disk(gp_Pnt(5, 5, 2), gp::DZ(), 2), kittest::Box(0, 4, 2, 10, 1, 5)}, 1, 200.0},
    };
    for (const Case& c : cases) {
        Handle(TColStd_HSequenceOfTransient) listed = new TColStd_HSequenceOfTransient();
        for (const Handle(GEOM_Object)& tool : c.tools) listed->Append(tool);
        const Handle(GEOM_Object) compound =
            kittest::Engine()->GetIShapesOperations()->MakeCompound(std::list<Handle(GEOM_Object)>(c.tools.begin(), c.tools.end()));
        for (const TopAbs_ShapeEnum limit : {TopAbs_SOLID, TopAbs_SHAPE}) {
            for (const bool checkSelf : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (limit == TopAbs_SOLID ? ", limit SOLID" : ", limit SHAPE") +
                             (checkSelf ? ", self-intersections checked" : ""));
                const Handle(GEOM_Object) byList =
                    ops.MakePartition(Seq({c.shape}), listed, nullptr, nullptr, limit, false, nullptr, 0, false, checkSelf);
                const Handle(GEOM_Object) byCompound = ops.MakePartition(Seq({c.shape}), Seq({compound}), nullptr,
                                                                         nullptr, limit, false, nullptr, 0, false, checkSelf);
                ExpectSplitAlike(byList, byCompound, c.solids, c.volume, ops);
            }
        }
    }
}

// Shapes given as one compound are split as the same shapes listed: boxes
// that overlap into the pieces of their overlap, or each on its own without
// the self-intersections; two boxes stacked, touching along a face, by the
// plane of their contact into the two boxes (the splitter given the compound
// as one shape returns the upper box as a solid of no volume); a compound of
// one solid as that solid.
TEST_F(BooleanTest, ACompoundOfShapesIsSplitAsTheSameShapesListed) {
    const Handle(GEOM_Object) low = kittest::Box(0, 0, 0, 40, 30, 20);
    const Handle(GEOM_Object) up = kittest::Box(0, 0, 20, 40, 30, 10);
    const Handle(GEOM_Object) contact = kittest::PlaneFace(gp_Pnt(20, 15, 20), gp::DZ(), 100);
    const Handle(GEOM_Object) across = kittest::PlaneFace(gp_Pnt(1.5, 1, 1), gp::DX(), 10);
    struct Case {
        const char* name;
        std::vector<Handle(GEOM_Object)> shapes;
        Handle(GEOM_Object) tool;
        bool selfIntersections;
        int solids;
        double volume;
    };
    const Case cases[] = {
        {"overlapping boxes", {a, b}, across, true, 4, 12.0},
        {"overlapping boxes, each on its own", {a, b}, across, false, 4, 16.0},
        {"stacked boxes by their contact plane", {low, up}, contact, true, 2, 36000.0},
        {"stacked boxes by their contact plane, each on its own", {low, up}, contact, false, 2, 36000.0},
        {"one box", {a}, across, false, 2, 8.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Handle(TColStd_HSequenceOfTransient) listed = new TColStd_HSequenceOfTransient();
        for (const Handle(GEOM_Object)& shape : c.shapes) listed->Append(shape);
        const Handle(GEOM_Object) compound = kittest::Engine()->GetIShapesOperations()->MakeCompound(
            std::list<Handle(GEOM_Object)>(c.shapes.begin(), c.shapes.end()));
        testing::internal::CaptureStdout();
        const Handle(GEOM_Object) byList = ops.MakePartition(listed, Seq({c.tool}), nullptr, nullptr, TopAbs_SOLID,
                                                             false, nullptr, 0, c.selfIntersections, false);
        const Handle(GEOM_Object) byCompound = ops.MakePartition(Seq({compound}), Seq({c.tool}), nullptr, nullptr,
                                                                 TopAbs_SOLID, false, nullptr, 0, c.selfIntersections, false);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        ExpectSplitAlike(byList, byCompound, c.solids, c.volume, ops);
    }
    // Each stacked box keeps its own volume.
    const Handle(GEOM_Object) stacked = ops.MakePartition(Seq({CompoundOf({low, up})}), Seq({contact}), nullptr,
                                                          nullptr, TopAbs_SOLID, false, nullptr, 0, true, false);
    ASSERT_FALSE(stacked.IsNull()) << ops.GetErrorCode();
    std::vector<double> volumes;
    for (TopExp_Explorer solid(stacked->GetValue(), TopAbs_SOLID); solid.More(); solid.Next()) {
        volumes.push_back(kittest::Volume(kittest::Wrap(solid.Current())));
    }
    std::sort(volumes.begin(), volumes.end());
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_NEAR(volumes[0], 12000.0, 1e-6);
    EXPECT_NEAR(volumes[1], 24000.0, 1e-6);
    // Materials go one per shape given, a compound's members sharing its own.
    Handle(TColStd_HArray1OfInteger) materials = new TColStd_HArray1OfInteger(1, 2);
    materials->SetValue(1, 7);
    materials->SetValue(2, 8);
    const Handle(GEOM_Object) webs =
        ops.MakePartition(Seq({CompoundOf({low, up}), kittest::Box(40, 0, 0, 10, 30, 30)}), nullptr, nullptr, nullptr,
                          TopAbs_SOLID, true, materials, 0, true, false);
    ASSERT_FALSE(webs.IsNull()) << ops.GetErrorCode();
    EXPECT_EQ(Count(webs, TopAbs_SOLID), 2);
    EXPECT_NEAR(kittest::Volume(webs), 45000.0, 1e-6);
    EXPECT_TRUE(ops.MakePartition(Seq({CompoundOf({low, up})}), nullptr, nullptr, nullptr, TopAbs_SOLID, true,
                                  materials, 0, true, false)
                    .IsNull());
    EXPECT_NE(kittest::Code(ops.GetErrorCode()).find("one material per shape"), std::string::npos);
}

// Disk patches on real parts that Open CASCADE's splitter breaks: its result
// is one its checker rejects. On as1_pe_203, an assembly of solids that
// touch, given as one shape (on the assembly as the kit imports it, 12.6 %
// light as well: a bracket the disk lies on becomes a solid of no volume);
// the partition splits the assembly's solids as shapes of their own and
// gives each back whole, the one under the disk imprinted, holding the
// assembly's volume. On Ventilator, one solid, beside the hub on its lower
// face; the partition refuses it, saying why. Sound pieces or a refusal,
// never a broken or light result.
TEST_F(BooleanTest, DiskPatchesOnRealPartsTheSplitterBreaks) {
    VORN_NEEDS_STEP_SAMPLES("as1_pe_203.stp", "Ventilator.stp");
    struct Case {
        const char* part;
        gp_Pnt centre;
        gp_Dir normal;
        double radius;
        int solids;  // of the sound pieces
    };
    const Case cases[] = {
        {"as1_pe_203.stp", gp_Pnt(-190.5, 254.0, 482.35567884195797), gp::DY(), 57.15, 18},
        {"Ventilator.stp", gp_Pnt(-20.010889, 20.010889, 7.35), -gp::DZ(), 12.0066478, 1},
    };
    int refused = 0, sound = 0;
    for (const Case& c : cases) {
        STEPControl_Reader reader;
        ASSERT_EQ(reader.ReadFile(VornTest::StepSample(c.part).c_str()), IFSelect_RetDone);
        reader.TransferRoots();
        const TopoDS_Shape part = reader.OneShape();
        const double volume = Boolean::VolumeOfSolids(part);
        const Handle(GEOM_Object) disk = Disk(c.centre, c.normal, c.radius);
        BRepAlgoAPI_Splitter plain;
        TopTools_ListOfShape arguments, tools;
        arguments.Append(part);
        tools.Append(disk->GetValue());
        plain.SetArguments(arguments);
        plain.SetTools(tools);
        plain.Build();
        ASSERT_TRUE(plain.IsDone()) << c.part;
        ASSERT_FALSE(BRepCheck_Analyzer(plain.Shape()).IsValid()) << c.part;
        const Handle(GEOM_Object) object = kittest::Wrap(part);
        for (const bool selfIntersections : {false, true}) {
            for (const TopAbs_ShapeEnum limit : {TopAbs_SOLID, TopAbs_SHAPE}) {
                SCOPED_TRACE(std::string(c.part) + (selfIntersections ? ", split together" : ", each on its own") +
                             (limit == TopAbs_SOLID ? ", limit SOLID" : ", limit SHAPE"));
                testing::internal::CaptureStdout();
                const Handle(GEOM_Object) result =
                    ops.MakePartition(Seq({object}), Seq({disk}), nullptr, nullptr, limit, false, nullptr, 0,
                                      selfIntersections, false);
                const std::string log = testing::internal::GetCapturedStdout();
                if (result.IsNull()) {
                    EXPECT_EQ(log.find("[ERROR]"), log.rfind("[ERROR]")) << log;
                    EXPECT_NE(log.find("MakePartition: Result shape is not valid ("), std::string::npos) << log;
                    ++refused;
                    continue;
                }
                EXPECT_EQ(log, "");
                EXPECT_TRUE(Valid(result));
                EXPECT_EQ(Count(result, TopAbs_SOLID), c.solids);
                EXPECT_NEAR(Boolean::VolumeOfSolids(result->GetValue()), volume, 1e-9 * volume);
                ++sound;
            }
        }
    }
    // The assembly's solids split soundly on their own; Ventilator's split
    // is refused.
    EXPECT_EQ(sound, 4);
    EXPECT_EQ(refused, 4);
}

TEST_F(BooleanTest, SelfIntersectingArgumentIsRefusedOnRequest) {
    BRep_Builder builder;
    TopoDS_Compound overlapping;
    builder.MakeCompound(overlapping);
    builder.Add(overlapping, a->GetValue());
    builder.Add(overlapping, b->GetValue());
    Handle(GEOM_Object) bad = kittest::Wrap(overlapping);
    Handle(GEOM_Object) other = kittest::Box(10, 10, 10, 1, 1, 1);
    EXPECT_TRUE(ops.MakeBoolean(bad, other, Boolean::BOOLEAN_FUSE, true).IsNull());
    EXPECT_FALSE(ops.IsDone());
    EXPECT_FALSE(ops.MakeBoolean(bad, other, Boolean::BOOLEAN_FUSE, false).IsNull());
}

TEST_F(BooleanTest, BadArgumentsFailCleanly) {
    EXPECT_TRUE(ops.MakeBoolean(a, b, 7, false).IsNull());
    EXPECT_NE(TCollection_AsciiString(ops.GetErrorCode()).Search("Unknown boolean"), -1);
    EXPECT_TRUE(ops.MakeBoolean(Handle(GEOM_Object)(), b, 1, false).IsNull());
    EXPECT_TRUE(ops.MakeFuse(a, kittest::Engine()->AddObject(1), false, false).IsNull());
    EXPECT_TRUE(ops.MakeFuseList(nullptr, false, false).IsNull());
    EXPECT_TRUE(ops.MakeFuseList(Seq({}), false, false).IsNull());
    EXPECT_TRUE(ops.MakeCommonList(Seq({a, Handle(GEOM_Object)()}), false).IsNull());
    EXPECT_TRUE(ops.MakeCutList(a, nullptr, false).IsNull());
    EXPECT_TRUE(ops.MakePartition(nullptr, nullptr, nullptr, nullptr, TopAbs_SOLID, false, nullptr, 0, false, false).IsNull());
    EXPECT_TRUE(ops.MakePartition(Seq({a}), nullptr, nullptr, nullptr, 42, false, nullptr, 0, false, false).IsNull());
    EXPECT_TRUE(ops.MakeHalfPartition(a, kittest::Point(0, 0, 0)).IsNull());
    EXPECT_FALSE(ops.IsDone());
}

}  // namespace
