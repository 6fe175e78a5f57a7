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
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>
#include <gtest/gtest.h>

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

TEST(StepFileWriter, WritesOpenCascadesFileByteForByte) {
    // The same translated model written by Open CASCADE's writer and by the
    // kit's: kit shapes in millimetres and inches, and the sample parts.
    struct Case {
        std::string name;
        TopoDS_Shape shape;
        const char* unit;
    };
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(-1.5, 2.0, 3.25), gp_Pnt(10.0, 20.5, 30.0)).Shape();
    const TopoDS_Shape drilled =
        BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(40, 30, 20).Shape(),
                        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 15, -5), gp::DZ()), 6, 30).Shape())
            .Shape();
    std::vector<Case> cases = {
        {"box", box, "MM"},
        {"drilled box in inches", drilled, "INCH"},
        {"sphere", BRepPrimAPI_MakeSphere(gp_Pnt(1, 2, 3), 4).Shape(), "MM"},
        {"forty boxes", ManyBoxes(), "MM"},
    };
    for (const char* name : {"face_recognition_sample_part.stp", "as1_pe_203.stp", "splinecage.stp", "Ventilator.stp"}) {
        if (!VornTest::MissingStepSamples({name}).empty()) continue;
        STEPControl_Reader reader;
        ASSERT_EQ(reader.ReadFile(VornTest::StepSample(name).c_str()), IFSelect_RetDone) << name;
        reader.TransferRoots();
        cases.push_back({name, reader.OneShape(), "MM"});
    }
    const std::string kits = kittest::ScratchPath("kit_writer.step");
    const std::string cascades = kittest::ScratchPath("cascade_writer.step");
    for (const Case& c : cases) {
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
    STEPPlugin_IOperations step(GEOMImpl_Gen::GetGeometryEngine());
    const Handle(GEOM_Object) object = step._copyShape(ManyBoxes());
    std::filesystem::remove(g_watched);
    Vorn::Interruption::SetCheck(&StopOnceWritten);
    EXPECT_THROW(step.ExportSTEP(object, g_watched.c_str(), STEPPlugin_IOperations::LengthUnit_Millimeter),
                 Vorn::Interrupted);
    Vorn::Interruption::SetCheck(nullptr);
    EXPECT_STREQ(step.GetErrorCode(), "Interrupted");
    std::filesystem::remove(g_watched);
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
