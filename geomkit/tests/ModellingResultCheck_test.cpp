// Fillets, chamfers, thick solids, offsets, booleans and half partitions
// check their result: healthy results come back exactly as Open CASCADE's
// algorithm builds them (the same BRep, byte for byte), on kit shapes and on
// real parts, and results the shape checker rejects or whose volume moved
// the wrong way are refused with a null object and the kit's error.
#include <algorithm>
#include <cmath>
#include <functional>
#include <list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <BinTools.hxx>
#include <STEPControl_Reader.hxx>
#include <TColStd_HArray1OfInteger.hxx>
#include <TColStd_HSequenceOfTransient.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <gtest/gtest.h>

#include "core/tests/StepSamples.h"
#include "geomkit/GEOMImpl_I3DPrimOperations.h"
#include "geomkit/GEOMImpl_IBooleanOperations.h"
#include "geomkit/GEOMImpl_ILocalOperations.h"
#include "geomkit/GEOMImpl_ITransformOperations.h"
#include "geomkit/GEOMImpl_PrimTools.h"
#include "geomkit/GEOMUtils.h"
#include "geomkit/GEOM_ResultCheck.h"
#include "geomkit/tests/GeomKitTestSupport.h"

using namespace kittest;

namespace {

std::string Bytes(const TopoDS_Shape& shape) {
    std::ostringstream out;
    BinTools::Write(shape, out);
    return out.str();
}

// Edges between two faces, in shape-map order, with their IDs.
std::vector<std::pair<int, TopoDS_Edge>> InnerEdges(const TopoDS_Shape& shape) {
    TopTools_IndexedMapOfShape all;
    TopExp::MapShapes(shape, all);
    TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
    std::vector<std::pair<int, TopoDS_Edge>> edges;
    for (int i = 1; i <= all.Extent(); ++i) {
        if (all(i).ShapeType() == TopAbs_EDGE && !BRep_Tool::Degenerated(TopoDS::Edge(all(i))) &&
            edgeFaces.FindFromKey(all(i)).Extent() == 2) {
            edges.emplace_back(i, TopoDS::Edge(all(i)));
        }
    }
    return edges;
}

// The face with the highest centre (its ID and the face).
int TopFace(const TopoDS_Shape& shape, TopoDS_Face& top) {
    TopTools_IndexedMapOfShape all;
    TopExp::MapShapes(shape, all);
    int best = 0;
    double bestZ = -1e300;
    for (int i = 1; i <= all.Extent(); ++i) {
        if (all(i).ShapeType() == TopAbs_FACE) {
            const double z = Centre(Wrap(all(i))).Z();
            if (z > bestZ) {
                bestZ = z;
                best = i;
            }
        }
    }
    top = TopoDS::Face(all(best));
    return best;
}

int Count(const TopoDS_Shape& shape, TopAbs_ShapeEnum type) {
    TopTools_IndexedMapOfShape shapes;
    TopExp::MapShapes(shape, type, shapes);
    return shapes.Extent();
}

// The solid of a compound that holds one solid and nothing else, else the
// shape.
TopoDS_Shape SoleSolid(const TopoDS_Shape& shape) {
    TopoDS_Shape inner = shape;
    while (inner.ShapeType() == TopAbs_COMPOUND && inner.NbChildren() == 1) {
        inner = TopoDS_Iterator(inner).Value();
    }
    return inner.ShapeType() == TopAbs_SOLID ? inner : shape;
}

TopoDS_Shape Compound(const std::vector<TopoDS_Shape>& shapes) { return GEOMImpl_PrimTools::CompoundOf(shapes); }

TopoDS_Shape ReadPart(const std::string& path) {
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) {
        return TopoDS_Shape();
    }
    reader.TransferRoots();
    return reader.OneShape();
}

struct Healthy {
    std::string name;
    TopoDS_Shape shape;
};

std::vector<Healthy> HealthyShapes() {
    std::vector<Healthy> shapes = {
        {"box", BRepPrimAPI_MakeBox(40, 30, 20).Shape()},
        {"cylinder", BRepPrimAPI_MakeCylinder(10, 25).Shape()},
        {"box fused with a cylinder",
         BRepAlgoAPI_Fuse(BRepPrimAPI_MakeBox(40, 30, 20).Shape(),
                          BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 15, 20), gp::DZ()), 8, 10).Shape())
             .Shape()},
    };
    const std::string part = VornTest::StepSample("face_recognition_sample_part.stp");
    if (VornTest::MissingStepSamples({"face_recognition_sample_part.stp"}).empty()) {
        shapes.push_back({"face_recognition_sample_part.stp", ReadPart(part)});
    }
    return shapes;
}

TEST(ModellingResultCheck, HealthyResultsAreOpenCascadesOwnByteForByte) {
    GEOMImpl_ILocalOperations* local = Engine()->GetILocalOperations();
    GEOMImpl_I3DPrimOperations* prim = Engine()->GetI3DPrimOperations();
    GEOMImpl_ITransformOperations* transform = Engine()->GetITransformOperations();
    int compared = 0, offsets = 0;
    for (const Healthy& h : HealthyShapes()) {
        SCOPED_TRACE(h.name);
        ASSERT_FALSE(h.shape.IsNull());
        const Handle(GEOM_Object) object = Wrap(h.shape);
        const auto edges = InnerEdges(h.shape);
        ASSERT_GE(edges.size(), 2u);
        // The first two edges of the shape map, and the radius or distance.
        const std::list<int> ids = {edges[0].first, edges[1].first};
        const double size = 0.5;

        BRepFilletAPI_MakeFillet fillet(h.shape);
        fillet.Add(size, edges[0].second);
        fillet.Add(size, edges[1].second);
        fillet.Build();
        ASSERT_TRUE(fillet.IsDone());
        const Handle(GEOM_Object) filleted = local->MakeFilletEdges(object, size, ids);
        ASSERT_FALSE(filleted.IsNull()) << local->GetErrorCode();
        EXPECT_EQ(Bytes(filleted->GetValue()), Bytes(fillet.Shape()));

        BRepFilletAPI_MakeChamfer chamfer(h.shape);
        for (const auto& edge : edges) {
            chamfer.Add(size, edge.second);
        }
        chamfer.Build();
        if (chamfer.IsDone()) {
            const Handle(GEOM_Object) chamfered = local->MakeChamferAll(object, size);
            ASSERT_FALSE(chamfered.IsNull()) << local->GetErrorCode();
            EXPECT_EQ(Bytes(chamfered->GetValue()), Bytes(chamfer.Shape()));
        }

        TopoDS_Face top;
        const int topId = TopFace(h.shape, top);
        for (const double offset : {-1.0, 1.0}) {
            TopTools_ListOfShape removed;
            removed.Append(top);
            BRepOffsetAPI_MakeThickSolid thick;
            thick.MakeThickSolidByJoin(h.shape, removed, offset, Precision::Confusion(), BRepOffset_Skin,
                                       Standard_False, Standard_False, GeomAbs_Intersection);
            thick.Build();
            ASSERT_TRUE(thick.IsDone());
            const Handle(GEOM_Object) thickened = prim->MakeThickening(
                object, new TColStd_HArray1OfInteger(1, 1, topId), std::abs(offset), true, offset < 0);
            ASSERT_FALSE(thickened.IsNull()) << prim->GetErrorCode();
            EXPECT_EQ(Bytes(thickened->GetValue()), Bytes(thick.Shape()));

            // The kit offsets the one solid of a compound that holds
            // nothing else (Open CASCADE offsets a compound's faces as
            // faces, and a solid's offset would come back as a shell).
            BRepOffsetAPI_MakeOffsetShape offsetShape;
            offsetShape.PerformByJoin(SoleSolid(h.shape), offset, 1e-7, BRepOffset_Skin, false, false,
                                      GeomAbs_Intersection);
            if (offsetShape.IsDone()) {
                const Handle(GEOM_Object) offsetted = transform->OffsetShapeCopy(object, offset, false);
                if (Count(offsetShape.Shape(), TopAbs_SOLID) < Count(h.shape, TopAbs_SOLID)) {
                    // A part with loose edges beside its solid: the offset
                    // holds a shell where the solid was.
                    EXPECT_TRUE(offsetted.IsNull());
                    EXPECT_NE(Code(transform->GetErrorCode()).find("holds no solid"), std::string::npos)
                        << transform->GetErrorCode();
                    continue;
                }
                ASSERT_FALSE(offsetted.IsNull()) << transform->GetErrorCode();
                EXPECT_EQ(Bytes(offsetted->GetValue()), Bytes(offsetShape.Shape()));
                ++offsets;
            }
        }
        ++compared;
    }
    EXPECT_GE(compared, 3);
    EXPECT_GE(offsets, 6);
}

