// The STEP plug-in: export and re-import, whole-file and hierarchical import
// of the sample parts, failures.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <iostream>
#include <sstream>
#include <atomic>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBndLib.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Surface.hxx>
#include <TopLoc_Location.hxx>
#include <gp_Trsf.hxx>
#include <TopoDS_Face.hxx>
#include <BRep_Builder.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <Interface_Static.hxx>
#include <OSD_Parallel.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Reader.hxx>
#include <StepBasic_Product.hxx>
#include <StepData_StepModel.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <gtest/gtest.h>

#include "core/tests/StepSamples.h"
#include "geomkit/tests/GeomKitTestSupport.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/IsolatedRead.h"
#include "geomkit/STEPPlugin_AssemblyImportDriver.h"
#include "geomkit/STEPPlugin_ExportDriver.h"
#include "geomkit/STEPPlugin_IOperations.h"
#include "geomkit/STEPPlugin_ResultCheck.h"
#include "geomkit/GEOM_ResultCheck.h"

namespace {

std::string DataFile(const char* name) { return VornTest::StepSample(name); }

void TightBox(const TopoDS_Shape& shape, double out[6]) {
    Bnd_Box box;
    BRepBndLib::AddOptimal(shape, box, false, false);
    box.Get(out[0], out[1], out[2], out[3], out[4], out[5]);
}

std::string TempPath(const char* name) {
    return kittest::ScratchPath(name);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

int Faces(const TopoDS_Shape& shape) {
    int n = 0;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
        ++n;
    }
    return n;
}

double Volume(const TopoDS_Shape& shape) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    return props.Mass();
}

// The plain translation in this process, as the reference of an import.
TopoDS_Shape Translated(const std::string& path) {
    STEPControl_Controller::Init();
    STEPControl_Reader reader;
    EXPECT_EQ(reader.ReadFile(path.c_str()), IFSelect_RetDone) << path;
    reader.TransferRoots();
    return reader.OneShape();
}

class StepPluginTest : public ::testing::Test {
protected:
    StepPluginTest() : engine(GEOMImpl_Gen::GetGeometryEngine()), step(engine) {}
    GEOMImpl_Gen* engine;
    STEPPlugin_IOperations step;
};

TEST_F(StepPluginTest, ExportedBoxReimportsWithTheSameBoundingBox) {
    TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(-1.5, 2.0, 3.25), gp_Pnt(10.0, 20.5, 30.0)).Shape();
    Handle(GEOM_Object) object = step._copyShape(box);
    ASSERT_FALSE(object.IsNull());
    const std::string path = TempPath("box.step");
    // An existing file is replaced.
    { std::ofstream(path) << "not a step file"; }
    step.ExportSTEP(object, path.c_str(), STEPPlugin_IOperations::LengthUnit_Millimeter);
    ASSERT_TRUE(step.IsDone()) << step.GetErrorCode();
    {
        std::ifstream written(path);
        const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find("not a step file"), std::string::npos) << "the old file is replaced";
        EXPECT_NE(text.find("SI_UNIT(.MILLI.,.METRE.)"), std::string::npos) << "unit 1 writes millimetres";
    }

    Handle(GEOM_Object) imported;
    Handle(TColStd_HSequenceOfTransient) objects = step.ImportSTEP(imported, path.c_str(), true, false);
    ASSERT_TRUE(step.IsDone()) << step.GetErrorCode();
    ASSERT_FALSE(imported.IsNull());
    ASSERT_FALSE(objects.IsNull());
    EXPECT_EQ(objects->Length(), 1);
    double expected[6], actual[6];
    TightBox(box, expected);
    TightBox(imported->GetValue(), actual);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-6) << "bound " << i;
    }
    std::remove(path.c_str());
}

TEST_F(StepPluginTest, ExportInMetresScalesTheFileNotTheReimportedShape) {
    STEPControl_Controller::Init();
    Handle(GEOM_Object) object = step._copyShape(BRepPrimAPI_MakeBox(100.0, 200.0, 300.0).Shape());
    const std::string path = TempPath("box_m.step");
    const TCollection_AsciiString unitBefore = Interface_Static::CVal("write.step.unit");
    step.ExportSTEP(object, path.c_str(), STEPPlugin_IOperations::LengthUnit_Meter);
    ASSERT_TRUE(step.IsDone()) << step.GetErrorCode();
    EXPECT_EQ(TCollection_AsciiString(Interface_Static::CVal("write.step.unit")), unitBefore)
        << "the translator settings are restored";
    std::ifstream written(path);
    const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("SI_UNIT($,.METRE.)"), std::string::npos) << "lengths are written in metres";
    Handle(GEOM_Object) imported;
    step.ImportSTEP(imported, path.c_str(), true, false);
    ASSERT_FALSE(imported.IsNull());
    double b[6];
    TightBox(imported->GetValue(), b);
    EXPECT_NEAR(b[3] - b[0], 100.0, 1e-6);
    EXPECT_NEAR(b[5] - b[2], 300.0, 1e-6);
    // Keeping the file's own unit gives the box in metres.
    Handle(GEOM_Object) inMetres;
    step.ImportSTEP(inMetres, path.c_str(), false, false);
    ASSERT_FALSE(inMetres.IsNull()) << step.GetErrorCode();
    TightBox(inMetres->GetValue(), b);
    EXPECT_NEAR(b[3] - b[0], 0.1, 1e-9);
    std::remove(path.c_str());
}

TEST_F(StepPluginTest, TranslatorPrintsNothingOnStandardOutput) {
    VORN_NEEDS_STEP_SAMPLES("as1_pe_203.stp");
    Handle(GEOM_Object) object = step._copyShape(BRepPrimAPI_MakeBox(1.0, 1.0, 1.0).Shape());
    const std::string path = TempPath("quiet.step");
    ::testing::internal::CaptureStdout();
    step.ExportSTEP(object, path.c_str(), 1);
    Handle(GEOM_Object) imported;
    step.ImportSTEP(imported, path.c_str(), true, false);
    bool flags[STEPPlugin_IOperations::MaxHierarchyEntries] = {};
    Handle(TColStd_HSequenceOfTransient) objects;
    std::vector<std::string> names, paths;
    step.ImportSTEPByHierarchy(DataFile("as1_pe_203.stp").c_str(), flags, objects, names, paths, true);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "");
    EXPECT_FALSE(imported.IsNull());
    std::remove(path.c_str());
}

TEST_F(StepPluginTest, SamplePartsImportAsValidShapes) {
    VORN_NEEDS_STEP_SAMPLES("as1_pe_203.stp", "face_recognition_sample_part.stp", "splinecage.stp",
                            "Ventilator.stp");
    for (const char* name : {"as1_pe_203.stp", "face_recognition_sample_part.stp", "splinecage.stp",
                             "Ventilator.stp"}) {
        Handle(GEOM_Object) imported;
        step.ImportSTEP(imported, DataFile(name).c_str(), true, false);
        ASSERT_TRUE(step.IsDone()) << name << ": " << step.GetErrorCode();
        ASSERT_FALSE(imported.IsNull()) << name;
        BRepCheck_Analyzer analyzer(imported->GetValue());
        EXPECT_TRUE(analyzer.IsValid()) << name;
    }
}

TEST_F(StepPluginTest, HierarchyGivesOneNamedObjectPerProduct) {
    VORN_NEEDS_STEP_SAMPLES("as1_pe_203.stp");
    bool flags[STEPPlugin_IOperations::MaxHierarchyEntries] = {};
    Handle(TColStd_HSequenceOfTransient) objects = new TColStd_HSequenceOfTransient();
    std::vector<std::string> names, paths;
    const unsigned short n = step.ImportSTEPByHierarchy(DataFile("as1_pe_203.stp").c_str(), flags,
                                                        objects, names, paths, true);
    ASSERT_TRUE(step.IsDone()) << step.GetErrorCode();
    ASSERT_EQ(n, 9);
    ASSERT_EQ(objects->Length(), 9);
    ASSERT_EQ(names.size(), 9u);
    ASSERT_EQ(paths.size(), 9u);
    std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), 9u);
    int assemblies = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_FALSE(names[i].empty()) << i;
        Handle(GEOM_Object) object = Handle(GEOM_Object)::DownCast(objects->Value(i + 1));
        ASSERT_FALSE(object.IsNull()) << names[i];
        EXPECT_FALSE(object->GetValue().IsNull()) << names[i];
        EXPECT_EQ(object->GetName(), TCollection_AsciiString(names[i].c_str()));
        // The path ends with the entry's own name and starts at the root product.
        EXPECT_EQ(paths[i].rfind(names[i]), paths[i].size() - names[i].size()) << paths[i];
        EXPECT_EQ(paths[i].rfind(names[0], 0), 0u) << paths[i];
        assemblies += flags[i] ? 1 : 0;
    }
    EXPECT_TRUE(flags[0]) << "the root of the file is an assembly";
    EXPECT_GT(assemblies, 1);
    EXPECT_LT(assemblies, 9);
}

TEST_F(StepPluginTest, MissingFilesAndNullObjectsFailCleanly) {
    Handle(GEOM_Object) imported = step._copyShape(BRepPrimAPI_MakeBox(1.0, 1.0, 1.0).Shape());
    Handle(TColStd_HSequenceOfTransient) objects =
        step.ImportSTEP(imported, "/nonexistent/dir/none.step", true, false);
    EXPECT_FALSE(step.IsDone());
    EXPECT_TRUE(imported.IsNull()) << "the output handle is always written";
    ASSERT_FALSE(objects.IsNull());
    EXPECT_EQ(objects->Length(), 0);

    Handle(TColStd_HSequenceOfTransient) hierarchy;
    std::vector<std::string> names, paths;
    EXPECT_EQ(step.ImportSTEPByHierarchy("/nonexistent/none.step", nullptr, hierarchy, names, paths, true), 0);
    EXPECT_FALSE(step.IsDone());
    EXPECT_FALSE(hierarchy.IsNull());
    EXPECT_TRUE(names.empty());

    // A file that is not STEP.
    const std::string junk = TempPath("junk.step");
    { std::ofstream(junk) << "hello"; }
    step.ImportSTEP(imported, junk.c_str(), true, false);
    EXPECT_FALSE(step.IsDone());
    EXPECT_TRUE(imported.IsNull());
    std::remove(junk.c_str());

    step.ExportSTEP(Handle(GEOM_Object)(), TempPath("null.step").c_str(), 1);
    EXPECT_FALSE(step.IsDone());
    step.ExportSTEP(step._copyShape(BRepPrimAPI_MakeBox(1.0, 1.0, 1.0).Shape()),
                    "/nonexistent/dir/out.step", 1);
    EXPECT_FALSE(step.IsDone());
    EXPECT_TRUE(step._copyShape(TopoDS_Shape()).IsNull());
}

