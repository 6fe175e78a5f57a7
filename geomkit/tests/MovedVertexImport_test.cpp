// A vertex moved off its edges in a file (a mistyped coordinate): the STEP
// translator widens the vertex's tolerance until it covers the edges' ends,
// and the shape checker then accepts the part. Parts the kit makes are
// written with its STEP and BREP exports, one vertex point is changed in the
// text, and every import (STEP whole and by hierarchy, BREP from a file and
// from a stream) must tell the part from the one written, judged by the
// part's own size however small, large or far from the rest it lies; the
// unchanged files come back as successes. Then the bound itself on shapes
// whose tolerances are set directly, where the size of a part is degenerate.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <TColStd_HSequenceOfTransient.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Trsf.hxx>
#include <gtest/gtest.h>

#include "geomkit/GEOMImpl_IInsertOperations.h"
#include "geomkit/GEOMImpl_PrimTools.h"
#include "geomkit/GEOMUtils.h"
#include "geomkit/STEPPlugin_IOperations.h"
#include "geomkit/tests/GeomKitTestSupport.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool Near(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b)); }

bool SamePoint(double x, double y, double z, const gp_Pnt& p) {
    return Near(x, p.X()) && Near(y, p.Y()) && Near(z, p.Z());
}

// The STEP text with the point of the vertex at `from` written as `to`; ""
// when no vertex of the text lies at `from`.
std::string MoveStepVertex(const std::string& text, const gp_Pnt& from, const gp_Pnt& to) {
    const std::regex vertex(R"(VERTEX_POINT\('[^']*',\s*#(\d+)\))");
    for (std::sregex_iterator it(text.begin(), text.end(), vertex), end; it != end; ++it) {
        const std::regex point("#" + (*it)[1].str() + R"(\s*=\s*CARTESIAN_POINT\('[^']*',\s*\(([^)]*)\)\))");
        std::smatch found;
        if (!std::regex_search(text, found, point)) {
            continue;
        }
        double x = 0, y = 0, z = 0;
        if (std::sscanf(found[1].str().c_str(), "%lf , %lf , %lf", &x, &y, &z) != 3 || !SamePoint(x, y, z, from)) {
            continue;
        }
        char written[128];
        std::snprintf(written, sizeof(written), "%.10E,%.10E,%.10E", to.X(), to.Y(), to.Z());
        std::string moved = text;
        moved.replace(static_cast<std::size_t>(found.position(1)), static_cast<std::size_t>(found.length(1)), written);
        return moved;
    }
    return std::string();
}

// The BREP text with the vertex at `from` placed at `to`, its tolerance
// widened to `tolerance` (what a healing program does to make the checker
// accept it); "" when no vertex of the text lies at `from`.
std::string MoveBrepVertex(const std::string& text, const gp_Pnt& from, const gp_Pnt& to, double tolerance) {
    for (std::size_t at = text.find("\nVe\n"); at != std::string::npos; at = text.find("\nVe\n", at + 1)) {
        const std::size_t tolLine = at + 4;
        const std::size_t pointLine = text.find('\n', tolLine) + 1;
        const std::size_t pointEnd = text.find('\n', pointLine);
        double x = 0, y = 0, z = 0;
        if (std::sscanf(text.substr(pointLine, pointEnd - pointLine).c_str(), "%lf %lf %lf", &x, &y, &z) != 3 ||
            !SamePoint(x, y, z, from)) {
            continue;
        }
        char written[160];
        std::snprintf(written, sizeof(written), "%.17g\n%.17g %.17g %.17g", tolerance, to.X(), to.Y(), to.Z());
        std::string moved = text;
        moved.replace(tolLine, pointEnd - tolLine, written);
        return moved;
    }
    return std::string();
}

// The box diagonal an error names ("... against a box diagonal of 1.73 ..."),
// or -1.
double NamedDiagonal(const std::string& error) {
    const std::string words = "against a box diagonal of ";
    const std::size_t at = error.find(words);
    return at == std::string::npos ? -1.0 : std::atof(error.c_str() + at + words.size());
}