TEST(ModellingResultCheck, BrokenResultsAreRefused) {
    // Cases where Open CASCADE 7.6 finishes without a failure and builds a
    // solid its own checker rejects: a chamfer and a fillet of the circle
    // where a cylinder meets the box it was fused onto, and a plate opened at one
    // side and hollowed inwards by half its thickness. The kit refuses each with a null object,
    // its error and one ERROR line.
    GEOMImpl_ILocalOperations* local = Engine()->GetILocalOperations();
    GEOMImpl_I3DPrimOperations* prim = Engine()->GetI3DPrimOperations();
    const Handle(GEOM_Object) fused = Engine()->GetIBooleanOperations()->MakeFuse(
        prim->MakeBoxDXDYDZ(40, 30, 20), prim->MakeCylinderRH(8, 30), true, false);
    ASSERT_FALSE(fused.IsNull());
    ASSERT_TRUE(BRepCheck_Analyzer(fused->GetValue()).IsValid());
    // Face 3 of the plate: its side at x = 100.
    const Handle(GEOM_Object) plate = prim->MakeBoxDXDYDZ(100, 80, 5);

    struct Case {
        const char* name;
        std::function<Handle(GEOM_Object)()> run;
        GEOM_IOperations* kit;
    };
    const std::vector<Case> cases = {
        {"MakeChamferEdges", [&] { return local->MakeChamferEdges(fused, 0.5, 0.5, {13}); }, local},
        {"MakeFilletEdges", [&] { return local->MakeFilletEdges(fused, 0.5, {13}); }, local},
        {"MakeThickening",
         [&] { return prim->MakeThickening(plate, new TColStd_HArray1OfInteger(1, 1, 3), 2.5, true, true); },
         prim},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        const Handle(GEOM_Object) result = c.run();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(result.IsNull());
        EXPECT_EQ(Code(c.kit->GetErrorCode()).rfind(std::string(c.name) + ": Result shape is not valid (", 0), 0u)
            << c.kit->GetErrorCode();
        EXPECT_EQ(log.find("[ERROR]"), log.rfind("[ERROR]")) << log;
        EXPECT_NE(log.find("Result shape is not valid"), std::string::npos) << log;
    }
}

// The kit's fuse of a box and a cylinder standing in it.
TopoDS_Shape Fused() {
    GEOMImpl_I3DPrimOperations* prim = Engine()->GetI3DPrimOperations();
    return Engine()
        ->GetIBooleanOperations()
        ->MakeFuse(prim->MakeBoxDXDYDZ(40, 30, 20), prim->MakeCylinderRH(8, 30), true, false)
        ->GetValue();
}

// A chamfer of edge 13 of Fused() (the circle where box and cylinder meet)
// as Open CASCADE builds it: a solid its checker rejects.
TopoDS_Shape BrokenChamfer(const TopoDS_Shape& fused) {
    TopTools_IndexedMapOfShape all;
    TopExp::MapShapes(fused, all);
    BRepFilletAPI_MakeChamfer chamfer(fused);
    chamfer.Add(0.5, TopoDS::Edge(all(13)));
    chamfer.Build();
    return chamfer.IsDone() ? chamfer.Shape() : TopoDS_Shape();
}

TEST(ModellingResultCheck, WhatAnOperationChangedIsJudgedAsTheWholeResultIs) {
    // Fillets and chamfers of healthy shapes and of the broken table: the
    // check of what changed gives the whole check's verdict on each.
    using GEOM_ResultCheck::Invalid;
    using GEOM_ResultCheck::InvalidChange;
    const TopoDS_Shape fused = Fused();
    TopTools_IndexedMapOfShape all;
    TopExp::MapShapes(fused, all);
    BRepFilletAPI_MakeFillet brokenFillet(fused);
    brokenFillet.Add(0.5, TopoDS::Edge(all(13)));
    brokenFillet.Build();
    ASSERT_TRUE(brokenFillet.IsDone());
    std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>> results = {{fused, BrokenChamfer(fused)},
                                                                  {fused, brokenFillet.Shape()}};
    for (const Healthy& h : HealthyShapes()) {
        const auto edges = InnerEdges(h.shape);
        for (const double size : {0.5, 1.5}) {
            BRepFilletAPI_MakeFillet fillet(h.shape);
            fillet.Add(size, edges[0].second);
            fillet.Add(size, edges[1].second);
            fillet.Build();
            BRepFilletAPI_MakeChamfer chamfer(h.shape);
            for (const auto& edge : edges) {
                chamfer.Add(size, edge.second);
            }
            try {
                chamfer.Build();
            } catch (const Standard_Failure&) {
            }
            for (BRepBuilderAPI_MakeShape* maker :
                 {static_cast<BRepBuilderAPI_MakeShape*>(&fillet), static_cast<BRepBuilderAPI_MakeShape*>(&chamfer)}) {
                if (maker->IsDone()) {
                    results.emplace_back(h.shape, maker->Shape());
                }
            }
        }
    }
    // The box with one face left out of its shell: every face kept, the
    // shell open.
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(40, 30, 20).Shape();
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    TopExp_Explorer face(box, TopAbs_FACE);
    for (face.Next(); face.More(); face.Next()) {
        builder.Add(shell, face.Current());
    }
    TopoDS_Solid open;
    builder.MakeSolid(open);
    builder.Add(open, shell);
    results.emplace_back(box, open);
    // A filleted box whose shell holds a face the fillet made reversed, or
    // twice: the faces are sound, the shell is not.
    BRepFilletAPI_MakeFillet boxFillet(box);
    boxFillet.Add(2.0, TopoDS::Edge(TopExp_Explorer(box, TopAbs_EDGE).Current()));
    boxFillet.Build();
    ASSERT_TRUE(boxFillet.IsDone());
    const TopoDS_Shape filleted = boxFillet.Shape();
    results.emplace_back(box, filleted);
    const std::size_t firstBadShell = results.size();
    for (const bool twice : {false, true}) {
        TopTools_IndexedMapOfShape boxFaces;
        TopExp::MapShapes(box, TopAbs_FACE, boxFaces);
        TopoDS_Shell badShell;
        builder.MakeShell(badShell);
        bool done = false;
        for (TopExp_Explorer f(filleted, TopAbs_FACE); f.More(); f.Next()) {
            const bool made = !boxFaces.Contains(f.Current());
            if (made && !done) {
                builder.Add(badShell, twice ? f.Current() : f.Current().Reversed());
                if (twice) builder.Add(badShell, f.Current());
                done = true;
            } else {
                builder.Add(badShell, f.Current());
            }
        }
        ASSERT_TRUE(done);
        TopoDS_Solid bad;
        builder.MakeSolid(bad);
        builder.Add(bad, badShell);
        results.emplace_back(box, bad);
    }
    // The box beside a loose edge, and its fillet beside the same edge, a
    // new sound edge, or a new edge whose end lies off its curve.
    const std::size_t firstLoose = results.size();
    auto beside = [&builder](const TopoDS_Shape& shape, const TopoDS_Shape& edge) {
        TopoDS_Compound both;
        builder.MakeCompound(both);
        builder.Add(both, shape);
        builder.Add(both, edge);
        return both;
    };
    const TopoDS_Shape looseEdge = BRepBuilderAPI_MakeEdge(gp_Pnt(50, 0, 0), gp_Pnt(60, 0, 0)).Edge();
    const TopoDS_Edge offCurve = BRepBuilderAPI_MakeEdge(gp_Pnt(50, 10, 0), gp_Pnt(60, 10, 0)).Edge();
    builder.UpdateVertex(TopExp::FirstVertex(offCurve), gp_Pnt(50, 11, 0), 1e-7);
    const TopoDS_Shape boxAndEdge = beside(box, looseEdge);
    results.emplace_back(boxAndEdge, beside(filleted, looseEdge));
    results.emplace_back(boxAndEdge, beside(filleted, BRepBuilderAPI_MakeEdge(gp_Pnt(50, 5, 0), gp_Pnt(60, 5, 0)).Edge()));
    results.emplace_back(boxAndEdge, beside(filleted, offCurve));
    int rejected = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string whole = Invalid(results[i].second);
        const std::string change = InvalidChange(results[i].first, results[i].second);
        EXPECT_EQ(whole.empty(), change.empty()) << whole << " / " << change;
        rejected += change.empty() ? 0 : 1;
    }
    EXPECT_EQ(InvalidChange(box, open), "the shape checker rejects 1 of the 2 shells and solids the operation made or changed");
    EXPECT_EQ(InvalidChange(box, filleted), "");
    for (std::size_t i = firstBadShell; i < firstLoose; ++i) {
        EXPECT_NE(InvalidChange(results[i].first, results[i].second), "") << i;
    }
    EXPECT_EQ(InvalidChange(results[firstLoose].first, results[firstLoose].second), "");
    EXPECT_EQ(InvalidChange(results[firstLoose + 1].first, results[firstLoose + 1].second), "");
    EXPECT_EQ(InvalidChange(boxAndEdge, results.back().second),
              "the shape checker rejects the 5 faces and 1 loose edge or vertex the operation made or changed");
    EXPECT_GE(rejected, 6);
    EXPECT_GE(results.size(), 10u);
    // A shape that shares no face with the input is judged whole.
    EXPECT_EQ(InvalidChange(BRepPrimAPI_MakeBox(1, 1, 1).Shape(), BrokenChamfer(fused)), Invalid(BrokenChamfer(fused)));
}

