// Importing parts through the STEP plug-in, which translates in a child
// process and hands the shape back as a BRep stream, against the plain
// translation in the calling process: the largest sample part, and a part
// written here with many degenerated edges (a box with every edge filleted,
// fused with a grid of spheres whose poles stand out of it), whose records
// without a curve every check of the result walks past.
// The largest part again with its product definition written with three
// parameters: the import then counts what came back against what the file
// describes, and is a success.
// Goal: the isolated import, with its checks of the result, takes at most 1.3
// times the plain translation; the pass over the result's tolerances alone
// at most 3 % of it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include <sys/resource.h>

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Reader.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <XCAFApp_Application.hxx>

#include "bench/BenchSupport.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOMImpl_I3DPrimOperations.h"
#include "geomkit/GEOMImpl_IBasicOperations.h"
#include "geomkit/GEOMImpl_IBooleanOperations.h"
#include "geomkit/GEOMImpl_ILocalOperations.h"
#include "geomkit/GEOMUtils.h"
#include "geomkit/STEPPlugin_IOperations.h"

using VornBench::Median;
using VornBench::Seconds;

namespace {

// Processor time (user and system) of this process and of its ended
// children: the measure that a machine shared with other work disturbs least.
double CpuSeconds() {
    double total = 0.0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
                 usage.ru_stime.tv_usec * 1e-6;
    }
    return total;
}

int CountFaces(const TopoDS_Shape& shape) {
    int n = 0;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
        ++n;
    }
    return n;
}

// Measures the part at `path` in `rounds` rounds and prints the figures;
// false when an import fails.
bool MeasurePart(STEPPlugin_IOperations& step, const std::string& label, const std::string& path, int rounds) {
    Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();

    std::vector<double> plainWhole, isolatedWhole, plainTree, isolatedTree;
    std::vector<double> plainWholeCpu, isolatedWholeCpu, plainTreeCpu, isolatedTreeCpu;
    std::vector<double> tolerancePass;
    int plainFaces = 0, isolatedFaces = 0;
    for (int r = 0; r < rounds; ++r) {
        double c0 = CpuSeconds();
        auto t0 = std::chrono::steady_clock::now();
        {
            STEPControl_Reader reader;
            reader.ReadFile(path.c_str());
            reader.TransferRoots();
            Handle(GEOM_Object) object = step._copyShape(reader.OneShape());
            plainFaces = object.IsNull() ? -1 : CountFaces(object->GetValue());
            const auto t1 = std::chrono::steady_clock::now();
            plainWhole.push_back(Seconds(t0, t1));
            plainWholeCpu.push_back(CpuSeconds() - c0);
            // The import's pass over the tolerances, alone on the same shape.
            std::string problem;
            const auto p0 = std::chrono::steady_clock::now();
            GEOMUtils::FindToleranceBeyondSize(reader.OneShape(), problem);
            tolerancePass.push_back(Seconds(p0, std::chrono::steady_clock::now()));
        }

        c0 = CpuSeconds();
        t0 = std::chrono::steady_clock::now();
        auto t1 = t0;
        Handle(GEOM_Object) imported;
        step.ImportSTEP(imported, path.c_str(), true, false);
        isolatedFaces = imported.IsNull() ? -1 : CountFaces(imported->GetValue());
        t1 = std::chrono::steady_clock::now();
        isolatedWhole.push_back(Seconds(t0, t1));
        isolatedWholeCpu.push_back(CpuSeconds() - c0);
        if (!step.IsDone()) {
            std::fprintf(stderr, "import of %s failed: %s\n", label.c_str(), step.GetErrorCode());
            return false;
        }

        c0 = CpuSeconds();
        t0 = std::chrono::steady_clock::now();
        {
            Handle(TDocStd_Document) document;
            application->NewDocument("MDTV-XCAF", document);
            STEPCAFControl_Reader reader;
            reader.SetNameMode(true);
            reader.SetColorMode(false);
            reader.ReadFile(path.c_str());
            reader.Transfer(document);
            application->Close(document);
        }
        t1 = std::chrono::steady_clock::now();
        plainTree.push_back(Seconds(t0, t1));
        plainTreeCpu.push_back(CpuSeconds() - c0);

        c0 = CpuSeconds();
        t0 = std::chrono::steady_clock::now();
        {
            Handle(TColStd_HSequenceOfTransient) objects;
            std::vector<std::string> names, texts;
            step.ImportSTEPByHierarchy(path.c_str(), nullptr, objects, names, texts, true);
        }
        if (!step.IsDone()) {
            std::fprintf(stderr, "import of %s by hierarchy failed: %s\n", label.c_str(), step.GetErrorCode());
            return false;
        }
        t1 = std::chrono::steady_clock::now();
        isolatedTree.push_back(Seconds(t0, t1));
        isolatedTreeCpu.push_back(CpuSeconds() - c0);
    }
    const double whole = Median(isolatedWhole) / Median(plainWhole);
    const double tree = Median(isolatedTree) / Median(plainTree);
    std::printf("part: %s, %d rounds (median), faces %d in process, %d isolated\n", label.c_str(), rounds,
                plainFaces, isolatedFaces);
    std::printf("whole file: plain translation %.3f s, isolated import %.3f s\n", Median(plainWhole),
                Median(isolatedWhole));
    std::printf("by hierarchy: plain translation %.3f s, isolated import %.3f s\n", Median(plainTree),
                Median(isolatedTree));
    std::printf("processor time, whole file: plain %.3f s, isolated %.3f s (ratio %.2f)\n",
                Median(plainWholeCpu), Median(isolatedWholeCpu), Median(isolatedWholeCpu) / Median(plainWholeCpu));
    std::printf("processor time, by hierarchy: plain %.3f s, isolated %.3f s (ratio %.2f)\n",
                Median(plainTreeCpu), Median(isolatedTreeCpu), Median(isolatedTreeCpu) / Median(plainTreeCpu));
    const double pass = Median(tolerancePass) / Median(plainWhole);
    std::printf("tolerance pass: %.2f ms, %.2f %% of the plain translation (goal <= 3 %%) %s\n",
                1e3 * Median(tolerancePass), 100.0 * pass, pass <= 0.03 ? "MET" : "MISSED");
    std::printf("ratio whole file: %.2f (goal <= 1.3) %s\n", whole, whole <= 1.3 ? "MET" : "MISSED");
    std::printf("ratio by hierarchy: %.2f (goal <= 1.3) %s\n", tree, tree <= 1.3 ? "MET" : "MISSED");
    return true;
}