TEST_F(StepPluginTest, DamagedFilesFailWithAReasonNamingTheFile) {
    VORN_NEEDS_STEP_SAMPLES("as1_pe_203.stp", "face_recognition_sample_part.stp");
    struct Case {
        const char* name;
        const char* source;
        std::function<void(std::string&)> damage;
        const char* reason;
    };
    auto replace = [](const char* from, const char* to) {
        return [=](std::string& text) {
            const std::size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, std::string(from).size(), to);
        };
    };
    const std::vector<Case> cases = {
        // One flipped byte in "#397=TRIMMED_CURVE('Line14',...": the
        // translator faults on it.
        {"flipped byte", "face_recognition_sample_part.stp",
         [](std::string& text) { text[16716] ^= 0x01; }, "crashed"},
        {"NAN coordinate", "as1_pe_203.stp",
         replace("CARTESIAN_POINT('',(4.E1,-2.E1,-7.5E1))", "CARTESIAN_POINT('',(4.E1,NAN,-7.5E1))"), "not finite"},
        {"overflowing coordinate", "face_recognition_sample_part.stp",
         replace("CARTESIAN_POINT('',(", "CARTESIAN_POINT('',(1.E999,"), "not finite"},
        {"cut in half", "as1_pe_203.stp", [](std::string& text) { text.resize(text.size() / 2); },
         "Cannot read"},
    };
    for (const Case& c : cases) {
        std::string text = ReadAll(DataFile(c.source));
        c.damage(text);
        const std::string path = TempPath((std::string(c.name) + ".stp").c_str());
        WriteAll(path, text);

        Handle(GEOM_Object) imported;
        Handle(TColStd_HSequenceOfTransient) objects = step.ImportSTEP(imported, path.c_str(), true, true);
        EXPECT_TRUE(imported.IsNull()) << c.name;
        EXPECT_EQ(objects->Length(), 0) << c.name;
        EXPECT_FALSE(step.IsDone()) << c.name;
        const std::string whole = step.GetErrorCode();
        EXPECT_NE(whole.find(path), std::string::npos) << c.name << ": " << whole;
        EXPECT_NE(whole.find(c.reason), std::string::npos) << c.name << ": " << whole;

        Handle(TColStd_HSequenceOfTransient) hierarchy;
        std::vector<std::string> names, paths;
        bool flags[4] = {};
        EXPECT_EQ(step.ImportSTEPByHierarchy(path.c_str(), flags, hierarchy, names, paths, true), 0) << c.name;
        EXPECT_EQ(hierarchy->Length(), 0) << c.name;
        EXPECT_TRUE(names.empty() && paths.empty()) << c.name;
        const std::string tree = step.GetErrorCode();
        EXPECT_NE(tree.find(path), std::string::npos) << c.name << ": " << tree;
        EXPECT_NE(tree.find(c.reason), std::string::npos) << c.name << ": " << tree;
        std::remove(path.c_str());
    }
    // The engine is unharmed: a healthy file imports exactly as the plain
    // translation gives it.
    const TopoDS_Shape reference = Translated(DataFile("face_recognition_sample_part.stp"));
    Handle(GEOM_Object) healthy;
    step.ImportSTEP(healthy, DataFile("face_recognition_sample_part.stp").c_str(), true, false);
    ASSERT_TRUE(step.IsDone()) << step.GetErrorCode();
    EXPECT_EQ(Faces(healthy->GetValue()), 23);
    EXPECT_EQ(Volume(healthy->GetValue()), Volume(reference));
}

TEST_F(StepPluginTest, ImportsAfterParallelWorkMatchThePlainTranslation) {
    VORN_NEEDS_STEP_SAMPLES("Ventilator.stp", "as1_pe_203.stp", "splinecage.stp");
    // Worker threads of the kernel's thread pool are alive in this process;
    // the import's child process has none and must not wait for them.
    BRepMesh_IncrementalMesh(BRepPrimAPI_MakeSphere(10.0).Shape(), 0.01, false, 0.5, true);
    std::atomic<int> sum{0};
    OSD_Parallel::For(0, 1000, [&](int i) { sum += i; });
    ASSERT_EQ(sum.load(), 499500);

    for (const char* name : {"Ventilator.stp", "as1_pe_203.stp", "splinecage.stp"}) {
        const TopoDS_Shape reference = Translated(DataFile(name));
        Handle(GEOM_Object) imported;
        Handle(TColStd_HSequenceOfTransient) objects = step.ImportSTEP(imported, DataFile(name).c_str(), true, true);
        ASSERT_TRUE(step.IsDone()) << name << ": " << step.GetErrorCode();
        const TopoDS_Shape shape = imported->GetValue();
        EXPECT_EQ(Faces(shape), Faces(reference)) << name;
        EXPECT_EQ(Volume(shape), Volume(reference)) << name;
        double a[6], b[6];
        TightBox(shape, a);
        TightBox(reference, b);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(a[i], b[i]) << name << " bound " << i;
        }
        int components = 0;
        for (TopoDS_Iterator it(reference); it.More(); it.Next()) {
            ++components;
        }
        EXPECT_EQ(objects->Length(), 1 + (reference.ShapeType() == TopAbs_COMPOUND ? components : 0)) << name;
    }
}

TEST_F(StepPluginTest, AProductTheTranslatorDropsIsNamed) {
    VORN_NEEDS_STEP_SAMPLES("as1_pe_203.stp");
    // The nut's solid refers to a product where its shell belongs: the
    // translator leaves the solid out and says nothing.
    std::string text = ReadAll(DataFile("as1_pe_203.stp"));
    const std::string from = "#2263=MANIFOLD_SOLID_BREP('',#2262);";
    ASSERT_NE(text.find(from), std::string::npos);
    text.replace(text.find(from), from.size(), "#2263=MANIFOLD_SOLID_BREP('',#2308);");
    const std::string path = TempPath("lost_nut.stp");
    WriteAll(path, text);

    Handle(GEOM_Object) imported;
    step.ImportSTEP(imported, path.c_str(), true, false);
    ASSERT_FALSE(imported.IsNull()) << "the other products are kept";
    EXPECT_FALSE(step.IsDone());
    EXPECT_NE(std::string(step.GetErrorCode()).find("products not transferred: 'NUT'"), std::string::npos)
        << step.GetErrorCode();

    bool flags[STEPPlugin_IOperations::MaxHierarchyEntries] = {};
    Handle(TColStd_HSequenceOfTransient) objects;
    std::vector<std::string> names, paths;
    EXPECT_EQ(step.ImportSTEPByHierarchy(path.c_str(), flags, objects, names, paths, true), 9);
    EXPECT_FALSE(step.IsDone());
    EXPECT_NE(std::string(step.GetErrorCode()).find("'NUT'"), std::string::npos) << step.GetErrorCode();
    std::remove(path.c_str());
}

// Open CASCADE's writer writes an empty compound inside an assembly as a
// product whose shape representation holds a placement only: empty by
// declaration, returned empty and not counted as lost. A product of that
// kind that declares a solid, directly or through a related representation,
// and loses it is still no success.
TEST_F(StepPluginTest, AProductDeclaredEmptyIsNoLostProduct) {
    TopoDS_Compound parts, empty;
    BRep_Builder builder;
    builder.MakeCompound(parts);
    builder.MakeCompound(empty);
    builder.Add(parts, BRepPrimAPI_MakeBox(10.0, 20.0, 30.0).Shape());
    builder.Add(parts, empty);
    const std::string path = TempPath("with_empty.stp");
    step.ExportSTEP(step._copyShape(parts), path.c_str(), STEPPlugin_IOperations::LengthUnit_Millimeter);
    ASSERT_TRUE(step.IsDone()) << step.GetErrorCode();
    const std::string written = ReadAll(path);
    // The empty product's representation: "#N = SHAPE_REPRESENTATION('',(#P),#C);"
    // with #P the placement.
    const std::size_t at = written.rfind("SHAPE_REPRESENTATION('',(");
    ASSERT_NE(at, std::string::npos);
    const std::size_t items = at + std::string("SHAPE_REPRESENTATION('',(").size();
    const std::size_t itemsEnd = written.find(')', items);
    const std::string placement = written.substr(items, itemsEnd - items);
    ASSERT_EQ(placement.find(','), std::string::npos) << "one item: " << placement;
    ASSERT_NE(written.find(placement + " = AXIS2_PLACEMENT_3D"), std::string::npos) << placement;
    const std::size_t ident = written.rfind('#', at);
    const std::string representation = written.substr(ident, written.find(' ', ident) - ident);
    const std::string context = written.substr(itemsEnd + 2, written.find(')', itemsEnd + 2) - itemsEnd - 2);
    // A solid whose shell is a placement: the translator cannot build it.
    const std::string lostSolid = "#900001 = MANIFOLD_SOLID_BREP('',#900002);\n#900002 = CLOSED_SHELL('',());\n";
    const std::size_t end = written.find("ENDSEC;", written.find("DATA;"));

    struct Row {
        const char* name;
        std::string text;
        bool done;
    };
    std::string declaresASolid = written;
    declaresASolid.replace(itemsEnd, 0, ",#900001");
    std::string relatedSolid = written;
    relatedSolid.insert(end, lostSolid + "#900003 = ADVANCED_BREP_SHAPE_REPRESENTATION('',(" + placement +
                                 ",#900001)," + context + ");\n#900004 = SHAPE_REPRESENTATION_RELATIONSHIP('',''," +
                                 representation + ",#900003);\n");
    declaresASolid.insert(declaresASolid.find("ENDSEC;", declaresASolid.find("DATA;")), lostSolid);
    const Row rows[] = {
        {"as written", written, true},
        {"declaring a solid it lost", declaresASolid, false},
        {"related to a representation of a solid it lost", relatedSolid, false},
    };
    for (const Row& row : rows) {
        WriteAll(path, row.text);
        bool flags[STEPPlugin_IOperations::MaxHierarchyEntries] = {};
        Handle(TColStd_HSequenceOfTransient) objects;
        std::vector<std::string> names, paths;
        const unsigned short n = step.ImportSTEPByHierarchy(path.c_str(), flags, objects, names, paths, true);
        EXPECT_EQ(step.IsDone(), row.done) << row.name << ": " << step.GetErrorCode();
        if (!row.done) {
            EXPECT_NE(std::string(step.GetErrorCode()).find("products without a shape"), std::string::npos)
                << row.name << ": " << step.GetErrorCode();
        }
        ASSERT_EQ(n, 3) << row.name << ": " << step.GetErrorCode();
        int empties = 0;
        for (int i = 1; i <= objects->Length(); ++i) {
            Handle(GEOM_Object) object = Handle(GEOM_Object)::DownCast(objects->Value(i));
            ASSERT_FALSE(object.IsNull()) << row.name << " " << names[i - 1];
            empties += TopExp_Explorer(object->GetValue(), TopAbs_VERTEX).More() ? 0 : 1;
        }
        EXPECT_EQ(empties, 1) << row.name << ": the empty product comes back empty";
    }
    std::remove(path.c_str());
}

// A kit-made part (a box with a hole: 1 solid, 7 faces, 15 edges) written
// with our own STEP export, as the text of its file.
std::string ExportedPart(STEPPlugin_IOperations& step, const std::string& path,
                         int unit = STEPPlugin_IOperations::LengthUnit_Millimeter) {
    const TopoDS_Shape part =
        BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(10.0, 20.0, 30.0).Shape(),
                        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5.0, 5.0, -1.0), gp::DZ()), 2.0, 40.0).Shape())
            .Shape();
    step.ExportSTEP(step._copyShape(part), path.c_str(), unit);
    EXPECT_TRUE(step.IsDone()) << step.GetErrorCode();
    return ReadAll(path);
}

