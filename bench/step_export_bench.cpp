// What a STEP export costs against Open CASCADE's own writer: the
// translation of the shape and the writing of its file, on Ventilator (305
// faces) and on three copies of it side by side (915 faces, a file of about
// 13 MB). Three ways, taking turns in the same run:
//   - Open CASCADE: STEPControl_Writer's Transfer and Write, the writer freed;
//   - the plug-in: STEPPlugin_IOperations::ExportSTEP, which translates and
//     writes on the calling thread asking for Ctrl-C as it goes;
//   - the export: Vorn::ExportOperations::ExportSTEP (export_step), which
//     adds the staged write: a hidden temporary file, the check of its
//     ends, the flush to the disk and the rename.
// Whole-process figures: wall time and CPU time (this process and its
// children), median of 5 rounds each. The files go to a folder beside the
// temporary folder of the system (give another as the first argument).
// Goal: the export within 1.3x Open CASCADE's writer.
//
// Then Ctrl-C in a large export (export_step of 8 copies side by side, a
// file of about 35 MB): SIGINT comes from a timer on the process's CPU clock
// at several points of the export (shares of what the whole export costs),
// and the bench prints the CPU time from the signal to the export's return
// (Interrupted), and what freeing what it left behind costs afterwards.
// Goal: within a second of CPU time at every point.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <time.h>

#include <BRepBuilderAPI_Transform.hxx>
#include <BRep_Builder.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_Printer.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Trsf.hxx>

#include "bench/BenchSupport.h"
#include "core/Process/Interruption.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/STEPPlugin_IOperations.h"
#include "model/IOHandler/ExportOperations.h"

using VornBench::Median;
using VornBench::Seconds;

namespace {

// The CPU time this process and its ended children have used, in seconds.
double ProcessCpuSeconds() {
    double total = 0.0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    }
    return total;
}

struct Cost {
    double wall = 0.0, cpu = 0.0;
};

// `copies` copies of the part side by side along x, each its own geometry.
TopoDS_Shape SideBySide(const TopoDS_Shape& part, int copies) {
    BRep_Builder builder;
    TopoDS_Compound all;
    builder.MakeCompound(all);
    for (int i = 0; i < copies; ++i) {
        gp_Trsf move;
        move.SetTranslation(gp_Vec(1000.0 * i, 0.0, 0.0));
        builder.Add(all, BRepBuilderAPI_Transform(part, move, true).Shape());
    }
    return all;
}

// Open CASCADE's writer as a program without the kit uses it (millimetres).
bool PlainWrite(const TopoDS_Shape& shape, const std::string& path) {
    STEPControl_Writer writer;
    Interface_Static::SetCVal("write.step.unit", "MM");
    if (writer.Transfer(shape, STEPControl_AsIs) != IFSelect_RetDone) return false;
    return writer.Write(path.c_str()) == IFSelect_RetDone;
}

// The CPU time of this process (all its threads), in seconds.
double CpuNow() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Ctrl-C as the engine's caller sees it: the handler notes the signal and
// the CPU time it came at (clock_gettime is safe in a handler); the
// interruption check answers whether it came.
volatile sig_atomic_t g_signalled = 0;
timespec g_signalledAt{};

void OnInterrupt(int) {
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &g_signalledAt);
    g_signalled = 1;
}

bool Signalled() { return g_signalled != 0; }