TopoDS_Shape Box(double x, double y, double z, double dx, double dy, double dz) {
    return BRepPrimAPI_MakeBox(gp_Pnt(x, y, z), dx, dy, dz).Shape();
}

TopoDS_Shape BoxWithAHole() {
    return BRepAlgoAPI_Cut(Box(0, 0, 0, 40, 30, 20),
                           BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 15, -5), gp::DZ()), 6, 30).Shape())
        .Shape();
}

TopoDS_Shape Compound(const std::vector<TopoDS_Shape>& shapes) { return GEOMImpl_PrimTools::CompoundOf(shapes); }

struct Row {
    const char* name;
    std::function<TopoDS_Shape()> make;
    gp_Pnt from, to;  // the vertex moved
    double diagonal;  // of the part the vertex belongs to, before the move
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

const Row kRows[] = {
    {"BoxCornerLifted", [] { return Box(0, 0, 0, 40, 30, 20); }, gp_Pnt(40, 30, 20), gp_Pnt(40, 30, 30), 53.85},
    // The issue's one digit: 20 written as 21, 2.5 % of the box's size.
    {"BoxCornerOneDigitOff", [] { return Box(0, 0, 0, 40, 30, 20); }, gp_Pnt(40, 30, 20), gp_Pnt(40, 30, 21),
     53.85},
    {"BoxCornerPushedAlongItsEdge", [] { return Box(0, 0, 0, 40, 30, 20); }, gp_Pnt(40, 30, 20),
     gp_Pnt(45, 30, 20), 53.85},
    {"TinyBox", [] { return Box(0, 0, 0, 0.04, 0.03, 0.02); }, gp_Pnt(0.04, 0.03, 0.02), gp_Pnt(0.04, 0.03, 0.03),
     0.05385},
    {"HugeBox", [] { return Box(0, 0, 0, 4e5, 3e5, 2e5); }, gp_Pnt(4e5, 3e5, 2e5), gp_Pnt(4e5, 3e5, 3e5), 5.385e5},
    // A 1 mm cube 5 m away from a 1 m cube: its vertex moved by half a
    // millimetre is a ten-thousandth of the whole's size, half of its own.
    {"SmallBoxFarFromALargeOne",
     [] { return Compound({Box(0, 0, 0, 1000, 1000, 1000), Box(5000, 0, 0, 1, 1, 1)}); }, gp_Pnt(5001, 1, 1),
     gp_Pnt(5001, 1, 1.5), 1.732},
    {"HoleEdgeVertex", BoxWithAHole, gp_Pnt(26, 15, 20), gp_Pnt(26, 20, 20), 53.85},
    {"ConeApex", [] { return BRepPrimAPI_MakeCone(10, 0, 20).Shape(); }, gp_Pnt(0, 0, 20), gp_Pnt(0, 0, 24),
     34.64},
};

class MovedVertexImport : public ::testing::TestWithParam<Row>, protected kittest::Families {
protected:
    void TearDown() override {
        for (const std::string& path : {stepPath, brepPath, movedStep, movedBrep}) {
            std::remove(path.c_str());
        }
    }

    const std::string stem = kittest::ScratchPath(std::string("moved_") + GetParam().name);
    const std::string stepPath = stem + ".stp";
    const std::string brepPath = stem + ".brep";
    const std::string movedStep = stem + "_moved.stp";
    const std::string movedBrep = stem + "_moved.brep";
    STEPPlugin_IOperations step{engine};

