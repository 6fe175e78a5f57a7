// Boolean family: the four operations, lists, partitions and failures.
#include <BRepAlgoAPI_Splitter.hxx>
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

#include <functional>
#include <string>
#include <vector>

#include <TColStd_HArray1OfInteger.hxx>

#include "core/tests/StepSamples.h"
#include "geomkit/GEOMImpl_IBooleanOperations.h"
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