// A kit-made assembly of two parts (the part above and a cube of 5 placed
// 50 along x), written as an assembly of products in the given unit.
std::string ExportedAssembly(STEPPlugin_IOperations& step, const std::string& path, int unit) {
    TopoDS_Compound both;
    BRep_Builder builder;
    builder.MakeCompound(both);
    builder.Add(both, BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(10.0, 20.0, 30.0).Shape(),
                                      BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5.0, 5.0, -1.0), gp::DZ()), 2.0, 40.0)
                                          .Shape())
                          .Shape());
    gp_Trsf along;
    along.SetTranslation(gp_Vec(50.0, 0.0, 0.0));
    builder.Add(both, BRepPrimAPI_MakeBox(5.0, 5.0, 5.0).Shape().Moved(TopLoc_Location(along)));
    const int before = Interface_Static::IVal("write.step.assembly");
    Interface_Static::SetIVal("write.step.assembly", 1);
    step.ExportSTEP(step._copyShape(both), path.c_str(), unit);
    Interface_Static::SetIVal("write.step.assembly", before);
    EXPECT_TRUE(step.IsDone()) << step.GetErrorCode();
    const std::string text = ReadAll(path);
    EXPECT_NE(text.find("NEXT_ASSEMBLY_USAGE_OCCURRENCE"), std::string::npos);
    return text;
}

// What an import of a file gave, whole or by hierarchy: whether it is done,
// what it said (the warning of a whole import, else the error), and the
// faces and volume of the whole shape (by hierarchy: of the first entry, the
// root of the tree).
struct Imported {
    bool done = false;
    std::string said;
    int faces = -1;
    double volume = 0.0;
    std::vector<double> box = std::vector<double>(6, 0.0);  // the tight bounding box
};

Imported ImportWhole(STEPPlugin_IOperations& step, const std::string& path) {
    Handle(GEOM_Object) object;
    step.ImportSTEP(object, path.c_str(), true, false);
    Imported got{step.IsDone(), step.IsDone() ? step.GetRepairs() : std::string(step.GetErrorCode())};
    if (!object.IsNull()) {
        got.faces = Faces(object->GetValue());
        got.volume = Volume(object->GetValue());
        TightBox(object->GetValue(), got.box.data());
    }
    return got;
}

Imported ImportTree(STEPPlugin_IOperations& step, const std::string& path) {
    static bool flags[STEPPlugin_IOperations::MaxHierarchyEntries];
    Handle(TColStd_HSequenceOfTransient) objects;
    std::vector<std::string> names, paths;
    const unsigned short entries = step.ImportSTEPByHierarchy(path.c_str(), flags, objects, names, paths, true);
    Imported got{step.IsDone(), step.IsDone() ? step.GetRepairs() : std::string(step.GetErrorCode())};
    if (entries > 0 && !Handle(GEOM_Object)::DownCast(objects->Value(1)).IsNull()) {
        const TopoDS_Shape root = Handle(GEOM_Object)::DownCast(objects->Value(1))->GetValue();
        got.faces = Faces(root);
        got.volume = Volume(root);
        TightBox(root, got.box.data());
    }
    return got;
}

// The text with every empty name of an instance ("#12 = CARTESIAN_POINT('',")
// written as $, the way some writers leave names unset.
std::string WithUnsetNames(const std::string& text) {
    return std::regex_replace(text, std::regex("(#[0-9]+ *= *[A-Z_0-9]+ *\\( *)''"), "$1$$");
}

// The text with the instance `#id = ...;` taken out.
std::string Without(const std::string& text, const std::string& instance) {
    const std::size_t at = text.find("\n" + instance + " =");
    EXPECT_NE(at, std::string::npos) << instance;
    return at == std::string::npos ? text : text.substr(0, at + 1) + text.substr(text.find(";\n", at) + 2);
}

// Names the file writes as $ (not quoted strings) are read as empty names:
// the geometry comes back whole, a success with what was repaired for one
// warning. A file that loses geometry as well stays partial and names the
// geometry lost, not the names.
TEST_F(StepPluginTest, NamesWrittenAsDollarAreRepairedNotLost) {
    const std::string path = TempPath("unset_names.stp");
    const std::string written = ExportedPart(step, path);
    const std::string unset = WithUnsetNames(written);
    ASSERT_GT(std::count(unset.begin(), unset.end(), '$'), 300);
    // The same with one face's surface gone: that face cannot be read.
    const std::regex face("#([0-9]+) = ADVANCED_FACE\\(\\$,\\(#[0-9]+\\),#([0-9]+),");
    std::smatch first;
    ASSERT_TRUE(std::regex_search(unset, first, face));
    const std::string lostFace = Without(unset, "#" + first[2].str());

    struct Row {
        const char* name;
        std::string text;
        bool done;
        const char* says;  // in the warning (done) or the error
    };
    const Row rows[] = {
        {"as written", written, true, ""},
        {"names written as $", unset, true, "texts of the geometry"},
        {"names written as $ and a face lost", lostFace, false, "imported in part: 1 of 7 faces could not be read"},
    };
    const TopoDS_Shape reference = Translated(path);
    for (const Row& row : rows) {
        WriteAll(path, row.text);
        Handle(GEOM_Object) imported;
        step.ImportSTEP(imported, path.c_str(), true, false);
        ASSERT_FALSE(imported.IsNull()) << row.name << ": " << step.GetErrorCode();
        EXPECT_EQ(step.IsDone(), row.done) << row.name << ": " << step.GetErrorCode();
        const std::string said = row.done ? step.GetRepairs() : std::string(step.GetErrorCode());
        if (*row.says == '\0') {
            EXPECT_EQ(said, "") << row.name;
        } else {
            EXPECT_NE(said.find(row.says), std::string::npos) << row.name << ": " << said;
            EXPECT_NE(said.find(path), std::string::npos) << row.name << ": " << said;
            // The names repaired are not named among what was lost.
            EXPECT_EQ(said.find(row.done ? "could not be read" : "texts"), std::string::npos) << row.name << ": " << said;
        }
        if (row.done) {
            EXPECT_EQ(Faces(imported->GetValue()), Faces(reference)) << row.name;
            EXPECT_EQ(Volume(imported->GetValue()), Volume(reference)) << row.name;
        } else {
            EXPECT_EQ(step.GetRepairs(), "") << row.name;
        }

        bool flags[STEPPlugin_IOperations::MaxHierarchyEntries] = {};
        Handle(TColStd_HSequenceOfTransient) objects;
        std::vector<std::string> names, paths;
        EXPECT_EQ(step.ImportSTEPByHierarchy(path.c_str(), flags, objects, names, paths, true), 1) << row.name;
        EXPECT_EQ(step.IsDone(), row.done) << row.name << ": " << step.GetErrorCode();
        const std::string tree = row.done ? step.GetRepairs() : std::string(step.GetErrorCode());
        EXPECT_NE(tree.find(row.says), std::string::npos) << row.name << ": " << tree;
    }
    std::remove(path.c_str());
}

// Expects each of `words` in what an import said, and none of `absent`.
void ExpectSaid(const std::string& said, const std::vector<std::string>& words, const char* name,
                const std::vector<std::string>& absent = {}) {
    for (const std::string& w : words) {
        EXPECT_NE(said.find(w), std::string::npos) << name << ": " << said;
    }
    for (const std::string& w : absent) {
        EXPECT_EQ(said.find(w), std::string::npos) << name << ": " << said;
    }
}

// The text with the one match of `pattern` replaced (as std::regex_replace
// writes `replacement`).
std::string Edited(const std::string& text, const std::string& pattern, const std::string& replacement) {
    const std::regex expression(pattern);
    const auto matches = std::distance(std::sregex_iterator(text.begin(), text.end(), expression), std::sregex_iterator());
    EXPECT_EQ(matches, 1) << pattern;
    return std::regex_replace(text, expression, replacement);
}

// The largest instance number of a STEP text.
long long LastId(const std::string& text) {
    long long last = 0;
    const std::regex instance("\n#([0-9]+) *=");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), instance); it != std::sregex_iterator(); ++it) {
        last = std::max(last, std::stoll((*it)[1].str()));
    }
    return last;
}

// The text with its length unit, millimetres, written as an inch: a
// conversion-based unit whose complex instance begins with `parts`, in which
// #F stands for its factor (25.4 mm).
std::string InInches(const std::string& text, std::string parts) {
    const std::string id = "#" + std::to_string(LastId(text) + 1);
    const std::string dimensions = "#" + std::to_string(LastId(text) + 2);
    const std::string millimetre = "#" + std::to_string(LastId(text) + 3);
    if (const std::size_t at = parts.find("#F"); at != std::string::npos) {
        parts.replace(at, 2, id);
    }
    return Edited(text, "(#[0-9]+) = \\( LENGTH_UNIT\\(\\) NAMED_UNIT\\(\\*\\) SI_UNIT\\(\\.MILLI\\.,\\.METRE\\.\\) \\);",
                  "$1 = ( " + parts + " NAMED_UNIT(" + dimensions + ") );\n" + id +
                      " = LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25.4)," + millimetre + ");\n" + dimensions +
                      " = DIMENSIONAL_EXPONENTS(1.,0.,0.,0.,0.,0.,0.);\n" + millimetre +
                      " = ( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) );");
}

// The part with a curve set beside its solid whose first curve is cut short
// after its first trim: the parser reads the next instance (the line of the
// second curve) into it, and plain Open CASCADE's translator crashes on the
// curves it made of them. `line` is set to the line of the file the parser
// complains about.
std::string WithACurveCutShort(const std::string& text, int& line) {
    const long long n = LastId(text);
    auto id = [n](int k) { return "#" + std::to_string(n + k); };
    const std::string head = Edited(text, "ADVANCED_BREP_SHAPE_REPRESENTATION\\('',\\(",
                                    "ADVANCED_BREP_SHAPE_REPRESENTATION('',(" + id(1) + ",");
    const std::size_t end = head.rfind("ENDSEC;");
    line = 1 + static_cast<int>(std::count(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(end), '\n')) + 3;
    return head.substr(0, end) + id(1) + " = GEOMETRIC_CURVE_SET('',(" + id(2) + "," + id(3) + "));\n" + id(3) +
           " = TRIMMED_CURVE(''," + id(5) + ",(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(1.)),.T.,.PARAMETER.);\n" +
           id(2) + " = TRIMMED_CURVE(''," + id(4) + ",(PARAMETER_VALUE(0.)),\n" + id(5) + " = LINE(''," + id(6) +
           "," + id(7) + ");\n" + id(4) + " = LINE(''," + id(6) + "," + id(7) + ");\n" + id(6) +
           " = CARTESIAN_POINT('',(0.,0.,20.));\n" + id(7) + " = VECTOR(''," + id(8) + ",1.);\n" + id(8) +
           " = DIRECTION('',(1.,0.,0.));\n" + head.substr(end);
}