TEST(ModellingResultCheck, AnInputTheCheckerRejectsIsRefusedFirst) {
    // A fillet or chamfer checks only what it changes, so it needs a sound
    // input: a broken solid is refused before anything is built, wherever
    // its fault lies; a checked result is known sound to the next operation.
    GEOMImpl_ILocalOperations* local = Engine()->GetILocalOperations();
    GEOMImpl_I3DPrimOperations* prim = Engine()->GetI3DPrimOperations();
    const TopoDS_Shape fused = Fused();
    const Handle(GEOM_Object) broken = Wrap(BrokenChamfer(fused));
    ASSERT_FALSE(BRepCheck_Analyzer(broken->GetValue()).IsValid());
    const auto edges = InnerEdges(broken->GetValue());
    const std::list<int> first = {edges.front().first};
    const std::string before = Bytes(broken->GetValue());
    struct Case {
        const char* name;
        std::function<Handle(GEOM_Object)()> run;
    };
    const std::vector<Case> cases = {
        {"MakeFilletEdges", [&] { return local->MakeFilletEdges(broken, 0.5, first); }},
        {"MakeFilletAll", [&] { return local->MakeFilletAll(broken, 0.5); }},
        {"MakeChamferAll", [&] { return local->MakeChamferAll(broken, 0.5); }},
        {"MakeChamferEdges", [&] { return local->MakeChamferEdges(broken, 0.5, 0.5, first); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(c.run().IsNull());
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(Code(local->GetErrorCode()).rfind(std::string(c.name) + ": the shape given is not valid (", 0), 0u)
            << local->GetErrorCode();
        EXPECT_EQ(log.find("[ERROR]"), log.rfind("[ERROR]")) << log;
        EXPECT_NE(log.find("the shape given is not valid"), std::string::npos) << log;
    }
    EXPECT_FALSE(broken->IsValueChecked());
    EXPECT_EQ(Bytes(broken->GetValue()), before);

    // A primitive is checked when it is built, so the fillet need not check
    // its input again.
    const Handle(GEOM_Object) box = prim->MakeBoxDXDYDZ(40, 30, 20);
    EXPECT_TRUE(box->IsValueChecked());
    const Handle(GEOM_Object) rounded = local->MakeFilletAll(box, 2.0);
    ASSERT_FALSE(rounded.IsNull());
    EXPECT_TRUE(box->IsValueChecked());
    EXPECT_TRUE(rounded->IsValueChecked());
    rounded->SetValue(broken->GetValue());
    EXPECT_FALSE(rounded->IsValueChecked());
    EXPECT_TRUE(local->MakeFilletAll(rounded, 0.5).IsNull());
}

// `shape` with the tolerance of its vertices at `at` raised to `tolerance`:
// still a shape the checker accepts, whose splits Open CASCADE builds wrong.
TopoDS_Shape WithLooseVertex(const TopoDS_Shape& shape, const gp_Pnt& at, double tolerance) {
    BRep_Builder builder;
    for (TopExp_Explorer it(shape, TopAbs_VERTEX); it.More(); it.Next()) {
        const TopoDS_Vertex& vertex = TopoDS::Vertex(it.Current());
        if (BRep_Tool::Pnt(vertex).Distance(at) < 1e-9) {
            builder.UpdateVertex(vertex, tolerance);
        }
    }
    return shape;
}

TEST(ModellingResultCheck, BrokenBooleansAndHalfPartitionsAreRefused) {
    // Cases where Open CASCADE 7.6 finishes without a failure: a sphere cut
    // by (fused with, common with) a box whose corner lies a millionth (a
    // hundred thousandth) beside the sphere's centre, so that the box's edge
    // passes as close by the sphere's poles, gives faces its checker
    // rejects; a cylinder whose vertex on its seam has a tolerance of 0.3
    // (which the checker accepts), split 0.15 beside the seam, gives a shell
    // the checker rejects; the same box split 0.27 beside such a vertex
    // gives two valid solids 0.04 % smaller than the box; and a half
    // partition of a solid the checker rejects keeps the broken faces.
    GEOMImpl_I3DPrimOperations* prim = Engine()->GetI3DPrimOperations();
    GEOMImpl_IBooleanOperations* boolean = Engine()->GetIBooleanOperations();
    const Handle(GEOM_Object) sphere = prim->MakeSpherePntR(Point(5, 5, 5), 5);
    const Handle(GEOM_Object) corner = Box(5 + 1e-6, 5 + 1e-6, 5 + 1e-6, 20, 20, 40);
    const Handle(GEOM_Object) farCorner = Box(5 + 1e-5, 5 + 1e-5, 5 + 1e-5, 20, 20, 40);
    const Handle(GEOM_Object) cylinder = Wrap(WithLooseVertex(
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5, 5, 0), gp::DZ()), 5, 10).Shape(), gp_Pnt(10, 5, 10), 0.3));
    const Handle(GEOM_Object) looseBox =
        Wrap(WithLooseVertex(BRepPrimAPI_MakeBox(10, 10, 10).Shape(), gp_Pnt(10, 10, 10), 0.3));
    const Handle(GEOM_Object) broken = Wrap(BrokenChamfer(Fused()));
    for (const Handle(GEOM_Object)& input : {sphere, corner, farCorner, cylinder, looseBox}) {
        ASSERT_TRUE(BRepCheck_Analyzer(input->GetValue()).IsValid());
    }
    ASSERT_FALSE(BRepCheck_Analyzer(broken->GetValue()).IsValid());
    auto list = [](std::initializer_list<Handle(GEOM_Object)> objects) {
        Handle(TColStd_HSequenceOfTransient) sequence = new TColStd_HSequenceOfTransient();
        for (const Handle(GEOM_Object)& object : objects) sequence->Append(object);
        return sequence;
    };
    const Handle(GEOM_Object) nearSeam = PlaneFace(gp_Pnt(10 - 0.15, 5, 5), gp::DX());
    const Handle(GEOM_Object) nearCorner = PlaneFace(gp_Pnt(10 - 0.27, 5, 5), gp::DX());
    // A partition as the half partition splits: the shapes by the tools,
    // each on its own, the solids kept.
    auto partition = [&](const Handle(TColStd_HSequenceOfTransient)& shapes,
                         const Handle(TColStd_HSequenceOfTransient)& tools) {
        return boolean->MakePartition(shapes, tools, nullptr, nullptr, TopAbs_SOLID, false, nullptr, 0, false, false);
    };
    const Handle(GEOM_Object) apartBox = Box(0, 20, 0, 10, 10, 10);
    struct Case {
        const char* name;
        std::function<Handle(GEOM_Object)()> run;
        const char* reason;  // how the refusal's reason begins
    };
    const char* const rejected = "the shape checker rejects";
    const std::vector<Case> cases = {
        {"MakeBoolean", [&] { return boolean->MakeBoolean(sphere, corner, GEOMImpl_IBooleanOperations::BOOLEAN_CUT, false); }, rejected},
        {"MakeFuse", [&] { return boolean->MakeFuse(sphere, corner, false, false); }, rejected},
        {"MakeCutList", [&] { return boolean->MakeCutList(sphere, list({corner}), false); }, rejected},
        {"MakeFuseList", [&] { return boolean->MakeFuseList(list({sphere, corner}), false, false); }, rejected},
        {"MakeCommonList", [&] { return boolean->MakeCommonList(list({sphere, farCorner}), false); }, rejected},
        {"MakeHalfPartition", [&] { return boolean->MakeHalfPartition(cylinder, nearSeam); }, rejected},
        {"MakeHalfPartition", [&] { return boolean->MakeHalfPartition(looseBox, nearCorner); },
         "the pieces hold a volume of 999.591 where the shape split holds 1000"},
        {"MakeHalfPartition",
         [&] { return boolean->MakeHalfPartition(broken, PlaneFace(gp_Pnt(0, 0, 5), gp::DZ(), 100)); }, rejected},
        {"MakePartition", [&] { return partition(list({cylinder}), list({nearSeam})); }, rejected},
        {"MakePartition", [&] { return partition(list({looseBox}), list({nearCorner})); },
         "the pieces hold a volume of 999.591 where the shape split holds 1000"},
        {"MakePartition", [&] { return partition(list({apartBox, looseBox}), list({nearCorner})); },
         "the pieces hold a volume of 999.591 where the shape split holds 1000 (shape 2 of 2 given)"},
        {"MakePartition", [&] { return partition(list({Wrap(Compound({apartBox->GetValue(), looseBox->GetValue()}))}), list({nearCorner})); },
         "the pieces hold a volume of 999.591 where the shape split holds 1000 (a member of shape 1 of 1 given)"},
        {"MakePartition", [&] { return partition(list({broken}), list({PlaneFace(gp_Pnt(0, 0, 5), gp::DZ(), 100)})); },
         rejected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + c.reason);
        testing::internal::CaptureStdout();
        const Handle(GEOM_Object) result = c.run();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(result.IsNull());
        EXPECT_EQ(Code(boolean->GetErrorCode()).rfind(std::string(c.name) + ": Result shape is not valid (" + c.reason, 0), 0u)
            << boolean->GetErrorCode();
        EXPECT_EQ(log.find("[ERROR]"), log.rfind("[ERROR]")) << log;
        EXPECT_NE(log.find(c.name), std::string::npos) << log;
    }
    // The same shapes further apart, and the loose box split away from its
    // loose vertex, give sound results.
    const Handle(GEOM_Object) apart = Box(6, 6, 6, 20, 20, 40);
    EXPECT_FALSE(boolean->MakeBoolean(sphere, apart, GEOMImpl_IBooleanOperations::BOOLEAN_CUT, false).IsNull())
        << boolean->GetErrorCode();
    EXPECT_FALSE(boolean->MakeCommonList(list({sphere, apart}), false).IsNull()) << boolean->GetErrorCode();
    const Handle(GEOM_Object) halves = boolean->MakeHalfPartition(looseBox, PlaneFace(gp_Pnt(5, 5, 5), gp::DX()));
    ASSERT_FALSE(halves.IsNull()) << boolean->GetErrorCode();
    EXPECT_EQ(Count(halves->GetValue(), TopAbs_SOLID), 2);
    const Handle(GEOM_Object) parts =
        partition(list({apartBox, looseBox}), list({PlaneFace(gp_Pnt(5, 5, 5), gp::DX(), 30)}));
    ASSERT_FALSE(parts.IsNull()) << boolean->GetErrorCode();
    EXPECT_EQ(Count(parts->GetValue(), TopAbs_SOLID), 4);
    const Handle(GEOM_Object) seamHalves = partition(list({cylinder}), list({PlaneFace(gp_Pnt(5, 5, 5), gp::DX())}));
    ASSERT_FALSE(seamHalves.IsNull()) << boolean->GetErrorCode();
    EXPECT_EQ(Count(seamHalves->GetValue(), TopAbs_SOLID), 2);
}

