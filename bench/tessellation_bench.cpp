// Tessellating the largest sample part into a T2G file, against the kernel's
// incremental mesher alone on the same shape and deflection.
// Goal: the T2G export takes at most twice the time of the mesher alone.
// Then a default-size binary STL export of sample parts (the engine's, which
// meshes and writes in a capped child process, through a staged file),
// against the kernel's mesher and STL writer on the same shape and
// deflection, taking turns and in phases. Goal: at most 1.3 times the
// kernel's on Ventilator and Open CASCADE's sample model Top.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <STEPControl_Reader.hxx>
#include <StlAPI_Writer.hxx>
#include <TDocStd_Document.hxx>

#include <TopExp_Explorer.hxx>

#include "bench/BenchSupport.h"
#include "core/IDContainer/IDContainer.h"
#include "core/Log/Log.h"
#include "geometry/ShapeTesselation/Tesselator.h"
#include "geometry/ShapeTesselation/TesselatorUtilities.h"
#include "geometry/ViewerProcessing/ViewerProcessor.h"
#include "geomkit/GEOMUtils.h"

using VornBench::Median;
using VornBench::Seconds;

namespace {

TopoDS_Shape ReadOrExit(const std::string& path) {
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
    }
    reader.TransferRoots();
    return reader.OneShape();
}

// A part for the STL export: a sample STEP part, or an Open CASCADE sample
// model (occt-misc's data folder) in its own BRep format. Null when the
// file is not there or cannot be read.
TopoDS_Shape ReadPart(const std::string& path) {
    if (path.size() > 5 && path.compare(path.size() - 5, 5, ".brep") == 0) {
        TopoDS_Shape shape;
        BRep_Builder builder;
        if (!std::filesystem::is_regular_file(path) || !BRepTools::Read(shape, path.c_str(), builder)) {
            return TopoDS_Shape();
        }
        return shape;
    }
    return ReadOrExit(path);
}

struct StlRun {
    double plain = 0.0;   // median seconds
    double engine = 0.0;  // median seconds
};