// A failure on what no geometry depends on (a product's data, a unit that
// no length or angle uses) loses nothing: the part comes back as plain Open
// CASCADE gives it, a success whose one warning names the entity and counts
// what came back; so does a radian the reader could not read (it takes
// radians). A length unit the reader drops is what every length depends on:
// the part comes back at the wrong scale, partial, and the error names the
// unit; so does a degree, where a cylinder's curves on its faces are angles.
// Never is a part that came back called lost.
TEST_F(StepPluginTest, WhatNoGeometryDependsOnIsRepairedAndALostUnitIsNamed) {
    const std::string path = TempPath("unused.stp");
    const std::string written = ExportedPart(step, path);
    struct Row {
        const char* name;
        std::string text;
        bool done;
        std::vector<std::string> says;  // in the warning (done) or the error; none: no warning
    };
    const std::vector<Row> rows = {
        {"as written", written, true, {}},
        {"in inches", InInches(written, "CONVERSION_BASED_UNIT('INCH',#F) LENGTH_UNIT()"), true, {}},
        {"a product definition of three parameters",
         Edited(written, "(= PRODUCT_DEFINITION\\('design','',#[0-9]+),#[0-9]+\\);", "$1);"), true,
         {"imported whole; the reader could not read what no geometry depends on, line ",
          "PRODUCT_DEFINITION): Count of Parameters is not 4 for product_definition",
          "all the file describes came back (1 solid, 1 shell, 7 faces and 15 edges)"}},
        {"a solid angle unit without its prefix", Edited(written, "SI_UNIT\\(\\$,\\.STERADIAN\\.\\)", "SI_UNIT(.STERADIAN.)"),
         true,
         {"imported whole; the reader could not read what no geometry depends on, line ",
          "(NAMED_UNIT SI_UNIT SOLID_ANGLE_UNIT)): Count of Parameters is not 2 for si_unit", "came back"}},
        {"a radian without its prefix", Edited(written, "SI_UNIT\\(\\$,\\.RADIAN\\.\\)", "SI_UNIT(.RADIAN.)"), true,
         {"imported whole; the reader could not read the plane angle unit (#", " SI_UNIT(.RADIAN.) at line ",
          ") and took its own, radians, which is the same: no angle changes (Count of Parameters is not 2"}},
        {"a degree without its factor",
         Edited(written, "\\( NAMED_UNIT\\(\\*\\) PLANE_ANGLE_UNIT\\(\\) SI_UNIT\\(\\$,\\.RADIAN\\.\\) \\)",
                "( CONVERSION_BASED_UNIT('DEGREE') NAMED_UNIT(*) PLANE_ANGLE_UNIT() )"),
         false,
         {"imported in part: the plane angle unit (#", " CONVERSION_BASED_UNIT 'DEGREE' at line ",
          "could not be read: every angle is off by its factor"}},
        {"the inch written with a bar", InInches(written, "CONVERSION_BASED_UNIT('INCH',#F) | LENGTH_UNIT()"), false,
         {"imported in part: the length unit (#", " CONVERSION_BASED_UNIT 'INCH' at line ",
          "could not be read: every length is off by its factor (Count of Parameters is not 3"}},
        {"the inch without its factor", InInches(written, "CONVERSION_BASED_UNIT('INCH') LENGTH_UNIT()"), false,
         {"imported in part: the length unit (#", "every length is off by its factor"}},
    };
    double millimetres = 0.0;
    for (const Row& row : rows) {
        WriteAll(path, row.text);
        const TopoDS_Shape plain = Translated(path);
        Handle(GEOM_Object) imported;
        step.ImportSTEP(imported, path.c_str(), true, false);
        ASSERT_FALSE(imported.IsNull()) << row.name << ": " << step.GetErrorCode();
        EXPECT_EQ(step.IsDone(), row.done) << row.name << ": " << step.GetErrorCode();
        EXPECT_EQ(Faces(imported->GetValue()), Faces(plain)) << row.name;
        EXPECT_EQ(Volume(imported->GetValue()), Volume(plain)) << row.name;
        millimetres = millimetres == 0.0 ? Volume(plain) : millimetres;
        // A dropped unit gives the part in millimetres, a read one in inches.
        const bool inches = row.done && row.text.find("'INCH'") != std::string::npos;
        EXPECT_NEAR(Volume(plain), millimetres * (inches ? 25.4 * 25.4 * 25.4 : 1.0), millimetres * 1e-9) << row.name;

        bool flags[STEPPlugin_IOperations::MaxHierarchyEntries] = {};
        Handle(TColStd_HSequenceOfTransient) objects;
        std::vector<std::string> names, paths;
        const std::string whole = row.done ? step.GetRepairs() : std::string(step.GetErrorCode());
        EXPECT_EQ(step.ImportSTEPByHierarchy(path.c_str(), flags, objects, names, paths, true), 1) << row.name;
        EXPECT_EQ(step.IsDone(), row.done) << row.name << ": " << step.GetErrorCode();
        const std::string tree = row.done ? step.GetRepairs() : std::string(step.GetErrorCode());
        for (const std::string& said : {whole, tree}) {
            EXPECT_EQ(said.empty(), row.says.empty()) << row.name << ": " << said;
            ExpectSaid(said, row.says, row.name);
            EXPECT_EQ(said.find("product shape"), std::string::npos) << row.name << ": " << said;
        }
    }
    std::remove(path.c_str());
}

// The real parts with their first product definition written with three
// parameters come back whole, as plain Open CASCADE gives them (an assembly
// with every component in its place), with the warning.
TEST_F(StepPluginTest, SamplePartsWithABrokenProductDefinitionComeBackWhole) {
    VORN_NEEDS_STEP_SAMPLES("as1_pe_203.stp", "face_recognition_sample_part.stp", "splinecage.stp");
    const std::string path = TempPath("product_definition.stp");
    for (const char* sample : {"as1_pe_203.stp", "face_recognition_sample_part.stp", "splinecage.stp"}) {
        const std::string text = ReadAll(DataFile(sample));
        std::smatch first;
        const std::regex definition("(= ?PRODUCT_DEFINITION ?\\([^;]*),#[0-9]+ ?\\);");
        ASSERT_TRUE(std::regex_search(text, first, definition)) << sample;
        WriteAll(path, first.prefix().str() + first[1].str() + ");" + first.suffix().str());
        const TopoDS_Shape healthy = Translated(DataFile(sample));
        const TopoDS_Shape plain = Translated(path);
        ASSERT_EQ(Faces(plain), Faces(healthy)) << sample;
        Handle(GEOM_Object) imported;
        step.ImportSTEP(imported, path.c_str(), true, false);
        ASSERT_FALSE(imported.IsNull()) << sample << ": " << step.GetErrorCode();
        EXPECT_TRUE(step.IsDone()) << sample << ": " << step.GetErrorCode();
        EXPECT_NE(step.GetRepairs().find("PRODUCT_DEFINITION): Count of Parameters is not 4"), std::string::npos)
            << sample << ": " << step.GetRepairs();
        EXPECT_EQ(Faces(imported->GetValue()), Faces(plain)) << sample;
        EXPECT_EQ(Volume(imported->GetValue()), Volume(plain)) << sample;
    }
    std::remove(path.c_str());
}

// The text with the context reference of its first shape representation
// that holds a B-rep written as `reference`.
std::string WithContext(const std::string& text, const std::string& reference) {
    std::smatch first;
    const std::regex representation("(ADVANCED_BREP_SHAPE_REPRESENTATION ?\\([^;]*\\) ?, ?)#[0-9]+ ?\\) ?;");
    EXPECT_TRUE(std::regex_search(text, first, representation));
    return first.prefix().str() + first[1].str() + reference + ");" + first.suffix().str();
}

// The text with the context reference of its first B-rep's representation
// made to refer to its first point: an entity of another kind.
std::string WithContextAPoint(const std::string& text) {
    std::smatch point;
    EXPECT_TRUE(std::regex_search(text, point, std::regex("#([0-9]+) ?= ?CARTESIAN_POINT")));
    return WithContext(text, "#" + point[1].str());
}

// A shape representation whose context (which carries the units) the reader
// cannot read is translated in the reader's own units, millimetres and
// radians: every solid, shell, face and edge comes back, 25.4 or 1000 times
// too small where the file's length unit is the inch or the metre. That is a
// lost unit, partial, and the error names the representation, its line and
// the file's unit. Where the file's units are the reader's own (millimetres;
// radians or no angle used), nothing changes: the import is whole and equal
// to the intact file. The intact files import whole with nothing to say.
TEST_F(StepPluginTest, ALostContextIsALostUnitWhereTheFileHasAnotherUnit) {
    VORN_NEEDS_STEP_SAMPLES("as1_pe_203.stp", "face_recognition_sample_part.stp");
    const std::string path = TempPath("context.stp");
    const std::string millimetres = ExportedPart(step, path);
    const std::string inches = ExportedPart(step, path, STEPPlugin_IOperations::LengthUnit_Inch);
    const std::string metres = ExportedPart(step, path, STEPPlugin_IOperations::LengthUnit_Meter);
    const std::string assemblyInMetres = ExportedAssembly(step, path, STEPPlugin_IOperations::LengthUnit_Meter);
    const std::string assemblyInInches = ExportedAssembly(step, path, STEPPlugin_IOperations::LengthUnit_Inch);
    const std::string assemblyInMillimetres =
        ExportedAssembly(step, path, STEPPlugin_IOperations::LengthUnit_Millimeter);
    const std::string assembly = ReadAll(DataFile("as1_pe_203.stp"));
    const std::string machined = ReadAll(DataFile("face_recognition_sample_part.stp"));
    const std::vector<std::string> lostUnit = {
        "imported in part: the context that carries the units of the geometry could not be read, line ",
        "ADVANCED_BREP_SHAPE_REPRESENTATION): ", "the reader took millimetres in place of the file's length unit (#",
        "every length of that geometry may be off by the unit's factor"};
    auto with = [](std::vector<std::string> words, const std::string& more) {
        words.push_back(more);
        return words;
    };
    struct Row {
        const char* name;
        const std::string& intact;
        std::string damaged;
        bool done;
        std::vector<std::string> says;  // in the warning (done) or the error
    };
    const std::vector<Row> rows = {
        {"a part in millimetres, its context written as a text", millimetres, WithContext(millimetres, "'x'"), true,
         {"imported whole; the reader could not read what no geometry depends on, line ",
          "ADVANCED_BREP_SHAPE_REPRESENTATION): Parameter n0.3 (context_of_items)",
          "all the file describes came back (1 solid, 1 shell, 7 faces and 15 edges)"}},
        {"a part in millimetres, its context a point", millimetres, WithContextAPoint(millimetres), true,
         {"all the file describes came back"}},
        {"a machined part in millimetres whose angles are no lengths", machined, WithContext(machined, "'x'"), true,
         {"all the file describes came back"}},
        {"a part in inches, its context written as a text", inches, WithContext(inches, "'x'"), false,
         with(lostUnit, "CONVERSION_BASED_UNIT 'INCH' at line ")},
        {"a part in inches, its context a point", inches, WithContextAPoint(inches), false,
         with(lostUnit, "CONVERSION_BASED_UNIT 'INCH' at line ")},
        {"a part in metres", metres, WithContext(metres, "'x'"), false, with(lostUnit, "SI_UNIT($,.METRE.) at line ")},
        {"an assembly in metres", assemblyInMetres, WithContext(assemblyInMetres, "'x'"), false,
         with(lostUnit, "SI_UNIT($,.METRE.) at line ")},
        {"an assembly in inches, a context a point", assemblyInInches, WithContextAPoint(assemblyInInches), false,
         with(lostUnit, "CONVERSION_BASED_UNIT 'INCH' at line ")},
        {"a real assembly in inches", assembly, WithContext(assembly, "'x'"), false,
         with(lostUnit, "CONVERSION_BASED_UNIT 'INCH' at line ")},
        // The translator places no component whose representation has no
        // context: what did not come back is counted.
        {"an assembly in millimetres", assemblyInMillimetres, WithContext(assemblyInMillimetres, "'x'"), false,
         {"imported in part: ", " did not come back; the reader could not read line ",
          "ADVANCED_BREP_SHAPE_REPRESENTATION): "}},
    };
    for (const Row& row : rows) {
        WriteAll(path, row.intact);
        const TopoDS_Shape intact = Translated(path);
        for (const Imported& got : {ImportWhole(step, path), ImportTree(step, path)}) {
            EXPECT_TRUE(got.done) << row.name << ", intact: " << got.said;
            EXPECT_EQ(got.said, "") << row.name << ", intact";
        }
        WriteAll(path, row.damaged);
        const TopoDS_Shape plain = Translated(path);
        const Imported whole = ImportWhole(step, path);
        EXPECT_EQ(whole.faces, Faces(plain)) << row.name;
        EXPECT_EQ(whole.volume, Volume(plain)) << row.name;
        // Whole is what the intact file gives; partial is not.
        EXPECT_EQ(std::abs(whole.volume - Volume(intact)) <= 1e-9 * Volume(intact), row.done)
            << row.name << ": " << whole.volume << " against " << Volume(intact);
        for (const Imported& got : {whole, ImportTree(step, path)}) {
            EXPECT_EQ(got.done, row.done) << row.name << ": " << got.said;
            EXPECT_NE(got.said.find(path), std::string::npos) << row.name << ": " << got.said;
            ExpectSaid(got.said, row.says, row.name);
        }
    }
    std::remove(path.c_str());
}