// The shapes a boolean of the table below combines, made anew for each run
// (Open CASCADE's booleans add curves to the edges of their arguments and
// raise their tolerances).
struct BooleanPair {
    std::string name;
    std::function<TopoDS_Shape()> object, tool;
};

// A box over one corner of the shape's box: from beyond that corner to the
// centre.
TopoDS_Shape CornerBox(const TopoDS_Shape& shape) {
    const Bounds b = TightBounds(shape);
    const double margin = 0.1 * std::max({b.x1 - b.x0, b.y1 - b.y0, b.z1 - b.z0});
    return BRepPrimAPI_MakeBox(gp_Pnt(b.x0 - margin, b.y0 - margin, b.z0 - margin),
                               gp_Pnt((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, (b.z0 + b.z1) / 2))
        .Shape();
}

// The sample parts HealthyPairs pairs with a box over a corner.
constexpr const char* kSamplePairs[] = {"face_recognition_sample_part.stp", "as1_pe_203.stp", "splinecage.stp",
                                        "Ventilator.stp"};

// Whether every sample part HealthyPairs takes is at hand: a floor that
// counts their cases holds only then.
bool SamplePairsAtHand() {
    for (const char* name : kSamplePairs) {
        if (!VornTest::MissingStepSamples({name}).empty()) return false;
    }
    return true;
}

std::vector<BooleanPair> HealthyPairs() {
    std::vector<BooleanPair> pairs = {
        {"box and cylinder", [] { return BRepPrimAPI_MakeBox(40, 30, 20).Shape(); },
         [] { return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 15, -5), gp::DZ()), 6, 30).Shape(); }},
        {"box and sphere", [] { return BRepPrimAPI_MakeBox(10, 10, 10).Shape(); },
         [] { return BRepPrimAPI_MakeSphere(gp_Pnt(10, 10, 10), 4).Shape(); }},
        {"fused box and cylinder, and a box", [] { return Fused(); },
         [] { return BRepPrimAPI_MakeBox(gp_Pnt(-5, -5, 10), 20, 20, 40).Shape(); }},
        {"box and box beside it", [] { return BRepPrimAPI_MakeBox(10, 10, 10).Shape(); },
         [] { return BRepPrimAPI_MakeBox(gp_Pnt(10, 2, 2), 5, 5, 5).Shape(); }},
    };
    // The sample parts join the kit shapes where they are at hand (the
    // tests' floors count the cases that ran); where they must be (CI), a
    // missing one fails the test.
    for (const char* name : kSamplePairs) {
        const std::string path = VornTest::StepSample(name);
        const std::string missing = VornTest::MissingStepSamples({name});
        if (!missing.empty()) {
            if (VornTest::StepSamplesRequired()) ADD_FAILURE() << missing << "; VORN_STEP_DATA_REQUIRED is set";
            continue;
        }
        // Each run takes a copy of the part as read.
        const TopoDS_Shape part = ReadPart(path);
        pairs.push_back({name, [part] { return BRepBuilderAPI_Copy(part).Shape(); }, [part] { return CornerBox(part); }});
    }
    return pairs;
}