// The part with many degenerated edges, written with the kit's STEP export
// to `path`: a 200 x 150 x 40 box with every edge filleted and 8 x 6 spheres
// on its top face (8 vertex blends, 48 poles). False when it cannot be made.
bool WriteDegeneratedPart(GEOMImpl_Gen* engine, STEPPlugin_IOperations& step, const std::string& path) {
    GEOMImpl_I3DPrimOperations* prim = engine->GetI3DPrimOperations();
    GEOMImpl_IBasicOperations* basic = engine->GetIBasicOperations();
    Handle(GEOM_Object) part = engine->GetILocalOperations()->MakeFilletAll(prim->MakeBoxDXDYDZ(200, 150, 40), 6);
    if (part.IsNull()) {
        return false;
    }
    Handle(TColStd_HSequenceOfTransient) all = new TColStd_HSequenceOfTransient();
    all->Append(part);
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 6; ++j) {
            all->Append(prim->MakeSpherePntR(basic->MakePointXYZ(23 + 22 * i, 20 + 22 * j, 40), 7));
        }
    }
    Handle(GEOM_Object) fused = engine->GetIBooleanOperations()->MakeFuseList(all, false, false);
    if (fused.IsNull()) {
        return false;
    }
    step.ExportSTEP(fused, path.c_str(), STEPPlugin_IOperations::LengthUnit_Millimeter);
    return step.IsDone();
}

// The text of `from` with its first product definition written without its
// last parameter, to `to`. False when it cannot be written.
bool WriteWithBrokenProductDefinition(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = text.find("PRODUCT_DEFINITION(");
    const std::size_t end = at == std::string::npos ? at : text.find(';', at);
    const std::size_t last = end == std::string::npos ? end : text.rfind(",#", end);
    const std::size_t close = end == std::string::npos ? end : text.rfind(')', end);
    if (last == std::string::npos || last < at || close < last) {
        return false;
    }
    text.erase(last, close - last);
    std::ofstream out(to, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string ventilator = VornBench::StepSampleOrExit("Ventilator.stp");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    GEOMImpl_Gen* engine = GEOMImpl_Gen::GetGeometryEngine();
    STEPPlugin_IOperations step(engine);
    // The plug-in silences the translator's messages; so does the plain run.
    Message::DefaultMessenger()->ChangePrinters().Clear();
    STEPControl_Controller::Init();

    const std::string own = (std::filesystem::temp_directory_path() /
                             ("step_import_bench_" + std::to_string(getpid()) + "_degenerated.stp"))
                                .string();
    if (!WriteDegeneratedPart(engine, step, own)) {
        std::fprintf(stderr, "cannot write the part with degenerated edges: %s\n", step.GetErrorCode());
        return 1;
    }
    const std::string broken = (std::filesystem::temp_directory_path() /
                                ("step_import_bench_" + std::to_string(getpid()) + "_product_definition.stp"))
                                   .string();
    if (!WriteWithBrokenProductDefinition(ventilator, broken)) {
        std::fprintf(stderr, "cannot write %s\n", broken.c_str());
        return 1;
    }
    const bool measured = MeasurePart(step, "Ventilator.stp", ventilator, rounds) &&
                          MeasurePart(step, "filleted box fused with 48 spheres", own, rounds) &&
                          MeasurePart(step, "Ventilator.stp, product definition of three parameters", broken, rounds);
    std::error_code ignored;
    std::filesystem::remove(own, ignored);
    std::filesystem::remove(broken, ignored);
    return measured ? 0 : 1;
}
