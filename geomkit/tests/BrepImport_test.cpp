// The BREP import (from a file and from a stream) reads in a child under a
// CPU time limit and checks what it read: damaged copies of a small part never
// crash or hang the caller, never bring a number that is not finite, and
// fail with a reason that names the file; the healthy part comes back as it
// was written, before and after the damaged ones.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BinTools.hxx>
#include <TColStd_HSequenceOfTransient.hxx>
#include <gtest/gtest.h>

#include "geomkit/GEOMImpl_IInsertOperations.h"
#include "geomkit/GEOMUtils.h"
#include "geomkit/IsolatedRead.h"
#include "core/Process/Interruption.h"
#include "geomkit/tests/GeomKitTestSupport.h"

namespace {

// A box with a cylindrical hole: planes, a cylinder, circles and lines.
TopoDS_Shape Part() {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(40, 30, 20).Shape();
    const TopoDS_Shape hole =
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 15, -5), gp_Dir(0, 0, 1)), 6, 30).Shape();
    return BRepAlgoAPI_Cut(box, hole).Shape();
}

std::string BrepText(const TopoDS_Shape& shape) {
    std::ostringstream out;
    BRepTools::Write(shape, out, true, true, TopTools_FormatVersion_CURRENT);
    return out.str();
}

// The part with a triangulation, with normals, on every face.
TopoDS_Shape MeshedPart() {
    const TopoDS_Shape part = Part();
    BRepMesh_IncrementalMesh(part, 0.5);
    for (TopExp_Explorer it(part, TopAbs_FACE); it.More(); it.Next()) {
        TopLoc_Location where;
        BRep_Tool::Triangulation(TopoDS::Face(it.Current()), where)->ComputeNormals();
    }
    return part;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

struct Measures {
    int faces = 0;
    int nodes = 0;    // of the faces' triangulations
    int normals = 0;
    double volume = 0;
    double box[6] = {0, 0, 0, 0, 0, 0};
};

Measures Measure(const TopoDS_Shape& shape) {
    Measures m;
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    m.faces = faces.Extent();
    for (int i = 1; i <= faces.Extent(); ++i) {
        TopLoc_Location where;
        const Handle(Poly_Triangulation)& mesh = BRep_Tool::Triangulation(TopoDS::Face(faces(i)), where);
        m.nodes += mesh.IsNull() ? 0 : mesh->NbNodes();
        m.normals += !mesh.IsNull() && mesh->HasNormals() ? mesh->NbNodes() : 0;
    }
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    m.volume = props.Mass();
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    box.Get(m.box[0], m.box[1], m.box[2], m.box[3], m.box[4], m.box[5]);
    return m;
}

void ExpectSame(const Measures& a, const Measures& b, const std::string& what) {
    EXPECT_EQ(a.faces, b.faces) << what;
    EXPECT_EQ(a.nodes, b.nodes) << what;
    EXPECT_EQ(a.normals, b.normals) << what;
    EXPECT_DOUBLE_EQ(a.volume, b.volume) << what;
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(a.box[i], b.box[i]) << what;
    }
}

// The line that follows the section header `header` ("Curves 9"): the
// section's first item.
std::size_t FirstItemOf(const std::string& text, const std::string& header) {
    const std::size_t at = text.find("\n" + header + " ");
    return at == std::string::npos ? at : text.find('\n', at + 1) + 1;
}

// The text with the count after `header` replaced by `count`.
std::string WithCount(std::string text, const std::string& header, const std::string& count) {
    const std::size_t at = text.find("\n" + header + " ") + header.size() + 2;
    text.replace(at, text.find('\n', at) - at, count);
    return text;
}

// The text with the second number of the first item of section `header`
// (a coordinate of the first curve's or surface's position) replaced.
std::string WithNumber(std::string text, const std::string& header, const std::string& number) {
    const std::size_t line = FirstItemOf(text, header);
    const std::size_t first = text.find(' ', line) + 1;
    const std::size_t end = text.find(' ', first);
    text.replace(first, end - first, number);
    return text;
}

// The text with the `index`-th number (from 0, the item's type) of the first
// item of section `header` replaced. In an elementary surface ("1 px py pz
// nx ny nz  xx xy xz  yx yy yz" and a radius or more), numbers 10 to 12 are the Y direction
// of its placement, which the reader uses only for its sign.
std::string WithNumberAt(std::string text, const std::string& header, int index, const std::string& number) {
    std::size_t first = FirstItemOf(text, header);
    for (int i = 0; i < index; ++i) {
        first = text.find_first_not_of(' ', text.find(' ', first));
    }
    const std::size_t end = text.find_first_of(" \n", first);
    text.replace(first, end - first, number);
    return text;
}