// Tallies a checked result against the unchecked one: the same bytes where
// that one is sound, refused where it is not or where the algorithm failed.
void Tally(const Handle(GEOM_Object)& result, const TopoDS_Shape& plain, bool sound, GEOM_IOperations* kit,
           int& same, int& refused) {
    if (sound) {
        ASSERT_FALSE(result.IsNull()) << kit->GetErrorCode();
        EXPECT_EQ(Bytes(result->GetValue()), Bytes(plain));
        ++same;
    } else {
        EXPECT_TRUE(result.IsNull());
        ++refused;
    }
}

TEST(ModellingResultCheck, HealthyBooleansAreOpenCascadesOwnByteForByte) {
    // Every boolean of kit shapes and of the sample parts (each with a box
    // over one of its corners): what Open CASCADE builds and its checker
    // accepts comes back as it is; what the checker rejects is refused.
    GEOMImpl_IBooleanOperations* boolean = Engine()->GetIBooleanOperations();
    int same = 0, refused = 0;
    for (const BooleanPair& pair : HealthyPairs()) {
        for (int op = 1; op <= 4; ++op) {
            SCOPED_TRACE(pair.name + ", operation " + std::to_string(op));
            std::string why;
            const TopoDS_Shape plain =
                GEOMImpl_IBooleanOperations::UncheckedBoolean(op, pair.object(), pair.tool(), why);
            const Handle(GEOM_Object) result = boolean->MakeBoolean(Wrap(pair.object()), Wrap(pair.tool()), op, false);
            Tally(result, plain, !plain.IsNull() && GEOM_ResultCheck::Invalid(plain).empty(), boolean, same,
                  refused);
        }
    }
    EXPECT_GE(same, 16);
    EXPECT_LE(refused, same / 4) << "most healthy booleans give results the checker accepts";
}

TEST(ModellingResultCheck, HealthyHalfPartitionsAreOpenCascadesOwnByteForByte) {
    // Kit shapes and the sample parts split through their centre across each
    // axis and askew: what Open CASCADE builds, its checker accepts and holds
    // the volume split comes back as it is; any other is refused.
    GEOMImpl_IBooleanOperations* boolean = Engine()->GetIBooleanOperations();
    int same = 0, refused = 0;
    const std::vector<BooleanPair> pairs = HealthyPairs();
    for (const BooleanPair& pair : pairs) {
        const gp_Pnt centre = BoxCentre(pair.object());
        for (const gp_Dir& normal : {gp::DX(), gp::DY(), gp::DZ(), gp_Dir(1, 1, 1)}) {
            SCOPED_TRACE(pair.name + ", normal " + std::to_string(normal.X()) + " " + std::to_string(normal.Y()) +
                         " " + std::to_string(normal.Z()));
            const Handle(GEOM_Object) plane = PlaneFace(centre, normal);
            const TopoDS_Shape shape = pair.object();
            std::string why;
            const TopoDS_Shape plain =
                GEOMImpl_IBooleanOperations::UncheckedHalfPartition(shape, TopoDS::Face(plane->GetValue()), why);
            ASSERT_FALSE(plain.IsNull()) << why;
            const bool sound = GEOM_ResultCheck::Invalid(plain).empty() && HoldsVolume(shape, plain);
            Tally(boolean->MakeHalfPartition(Wrap(pair.object()), plane), plain, sound, boolean, same, refused);
        }
    }
    // Three in four of the cases that ran (the kit's 16, and 16 more with the
    // sample parts) come back as they are.
    const int cases = static_cast<int>(pairs.size()) * 4;
    EXPECT_GE(same, cases * 3 / 4) << "of " << cases << " half partitions";
    EXPECT_LE(refused, same / 4) << "most healthy half partitions give results the checker accepts";
}

TEST(ModellingResultCheck, HealthyPartitionsAreOpenCascadesOwnByteForByte) {
    // The same splits through a partition, the plane a tool, each compound
    // given taken apart into its members (as1_pe_203's solids): what Open
    // CASCADE's splitter builds from the members listed, its checker accepts
    // and holds the volume split comes back piece for piece as it is; any
    // other is refused.
    GEOMImpl_IBooleanOperations* boolean = Engine()->GetIBooleanOperations();
    int same = 0, refused = 0;
    const std::vector<BooleanPair> pairs = HealthyPairs();
    for (const BooleanPair& pair : pairs) {
        const gp_Pnt centre = BoxCentre(pair.object());
        for (const gp_Dir& normal : {gp::DX(), gp_Dir(1, 1, 1)}) {
            SCOPED_TRACE(pair.name + (normal.X() == 1.0 ? ", across x" : ", askew"));
            const TopoDS_Shape shape = pair.object();
            const Bounds b = TightBounds(shape);
            const Handle(GEOM_Object) plane =
                PlaneFace(centre, normal, gp_Pnt(b.x0, b.y0, b.z0).Distance(gp_Pnt(b.x1, b.y1, b.z1)));
            TopTools_ListOfShape members, tools;
            std::vector<TopoDS_Shape> stack{shape};
            while (!stack.empty()) {
                const TopoDS_Shape current = stack.back();
                stack.pop_back();
                if (current.ShapeType() != TopAbs_COMPOUND) {
                    members.Append(current);
                    continue;
                }
                std::vector<TopoDS_Shape> inner;
                for (TopoDS_Iterator it(current); it.More(); it.Next()) inner.push_back(it.Value());
                stack.insert(stack.end(), inner.rbegin(), inner.rend());
            }
            tools.Append(plane->GetValue());
            BRepAlgoAPI_Splitter plain;
            plain.SetArguments(members);
            plain.SetTools(tools);
            plain.SetRunParallel(false);
            plain.Build();
            const bool sound = plain.IsDone() && !plain.HasErrors() && GEOM_ResultCheck::Invalid(plain.Shape()).empty() &&
                               HoldsVolume(shape, plain.Shape());
            Handle(TColStd_HSequenceOfTransient) shapes = new TColStd_HSequenceOfTransient(), cut =
                new TColStd_HSequenceOfTransient();
            shapes->Append(Wrap(shape));
            cut->Append(plane);
            const Handle(GEOM_Object) result =
                boolean->MakePartition(shapes, cut, nullptr, nullptr, TopAbs_SHAPE, false, nullptr, 0, true, false);
            if (!sound) {
                EXPECT_TRUE(result.IsNull());
                ++refused;
                continue;
            }
            ASSERT_FALSE(result.IsNull()) << boolean->GetErrorCode();
            std::vector<std::string> expected, got;
            for (TopoDS_Iterator it(plain.Shape()); it.More(); it.Next()) expected.push_back(Bytes(it.Value()));
            if (result->GetValue().ShapeType() == TopAbs_COMPOUND) {
                for (TopoDS_Iterator it(result->GetValue()); it.More(); it.Next()) got.push_back(Bytes(it.Value()));
            } else {
                got.push_back(Bytes(result->GetValue()));
            }
            EXPECT_TRUE(got == expected) << got.size() << " pieces where the splitter gives " << expected.size();
            ++same;
        }
    }
    const int cases = static_cast<int>(pairs.size()) * 2;
    EXPECT_GE(same, cases * 3 / 4) << "of " << cases << " partitions";
    EXPECT_LE(refused, same / 4) << "most healthy partitions give results the checker accepts";
}

