// The STEP file writer of the export (geomkit/STEPPlugin_FileWriter.h): Open
// CASCADE's file byte for byte, and Ctrl-C between its entities and between
// the blocks it writes.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <StepData_StepModel.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/Process/Interruption.h"
#include "core/tests/StepSamples.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/STEPPlugin_FileWriter.h"
#include "geomkit/STEPPlugin_IOperations.h"
#include "geomkit/tests/GeomKitTestSupport.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Forty boxes side by side: a file of several blocks of the writer.
TopoDS_Shape ManyBoxes() {
    BRep_Builder builder;
    TopoDS_Compound all;
    builder.MakeCompound(all);
    for (int i = 0; i < 40; ++i) {
        builder.Add(all, BRepPrimAPI_MakeBox(gp_Pnt(20.0 * i, 0, 0), 10, 10, 10).Shape());
    }
    return all;
}

// Open CASCADE's translation of the shape, in the unit given.
void Translate(STEPControl_Writer& writer, const TopoDS_Shape& shape, const char* unit) {
    STEPControl_Controller::Init();
    Interface_Static::SetCVal("write.step.unit", unit);
    ASSERT_EQ(writer.Transfer(shape, STEPControl_AsIs), IFSelect_RetDone);
    Interface_Static::SetCVal("write.step.unit", "MM");
}

// Shapes whose files the writer must give as Open CASCADE's writer does:
// kit shapes in millimetres and inches, assemblies (placed copies of one
// part, nested compounds) and the sample parts.
struct Case {
    std::string name;
    TopoDS_Shape shape;
    const char* unit;
    STEPPlugin_IOperations::LengthUnit kitUnit;
};

std::vector<Case> Cases() {
    const auto mm = STEPPlugin_IOperations::LengthUnit_Millimeter;
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(-1.5, 2.0, 3.25), gp_Pnt(10.0, 20.5, 30.0)).Shape();
    const TopoDS_Shape drilled =
        BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(40, 30, 20).Shape(),
                        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 15, -5), gp::DZ()), 6, 30).Shape())
            .Shape();
    const auto placed = [](const TopoDS_Shape& shape, double x) {
        gp_Trsf move;
        move.SetTranslation(gp_Vec(x, 0.0, 0.0));
        return shape.Moved(TopLoc_Location(move));
    };
    BRep_Builder builder;
    TopoDS_Compound inner, assembly;
    builder.MakeCompound(inner);
    builder.Add(inner, placed(drilled, 100.0));
    builder.Add(inner, BRepPrimAPI_MakeSphere(gp_Pnt(0, 80, 0), 5).Shape());
    builder.MakeCompound(assembly);
    builder.Add(assembly, box);
    builder.Add(assembly, placed(box, 50.0));
    builder.Add(assembly, inner);
    builder.Add(assembly, placed(inner, 300.0));
    std::vector<Case> cases = {
        {"box", box, "MM", mm},
        {"drilled box in inches", drilled, "INCH", STEPPlugin_IOperations::LengthUnit_Inch},
        {"sphere", BRepPrimAPI_MakeSphere(gp_Pnt(1, 2, 3), 4).Shape(), "MM", mm},
        {"forty boxes", ManyBoxes(), "MM", mm},
        {"placed copies in nested compounds", assembly, "MM", mm},
    };
    for (const char* name : {"face_recognition_sample_part.stp", "as1_pe_203.stp", "splinecage.stp", "Ventilator.stp"}) {
        if (!VornTest::MissingStepSamples({name}).empty()) continue;
        STEPControl_Reader reader;
        EXPECT_EQ(reader.ReadFile(VornTest::StepSample(name).c_str()), IFSelect_RetDone) << name;
        reader.TransferRoots();
        cases.push_back({name, reader.OneShape(), "MM", mm});
    }
    return cases;
}

// The file's text with the time stamp of its header (FILE_NAME's second
// field, the time the model was made) blotted out.
std::string WithoutTimeStamp(std::string text) {
    const std::size_t name = text.find("FILE_NAME('");
    const std::size_t stamp = name == std::string::npos ? name : text.find("','", name);
    if (stamp != std::string::npos) text.replace(stamp + 3, 19, 19, '*');
    return text;
}