// Runs the export with SIGINT due once the process has used `after` more
// seconds of CPU time. Gives the CPU time from the signal to the export's
// return, and that of freeing what it left behind; a negative time when the
// export ended before the signal.
struct Stop {
    double toReturn = -1.0, toFree = 0.0;
};
Stop InterruptedAfter(double after, const std::function<bool()>& exportIt) {
    g_signalled = 0;
    timer_t timer;
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGINT;
    timer_create(CLOCK_PROCESS_CPUTIME_ID, &event, &timer);
    itimerspec due{};
    const double at = CpuNow() + after;
    due.it_value.tv_sec = static_cast<time_t>(at);
    due.it_value.tv_nsec = static_cast<long>((at - static_cast<double>(due.it_value.tv_sec)) * 1e9);
    timer_settime(timer, TIMER_ABSTIME, &due, nullptr);
    Stop stop;
    try {
        exportIt();
    } catch (const Vorn::Interrupted&) {
        const double returned = CpuNow();
        stop.toReturn = returned - (static_cast<double>(g_signalledAt.tv_sec) + 1e-9 * static_cast<double>(g_signalledAt.tv_nsec));
        Vorn::Interruption::FreeLeftovers();
        stop.toFree = CpuNow() - returned;
    }
    timer_delete(timer);
    return stop;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "vorn_step_export_bench";
    fs::create_directories(folder);
    const int rounds = 5;
    STEPControl_Controller::Init();
    // Neither side prints the translator's statistics.
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_Printer));

    STEPPlugin_IOperations plugin(GEOMImpl_Gen::GetGeometryEngine());
    Vorn::ExportOperations exporter;
    const TopoDS_Shape ventilator = VornBench::ReadStepSample("Ventilator.stp");
    if (ventilator.IsNull()) {
        std::printf("Ventilator.stp: not read\n");
        return 1;
    }
    int status = 0;
    std::printf("STEP export: median of %d rounds, files in %s\n", rounds, folder.string().c_str());
    for (const int copies : {1, 3}) {
        const TopoDS_Shape shape = copies == 1 ? ventilator : SideBySide(ventilator, copies);
        Handle(GEOM_Object) object = plugin._copyShape(shape);
        TopTools_IndexedMapOfShape faces;
        TopExp::MapShapes(shape, TopAbs_FACE, faces);
        const std::string plainPath = (folder / "plain.step").string();
        const std::string pluginPath = (folder / "plugin.step").string();
        const std::string exportPath = (folder / "export.step").string();
        const std::vector<std::function<bool()>> ways = {
            [&] { return PlainWrite(shape, plainPath); },
            [&] {
                plugin.ExportSTEP(object, pluginPath.c_str(), STEPPlugin_IOperations::LengthUnit_Millimeter);
                return plugin.IsDone();
            },
            [&] { return exporter.ExportSTEP(object, exportPath); },
        };
        std::vector<std::vector<Cost>> costs(ways.size());
        for (int r = 0; r < rounds; ++r) {
            // Each round starts with another way, so that a changing load
            // weighs on all alike.
            for (std::size_t k = 0; k < ways.size(); ++k) {
                const std::size_t way = (k + static_cast<std::size_t>(r)) % ways.size();
                const double cpu0 = ProcessCpuSeconds();
                const auto t0 = std::chrono::steady_clock::now();
                const bool done = ways[way]();
                const auto t1 = std::chrono::steady_clock::now();
                costs[way].push_back({Seconds(t0, t1), ProcessCpuSeconds() - cpu0});
                if (!done) {
                    std::printf("way %zu failed on %d faces\n", way, faces.Extent());
                    return 1;
                }
            }
        }
        auto median = [&](std::size_t way, double Cost::*part) {
            std::vector<double> values;
            for (const Cost& c : costs[way]) values.push_back(c.*part);
            return Median(values);
        };
        const double bytes = static_cast<double>(fs::file_size(plainPath));
        std::printf("%s (%d faces, %.1f MB):\n", copies == 1 ? "Ventilator" : "3 Ventilators side by side",
                    faces.Extent(), bytes / 1e6);
        const char* names[] = {"Open CASCADE's writer", "the plug-in's export", "export_step (staged)"};
        for (std::size_t way = 0; way < ways.size(); ++way) {
            const double wall = median(way, &Cost::wall), cpu = median(way, &Cost::cpu);
            std::printf("    %-22s wall %8.1f ms  CPU %8.1f ms", names[way], wall * 1e3, cpu * 1e3);
            if (way > 0) {
                const double wallRatio = wall / median(0, &Cost::wall), cpuRatio = cpu / median(0, &Cost::cpu);
                std::printf("  ratio wall %.2f  CPU %.2f (goal <= 1.3)", wallRatio, cpuRatio);
                if (cpuRatio > 1.3) status = 2;
            }
            std::printf("\n");
        }
    }

    // Ctrl-C in a large export.
    {
        const int copies = 8;
        const TopoDS_Shape shape = SideBySide(ventilator, copies);
        Handle(GEOM_Object) object = plugin._copyShape(shape);
        const std::string path = (folder / "interrupted.step").string();
        const auto exportIt = [&] { return exporter.ExportSTEP(object, path); };
        const double cpu0 = CpuNow();
        if (!exportIt()) {
            std::printf("the export of %d copies failed\n", copies);
            return 1;
        }
        const double whole = CpuNow() - cpu0;
        std::printf("Ctrl-C in export_step of %d Ventilators side by side (%.1f MB, %.2f s of CPU time whole):\n",
                    copies, static_cast<double>(fs::file_size(path)) / 1e6, whole);
        struct sigaction action{};
        action.sa_handler = &OnInterrupt;
        sigaction(SIGINT, &action, nullptr);
        Vorn::Interruption::SetCheck(&Signalled);
        double slowest = 0.0;
        for (const double share : {0.02, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.97}) {
            const Stop stop = InterruptedAfter(share * whole, exportIt);
            if (stop.toReturn < 0.0) {
                std::printf("    signal at %3.0f%%: the export ended first\n", share * 100);
                continue;
            }
            slowest = std::max(slowest, stop.toReturn);
            std::printf("    signal at %3.0f%% (%.2f s): returned after %7.1f ms of CPU; what it left freed afterwards "
                        "in %6.1f ms\n", share * 100, share * whole, stop.toReturn * 1e3, stop.toFree * 1e3);
        }
        Vorn::Interruption::SetCheck(nullptr);
        std::printf("    slowest return: %.1f ms of CPU time\n", slowest * 1e3);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return status;
}