// The text with the first edge that starts and ends on vertices split 1e-8
// from its start, below the file's uncertainty: Open CASCADE's healing drops
// the tiny edge and mends the loops around it, so that the shapes the
// translator made of that edge and its neighbours are replaced in the
// result, as in any import of the file.
std::string WithATinyEdge(const std::string& text) {
    std::smatch edge;
    EXPECT_TRUE(std::regex_search(text, edge, std::regex("\n(#[0-9]+) = EDGE_CURVE\\('',(#[0-9]+),(#[0-9]+),(#[0-9]+),\\.T\\.\\);")));
    auto point = [&](const std::string& vertex) {
        std::smatch at, coordinates;
        EXPECT_TRUE(std::regex_search(text, at, std::regex("\n" + vertex + " = VERTEX_POINT\\('',(#[0-9]+)\\);")));
        EXPECT_TRUE(std::regex_search(
            text, coordinates, std::regex("\n" + at[1].str() + " = CARTESIAN_POINT\\('',\\(([^,]+),([^,]+),([^)]+)\\)\\);")));
        return gp_Pnt(std::stod(coordinates[1]), std::stod(coordinates[2]), std::stod(coordinates[3]));
    };
    const gp_Pnt from = point(edge[2]), to = point(edge[3]);
    const gp_Pnt near = from.Translated(gp_Vec(from, to).Normalized() * 1e-8);
    const long long n = LastId(text);
    const std::string vertex = "#" + std::to_string(n + 1), at = "#" + std::to_string(n + 2),
                      rest = "#" + std::to_string(n + 3);
    char coordinates[128];
    std::snprintf(coordinates, sizeof coordinates, "%.17E,%.17E,%.17E", near.X(), near.Y(), near.Z());
    std::string added = vertex + " = VERTEX_POINT(''," + at + ");\n" + at + " = CARTESIAN_POINT('',(" + coordinates +
                        "));\n" + rest + " = EDGE_CURVE(''," + vertex + "," + edge[3].str() + "," + edge[4].str() +
                        ",.T.);\n";
    std::string out = edge.prefix().str() + "\n" + edge[1].str() + " = EDGE_CURVE(''," + edge[2].str() + "," + vertex +
                      "," + edge[4].str() + ",.T.);" + edge.suffix().str();
    // Each use of the edge in a loop is followed (or, reversed, preceded) by
    // a use of its rest.
    const std::regex use("\n(#[0-9]+) = ORIENTED_EDGE\\('',\\*,\\*," + edge[1].str() + ",\\.([TF])\\.\\);");
    long long next = n + 4;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), use); it != std::sregex_iterator(); ++it) {
        const std::string oriented = (*it)[1].str(), second = "#" + std::to_string(next++);
        const bool forward = (*it)[2].str() == "T";
        added += second + " = ORIENTED_EDGE('',*,*," + rest + ",." + (*it)[2].str() + ".);\n";
        out = std::regex_replace(out, std::regex("(= EDGE_LOOP\\('',\\([^;]*)" + oriented + "([,)])"),
                                 "$1" + (forward ? oriented + "," + second : second + "," + oriented) + "$2");
    }
    const std::size_t end = out.rfind("ENDSEC;");
    return out.substr(0, end) + added + out.substr(end);
}

// Shape healing that replaces an edge (here: drops one shorter than the
// file's uncertainty and mends the loops) is no loss: what no geometry
// depends on, damaged beside it, leaves the import whole with one warning,
// equal to the intact file, count for count and volume for volume. The
// edge is counted back where the faces it bounds came back, and so is a
// use of the tiny edge the reader could not read. A use of a real edge (the
// rest of the one split, a circle of the hole) that it could not read loses
// its face.
TEST_F(StepPluginTest, HealingThatReplacesAnEdgeIsNoLoss) {
    const std::string path = TempPath("healed.stp");
    const std::string part = WithATinyEdge(ExportedPart(step, path));
    WriteAll(path, part);
    const TopoDS_Shape intact = Translated(path);
    ASSERT_EQ(Faces(intact), 7);
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(intact, TopAbs_EDGE, edges);
    ASSERT_EQ(edges.Extent(), 15) << "the tiny edge is dropped";
    // The tiny edge (the first edge written with vertices), and the rest of
    // the edge it was split from, which starts where the tiny one ends.
    std::smatch tiny, rest;
    ASSERT_TRUE(std::regex_search(part, tiny, std::regex("\n(#[0-9]+) = EDGE_CURVE\\('',#[0-9]+,(#[0-9]+),#[0-9]+,\\.T\\.\\);")));
    ASSERT_TRUE(std::regex_search(part, rest, std::regex("\n(#[0-9]+) = EDGE_CURVE\\(''," + tiny[2].str() + ",")));
    // A circle of the hole (one vertex at both ends) and a use of it.
    std::smatch circle, circleUse;
    ASSERT_TRUE(std::regex_search(part, circle, std::regex("\n(#[0-9]+) = EDGE_CURVE\\('',(#[0-9]+),\\2,")));
    ASSERT_TRUE(std::regex_search(part, circleUse,
                                  std::regex("\n(#[0-9]+) = ORIENTED_EDGE\\('',\\*,\\*," + circle[1].str() + ",")));
    struct Row {
        const char* name;
        std::string text;
        std::string says;  // in the warning (or the error); "" for none
        bool done = true;  // a face that did not come back whole is lost
    };
    const std::vector<Row> rows = {
        {"intact", part, ""},
        {"a use of the tiny edge without its orientation",
         Edited(part, "(= ORIENTED_EDGE\\('',\\*,\\*," + tiny[1].str() + "),\\.F\\.\\);", "$1);"),
         "ORIENTED_EDGE): Count of Parameters is not 5"},
        {"a use of the tiny edge with an orientation that is no Boolean",
         Edited(part, "(= ORIENTED_EDGE\\('',\\*,\\*," + tiny[1].str() + ",)\\.T\\.\\);", "$1$$);"),
         "ORIENTED_EDGE): Parameter n0.5 (orientation) not a Boolean"},
        {"a use of the rest of the edge without its orientation",
         Edited(part, "(= ORIENTED_EDGE\\('',\\*,\\*," + rest[1].str() + "),\\.F\\.\\);", "$1);"),
         "imported in part: 1 of 7 faces could not be read, first at line ", false},
        {"a use of a circle without its orientation",
         Edited(part, "(" + circleUse[1].str() + " = ORIENTED_EDGE\\('',\\*,\\*," + circle[1].str() + "),\\.[TF]\\.\\);",
                "$1);"),
         "imported in part: 1 of 7 faces could not be read, first at line ", false},
        {"a product definition of three parameters",
         Edited(part, "(= PRODUCT_DEFINITION\\('design','',#[0-9]+),#[0-9]+\\);", "$1);"),
         "PRODUCT_DEFINITION): Count of Parameters is not 4"},
        {"a solid angle unit without its prefix", Edited(part, "SI_UNIT\\(\\$,\\.STERADIAN\\.\\)", "SI_UNIT(.STERADIAN.)"),
         "SOLID_ANGLE_UNIT)): Count of Parameters is not 2"},
        {"the context of a part in millimetres written as a text", WithContext(part, "'x'"),
         "ADVANCED_BREP_SHAPE_REPRESENTATION): Parameter n0.3 (context_of_items)"},
    };
    for (const Row& row : rows) {
        WriteAll(path, row.text);
        for (const Imported& got : {ImportWhole(step, path), ImportTree(step, path)}) {
            EXPECT_EQ(got.done, row.done) << row.name << ": " << got.said;
            if (!row.done) {
                EXPECT_NE(got.said.find(row.says), std::string::npos) << row.name << ": " << got.said;
                continue;
            }
            EXPECT_EQ(got.faces, Faces(intact)) << row.name;
            // A loop read without the tiny edge's use sums the face's
            // volume in another order: equal to its last digits.
            EXPECT_NEAR(got.volume, Volume(intact), 1e-12 * Volume(intact)) << row.name;
            if (row.says.empty()) {
                EXPECT_EQ(got.said, "") << row.name;
            } else {
                EXPECT_NE(got.said.find(row.says), std::string::npos) << row.name << ": " << got.said;
                EXPECT_NE(got.said.find("all the file describes came back (1 solid, 1 shell, 7 faces and 16 edges)"),
                          std::string::npos)
                    << row.name << ": " << got.said;
            }
        }
    }
    std::remove(path.c_str());
}

