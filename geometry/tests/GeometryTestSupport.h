/*
 * Test support for the tessellation suites. ReadStep and MakeCompound build input shapes, and
 * ScratchDir gives each fixture a private directory that is removed along with it. TessFixture
 * makes a document whose main label's child 2 holds the shape records. Tessellate runs one
 * Tesselator over a shape under a fresh instance ID, lets it go out of scope, then finds that ID's
 * label under the shapes label and checks the written file. CountRecordTypes then tallies the
 * integer type attributes found below such a record.
 */
#pragma once
// Fixtures of the tessellation tests: an OCAF document with its ID container,
// a scratch directory, shape builders and label-tree counting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <STEPControl_Reader.hxx>
#include <TDF_ChildIterator.hxx>
#include <TDataStd_Integer.hxx>
#include <TDocStd_Document.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Pnt.hxx>

#include "core/IDContainer/IDContainer.h"
#include "core/tests/StepSamples.h"
#include "geometry/ShapeTesselation/Tesselator.h"
#include "geometry/tests/T2GChecker.h"

namespace VornTess {

inline std::string StepDir() { return VornTest::StepSampleDir(); }

// An unreadable file gives a null shape instead of an error, so callers must test IsNull;
// otherwise all transferred roots come back as the one shape OneShape returns.
inline TopoDS_Shape ReadStep(const std::string& path) {
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) {
        return TopoDS_Shape();
    }
    reader.TransferRoots();
    return reader.OneShape();
}

inline TopoDS_Compound MakeCompound(const std::vector<TopoDS_Shape>& shapes) {
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    for (const auto& s : shapes) {
        builder.Add(compound, s);
    }
    return compound;
}

class ScratchDir {
public:
    // mkdtemp replaces the trailing XXXXXX with a unique suffix and creates the directory, so two
    // fixtures get different paths.
    ScratchDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vorn_tess_test_XXXXXX").string();
        // The pattern is copied into a writable, NUL-terminated buffer because mkdtemp edits its
        // argument in place.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        m_path = ::mkdtemp(buffer.data());
    }
    ~ScratchDir() {
        // The error_code overload reports failures in ec instead of throwing, since an exception
        // escaping a destructor would terminate the test run.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Types of the labelled records below a label (the label itself excluded).
inline std::map<int, int> CountRecordTypes(const TDF_Label& label, std::vector<int>* ids = nullptr) {
    // The all-levels flag walks every descendant, not only direct children; labels without an
    // integer attribute are skipped, and ids, when given, gets the tags in visiting order.
    std::map<int, int> counts;
    for (TDF_ChildIterator it(label, true); it.More(); it.Next()) {
        Handle(TDataStd_Integer) type;
        if (it.Value().FindAttribute(TDataStd_Integer::GetID(), type)) {
            counts[type->Get()]++;
            if (ids) ids->push_back(it.Value().Tag());
        }
    }
    return counts;
}

struct TessRun {
    bool exported = false;
    std::string path;
    TDF_Label mainLabel;
    std::unordered_set<int> failed;
    VornTest::T2GReport report;
};

// A document, its ID container and a scratch directory.
class TessFixture : public ::testing::Test {
protected:
    void SetUp() override {
        doc = new TDocStd_Document("BinOcaf");
        shapesLabel = doc->Main().FindChild(2, true);
        ids = std::make_unique<Vorn::Core::IDContainer>();
    }

    TessRun Tessellate(const TopoDS_Shape& shape, const std::string& name,
                       std::unordered_map<std::string, bool> properties = {},
                       bool refined = false, bool temporary = false, double size = 0.0) {
        TessRun run;
        run.path = dir / (name + ".t2g");
        // The fresh instance ID becomes the record's tag, and the same number finds the label
        // again below.
        const int mainId = static_cast<int>(ids->AddNewInstanceId());
        {
            // The inner scope destroys the Tesselator before the label lookup and the file check,
            // so both see the state it leaves behind.
            Vorn::Tesselator tess(shape, mainId, run.path, refined, shapesLabel, ids.get(),
                                  properties, temporary);
            run.exported = tess.ExportTesselation(size);
            run.failed = tess.GetFailedShapeIDs();
        }
        // FindChild with false creates nothing, so mainLabel stays null when the export made no
        // record.
        run.mainLabel = shapesLabel.FindChild(mainId, false);
        run.report = VornTest::CheckT2GFile(run.path);
        return run;
    }

    Handle(TDocStd_Document) doc;
    TDF_Label shapesLabel;
    std::unique_ptr<Vorn::Core::IDContainer> ids;
    ScratchDir dir;
};

}  // namespace VornTess
