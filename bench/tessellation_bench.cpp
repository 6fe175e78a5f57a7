// Tessellating the largest sample part into a T2G file, against the kernel's
// incremental mesher alone on the same shape and deflection.
// Goal: the T2G export takes at most twice the time of the mesher alone.
// Then a default-size binary STL export of sample parts (the engine's, which
// meshes in a capped child process and writes through a staged file),
// against the kernel's mesher and STL writer on the same shape and
// deflection. Goal: at most 1.3 times the kernel's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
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

// The default-size binary STL export of one part, median of `runs` rounds,
// the kernel's and the engine's taking turns. False when it goes wrong.
bool StlExport(const char* name, int runs, double& worstRatio) {
    const TopoDS_Shape shape = ReadOrExit(VornBench::StepSampleOrExit(name));
    const double deflection = Vorn::TesselatorUtilities::CalculateDefaultMeshSize(shape);
    const auto folder = std::filesystem::temp_directory_path();
    const std::string plainPath = (folder / "vorn_tessellation_bench_plain.stl").string();
    std::string enginePath = (folder / "vorn_tessellation_bench_engine.stl").string();
    std::vector<double> plainTimes;
    std::vector<double> engineTimes;
    for (int r = 0; r < runs; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        BRepTools::Clean(shape);
        BRepMesh_IncrementalMesh mesher(shape, deflection, Standard_False, 0.5, Standard_False);
        StlAPI_Writer writer;
        writer.ASCIIMode() = Standard_False;
        if (!writer.Write(shape, plainPath.c_str())) {
            std::fprintf(stderr, "the kernel's STL writer failed\n");
            return false;
        }
        auto t1 = std::chrono::steady_clock::now();
        plainTimes.push_back(Seconds(t0, t1));

        t0 = std::chrono::steady_clock::now();
        Vorn::ViewerProcessor processor;
        processor.SetModel(shape);
        const bool ok = processor.ExportSTL(enginePath, 0.0, true);
        t1 = std::chrono::steady_clock::now();
        if (!ok) {
            std::fprintf(stderr, "the STL export failed\n");
            return false;
        }
        engineTimes.push_back(Seconds(t0, t1));
    }
    const auto plainBytes = std::filesystem::file_size(plainPath);
    const auto engineBytes = std::filesystem::file_size(enginePath);
    const double ratio = Median(engineTimes) / Median(plainTimes);
    worstRatio = std::max(worstRatio, ratio);
    std::printf("STL %s, deflection %.6f: kernel mesh + write %.3f s (%llu bytes), engine export %.3f s "
                "(%llu bytes), ratio %.2f\n",
                name, deflection, Median(plainTimes), static_cast<unsigned long long>(plainBytes),
                Median(engineTimes), static_cast<unsigned long long>(engineBytes), ratio);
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

    double worst = 0.0;
    for (const char* name : {"Ventilator.stp", "as1_pe_203.stp", "face_recognition_sample_part.stp",
                             "splinecage.stp"}) {
        if (!StlExport(name, runs, worst)) {
            return 1;
        }
    }
    std::printf("STL export ratio, largest of the parts: %.2f (goal <= 1.30) %s\n", worst,
                worst <= 1.3 ? "MET" : "MISSED");
    return 0;
}