// Every message names what happened. Damage to the placement that
// positions a part (its point or a direction: the reader gives the part that
// placement as it read it) is lost, named with that placement. Damage to an
// edge's curve on a face (the translator makes it again from
// the edge's own curve), to an item an assembly's representation lists
// beside the placements its components use, or to the dimensions of a unit
// (its conversion gives its factor) loses nothing; nor does a radian whose prefix field is damaged (it is a radian by its name), nor
// the origin an assembly's placements start from where the reader reads it
// as the identity, nor the transformation or usage of a component the file
// places at the identity that came back there: each import is whole and
// equal to the intact file, every component where it was (an import by
// product loses a component that came back outside its assembly). A
// component's own placement damaged, or one placed along x whose
// transformation or usage is damaged, is lost. A
// loss counted by what came back names the entity that failed, not a unit no
// length or angle uses that the file also damages.
TEST_F(StepPluginTest, EveryMessageNamesWhatHappened) {
    const std::string path = TempPath("messages.stp");
    const std::string part = ExportedPart(step, path);
    const std::string inches = ExportedPart(step, path, STEPPlugin_IOperations::LengthUnit_Inch);
    const std::string assembly = ExportedAssembly(step, path, STEPPlugin_IOperations::LengthUnit_Millimeter);
    const std::string unused = "imported whole; the reader could not read what no geometry depends on, line ";
    const std::string positions =
        "imported in part: the placement that positions #10 ADVANCED_BREP_SHAPE_REPRESENTATION at line 22 (#11 "
        "AXIS2_PLACEMENT_3D at line 23) could not be read: the reader places that shape by it as it read it";
    struct Row {
        const char* name;
        const std::string& intact;
        std::string damaged;
        bool done;
        std::vector<std::string> says;     // in the warning (done) or the error
        std::vector<std::string> saysNot;  // nowhere in it
        // The import by product, where it differs: a component that came
        // back outside its assembly is a lost placement there.
        bool treeDone = done;
    };
    const std::vector<Row> rows = {
        {"the point of the placement that positions a part", part,
         Edited(part, "#12 = CARTESIAN_POINT\\('',\\(0\\.,0\\.,0\\.\\)\\);", "#12 = CARTESIAN_POINT('',(0.,0.,'x'));"),
         false, {positions, "(#12 CARTESIAN_POINT): "}, {"curve, point or surface"}},
        {"a direction of the placement that positions a part", part,
         Edited(part, "#13 = DIRECTION\\('',\\(0\\.,0\\.,1\\.\\)\\);", "#13 = DIRECTION('',(0.,0.,'x'));"), false,
         {positions, "(#13 DIRECTION): "}, {"curve, point or surface"}},
        {"an edge's curve on a face", part, Edited(part, "#31 = PCURVE\\('',#32,", "#31 = PCURVE('','x',"), true,
         {unused, "(#31 PCURVE): "}, {"could not be read,"}},
        {"the placement of a line on a face", part,
         Edited(part, "#277 = AXIS2_PLACEMENT_2D\\('',#278,", "#277 = AXIS2_PLACEMENT_2D('','x',"), true,
         {unused, "(#277 AXIS2_PLACEMENT_2D): "}, {"could not be read,"}},
        {"an assembly's representation listing its origin as a text", assembly,
         Edited(assembly, "#10 = SHAPE_REPRESENTATION\\('',\\(#11,", "#10 = SHAPE_REPRESENTATION('',('x',"), true,
         {unused, "(#10 SHAPE_REPRESENTATION): "}, {"could not be read,"}},
        {"the dimensions of an inch", inches,
         Edited(inches, "DIMENSIONAL_EXPONENTS\\(1\\.,0\\.,0\\.,0\\.,0\\.,0\\.,0\\.\\)",
                "DIMENSIONAL_EXPONENTS(1.,0.,0.,0.,0.,0.)"),
         true, {unused, " DIMENSIONAL_EXPONENTS): Count of Parameters is not 7"}, {"could not be read,"}},
        {"a radian whose prefix is no prefix", part,
         Edited(part, "SI_UNIT\\(\\$,\\.RADIAN\\.\\)", "SI_UNIT('x',.RADIAN.)"), true,
         {"imported whole; the reader could not read the plane angle unit (#", "and took its own, radians"},
         {"every angle is off"}},
        {"an assembly's origin without its axis", assembly,
         Edited(assembly, "#11 = AXIS2_PLACEMENT_3D\\('',#12,#13,#14\\);", "#11 = AXIS2_PLACEMENT_3D('',#12,'x',#14);"),
         true, {unused, "(#11 AXIS2_PLACEMENT_3D): "}, {"could not be read,"}},
        {"a component's own placement", assembly,
         Edited(assembly, "CARTESIAN_POINT\\('',\\(50\\.,0\\.,0\\.\\)\\)", "CARTESIAN_POINT('',(50.,0.,'x'))"), false,
         {"imported in part: 1 of 3 component placements could not be read, first at line "}, {}},
        {"the transformation of a component at the identity, without its name", assembly,
         Edited(assembly, "#48 = ITEM_DEFINED_TRANSFORMATION\\('','',#11,#15\\);",
                "#48 = ITEM_DEFINED_TRANSFORMATION('',#11,#15);"),
         true, {unused, "(#48 ITEM_DEFINED_TRANSFORMATION): Count of Parameters is not 4"}, {"could not be read,"}},
        {"the transformation of a component at the identity, from an origin written as a text", assembly,
         Edited(assembly, "#48 = ITEM_DEFINED_TRANSFORMATION\\('','',#11,#15\\);",
                "#48 = ITEM_DEFINED_TRANSFORMATION('','','x',#15);"),
         true, {unused, "(#48 ITEM_DEFINED_TRANSFORMATION): Parameter n0.3"}, {"could not be read,"}},
        {"the transformation of a component placed along x, from an origin written as a text", assembly,
         Edited(assembly, "#830 = ITEM_DEFINED_TRANSFORMATION\\('','',#11,#19\\);",
                "#830 = ITEM_DEFINED_TRANSFORMATION('','','x',#19);"),
         false, {"imported in part: 1 of 3 component placements could not be read, first at line ", "(#830 ITEM_DEFINED_TRANSFORMATION)"}, {}},
        {"the transformation of a part at the identity in a component, without its name", assembly,
         Edited(assembly, "#481 = ITEM_DEFINED_TRANSFORMATION\\('','',#11,#37\\);",
                "#481 = ITEM_DEFINED_TRANSFORMATION('',#11,#37);"),
         true, {unused, "(#481 ITEM_DEFINED_TRANSFORMATION): Count of Parameters is not 4"}, {"could not be read,"}},
        {"the usage of a component at the identity, without its last parameter", assembly,
         Edited(assembly, "(#50 = NEXT_ASSEMBLY_USAGE_OCCURRENCE\\('2','','',#5,#31),\\$\\);", "$1);"), true,
         {unused, "(#50 NEXT_ASSEMBLY_USAGE_OCCURRENCE): Count of Parameters is not 6"}, {"could not be read,"}, false},
        {"the usage of a part at the identity in a component, without its last parameter", assembly,
         Edited(assembly, "(#483 = NEXT_ASSEMBLY_USAGE_OCCURRENCE\\('1','','',#31,#54),\\$\\);", "$1);"), true,
         {unused, "(#483 NEXT_ASSEMBLY_USAGE_OCCURRENCE): Count of Parameters is not 6"}, {"could not be read,"}, false},
        {"the transformation of a component placed along x, without its name", assembly,
         Edited(assembly, "#830 = ITEM_DEFINED_TRANSFORMATION\\('','',#11,#19\\);",
                "#830 = ITEM_DEFINED_TRANSFORMATION('',#11,#19);"),
         false, {"imported in part: 1 of 3 component placements could not be read, first at line ", "(#830 ITEM_DEFINED_TRANSFORMATION)"}, {}},
        {"the usage of a component placed along x, without its last parameter", assembly,
         Edited(assembly, "(#832 = NEXT_ASSEMBLY_USAGE_OCCURRENCE\\('3','','',#5,#487),\\$\\);", "$1);"), false,
         {"imported in part: 1 of 3 component placements could not be read, first at line ", "(#832 NEXT_ASSEMBLY_USAGE_OCCURRENCE)"}, {}},
        {"the placement of a component at the identity without its usage, which loses the component", assembly,
         Edited(assembly, "#46 = CONTEXT_DEPENDENT_SHAPE_REPRESENTATION\\(#47,#49\\);",
                "#46 = CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#47);"),
         false, {"imported in part: 1 of 3 component placements could not be read, first at line ", "(#46 CONTEXT_DEPENDENT_SHAPE_REPRESENTATION)"}, {}},
        {"a lost component beside a solid angle unit the reader cannot read", assembly,
         Edited(WithContext(assembly, "'x'"), "(#[0-9]+ = \\( NAMED_UNIT\\(\\*\\) )SI_UNIT\\(\\$,\\.STERADIAN\\.\\)( SOLID_ANGLE_UNIT\\(\\) \\);\n#[0-9]+ = UNCERTAINTY_MEASURE_WITH_UNIT\\(LENGTH_MEASURE\\(1\\.E-07\\),#42,)",
                "$1SI_UNIT(.STERADIAN.)$2"),
         false, {" did not come back; the reader could not read line ", "ADVANCED_BREP_SHAPE_REPRESENTATION): "},
         {"STERADIAN", "SOLID_ANGLE"}},
    };
    for (const Row& row : rows) {
        WriteAll(path, row.intact);
        const TopoDS_Shape intact = Translated(path);
        double box[6];
        TightBox(intact, box);
        WriteAll(path, row.damaged);
        const Imported tree = ImportTree(step, path);
        if (row.treeDone != row.done) {
            EXPECT_FALSE(tree.done) << row.name << ": " << tree.said;
            EXPECT_NE(tree.said.find("imported in part: 1 of 3 component placements could not be read, first at line "),
                      std::string::npos)
                << row.name << ": " << tree.said;
        }
        for (const Imported& got : row.treeDone == row.done ? std::vector<Imported>{ImportWhole(step, path), tree}
                                                            : std::vector<Imported>{ImportWhole(step, path)}) {
            EXPECT_EQ(got.done, row.done) << row.name << ": " << got.said;
            ExpectSaid(got.said, row.says, row.name, row.saysNot);
            if (row.done) {
                EXPECT_EQ(got.faces, Faces(intact)) << row.name;
                // A component read as a root of its own comes back in
                // another order: its volume is summed in another order.
                EXPECT_NEAR(got.volume, Volume(intact), 1e-12 * Volume(intact)) << row.name;
                for (int i = 0; i < 6; ++i) {
                    EXPECT_NEAR(got.box[i], box[i], 1e-9) << row.name << ": bound " << i;
                }
            }
        }
    }
    std::remove(path.c_str());
}

// A wireframe beside the faces (a curve set of its own representation) that
// does not come back is a loss, though every solid, shell, face and edge
// did; one that came back is counted among what came back.
TEST_F(StepPluginTest, AWireframeThatDidNotComeBackIsALoss) {
    VORN_NEEDS_STEP_SAMPLES("splinecage.stp");
    const std::string path = TempPath("wireframe.stp");
    const std::string text = ReadAll(DataFile("splinecage.stp"));
    struct Row {
        const char* name;
        std::string text;
        bool done;
        std::string says;
    };
    const std::vector<Row> rows = {
        {"the relation to the wireframe without it",
         Edited(text, "#10=SHAPE_REPRESENTATION_RELATIONSHIP\\('','',#258,#13\\);",
                "#10=SHAPE_REPRESENTATION_RELATIONSHIP('','',#258,'x');"),
         false, "imported in part: 1 of 1 curve or point set did not come back; the reader could not read line 25 "
                "(#10 SHAPE_REPRESENTATION_RELATIONSHIP): "},
        {"the wireframe's representation of two parameters",
         Edited(text, "'wireframe_rep_0',\\(#12,#260\\),#257\\);", "'wireframe_rep_0',(#12,#260));"), false,
         "1 of 1 curve or point set did not come back"},
        {"a product definition of three parameters",
         Edited(text, "(= ?PRODUCT_DEFINITION ?\\([^;]*),#[0-9]+ ?\\);", "$1);"), true,
         "all the file describes came back (4 shells, 4 faces, 16 edges and 1 curve or point set)"},
    };
    for (const Row& row : rows) {
        WriteAll(path, row.text);
        for (const Imported& got : {ImportWhole(step, path), ImportTree(step, path)}) {
            EXPECT_EQ(got.done, row.done) << row.name << ": " << got.said;
            EXPECT_NE(got.said.find(row.says), std::string::npos) << row.name << ": " << got.said;
        }
    }
    std::remove(path.c_str());
}