// The text with the number in the middle of section `header` (between its
// header line and the next section's header, or the end) replaced by
// `number`; the text as it was when the section holds no number.
std::string WithNumberInSection(std::string text, const std::string& header, const std::string& number) {
    const std::size_t from = FirstItemOf(text, header);
    if (from == std::string::npos) {
        return text;
    }
    std::size_t to = text.size();
    for (const char* next : {"Curve2ds", "Curves", "Polygon3D", "PolygonOnTriangulations", "Surfaces",
                             "Triangulations", "TShapes"}) {
        const std::size_t at = text.find("\n" + std::string(next) + " ", from - 1);
        to = at < to && at >= from - 1 ? at : to;
    }
    std::vector<std::pair<std::size_t, std::size_t>> numbers;
    for (std::size_t at = from; at < to;) {
        const std::size_t begin = text.find_first_not_of(" \n", at);
        if (begin >= to) {
            break;
        }
        const std::size_t end = std::min(text.find_first_of(" \n", begin), to);
        const std::string word = text.substr(begin, end - begin);
        char* stop = nullptr;
        std::strtod(word.c_str(), &stop);
        if (stop == word.c_str() + word.size()) {
            numbers.emplace_back(begin, end - begin);
        }
        at = end;
    }
    if (numbers.empty()) {
        return text;
    }
    const auto& middle = numbers[numbers.size() / 2];
    text.replace(middle.first, middle.second, number);
    return text;
}

class BrepImport : public ::testing::Test, protected kittest::Families {
protected:
    void TearDown() override { IsolatedRead::SetCpuTimeLimit(0); }

    // One file per test: ctest runs the tests of this suite side by side.
    const std::string path = kittest::ScratchPath("brep_") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".brep";
    const TopoDS_Shape part = MeshedPart();
    const std::string healthy = BrepText(part);
    // What the reader gives in this process: the import's reference (the
    // text format brings back the normals of only some faces).
    const TopoDS_Shape plain = PlainRead(healthy);

    static TopoDS_Shape PlainRead(const std::string& text) {
        std::istringstream in(text);
        TopoDS_Shape shape;
        BRep_Builder builder;
        BRepTools::Read(shape, in, builder);
        return shape;
    }

    // Imports `text` from a file and from a stream; the shape each gives,
    // null on failure (then with the operation not done and the reason
    // naming the file, or the stream).
    std::vector<TopoDS_Shape> Import(const std::string& text, const std::string& what) {
        std::vector<TopoDS_Shape> shapes;
        WriteFile(path, text);
        Handle(TColStd_HSequenceOfTransient) objects = insert->Import(path.c_str(), "BREP");
        EXPECT_FALSE(objects.IsNull()) << what;
        if (!objects.IsNull() && objects->Length() == 1) {
            EXPECT_TRUE(insert->IsDone()) << what;
            shapes.push_back(Handle(GEOM_Object)::DownCast(objects->Value(1))->GetValue());
        } else {
            EXPECT_FALSE(insert->IsDone()) << what;
            EXPECT_NE(std::string(insert->GetErrorCode()).find(path), std::string::npos)
                << what << ": " << insert->GetErrorCode();
            shapes.emplace_back();
        }
        std::istringstream stream(text);
        Handle(GEOM_Object) restored = insert->RestoreShape(stream);
        if (!restored.IsNull()) {
            EXPECT_TRUE(insert->IsDone()) << what;
            shapes.push_back(restored->GetValue());
        } else {
            EXPECT_FALSE(insert->IsDone()) << what;
            const std::string reason = insert->GetErrorCode();
            EXPECT_TRUE(reason.find("stream") != std::string::npos) << what << ": " << reason;
            shapes.emplace_back();
        }
        return shapes;
    }

    void ExpectHealthy(const std::string& when) {
        for (const TopoDS_Shape& shape : Import(healthy, when)) {
            ASSERT_FALSE(shape.IsNull()) << when;
            ExpectSame(Measure(shape), Measure(plain), when);
        }
    }
};