TEST(ModellingResultCheck, AskewSplitsOfToriHoldTheirVolume) {
    // Tori of radii from a tenth to a thousand cut by askew planes, through
    // a half partition and a partition: every split is accepted, and its
    // pieces hold the torus's volume (2 pi^2 R r^2) to a millionth, as the
    // kit measures them and as measured from one point. The first three cut
    // the faces of the torus where Open CASCADE's fixed-order rule read the
    // pieces more than the margin off (2.68113e+07 where the torus holds
    // 2.68242e+07), and the split was refused.
    struct Cut {
        double R, r;
        gp_Pnt at;
        gp_Dir normal;
    };
    std::vector<Cut> cuts = {
        {0.23737684161446887, 0.029120911717074222, gp_Pnt(-0.2363769850289524, -0.025927630773950244, 0.012902895447187392),
         gp_Dir(0.6715302078397394, -0.13446586418989326, 0.524560164915884)},
        {172.40886923561996, 88.78067601098046, gp_Pnt(127.58606491940148, 24.137012001746683, -53.296918377042196),
         gp_Dir(0.12271572955675802, -0.14781864062369965, -0.8877534049585192)},
        {688.1709254850108, 134.43376770472926, gp_Pnt(-281.4956085125946, -346.54034587080986, 67.10310211994167),
         gp_Dir(0.20135816237411697, -0.1835518045828337, -0.7638199379964217)},
    };
    std::mt19937 random(69);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), share(0.1, 0.9);
    for (const double scale : {0.1, 1.0, 10.0, 100.0, 1000.0}) {
        for (int i = 0; i < 3; ++i) {
            const double R = scale * (1.0 + 0.5 * unit(random)), r = R * share(random);
            cuts.push_back({R, r, gp_Pnt(R * unit(random), R * unit(random), r * unit(random)),
                            gp_Dir(unit(random), unit(random), 0.2 + std::abs(unit(random)))});
        }
    }
    GEOMImpl_IBooleanOperations* boolean = Engine()->GetIBooleanOperations();
    GEOMImpl_I3DPrimOperations* prim = Engine()->GetI3DPrimOperations();
    for (const Cut& cut : cuts) {
        SCOPED_TRACE("torus " + std::to_string(cut.R) + " " + std::to_string(cut.r));
        const double volume = 2.0 * M_PI * M_PI * cut.R * cut.r * cut.r;
        const Handle(GEOM_Object) plane = PlaneFace(cut.at, cut.normal, 10.0 * cut.R);
        Handle(TColStd_HSequenceOfTransient) shapes = new TColStd_HSequenceOfTransient(), tools =
            new TColStd_HSequenceOfTransient();
        shapes->Append(prim->MakeTorusRR(cut.R, cut.r));
        tools->Append(plane);
        const Handle(GEOM_Object) results[] = {
            boolean->MakeHalfPartition(prim->MakeTorusRR(cut.R, cut.r), plane),
            boolean->MakePartition(shapes, tools, nullptr, nullptr, TopAbs_SOLID, false, nullptr, 0, false, false)};
        for (const Handle(GEOM_Object)& result : results) {
            ASSERT_FALSE(result.IsNull()) << boolean->GetErrorCode();
            const TopoDS_Shape pieces = result->GetValue();
            EXPECT_GE(Count(pieces, TopAbs_SOLID), 2);
            EXPECT_NEAR(GEOMImpl_IBooleanOperations::VolumeOfSolids(pieces), volume, 1e-6 * volume);
            EXPECT_NEAR(VolumeFrom(pieces, gp_Pnt(0.1 * cut.R, 0.2 * cut.R, 0.05 * cut.r)), volume, 1e-6 * volume);
        }
    }
}

TEST(ModellingResultCheck, AHalfPartitionMeasuresTheVolumeOfItsInputOnce) {
    // Where the faces a split made meet tightly, the volume measured on them
    // alone is the pieces' own less the shape's; a loose vertex beside the
    // cut sends the pieces to be measured whole, on the faces the shape does
    // not share with them, to the same bits as measured whole. A split
    // measures its input only where its pieces are not shown to re-cut it;
    // the volume an object keeps, and its faces' shares, go with its value.
    using Boolean = GEOMImpl_IBooleanOperations;
    int tight = 0;
    for (const BooleanPair& pair : HealthyPairs()) {
        const TopoDS_Shape shape = pair.object();
        const gp_Pnt centre = BoxCentre(shape);
        const double volume = Boolean::VolumeOfSolids(shape);
        // The shares with their areas measured at once, and measured alone
        // (one integration a face) with the areas learnt later.
        GEOM_FaceVolumes faces, later;
        EXPECT_NEAR(Boolean::MeasureFaceVolumes(shape, faces), volume, 1e-12 * volume) << pair.name;
        EXPECT_NEAR(Boolean::MeasureFaceVolumes(shape, later, false), volume, 1e-12 * volume) << pair.name;
        EXPECT_EQ(later.Extent(), faces.Extent());
        for (GEOM_FaceVolumes::Iterator it(later); it.More(); it.Next()) EXPECT_FALSE(it.Value().withArea);
        Boolean::LearnFaceAreas(shape, later);
        for (const gp_Dir& normal : {gp::DX(), gp_Dir(1, 1, 1)}) {
            SCOPED_TRACE(pair.name + (normal.X() == 1.0 ? ", across x" : ", askew"));
            std::string why;
            const TopoDS_Shape pieces =
                Boolean::UncheckedHalfPartition(shape, TopoDS::Face(PlaneFace(centre, normal)->GetValue()), why);
            ASSERT_FALSE(pieces.IsNull()) << why;
            EXPECT_NEAR(Boolean::VolumeOfSolids(pieces, faces), Boolean::VolumeOfSolids(pieces), 1e-12 * volume);
            EXPECT_NEAR(Boolean::VolumeOfSolids(pieces, later), Boolean::VolumeOfSolids(pieces), 1e-12 * volume);
            if (Boolean::PieceVolumeSlack(shape, pieces) > 0.1 * GEOMUtils::VolumeTolerance * volume) continue;
            ++tight;
            EXPECT_NEAR(Boolean::VolumeChange(shape, pieces), Boolean::VolumeOfSolids(pieces) - volume, 1e-9 * volume);
        }
    }
    EXPECT_GE(tight, 8);
    const TopoDS_Shape looseBox = WithLooseVertex(BRepPrimAPI_MakeBox(10, 10, 10).Shape(), gp_Pnt(10, 10, 10), 0.3);
    std::string why;
    const TopoDS_Shape loosePieces = Boolean::UncheckedHalfPartition(
        looseBox, TopoDS::Face(PlaneFace(gp_Pnt(10 - 0.27, 5, 5), gp::DX())->GetValue()), why);
    EXPECT_GT(Boolean::PieceVolumeSlack(looseBox, loosePieces), 0.1 * GEOMUtils::VolumeTolerance * 1000.0);
    GEOM_FaceVolumes looseFaces;
    EXPECT_NEAR(Boolean::MeasureFaceVolumes(looseBox, looseFaces), 1000.0, 1e-9);
    EXPECT_NEAR(Boolean::VolumeOfSolids(loosePieces, looseFaces), Boolean::VolumeOfSolids(loosePieces), 1e-9);

    // A split that re-cuts its input's faces measures nothing.
    GEOMImpl_IBooleanOperations* boolean = Engine()->GetIBooleanOperations();
    const Handle(GEOM_Object) box = Engine()->GetI3DPrimOperations()->MakeBoxDXDYDZ(10, 10, 10);
    ASSERT_FALSE(boolean->MakeHalfPartition(box, PlaneFace(gp_Pnt(5, 5, 5), gp::DZ())).IsNull())
        << boolean->GetErrorCode();
    EXPECT_FALSE(box->GetValueVolume().has_value());
    EXPECT_TRUE(box->GetValueFaceVolumes().IsEmpty());
    // Loose pieces: a split that opens a crack wider than the shape's own
    // is measured; the volume and faces' shares then go with the object.
    struct Split {
        gp_Pnt at;
        gp_Dir normal;
        bool kept;
        bool areas;  // the faces' areas known after the measure's split
    };
    const std::vector<Split> splits = {Split{gp_Pnt(5, 5, 5), gp::DX(), true, false},
                                       Split{gp_Pnt(10 - 0.27, 5, 5), gp::DX(), false, true},
                                       Split{gp_Pnt(5, 5, 5), gp::DY(), true, true}};
    const Handle(GEOM_Object) loose = Wrap(looseBox);
    loose->SetValueChecked();
    for (std::size_t i = 0; i < splits.size(); ++i) {
        const Handle(GEOM_Object) cut = PlaneFace(splits[i].at, splits[i].normal);
        EXPECT_EQ(boolean->MakeHalfPartition(loose, cut).IsNull(), !splits[i].kept) << boolean->GetErrorCode();
        EXPECT_EQ(loose->GetValueVolume().has_value(), i > 0);
        EXPECT_EQ(loose->GetValueFaceVolumes().Extent(), i > 0 ? 6 : 0);
    }
    // The measure as the split runs it where the pieces are not shown to
    // re-cut the shape: the first time loose pieces are measured whole, the
    // second learns the areas its successors work with; each verdict as
    // measured whole.
    GEOM_FaceVolumes shares;
    const double looseVolume = Boolean::MeasureFaceVolumes(looseBox, shares, false);
    for (std::size_t i = 0; i < splits.size(); ++i) {
        const Handle(GEOM_Object) cut = PlaneFace(splits[i].at, splits[i].normal);
        std::string why;
        const TopoDS_Shape plain = Boolean::UncheckedHalfPartition(looseBox, TopoDS::Face(cut->GetValue()), why);
        ASSERT_GT(Boolean::PieceVolumeSlack(looseBox, plain), 0.1 * GEOMUtils::VolumeTolerance * 1000.0);
        EXPECT_EQ(Boolean::VolumeNotKept(looseBox, plain).empty(), splits[i].kept);
        EXPECT_EQ(Boolean::VolumeChangeNotKept(looseVolume, shares, looseBox, plain, i > 0).empty(), splits[i].kept);
        for (GEOM_FaceVolumes::Iterator it(shares); it.More(); it.Next()) {
            EXPECT_EQ(it.Value().withArea, splits[i].areas);
        }
    }
    loose->SetValue(BRepPrimAPI_MakeBox(10, 10, 20).Shape());
    EXPECT_FALSE(loose->GetValueVolume().has_value());
    EXPECT_TRUE(loose->GetValueFaceVolumes().IsEmpty());
}