// The reader numbers the parts of a complex instance and the lists inside
// an instance on their own ("Ent.Id.#0", "Ent.Id.#-3"): what it recorded
// names the instance the file writes the reference in, and its line.
TEST_F(StepPluginTest, TheReadersRecordNamesTheInstanceAndItsLine) {
    const std::string path = TempPath("record.stp");
    const std::string part = ExportedPart(step, path);
    struct Row {
        const char* name;
        std::string text;
        std::string says;
    };
    const std::vector<Row> rows = {
        {"in a complex instance",
         Edited(part, "\\( LENGTH_UNIT\\(\\) NAMED_UNIT\\(\\*\\) SI_UNIT\\(\\.MILLI\\.,\\.METRE\\.\\) \\)",
                "( LENGTH_UNIT() NAMED_UNIT(#99999) SI_UNIT(.MILLI.,.METRE.) )"),
         " (LENGTH_UNIT NAMED_UNIT SI_UNIT)): it refers to #99999, which the file does not hold"},
        {"in a list", Edited(part, "#19 = EDGE_LOOP\\('',\\(#20,", "#19 = EDGE_LOOP('',(#99998,"),
         " (#19 EDGE_LOOP): it refers to #99998, which the file does not hold"},
    };
    for (const Row& row : rows) {
        WriteAll(path, row.text);
        STEPControl_Reader reader;
        ASSERT_EQ(reader.ReadFile(path.c_str()), IFSelect_RetDone) << row.name;
        const std::string record = STEPPlugin_ResultCheck::ReaderRecord(reader.WS(), path);
        EXPECT_EQ(record.rfind("line ", 0), 0u) << row.name << ": " << record;
        EXPECT_NE(record.find(row.says), std::string::npos) << row.name << ": " << record;
        EXPECT_EQ(record.find("Ent.Id"), std::string::npos) << row.name << ": " << record;
    }
    std::remove(path.c_str());
}

// Why a file cannot be opened is the system's reason: no such file, a
// folder, permission denied (not for root, who may read any file).
TEST_F(StepPluginTest, CannotOpenSaysWhy) {
    const std::string folder = TempPath("a_folder.stp");
    const std::string locked = TempPath("locked.stp");
    std::filesystem::create_directories(folder);
    ExportedPart(step, locked);
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    struct Row {
        std::string path;
        std::string why;
    };
    std::vector<Row> rows = {{TempPath("none.stp"), ": No such file or directory"}, {folder, ": it is a folder"}};
    if (geteuid() != 0) {
        rows.push_back({locked, ": Permission denied"});
    }
    for (const Row& row : rows) {
        for (const Imported& got : {ImportWhole(step, row.path), ImportTree(step, row.path)}) {
            EXPECT_FALSE(got.done) << row.path;
            EXPECT_EQ(got.said, "Cannot open STEP file " + row.path + row.why);
        }
    }
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    std::remove(locked.c_str());
    std::filesystem::remove(folder);
}

// Every failure says why: the parser's first error with the line of the file
// it names, an empty file, a file that is no STEP file, a file without a
// shape and what the reader recorded about it (what did not come back,
// counted against what the file holds), a crash of the translator and the
// syntax error the reader had recorded before it. A syntax error the parser
// reads past loses nothing: a success whose warning names it and its line.
TEST_F(StepPluginTest, AFailedImportSaysWhatTheReaderFound) {
    const std::string path = TempPath("why.stp");
    const std::string written = ExportedPart(step, path);
    auto lineStart = [&](int line) {
        std::size_t at = 0;
        for (int i = 1; i < line; ++i) at = written.find('\n', at) + 1;
        return at;
    };
    auto inserted = [&](int line, const std::string& what) {
        return written.substr(0, lineStart(line)) + what + "\n" + written.substr(lineStart(line));
    };
    // The header and one placement, and nothing of a shape.
    const std::string header = written.substr(0, written.find("DATA;") + 6);
    const std::size_t shell = written.find("= CLOSED_SHELL");
    const std::string shellId = written.substr(written.rfind('#', shell), shell - written.rfind('#', shell) - 1);
    int cutLine = 0;
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::string> says;
    };
    const std::vector<Row> rows = {
        {"the end of the file on line 30", inserted(30, "END-ISO-10303-21;"),
         {"Cannot read STEP file", "Line 30: Incorrect syntax"}},
        {"empty", "", {"Cannot read STEP file", ": the file is empty"}},
        {"blank", "\n  \n", {"the file is empty"}},
        {"plain text", "hello,\nthis is no model\n", {"Cannot read STEP file", "it is not a STEP file"}},
        {"no shape declared",
         header + "#1 = CARTESIAN_POINT('',(0.,0.,0.));\nENDSEC;\nEND-ISO-10303-21;\n",
         {"No shape in STEP file", "the file declares no shape"}},
        {"the solid's shell missing", Without(written, shellId),
         {"No shape in STEP file", "1 of 1 solid could not be read", "it refers to " + shellId,
          "which the file does not hold"}},
        {"a representation whose items are no list",
         Edited(written, "(ADVANCED_BREP_SHAPE_REPRESENTATION\\('',)\\(#[0-9]+,(#[0-9]+)\\)", "$1$2"),
         {"No shape in STEP file", "1 of 1 solid, 1 of 1 shell, 7 of 7 faces and 15 of 15 edges did not come back",
          "the reader could not read line ", "ADVANCED_BREP_SHAPE_REPRESENTATION): Parameter n0.2 (items) not a LIST"}},
        {"a curve cut short that the translator crashes on", WithACurveCutShort(written, cutLine),
         {"The STEP translator crashed on " + path + " (",
          ") after the reader recorded: Line " + std::to_string(cutLine) + ": Incorrect syntax"}},
        {"a product without its solid and a colour the reader cannot read",
         Edited(Edited(written, "ADVANCED_BREP_SHAPE_REPRESENTATION\\('',\\((#[0-9]+),#[0-9]+\\)",
                       "ADVANCED_BREP_SHAPE_REPRESENTATION('',($1)"),
                "\nENDSEC;\nEND-ISO", "\n#99999 = COLOUR_RGB('',0.5,0.5);\nENDSEC;\nEND-ISO"),
         {"No shape in STEP file", "the reader recorded: line ", "(#99999 COLOUR_RGB): Count of Parameters"}},
    };
    for (const Row& row : rows) {
        WriteAll(path, row.text);
        Handle(GEOM_Object) imported;
        step.ImportSTEP(imported, path.c_str(), true, false);
        EXPECT_TRUE(imported.IsNull()) << row.name;
        const std::string whole = step.GetErrorCode();
        bool flags[4] = {};
        Handle(TColStd_HSequenceOfTransient) objects;
        std::vector<std::string> names, paths;
        EXPECT_EQ(step.ImportSTEPByHierarchy(path.c_str(), flags, objects, names, paths, true), 0) << row.name;
        const std::string tree = step.GetErrorCode();
        for (const std::string& reason : {whole, tree}) {
            EXPECT_NE(reason.find(path), std::string::npos) << row.name << ": " << reason;
            EXPECT_EQ(reason.find('\n'), std::string::npos) << row.name << ": " << reason;
            ExpectSaid(reason, row.says, row.name);
        }
    }

    WriteAll(path, inserted(36, ";;("));
    Handle(GEOM_Object) imported;
    step.ImportSTEP(imported, path.c_str(), true, false);
    ASSERT_TRUE(step.IsDone()) << step.GetErrorCode();
    EXPECT_NE(step.GetRepairs().find("1 syntax error read past, first: Line 36: Incorrect syntax"), std::string::npos)
        << step.GetRepairs();
    EXPECT_EQ(Faces(imported->GetValue()), 7);
    std::remove(path.c_str());
}

// Healthy parts, real and kit-made, import with nothing repaired.
TEST_F(StepPluginTest, HealthyPartsNeedNoRepair) {
    VORN_NEEDS_STEP_SAMPLES("as1_pe_203.stp", "face_recognition_sample_part.stp", "splinecage.stp",
                            "Ventilator.stp");
    const std::string exported = TempPath("healthy_export.stp");
    ExportedPart(step, exported);
    for (const std::string& path : {DataFile("as1_pe_203.stp"), DataFile("face_recognition_sample_part.stp"),
                                    DataFile("splinecage.stp"), DataFile("Ventilator.stp"), exported}) {
        Handle(GEOM_Object) imported;
        step.ImportSTEP(imported, path.c_str(), true, false);
        EXPECT_TRUE(step.IsDone()) << path << ": " << step.GetErrorCode();
        EXPECT_EQ(step.GetRepairs(), "") << path;
        bool flags[STEPPlugin_IOperations::MaxHierarchyEntries] = {};
        Handle(TColStd_HSequenceOfTransient) objects;
        std::vector<std::string> names, paths;
        EXPECT_GT(step.ImportSTEPByHierarchy(path.c_str(), flags, objects, names, paths, true), 0) << path;
        EXPECT_TRUE(step.IsDone()) << path << ": " << step.GetErrorCode();
        EXPECT_EQ(step.GetRepairs(), "") << path;
    }
    std::remove(exported.c_str());
}

// The numbers the scan finds misread in a STEP data section holding `data`,
// expected to be those written as `written`, each where the text writes it.
std::vector<IsolatedRead::MisreadNumber> ExpectMisread(const char* data, const std::vector<std::string>& written) {
    const std::string text = std::string("ISO-10303-21;\nDATA;\n") + data + "\nENDSEC;\n";
    const std::vector<IsolatedRead::MisreadNumber> found = IsolatedRead::MisreadNumbers(text);
    EXPECT_EQ(found.size(), written.size()) << data;
    for (std::size_t i = 0; i < std::min(found.size(), written.size()); ++i) {
        EXPECT_EQ(found[i].written, written[i]) << data;
        EXPECT_EQ(found[i].line, 1 + std::count(text.begin(), text.begin() + found[i].offset, '\n')) << data;
        EXPECT_EQ(text.compare(found[i].offset, found[i].written.size(), found[i].written), 0) << data;
    }
    return found;
}

// The scan that refuses numbers that are not finite also finds the numbers
// the reader reads only a start of (digits follow what it reads), and only
// those: a number it reads whole, a trailing point or sign, strings,
// comments and enumerations are not such numbers, and a number that is not
// finite is left to the refusal.
TEST(StepNumbers, NumbersTheReaderReadsOtherwiseAreFoundByTheScan) {
    struct Row {
        const char* text;
        std::vector<std::string> found;  // as written
        std::vector<double> read;
    };
    const Row rows[] = {
        {"#5=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25..4),#6);", {"25..4"}, {25.0}},
        {"#5=CARTESIAN_POINT('',(-2.5.4,1.2.3,4.));\n#6=X(2.54.E1);", {"-2.5.4", "1.2.3", "2.54.E1"}, {-2.5, 1.2, 2.54}},
        {"#5=CARTESIAN_POINT('',(25.4,2.54E1,25.4.,25.4E+,0.));", {}, {}},
        {"#5=CARTESIAN_POINT('1.2.3',(0.,1.,2.)); /* 2.5.4 */ #6=X(.T.,.F1.2.);", {}, {}},
        {"#5=CARTESIAN_POINT('',(1.E999,1.2.3));", {"1.2.3"}, {1.2}},
    };
    for (const Row& row : rows) {
        const std::vector<IsolatedRead::MisreadNumber> found = ExpectMisread(row.text, row.found);
        for (std::size_t i = 0; i < std::min(found.size(), row.read.size()); ++i) {
            EXPECT_EQ(found[i].read, row.read[i]) << row.text;
        }
    }
    EXPECT_EQ(IsolatedRead::FirstNonFiniteNumber("#5=X(1.2.3,1.E999);", IsolatedRead::Syntax::Step),
              "line 1: 1.E999");
}