TEST_F(BrepImport, HealthyPartComesBackAsWritten) {
    const Measures reference = Measure(plain);
    ASSERT_GT(reference.normals, 0);
    // As written, but for normals.
    const Measures written = Measure(part);
    EXPECT_EQ(reference.faces, written.faces);
    EXPECT_EQ(reference.nodes, written.nodes);
    EXPECT_NEAR(reference.volume, written.volume, 1e-9 * written.volume);
    ExpectHealthy("healthy");
    std::remove(path.c_str());
}

TEST_F(BrepImport, DamagedCopiesFailCleanlyAndNeverBringBadNumbers) {
    struct Damage {
        std::string name;
        std::string text;
        bool mustFail;
    };
    std::vector<Damage> damages;
    // Non-finite and huge numbers in a 3D curve and in a surface.
    for (const char* header : {"Curves", "Surfaces"}) {
        for (const char* number : {"nan", "inf", "-inf", "1e999", "1e300"}) {
            damages.push_back({std::string(header) + " " + number, WithNumber(healthy, header, number), true});
        }
    }
    // Numbers that are not finite where the reader takes only their sign
    // (the Y direction of a surface's placement): nothing of the shape read
    // would show them.
    for (const char* number : {"nan", "-nan", "inf", "1e999", "-1e999", "0x1p9999", "infinity"}) {
        damages.push_back({std::string("Y direction ") + number, WithNumberAt(healthy, "Surfaces", 10, number), true});
    }
    // Numbers that are not finite in the middle of every other section: a
    // location's matrix, curves on surfaces, polygons, triangulation nodes,
    // a tolerance or a parameter range in the topology.
    for (const char* header : {"Locations", "Curve2ds", "Polygon3D", "PolygonOnTriangulations", "Triangulations",
                               "TShapes"}) {
        for (const char* number : {"nan", "1e999"}) {
            const std::string text = WithNumberInSection(healthy, header, number);
            if (text != healthy) {
                damages.push_back({std::string(header) + " " + number, text, true});
            }
        }
    }
    // The part in Open CASCADE's binary format, which this import does not read.
    {
        std::ostringstream binary;
        BinTools::Write(part, binary, true, true, BinTools_FormatVersion_CURRENT);
        damages.push_back({"binary BREP", binary.str(), true});
    }
    // Counts far beyond what the file holds.
    for (const char* header : {"Locations", "Curves", "Surfaces", "TShapes"}) {
        damages.push_back({std::string(header) + " 2147483647", WithCount(healthy, header, "2147483647"), true});
    }
    // Truncations.
    for (const double fraction : {0.1, 0.5, 0.9, 0.99}) {
        damages.push_back({"cut at " + std::to_string(fraction),
                           healthy.substr(0, static_cast<std::size_t>(fraction * healthy.size())), true});
    }
    // Flipped bits and bursts of random bytes, from a fixed seed; they may
    // land where they change nothing, so these need not fail.
    std::mt19937 random(21);
    std::uniform_int_distribution<std::size_t> position(0, healthy.size() - 1);
    for (int i = 0; i < 12; ++i) {
        std::string text = healthy;
        const std::size_t at = position(random);
        text[at] = static_cast<char>(text[at] ^ (1 << (random() % 8)));
        damages.push_back({"bit flip at " + std::to_string(at), text, false});
    }
    for (int i = 0; i < 8; ++i) {
        std::string text = healthy;
        const std::size_t at = position(random);
        for (std::size_t k = at; k < std::min(text.size(), at + 16); ++k) {
            text[k] = static_cast<char>(random() % 256);
        }
        damages.push_back({"burst at " + std::to_string(at), text, false});
    }

    // A damaged count can keep the reader busy for minutes: a short limit
    // keeps each such case to seconds.
    IsolatedRead::SetCpuTimeLimit(1);
    ::testing::internal::CaptureStdout();
    for (const Damage& d : damages) {
        for (const TopoDS_Shape& shape : Import(d.text, d.name)) {
            if (shape.IsNull()) {
                continue;
            }
            EXPECT_FALSE(d.mustFail) << d.name << " was imported";
            std::string problem;
            EXPECT_FALSE(GEOMUtils::FindBadNumber(shape, problem)) << d.name << ": " << problem;
            EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid()) << d.name;
        }
    }
    // Each refusal is logged with its reason; nothing else, the reader's own
    // complaints, reaches standard output.
    std::istringstream output(::testing::internal::GetCapturedStdout());
    for (std::string line; std::getline(output, line);) {
        EXPECT_EQ(line.rfind("C++[", 0), 0u) << "the reader's complaints reach standard output: " << line;
        EXPECT_NE(line.find("[ERROR]"), std::string::npos) << line;
    }
    IsolatedRead::SetCpuTimeLimit(0);
    ExpectHealthy("after the damaged copies");
    std::remove(path.c_str());
}