// `solid` with its faces but the one at `skip` (none when -1), the one at
// `turn` turned over: a solid whose shell no longer closes, or bounds the
// wrong side of a face.
TopoDS_Shape ReshelledSolid(const TopoDS_Shape& solid, int skip, int turn) {
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    int i = 0;
    for (TopExp_Explorer face(solid, TopAbs_FACE); face.More(); face.Next(), ++i) {
        if (i == skip) continue;
        builder.Add(shell, i == turn ? face.Current().Reversed() : face.Current());
    }
    TopoDS_Solid made;
    builder.MakeSolid(made);
    builder.Add(made, shell);
    return made;
}

TEST(ModellingResultCheck, PiecesShownToRecutTheirShapeHoldItsVolume) {
    // Healthy splits of kit shapes and the sample parts: each that the
    // checker accepts is shown to re-cut the shape's faces (on as1_pe_203
    // askew, with an edge part on a copy of its circle turned the other way
    // round its axis; on Ventilator, faces of a torus), and each shown holds
    // the volume split.
    using Boolean = GEOMImpl_IBooleanOperations;
    int cases = 0;
    for (const BooleanPair& pair : HealthyPairs()) {
        const TopoDS_Shape shape = pair.object();
        const gp_Pnt centre = BoxCentre(shape);
        for (const gp_Dir& normal : {gp::DX(), gp::DY(), gp::DZ(), gp_Dir(1, 1, 1)}) {
            SCOPED_TRACE(pair.name + ", normal " + std::to_string(normal.X()) + " " + std::to_string(normal.Y()) +
                         " " + std::to_string(normal.Z()));
            std::string why;
            const TopoDS_Shape pieces =
                Boolean::UncheckedHalfPartition(shape, TopoDS::Face(PlaneFace(centre, normal)->GetValue()), why);
            ASSERT_FALSE(pieces.IsNull()) << why;
            if (!GEOM_ResultCheck::Invalid(pieces).empty()) continue;
            ++cases;
            const bool recut = Boolean::PiecesRecutShape(shape, pieces);
            EXPECT_TRUE(recut);
            if (recut) EXPECT_TRUE(HoldsVolume(shape, pieces));
        }
    }
    // Three in four of the sixteen splits of the kit shapes, and of as many
    // more of the sample parts where they are at hand, are accepted.
    EXPECT_GE(cases, SamplePairsAtHand() ? 24 : 12);

    // Pieces that do not re-cut the shape, each beside pieces that do.
    std::string why;
    auto split = [&why](const TopoDS_Shape& shape, const gp_Pnt& at, const gp_Dir& normal) {
        const TopoDS_Shape pieces =
            Boolean::UncheckedHalfPartition(shape, TopoDS::Face(PlaneFace(at, normal)->GetValue()), why);
        EXPECT_FALSE(pieces.IsNull()) << why;
        return pieces;
    };
    auto solids = [](const TopoDS_Shape& of) {
        std::vector<TopoDS_Shape> found;
        for (TopExp_Explorer solid(of, TopAbs_SOLID); solid.More(); solid.Next()) found.push_back(solid.Current());
        return found;
    };
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
    const TopoDS_Shape halves = split(box, gp_Pnt(5, 5, 5), gp::DX());
    const std::vector<TopoDS_Shape> half = solids(halves);
    ASSERT_EQ(half.size(), 2u);
    const TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0), 5).Shape();
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(3, 10).Shape();
    const TopoDS_Shape looseBox = WithLooseVertex(BRepPrimAPI_MakeBox(10, 10, 10).Shape(), gp_Pnt(10, 10, 10), 0.3);
    // Shapes split together, each with the pieces of its own solids: where
    // two touch, the splitter gives them one face, on the surface of one of
    // them (a plane, a cylinder), turned against the other's.
    auto together = [](const std::vector<TopoDS_Shape>& shapes, const gp_Pnt& at, const gp_Dir& normal) {
        TopTools_ListOfShape arguments, tools;
        for (const TopoDS_Shape& shape : shapes) arguments.Append(shape);
        tools.Append(PlaneFace(at, normal, 50)->GetValue());
        BRepAlgoAPI_Splitter splitter;
        splitter.SetArguments(arguments);
        splitter.SetTools(tools);
        splitter.Build();
        std::vector<TopoDS_Shape> images;
        for (const TopoDS_Shape& shape : shapes) {
            std::vector<TopoDS_Shape> pieces;
            for (TopExp_Explorer solid(shape, TopAbs_SOLID); solid.More(); solid.Next()) {
                for (TopTools_ListIteratorOfListOfShape it(splitter.Modified(solid.Current())); it.More(); it.Next()) {
                    pieces.push_back(it.Value());
                }
            }
            images.push_back(Compound(pieces));
        }
        return images;
    };
    const std::vector<TopoDS_Shape> touching =
        together({box, BRepPrimAPI_MakeBox(gp_Pnt(10, 2, 2), 10, 6, 6).Shape()}, gp_Pnt(5, 5, 5), gp::DZ());
    const TopoDS_Shape pin = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5, 5, -5), gp::DZ()), 3, 20).Shape();
    const TopoDS_Shape plate = BRepAlgoAPI_Cut(box, pin).Shape();
    const std::vector<TopoDS_Shape> pinned = together({plate, pin}, gp_Pnt(5, 5, 5), gp_Dir(1, 0.3, 0.2));
    struct Case {
        const char* name;
        TopoDS_Shape shape, pieces;
        bool shown;
    };
    const std::vector<Case> table = {
        {"a box in halves", box, halves, true},
        {"one half lost", box, Compound({half[0]}), false},
        {"one half twice", box, Compound({half[0], half[1], half[1]}), false},
        {"a half without one of its faces", box, Compound({half[0], ReshelledSolid(half[1], 0, -1)}), false},
        {"a half with a face turned over", box, Compound({half[0], ReshelledSolid(half[1], -1, 2)}), false},
        {"the halves of a taller box", box, split(BRepPrimAPI_MakeBox(10, 10, 10.001).Shape(), gp_Pnt(5, 5, 5), gp::DX()),
         false},
        {"a sphere in halves", sphere, split(sphere, gp_Pnt(0, 0, 1), gp::DZ()), true},
        {"a sphere and its surface once more", sphere, Compound({sphere, sphere}), false},
        {"a cylinder in halves", cylinder, split(cylinder, gp_Pnt(0, 0, 4), gp::DZ()), true},
        {"a cylinder twice, its circles covered twice", cylinder, Compound({cylinder, cylinder}), false},
        {"a loose box split away from its loose vertex", looseBox, split(looseBox, gp_Pnt(5, 5, 5), gp::DX()), true},
        {"a loose box split across its loose vertex's tolerance", looseBox,
         split(looseBox, gp_Pnt(10 - 0.27, 5, 5), gp::DX()), false},
        {"a box split with a box touching it", box, touching[0], true},
        {"a box split with a box touching it, a piece lost", box, Compound({solids(touching[0])[0]}), false},
        {"a plate split with the pin filling its hole", plate, pinned[0], true},
        {"a pin split with the plate around it", pin, pinned[1], true},
        {"a plate split with the pin filling its hole, a piece twice", plate,
         Compound({pinned[0], solids(pinned[0])[0]}), false},
    };
    for (const Case& c : table) {
        EXPECT_EQ(Boolean::PiecesRecutShape(c.shape, c.pieces), c.shown) << c.name;
    }
    // Every face of a piece left out, or turned over, in turn, on the kit
    // shapes and the sample parts split askew.
    for (const BooleanPair& pair : HealthyPairs()) {
        const TopoDS_Shape shape = pair.object();
        const TopoDS_Shape pieces = split(shape, BoxCentre(shape), gp_Dir(1, 1, 1));
        if (!Boolean::PiecesRecutShape(shape, pieces)) continue;
        std::vector<TopoDS_Shape> parts = solids(pieces);
        if (parts.empty()) continue;
        const TopoDS_Shape piece = parts[0];
        int faces = 0;
        for (TopExp_Explorer face(piece, TopAbs_FACE); face.More(); face.Next()) ++faces;
        for (int i = 0; i < faces; ++i) {
            for (const bool turn : {false, true}) {
                parts[0] = turn ? ReshelledSolid(piece, -1, i) : ReshelledSolid(piece, i, -1);
                EXPECT_FALSE(Boolean::PiecesRecutShape(shape, Compound(parts)))
                    << pair.name << ": face " << i << (turn ? " turned over" : " left out");
            }
        }
    }
}

