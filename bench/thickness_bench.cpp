// The wall-thickness analysis of every face of the largest sample part at two
// mesh sizes of the same part: the coarse mesh is the one the analysis makes
// itself, the fine one a denser mesh put on the faces beforehand (the analysis
// keeps a finer triangulation it finds). The cloud the KD-tree indexes has one
// point per triangle corner.
// Arguments: runs per size (3), march step (0.5), search radius (1.5).
// Goal: the cost grows no worse than n log n in the number of cloud points,
// i.e. (t_fine / t_coarse) / (n_fine log n_fine / n_coarse log n_coarse) <= 1.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "bench/BenchSupport.h"
#include "core/Log/Log.h"
#include "geometry/Operations/Geometry_MeasureOperations.h"
#include "geomkit/GEOMImpl_CopyDriver.h"
#include "geomkit/GEOMImpl_Gen.h"

using VornBench::Median;
using VornBench::Seconds;

namespace {

// Triangle corners over all faces: the size of the analysis's point cloud.
long CloudSize(const TopoDS_Shape& shape) {
    long corners = 0;
    for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
        TopLoc_Location location;
        const Handle(Poly_Triangulation) mesh =
            BRep_Tool::Triangulation(TopoDS::Face(e.Current()), location);
        if (!mesh.IsNull()) corners += 3L * mesh->NbTriangles();
    }
    return corners;
}

struct MeshRound {
    long n = 0;
    double seconds = 0.0;
    std::size_t faces = 0;
    std::size_t values = 0;
    double checksum = 0.0;  // sum of the thicknesses found (>= 0)
};

// Meshes the part at the deflections, then times the analysis of all faces.
MeshRound Measure(const TopoDS_Shape& part, const std::unordered_map<int, Handle(GEOM_Object)>& faces,
              double linear, double angular, double step, double radius, int runs) {
    BRepTools::Clean(part);
    BRepMesh_IncrementalMesh(part, linear, false, angular, false);
    Vorn::GeometryMeasureOperations measure;
    MeshRound round;
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto result = measure.CalcThickness(faces, 0, step, radius);
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(Seconds(t0, t1));
        round.faces = result.size();
        round.values = 0;
        round.checksum = 0.0;
        for (const auto& entry : result) {
            round.values += entry.second.size();
            for (std::size_t i = 6; i < entry.second.size(); i += 7) {
                if (entry.second[i] >= 0.0) round.checksum += entry.second[i];
            }
        }
    }
    round.n = CloudSize(part);
    round.seconds = Median(times);
    return round;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = VornBench::StepSampleOrExit("Ventilator.stp");
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    Vorn::Log::SetOutputFile("/dev/null");

    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    reader.TransferRoots();
    const TopoDS_Shape part = reader.OneShape();

    // Every face as its own kit object, keyed 1, 2, ...; the objects share the
    // part's faces, so a mesh put on the part is the mesh the analysis sees.
    std::unordered_map<int, Handle(GEOM_Object)> faces;
    int id = 0;
    for (TopExp_Explorer e(part, TopAbs_FACE); e.More(); e.Next()) {
        Handle(GEOM_Object) object = GEOMImpl_Gen::GetGeometryEngine()->AddObject(1);
        object->AddFunction(GEOMImpl_CopyDriver::GetID(), 2, false)->SetValue(e.Current());
        faces[++id] = object;
    }
    Bnd_Box box;
    BRepBndLib::Add(part, box);
    const double diagonal = std::sqrt(box.SquareExtent());
    // March step and search radius: a few steps across the part's walls.
    const double step = argc > 2 ? std::atof(argv[2]) : 0.5, radius = argc > 3 ? std::atof(argv[3]) : 1.5;

    const MeshRound coarse = Measure(part, faces, 0.2, 0.3, step, radius, runs);
    const MeshRound fine = Measure(part, faces, 0.05, 0.1, step, radius, runs);
    const double growth = fine.seconds / coarse.seconds;
    const double nlogn = (fine.n * std::log(double(fine.n))) / (coarse.n * std::log(double(coarse.n)));
    const double ratio = growth / nlogn;

    std::printf("part: Ventilator.stp, %d faces, bounding-box diagonal %.1f, step %.2f, radius %.2f, "
                "%d runs (median)\n",
                id, diagonal, step, radius, runs);
    std::printf("coarse mesh (0.2 / 0.3): n = %ld cloud points, %.3f s, %zu faces in the result "
                "(%zu rows, thickness sum %.6f)\n",
                coarse.n, coarse.seconds, coarse.faces, coarse.values / 7, coarse.checksum);
    std::printf("fine mesh (0.05 / 0.1):  n = %ld cloud points, %.3f s, %zu faces in the result "
                "(%zu rows, thickness sum %.6f)\n",
                fine.n, fine.seconds, fine.faces, fine.values / 7, fine.checksum);
    std::printf("time growth %.2f, n log n growth %.2f\n", growth, nlogn);
    std::printf("ratio: %.2f (goal <= 1.00) %s\n", ratio, ratio <= 1.0 ? "MET" : "MISSED");
    return 0;
}