TEST_F(BrepImport, ReasonsNameTheFileAndWhatWentWrong) {
    struct Expected {
        std::string text;
        const char* reason;
        const char* where;
        double timeLimit;  // CPU seconds; 0: the limit in proportion to the file
    };
    const Expected cases[] = {
        {WithNumber(healthy, "Curves", "nan"), "is not finite (line ", ": nan)", 0},
        {WithNumberAt(healthy, "Surfaces", 11, "1e999"), "is not finite (line ", ": 1e999)", 0},
        {WithNumber(healthy, "Surfaces", "1e300"), "beyond 1e100 (1e+300)", "of the surface", 0},
        {WithCount(healthy, "Locations", "2147483647"), "CPU time limit of 1 s", "VORN_IMPORT_CPU_SECONDS", 1},
        {"CASCADE Topology V1, (c) Matra-Datavision\nnothing else\n", "No shape in BRep format",
         ": Not a location table", 0},
        {"", "No shape in BRep format", ": it is empty", 0},
        {"\n \n", "No shape in BRep format", ": it is empty", 0},
        {"hello,\nthis is no shape\n", "No shape in BRep format", ": it is not a BRep text", 0},
        // Cut inside its curves: the reader says which table it found none of.
        {healthy.substr(0, healthy.find("\nCurves ") + 12), "No shape in BRep format", ": Not a surface table",
         0},
    };
    for (const Expected& c : cases) {
        WriteFile(path, c.text);
        IsolatedRead::SetCpuTimeLimit(c.timeLimit);
        insert->Import(path.c_str(), "BREP");
        const std::string reason = insert->GetErrorCode();
        EXPECT_NE(reason.find(path), std::string::npos) << reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_NE(reason.find(c.where), std::string::npos) << reason;
    }
    std::remove(path.c_str());
}

TEST_F(BrepImport, ALimitVariableTheImportDoesNotTakeFailsTheCallBeforeItReads) {
    WriteFile(path, healthy);
    for (const char* variable : {"VORN_IMPORT_CPU_SECONDS", "VORN_IMPORT_STALL_SECONDS"}) {
        ::setenv(variable, "12s", 1);
        try {
            insert->Import(path.c_str(), "BREP");
            ADD_FAILURE() << variable << ": the import ran";
        } catch (const Vorn::SettingError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string(variable) + " is \"12s\""), std::string::npos)
                << e.what();
        }
        std::istringstream stream(healthy);
        EXPECT_THROW(insert->RestoreShape(stream), Vorn::SettingError) << variable;
        ::setenv(variable, " +30 ", 1);  // taken
        ExpectHealthy(variable);
        ::unsetenv(variable);
    }
    std::remove(path.c_str());
}

bool AlwaysStop() { return true; }

TEST_F(BrepImport, AHandedBackShapeReadsAsBinToolsWroteItAndCtrlCStopsItsReading) {
    // What a reading's child hands back: the shape as a BinTools stream.
    IsolatedRead::PayloadWriter writer;
    writer.Shape(part);
    const std::string payload = writer.Take();
    TopoDS_Shape read;
    ASSERT_TRUE(IsolatedRead::PayloadReader(payload).Shape(read));
    TopoDS_Shape reference;
    std::istringstream in(payload.substr(8), std::ios::in | std::ios::binary);
    BinTools::Read(reference, in);
    ExpectSame(Measure(read), Measure(reference), "read back");
    EXPECT_EQ(Measure(read).faces, Measure(part).faces);
    EXPECT_EQ(Measure(read).nodes, Measure(part).nodes);
    // Ctrl-C while it reads: Interrupted, and no shape.
    Vorn::Interruption::SetCheck(&AlwaysStop);
    TopoDS_Shape stopped;
    EXPECT_THROW(IsolatedRead::PayloadReader(payload).Shape(stopped), Vorn::Interrupted);
    Vorn::Interruption::SetCheck(nullptr);
    EXPECT_TRUE(stopped.IsNull());
}

}  // namespace