    // The STEP imports of `path`: whole, then by hierarchy. True when both
    // are successes; otherwise their error codes in `errors`.
    bool ImportStep(const std::string& path, std::vector<std::string>& errors) {
        errors.clear();
        Handle(GEOM_Object) whole;
        step.ImportSTEP(whole, path.c_str(), true, false);
        const bool wholeDone = step.IsDone() && !whole.IsNull();
        errors.push_back(step.GetErrorCode());
        bool assembly[STEPPlugin_IOperations::MaxHierarchyEntries] = {};
        Handle(TColStd_HSequenceOfTransient) objects;
        std::vector<std::string> names, paths;
        const unsigned short n = step.ImportSTEPByHierarchy(path.c_str(), assembly, objects, names, paths, true);
        const bool treeDone = step.IsDone() && n > 0;
        errors.push_back(step.GetErrorCode());
        // Only a sound import is known sound to the modelling operations.
        EXPECT_EQ(!whole.IsNull() && whole->IsValueChecked(), wholeDone);
        for (int i = 1; !objects.IsNull() && i <= objects->Length(); ++i) {
            const Handle(GEOM_Object) object = Handle(GEOM_Object)::DownCast(objects->Value(i));
            EXPECT_TRUE(object.IsNull() || object->IsValueChecked() == treeDone);
        }
        return wholeDone && treeDone;
    }