TEST(ModellingResultCheck, OffsetVolumesMustMoveTheWayTheOffsetSays) {
    using GEOMImpl_PrimTools::OffsetVolumeFault;
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
    const TopoDS_Shape smaller = BRepPrimAPI_MakeBox(8, 8, 8).Shape();
    const TopoDS_Shape larger = BRepPrimAPI_MakeBox(12, 12, 12).Shape();
    EXPECT_EQ(OffsetVolumeFault(box, smaller, -1), "");
    EXPECT_EQ(OffsetVolumeFault(box, larger, 1), "");
    EXPECT_EQ(OffsetVolumeFault(box, box, -1), "");
    EXPECT_NE(OffsetVolumeFault(box, larger, -1).find("an inward offset grew the volume"), std::string::npos);
    EXPECT_NE(OffsetVolumeFault(box, smaller, 1).find("an outward offset shrank the volume"), std::string::npos);
    EXPECT_NE(OffsetVolumeFault(box, larger.Reversed(), 1).find("is not positive"), std::string::npos);
    // The offset of solids holds as many solids, whichever way it goes; a
    // face or shell keeps its own rule: nothing to judge.
    TopoDS_Face face;
    TopFace(box, face);
    TopoDS_Compound two;
    BRep_Builder builder;
    builder.MakeCompound(two);
    builder.Add(two, box);
    builder.Add(two, BRepPrimAPI_MakeBox(gp_Pnt(20, 0, 0), 10, 10, 10).Shape());
    EXPECT_EQ(OffsetVolumeFault(face, larger, -1), "");
    EXPECT_EQ(OffsetVolumeFault(face, face, 1), "");
    EXPECT_EQ(OffsetVolumeFault(two, two, 0), "");
    EXPECT_NE(OffsetVolumeFault(box, face, -1).find("the offset of 1 solid holds no solid"), std::string::npos);
    EXPECT_NE(OffsetVolumeFault(box, face, 0).find("holds no solid"), std::string::npos);
    EXPECT_NE(OffsetVolumeFault(two, larger, 1).find("the offset of 2 solids holds 1"), std::string::npos);
}

TEST(ModellingResultCheck, AnOffsetOfASolidThatFallsApartIsRefused) {
    // A box rounded at every edge (radius 2) and offset inwards by 2.5 with
    // its edges joined by pipes: Open CASCADE finishes and gives 6 loose
    // shells, no solid, each of which its checker accepts.
    GEOMImpl_I3DPrimOperations* prim = Engine()->GetI3DPrimOperations();
    GEOMImpl_ITransformOperations* transform = Engine()->GetITransformOperations();
    const Handle(GEOM_Object) rounded =
        Engine()->GetILocalOperations()->MakeFilletAll(prim->MakeBoxDXDYDZ(40, 30, 20), 2.0);
    ASSERT_FALSE(rounded.IsNull());
    BRepOffsetAPI_MakeOffsetShape plain;
    plain.PerformByJoin(SoleSolid(rounded->GetValue()), -2.5, 1e-7, BRepOffset_Skin, false, false, GeomAbs_Arc);
    ASSERT_TRUE(plain.IsDone());
    ASSERT_EQ(Count(plain.Shape(), TopAbs_SOLID), 0);
    ASSERT_TRUE(BRepCheck_Analyzer(plain.Shape()).IsValid());

    const std::string before = Bytes(rounded->GetValue());
    struct Case {
        const char* name;
        std::function<Handle(GEOM_Object)()> run;
    };
    const std::vector<Case> cases = {
        {"OffsetShapeCopy", [&] { return transform->OffsetShapeCopy(rounded, -2.5, true); }},
        {"OffsetShape", [&] { return transform->OffsetShape(rounded, -2.5, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        const Handle(GEOM_Object) result = c.run();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(result.IsNull());
        EXPECT_EQ(Code(transform->GetErrorCode()),
                  std::string(c.name) +
                      ": Result shape is not valid (the offset of 1 solid holds no solid (6 shells, 6 faces))");
        EXPECT_EQ(log.find("[ERROR]"), log.rfind("[ERROR]")) << log;
        EXPECT_NE(log.find(c.name), std::string::npos) << log;
        EXPECT_EQ(Bytes(rounded->GetValue()), before);
    }
    // The same solid offset less far, or outwards, or without the pipes,
    // keeps its solid.
    for (const auto& [offset, pipes] : std::vector<std::pair<double, bool>>{{-1.0, true}, {2.0, true}, {-2.5, false}}) {
        const Handle(GEOM_Object) kept = transform->OffsetShapeCopy(rounded, offset, pipes);
        ASSERT_FALSE(kept.IsNull()) << offset << " " << transform->GetErrorCode();
        EXPECT_EQ(Count(kept->GetValue(), TopAbs_SOLID), 1);
    }
}

}  // namespace