TEST(StepFileWriter, WritesOpenCascadesFileByteForByte) {
    // The same translated model written by Open CASCADE's writer and by the
    // kit's.
    const std::string kits = kittest::ScratchPath("kit_writer.step");
    const std::string cascades = kittest::ScratchPath("cascade_writer.step");
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        STEPControl_Writer writer;
        Translate(writer, c.shape, c.unit);
        std::string why;
        ASSERT_TRUE(STEPPlugin_FileWriter::Write(writer.WS(), kits, why)) << why;
        ASSERT_EQ(writer.Write(cascades.c_str()), IFSelect_RetDone);
        const std::string written = ReadAll(kits);
        EXPECT_GT(written.size(), 1000u);
        EXPECT_TRUE(written == ReadAll(cascades)) << "the files differ";
    }
    std::filesystem::remove(kits);
    std::filesystem::remove(cascades);
}

// Open CASCADE's writer with its defaults (the graph of the model built),
// in the units given, run in a child forked here: Open CASCADE names
// products and assembly links by counters of the process, and the child
// starts from the counters the caller has.
bool WrittenByOpenCascadeInAChild(const Case& c, const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        STEPControl_Controller::Init();
        Interface_Static::SetCVal("write.step.unit", c.unit);
        STEPControl_Writer writer;
        writer.Model()->SetLocalLengthUnit(1.0);
        writer.Model()->SetWriteLengthUnit(std::string(c.unit) == "INCH" ? 25.4 : 1.0);
        const bool written = writer.Transfer(c.shape, STEPControl_AsIs) == IFSelect_RetDone &&
                             writer.Write(path.c_str()) == IFSelect_RetDone;
        _exit(written ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(StepFileWriter, TheExportWritesOpenCascadesFile) {
    // The plug-in's export translates into the asking model and builds no
    // graph of it; its file is the one Open CASCADE's writer gives with its
    // defaults, but for the time it was made.
    STEPPlugin_IOperations step(GEOMImpl_Gen::GetGeometryEngine());
    const std::string kits = kittest::ScratchPath("kit_export.step");
    const std::string cascades = kittest::ScratchPath("cascade_export.step");
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Handle(GEOM_Object) object = step._copyShape(c.shape);
        ASSERT_TRUE(WrittenByOpenCascadeInAChild(c, cascades));
        step.ExportSTEP(object, kits.c_str(), c.kitUnit);
        ASSERT_TRUE(step.IsDone()) << step.GetErrorCode();
        const std::string written = WithoutTimeStamp(ReadAll(kits));
        EXPECT_GT(written.size(), 1000u);
        EXPECT_TRUE(written == WithoutTimeStamp(ReadAll(cascades))) << "the files differ";
    }
    std::filesystem::remove(kits);
    std::filesystem::remove(cascades);
}

std::string g_watched;  // the file StopOnceWritten watches
int g_asked = 0;

bool StopAtOnce() {
    ++g_asked;
    return true;
}

bool StopOnceWritten() {
    ++g_asked;
    std::error_code ec;
    const auto size = std::filesystem::file_size(g_watched, ec);
    return !ec && size > 0;
}

TEST(StepFileWriter, CtrlCStopsTheWritingAndThrows) {
    // Ctrl-C before the first entity is sent leaves an empty file; Ctrl-C
    // once the first block is on the disk stops the writing before the next
    // one. The plug-in's export passes the interruption on.
    STEPControl_Writer writer;
    Translate(writer, ManyBoxes(), "MM");
    g_watched = kittest::ScratchPath("interrupted.step");
    std::string why;
    ASSERT_TRUE(STEPPlugin_FileWriter::Write(writer.WS(), g_watched, why)) << why;
    const auto whole = std::filesystem::file_size(g_watched);
    ASSERT_GT(whole, 3u * 65536u) << "several blocks";
    struct Case {
        const char* name;
        Vorn::InterruptionCheck check;
        bool partial;  // some bytes, not all, are written
    };
    for (const Case& c : {Case{"at once", &StopAtOnce, false}, Case{"once written", &StopOnceWritten, true}}) {
        SCOPED_TRACE(c.name);
        g_asked = 0;
        Vorn::Interruption::SetCheck(c.check);
        EXPECT_THROW(STEPPlugin_FileWriter::Write(writer.WS(), g_watched, why), Vorn::Interrupted);
        Vorn::Interruption::SetCheck(nullptr);
        EXPECT_GT(g_asked, 0);
        const auto size = std::filesystem::file_size(g_watched);
        EXPECT_LT(size, whole);
        EXPECT_EQ(size > 0, c.partial) << size;
    }
    // What the translation built (its model, and the record of the shape
    // it translated, which holds the shape) is left behind, to be freed
    // once the interruption has reached the caller.
    STEPPlugin_IOperations step(GEOMImpl_Gen::GetGeometryEngine());
    const TopoDS_Shape boxes = ManyBoxes();
    const Handle(GEOM_Object) object = step._copyShape(boxes);
    const int held = boxes.TShape()->GetRefCount();
    std::filesystem::remove(g_watched);
    Vorn::Interruption::SetCheck(&StopOnceWritten);
    EXPECT_THROW(step.ExportSTEP(object, g_watched.c_str(), STEPPlugin_IOperations::LengthUnit_Millimeter),
                 Vorn::Interrupted);
    Vorn::Interruption::SetCheck(nullptr);
    EXPECT_STREQ(step.GetErrorCode(), "Interrupted");
    EXPECT_GT(boxes.TShape()->GetRefCount(), held);
    Vorn::Interruption::FreeLeftovers();
    EXPECT_EQ(boxes.TShape()->GetRefCount(), held);
    std::filesystem::remove(g_watched);
}

TEST(StepFileWriter, TheAskingModelAsksAsTheTranslationFillsIt) {
    // The translation puts its entities into the model at its end, where
    // its progress range is not asked: the asking model asks there, at its
    // 64th entity first. Without a stop it is filled as Open CASCADE's own.
    STEPControl_Controller::Init();
    const TopoDS_Shape boxes = ManyBoxes();
    STEPControl_Writer plain;
    ASSERT_EQ(plain.Transfer(boxes, STEPControl_AsIs, Standard_False), IFSelect_RetDone);
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop);
        STEPControl_Writer writer;
        Vorn::InterruptionPoll poll;
        const Handle(StepData_StepModel) model = STEPPlugin_FileWriter::AskingModel(writer.Model(), poll);
        writer.WS()->SetModel(model);
        g_asked = 0;
        Vorn::Interruption::SetCheck(stop ? &StopAtOnce : nullptr);
        if (stop) {
            EXPECT_THROW(writer.Transfer(boxes, STEPControl_AsIs, Standard_False), Vorn::Interrupted);
            EXPECT_EQ(g_asked, 1);
            EXPECT_EQ(model->NbEntities(), 63);
        } else {
            EXPECT_EQ(writer.Transfer(boxes, STEPControl_AsIs, Standard_False), IFSelect_RetDone);
            EXPECT_EQ(model->NbEntities(), plain.Model()->NbEntities());
        }
        Vorn::Interruption::SetCheck(nullptr);
    }
}

TEST(StepFileWriter, AFileThatCannotBeOpenedFailsWithTheSystemsReason) {
    STEPControl_Writer writer;
    Translate(writer, BRepPrimAPI_MakeBox(1, 2, 3).Shape(), "MM");
    std::string why;
    EXPECT_FALSE(STEPPlugin_FileWriter::Write(writer.WS(), kittest::ScratchPath("no/such/folder/box.step"), why));
    EXPECT_EQ(why, "No such file or directory");
    EXPECT_FALSE(STEPPlugin_FileWriter::Write(Handle(XSControl_WorkSession)(), kittest::ScratchPath("x.step"), why));
    EXPECT_EQ(why, "there is no STEP model to write");
}

}  // namespace