// A string ends where the STEP reader ends it: at the first apostrophe
// followed by "," or ")" with only spaces and line ends between. An
// apostrophe a writer left single ('Sean O'Neil') is part of the text, so
// that no later text is taken for numbers; a tab, ";" or a comment after an
// apostrophe keeps the string open, as the reader keeps it.
TEST(StepNumbers, StringsEndWhereTheReaderEndsThem) {
    struct Row {
        const char* text;
        std::vector<std::string> found;  // misread numbers, as written
    };
    const Row rows[] = {
        {"#5=PRODUCT('Bolt 1/4' x 2','B','',(#6));\n#7=MANIFOLD_SOLID_BREP('Body 1.2.3',#8);", {}},
        {"FILE_NAME('n','t',('Sean O'Neil'),(''),'','','');\n#5=PRODUCT_DEFINITION('d','12.05.2020',#6,#7);", {}},
        {"#5=X('it''s',1.2.3);", {"1.2.3"}},
        {"#5=X('a' ,1.2.3);\n#6=X('a'\r\n  ) ,2.5.4);", {"1.2.3", "2.5.4"}},
        {"#5=X('a'\t,1.2.3,'b');", {}},
        {"#5=X('a';1.2.3', 'b'/* c */,2.5.4');", {}},
        {"#5=X('two\nlines 1.2.3',\n2.5.4);", {"2.5.4"}},
        {"#5=X('open to the end 1.2.3);", {}},
    };
    for (const Row& row : rows) {
        ExpectMisread(row.text, row.found);
    }
    // Nor is a later text that is not finite as a number refused.
    EXPECT_EQ(IsolatedRead::FirstNonFiniteNumber("#5=PRODUCT('Sean O'Neil','NAN 1.E999','',(#6));",
                                                 IsolatedRead::Syntax::Step),
              "");
    EXPECT_EQ(IsolatedRead::FirstNonFiniteNumber("#5=PRODUCT('a'\t,NAN);", IsolatedRead::Syntax::Step), "");
    EXPECT_EQ(IsolatedRead::FirstNonFiniteNumber("#5=PRODUCT('a' ,NAN);", IsolatedRead::Syntax::Step),
              "line 1: NAN");
    const std::string written = "#5=X('Sean O'Neil' ,'');";
    EXPECT_EQ(IsolatedRead::StepStringEnd(written, 5), 17u);
    EXPECT_EQ(IsolatedRead::StepStringEnd(written, 20), 21u);
    EXPECT_EQ(IsolatedRead::StepStringEnd("'O'Neil;", 0), 8u);
}

// The reader itself ends a string where StepStringEnd says: each product
// name below, written in a file, is read as the text up to that end (a
// doubled apostrophe read as one, line ends dropped), and the parameter
// after it as the file writes it.
TEST(StepNumbers, TheReaderEndsAStringWhereTheScanDoes) {
    const char* const names[] = {
        "'Bolt 1/4' x 2'", "'Sean O'Neil'", "'it''s'", "'a'';'", "'a';b'", "'a'\t,b'", "'a'/* c */,b'",
        "'a'(,b'", "'a' ' ,b'", "'a'\n\t,b'", "'a' ,'", "'a'\r\n ,'",
    };
    const std::string path = TempPath("strings.stp");
    for (const char* name : names) {
        const std::string written = std::string("#1=PRODUCT('id',") + name + ",'d 1.2.3',(#2));";
        WriteAll(path, "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
                       "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\n" + written +
                       "\n#2=PRODUCT_CONTEXT('',#3,'mechanical');\n#3=APPLICATION_CONTEXT('x');\nENDSEC;\n"
                       "END-ISO-10303-21;\n");
        const std::size_t opening = written.find(name);
        const std::size_t closing = IsolatedRead::StepStringEnd(written, opening);
        ASSERT_LT(closing, written.size()) << name;
        std::string expected;
        for (std::size_t at = opening + 1; at < closing; ++at) {
            if (written[at] != '\n' && written[at] != '\r') {
                expected += written[at];
                at += written.compare(at, 2, "''") == 0 ? 1 : 0;
            }
        }
        STEPControl_Reader reader;
        ASSERT_EQ(reader.ReadFile(path.c_str()), IFSelect_RetDone) << name;
        const Handle(StepBasic_Product) product = Handle(StepBasic_Product)::DownCast(reader.StepModel()->Value(1));
        ASSERT_FALSE(product.IsNull()) << name;
        ASSERT_FALSE(product->Name().IsNull()) << name;
        EXPECT_EQ(std::string(product->Name()->ToCString()), expected) << name;
        // The number the file writes in the next text is no number.
        const std::string expectedNext = written.compare(closing + 1, 1, ",") == 0 ? "d 1.2.3" : "";
        if (!expectedNext.empty()) {
            ASSERT_FALSE(product->Description().IsNull()) << name;
            EXPECT_EQ(std::string(product->Description()->ToCString()), expectedNext) << name;
        }
        EXPECT_TRUE(IsolatedRead::MisreadNumbers(written).empty()) << name;
    }
    std::remove(path.c_str());
}

TEST(StepPluginWithoutEngine, FailsInsteadOfCrashing) {
    VORN_NEEDS_STEP_SAMPLES("splinecage.stp");
    STEPPlugin_IOperations step(nullptr);
    EXPECT_TRUE(step._copyShape(BRepPrimAPI_MakeBox(1.0, 1.0, 1.0).Shape()).IsNull());
    Handle(GEOM_Object) imported;
    step.ImportSTEP(imported, DataFile("splinecage.stp").c_str(), true, false);
    EXPECT_TRUE(imported.IsNull());
    EXPECT_FALSE(step.IsDone());
}

TEST(StepDrivers, RegisterWithTheEngine) {
    GEOMImpl_Gen* engine = GEOMImpl_Gen::GetGeometryEngine();
    Handle(STEPPlugin_AssemblyImportDriver) importDriver = new STEPPlugin_AssemblyImportDriver();
    Handle(STEPPlugin_ExportDriver) exportDriver = new STEPPlugin_ExportDriver();
    engine->AddExternalDriver(Standard_GUID(STEPPlugin_AssemblyImportDriver::GetID()), importDriver);
    engine->AddExternalDriver(Standard_GUID(STEPPlugin_ExportDriver::GetID()), exportDriver);
    EXPECT_EQ(engine->GetDriver(STEPPlugin_AssemblyImportDriver::GetID()), importDriver);
    EXPECT_EQ(engine->GetDriver(STEPPlugin_ExportDriver::GetID()), exportDriver);
    EXPECT_FALSE(STEPPlugin_AssemblyImportDriver::GetID() == STEPPlugin_ExportDriver::GetID());
}

}  // namespace

// The result check splits the shape checker's work on a large part (the
// topology of a part, then the geometry face by face on threads) and runs it
// whole on a small one; either way it must reject exactly what the checker
// run on the whole part rejects.
TEST(StepResultCheck, AcceptsAndRejectsWhatTheWholeCheckerDoes) {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(10.0, 20.0, 30.0).Shape();
    const TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(5.0).Shape();
    // A prism on a polygon of 240 sides: 242 faces, enough for the threads.
    BRepBuilderAPI_MakePolygon polygon;
    for (int i = 0; i < 240; ++i) {
        const double angle = 2.0 * M_PI * i / 240;
        polygon.Add(gp_Pnt(20.0 * std::cos(angle), 20.0 * std::sin(angle), 0.0));
    }
    polygon.Close();
    const TopoDS_Shape prism =
        BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(polygon.Wire()).Face(), gp_Vec(0.0, 0.0, 15.0)).Shape();

    // A copy of `base` with one face's plane moved off its edges: the edges'
    // curves on that face no longer follow their 3D curves, a fault that only
    // the geometric controls see.
    auto crossed = [](const TopoDS_Shape& base) {
        TopoDS_Shape shape = BRepBuilderAPI_Copy(base).Shape();
        TopExp_Explorer face(shape, TopAbs_FACE);
        const TopoDS_Face& first = TopoDS::Face(face.Current());
        TopLoc_Location location;
        Handle(Geom_Surface) surface = Handle(Geom_Surface)::DownCast(BRep_Tool::Surface(first, location)->Copy());
        surface->Translate(gp_Vec(1.0, 1.0, 1.0));
        BRep_Builder().UpdateFace(first, surface, location, BRep_Tool::Tolerance(first));
        return shape;
    };
    // A copy with a vertex moved away from the curves of its edges.
    auto moved = [](const TopoDS_Shape& base) {
        TopoDS_Shape shape = BRepBuilderAPI_Copy(base).Shape();
        TopExp_Explorer vertex(shape, TopAbs_VERTEX);
        BRep_Builder().UpdateVertex(TopoDS::Vertex(vertex.Current()), gp_Pnt(-3.0, -3.0, -3.0), 1e-7);
        return shape;
    };
    // A solid whose shell lost a face: a topological fault.
    auto open = [](const TopoDS_Shape& base) {
        BRep_Builder builder;
        TopoDS_Shell shell;
        builder.MakeShell(shell);
        TopExp_Explorer face(base, TopAbs_FACE);
        for (face.Next(); face.More(); face.Next()) builder.Add(shell, face.Current());
        TopoDS_Solid solid;
        builder.MakeSolid(solid);
        builder.Add(solid, shell);
        return TopoDS_Shape(solid);
    };
    TopoDS_Compound both;
    BRep_Builder().MakeCompound(both);
    BRep_Builder().Add(both, box);
    BRep_Builder().Add(both, moved(box));

    struct Case {
        std::string name;
        TopoDS_Shape shape;
    };
    std::vector<Case> cases = {{"sphere", sphere}, {"box and moved vertex", both}};
    for (const Case& base : {Case{"box", box}, Case{"prism", prism}}) {
        cases.push_back(base);
        cases.push_back({base.name + " with a moved vertex", moved(base.shape)});
        cases.push_back({base.name + " with an open shell", open(base.shape)});
        cases.push_back({base.name + " with a face moved off its edges", crossed(base.shape)});
        EXPECT_FALSE(BRepCheck_Analyzer(cases.back().shape).IsValid()) << cases.back().name;
        EXPECT_TRUE(BRepCheck_Analyzer(cases.back().shape, Standard_False).IsValid())
            << cases.back().name << ": the fault is geometric";
    }
    for (const Case& c : cases) {
        const bool whole = BRepCheck_Analyzer(c.shape).IsValid();
        const std::string problem = GEOM_ResultCheck::Invalid(c.shape);
        EXPECT_EQ(whole, problem.empty()) << c.name << ": " << problem;
    }
    EXPECT_EQ(GEOM_ResultCheck::Invalid(both), "the shape checker rejects 1 of its 2 parts");
}