    // The BREP imports of `text` (written to `path`): from the file, then
    // from a stream. True when both are successes; otherwise their error
    // codes in `errors`.
    bool ImportBrep(const std::string& path, const std::string& text, std::vector<std::string>& errors) {
        errors.clear();
        WriteAll(path, text);
        Handle(TColStd_HSequenceOfTransient) read = insert->Import(path.c_str(), "BREP");
        const bool fileDone = insert->IsDone() && !read.IsNull() && read->Length() == 1;
        errors.push_back(insert->GetErrorCode());
        std::istringstream stream(text);
        Handle(GEOM_Object) restored = insert->RestoreShape(stream);
        const bool streamDone = insert->IsDone() && !restored.IsNull();
        errors.push_back(insert->GetErrorCode());
        return fileDone && streamDone;
    }
};

TEST_P(MovedVertexImport, IsNoSuccessWhereTheWrittenPartIs) {
    const Row& row = GetParam();
    Handle(GEOM_Object) made = kittest::Wrap(row.make());
    step.ExportSTEP(made, stepPath.c_str(), STEPPlugin_IOperations::LengthUnit_Millimeter);
    ASSERT_TRUE(step.IsDone()) << step.GetErrorCode();
    insert->Export(made, brepPath.c_str(), "BREP");
    ASSERT_TRUE(insert->IsDone()) << insert->GetErrorCode();

    std::vector<std::string> errors;
    EXPECT_TRUE(ImportStep(stepPath, errors)) << errors[0] << " | " << errors[1];
    const std::string brep = ReadAll(brepPath);
    EXPECT_TRUE(ImportBrep(brepPath, brep, errors)) << errors[0] << " | " << errors[1];

    const std::string moved = MoveStepVertex(ReadAll(stepPath), row.from, row.to);
    ASSERT_FALSE(moved.empty()) << "no vertex at the point to move";
    WriteAll(movedStep, moved);
    EXPECT_FALSE(ImportStep(movedStep, errors));
    for (const std::string& error : errors) {
        EXPECT_NE(error.find(movedStep), std::string::npos) << error;
        EXPECT_NE(error.find("beyond 1 % of"), std::string::npos) << error;
        // Judged by the size of its own part, before or after the move.
        const double named = NamedDiagonal(error);
        EXPECT_GT(named, 0.9 * row.diagonal) << error;
        EXPECT_LT(named, 1.3 * row.diagonal) << error;
    }

    const std::string movedText = MoveBrepVertex(brep, row.from, row.to, 1.01 * row.from.Distance(row.to));
    ASSERT_FALSE(movedText.empty()) << "no vertex at the point to move";
    EXPECT_FALSE(ImportBrep(movedBrep, movedText, errors));
    EXPECT_NE(errors[0].find(movedBrep), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("the stream"), std::string::npos) << errors[1];
    for (const std::string& error : errors) {
        EXPECT_NE(error.find("beyond 1 % of"), std::string::npos) << error;
    }
}

INSTANTIATE_TEST_SUITE_P(KitShapes, MovedVertexImport, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// The bound on shapes whose tolerances are set here: what a part is, and
// parts whose size is degenerate.
TEST(ToleranceBeyondSize, JudgesEachPartByItsOwnSize) {
    BRep_Builder builder;
    auto widened = [&](TopoDS_Shape shape, const gp_Pnt& at, double tolerance) {
        for (TopExp_Explorer it(shape, TopAbs_VERTEX); it.More(); it.Next()) {
            if (BRep_Tool::Pnt(TopoDS::Vertex(it.Current())).Distance(at) < 1e-9) {
                builder.UpdateVertex(TopoDS::Vertex(it.Current()), tolerance);
            }
        }
        return shape;
    };
    const TopoDS_Shape cube = Box(0, 0, 0, 1, 1, 1);
    gp_Trsf far;
    far.SetTranslation(gp_Vec(1e6, 0, 0));
    const struct {
        const char* what;
        TopoDS_Shape shape;
        bool refused;
    } cases[] = {
        {"a cube with a vertex widened to 2 % of its size", widened(Box(0, 0, 0, 1, 1, 1), gp_Pnt(1, 1, 1), 0.035),
         true},
        {"the same at 0.5 %", widened(Box(0, 0, 0, 1, 1, 1), gp_Pnt(1, 1, 1), 0.0087), false},
        {"a 1e-3 cube at 2 %", widened(Box(0, 0, 0, 1e-3, 1e-3, 1e-3), gp_Pnt(1e-3, 1e-3, 1e-3), 3.5e-5), true},
        {"a 1e7 cube at 2 %", widened(Box(0, 0, 0, 1e7, 1e7, 1e7), gp_Pnt(1e7, 1e7, 1e7), 3.5e5), true},
        {"a 1e7 cube at 0.5 %", widened(Box(0, 0, 0, 1e7, 1e7, 1e7), gp_Pnt(1e7, 1e7, 1e7), 8.7e4), false},
        // Beside a cube a million times larger, far away: its own size counts.
        {"a widened 1e-3 cube beside a 1e3 one",
         Compound({Box(0, 0, 0, 1e3, 1e3, 1e3),
                   widened(Box(5e3, 0, 0, 1e-3, 1e-3, 1e-3), gp_Pnt(5e3 + 1e-3, 1e-3, 1e-3), 3.5e-5)}),
         true},
        {"a sound 1e-3 cube beside a 1e3 one",
         Compound({Box(0, 0, 0, 1e3, 1e3, 1e3), Box(5e3, 0, 0, 1e-3, 1e-3, 1e-3)}), false},
        // One part placed far away twice: judged in its own coordinates.
        {"a sound cube placed twice", Compound({cube, cube.Moved(TopLoc_Location(far))}), false},
        // A lone vertex bounds no edge, whatever its tolerance.
        {"a lone vertex of tolerance 1", widened(BRepBuilderAPI_MakeVertex(gp_Pnt(1, 2, 3)).Shape(), gp_Pnt(1, 2, 3), 1),
         false},
        {"a vertex of tolerance 1 beside a segment",
         Compound({BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)).Shape(),
                   widened(BRepBuilderAPI_MakeVertex(gp_Pnt(1, 2, 3)).Shape(), gp_Pnt(1, 2, 3), 1)}),
         false},
        // An edge of no length: only the least tolerance is sound there.
        {"a sound edge of no length",
         BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp::Origin(), gp::DZ()), 1e-9)).Shape(), false},
        {"an edge of no length widened to 1e-3",
         widened(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp::Origin(), gp::DZ()), 1e-9)).Shape(), gp_Pnt(1e-9, 0, 0),
                 1e-3),
         true},
    };
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_EQ(GEOMUtils::FindToleranceBeyondSize(c.shape, problem), c.refused) << c.what << ": " << problem;
    }
}

}  // namespace