// The default-size binary STL export of one part, median of `runs` rounds:
// the kernel's mesher and STL writer on one copy of the part, the engine's
// export on another (read from the same file, so that the engine's default
// size is that of a shape the kernel's mesher did not touch). Taking turns,
// the kernel's measurement carries what the engine's child process leaves
// to its parent (the pages the fork made copy-on-write fault again on the
// next write); in phases, each carries its own. False when it goes wrong.
bool StlExport(const std::string& path, int runs, bool inTurns, StlRun& result) {
    const TopoDS_Shape plainShape = ReadPart(path);
    const TopoDS_Shape engineShape = ReadPart(path);
    const double deflection = Vorn::TesselatorUtilities::CalculateDefaultMeshSize(plainShape);
    const auto folder = std::filesystem::temp_directory_path();
    const std::string plainPath = (folder / "vorn_tessellation_bench_plain.stl").string();
    std::string enginePath = (folder / "vorn_tessellation_bench_engine.stl").string();
    std::vector<double> plainTimes;
    std::vector<double> engineTimes;
    const auto plain = [&]() {
        const auto t0 = std::chrono::steady_clock::now();
        BRepTools::Clean(plainShape);
        BRepMesh_IncrementalMesh mesher(plainShape, deflection, Standard_False, 0.5, Standard_False);
        StlAPI_Writer writer;
        writer.ASCIIMode() = Standard_False;
        const bool ok = writer.Write(plainShape, plainPath.c_str());
        plainTimes.push_back(Seconds(t0, std::chrono::steady_clock::now()));
        if (!ok) std::fprintf(stderr, "the kernel's STL writer failed\n");
        return ok;
    };
    const auto engine = [&]() {
        const auto t0 = std::chrono::steady_clock::now();
        Vorn::ViewerProcessor processor;
        processor.SetModel(engineShape);
        const bool ok = processor.ExportSTL(enginePath, 0.0, true);
        engineTimes.push_back(Seconds(t0, std::chrono::steady_clock::now()));
        if (!ok) std::fprintf(stderr, "the STL export failed\n");
        return ok;
    };
    for (int r = 0; r < runs; ++r) {
        if (!plain() || (inTurns && !engine())) return false;
    }
    for (int r = 0; !inTurns && r < runs; ++r) {
        if (!engine()) return false;
    }
    const auto plainBytes = std::filesystem::file_size(plainPath);
    const auto engineBytes = std::filesystem::file_size(enginePath);
    if (plainBytes != engineBytes) {
        std::fprintf(stderr, "the two STL files differ in size: %llu and %llu bytes\n",
                     static_cast<unsigned long long>(plainBytes), static_cast<unsigned long long>(engineBytes));
        return false;
    }
    result.plain = Median(plainTimes);
    result.engine = Median(engineTimes);
    std::printf("STL %s (%s), deflection %.6f, %llu bytes: kernel mesh + write %.3f s, engine export %.3f s, "
                "ratio %.2f\n",
                std::filesystem::path(path).filename().c_str(), inTurns ? "taking turns" : "in phases", deflection,
                static_cast<unsigned long long>(plainBytes), result.plain, result.engine,
                result.engine / result.plain);
    std::filesystem::remove(plainPath);
    std::filesystem::remove(enginePath);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = VornBench::StepSampleOrExit("Ventilator.stp");
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    reader.TransferRoots();
    const TopoDS_Shape shape = reader.OneShape();
    const double deflection = Vorn::TesselatorUtilities::CalculateDefaultMeshSize(shape);
    const std::string out =
        (std::filesystem::temp_directory_path() / "vorn_tessellation_bench.t2g").string();
    // Keep the per-record log lines out of the measurement's output.
    Vorn::Log::SetOutputFile((std::filesystem::temp_directory_path() / "vorn_bench.log").string());

    std::vector<double> meshTimes;
    std::vector<double> t2gTimes;
    for (int r = 0; r < runs; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        BRepTools::Clean(shape);
        BRepMesh_IncrementalMesh mesher(shape, deflection, Standard_False, 0.5, Standard_False);
        auto t1 = std::chrono::steady_clock::now();
        meshTimes.push_back(Seconds(t0, t1));

        Handle(TDocStd_Document) doc = new TDocStd_Document("BinOcaf");
        Vorn::Core::IDContainer ids;
        t0 = std::chrono::steady_clock::now();
        bool ok = false;
        {
            Vorn::Tesselator tess(shape, static_cast<int>(ids.AddNewInstanceId()), out, false,
                                  doc->Main(), &ids, {}, false);
            ok = tess.ExportTesselation(0.0);
        }
        t1 = std::chrono::steady_clock::now();
        if (!ok) {
            std::fprintf(stderr, "tessellation failed\n");
            return 1;
        }
        t2gTimes.push_back(Seconds(t0, t1));
    }
    // The face positions written into the face rows come from the kit's
    // GEOMUtils::GetPosition (a centre of mass per face); shown on its own.
    std::vector<double> positionTimes;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
            GEOMUtils::GetPosition(ex.Current());
        }
        positionTimes.push_back(Seconds(t0, std::chrono::steady_clock::now()));
    }
    const double mesh = Median(meshTimes);
    const double t2g = Median(t2gTimes);
    std::printf("part: Ventilator.stp, deflection %.6f, %d runs (median)\n", deflection, runs);
    std::printf("BRepMesh_IncrementalMesh alone: %.3f s\n", mesh);
    std::printf("T2G tessellation (file + records): %.3f s\n", t2g);
    std::printf("  of which face positions (GEOMUtils::GetPosition): %.3f s\n",
                Median(positionTimes));
    std::printf("ratio: %.2f (goal <= 2.00) %s\n", t2g / mesh, t2g / mesh <= 2.0 ? "MET" : "MISSED");
    std::filesystem::remove(out);

    // The goal's parts: Ventilator and Open CASCADE's sample model Top
    // (package occt-misc). The smaller sample parts are shown without a goal:
    // there the child process's fixed cost (its start and end, some tens of
    // milliseconds) outweighs the meshing.
    const std::string top = "/usr/share/opencascade/data/occ/Top.brep";
    std::vector<std::pair<std::string, bool>> parts = {{VornBench::StepSampleOrExit("Ventilator.stp"), true}};
    if (std::filesystem::is_regular_file(top)) {
        parts.emplace_back(top, true);
    } else {
        std::printf("%s not found (package occt-misc): measured without it\n", top.c_str());
    }
    for (const char* name : {"as1_pe_203.stp", "face_recognition_sample_part.stp", "splinecage.stp"}) {
        parts.emplace_back(VornBench::StepSampleOrExit(name), false);
    }
    double worst = 0.0;
    for (const auto& [part, goal] : parts) {
        for (bool inTurns : {true, false}) {
            StlRun run;
            if (!StlExport(part, runs, inTurns, run)) return 1;
            if (goal) worst = std::max(worst, run.engine / run.plain);
        }
    }
    std::printf("STL export ratio, largest of Ventilator and Top in either order: %.2f (goal <= 1.30) %s\n", worst,
                worst <= 1.3 ? "MET" : "MISSED");
    return 0;
}
