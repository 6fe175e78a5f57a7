#pragma once
// The one frame in which a shape is tessellated with a size a caller chose
// (an STL export, a T2G file, the viewer tessellation, the fast
// intersection checks): the work is estimated before it starts and refused
// when it would not fit an ordinary machine, and it can be interrupted
// while it runs.
//
// Estimate: Open CASCADE's incremental mesher places its nodes so that no
// triangle strays more than the linear deflection d from the surface, and
// no edge segment turns by more than the angular deflection. Where a
// surface bends with curvature k, that gives triangles of edge length about
// sqrt(8 d / k), so a face of area A needs about A * k / d triangles (k
// averaged over the face by area), and an edge of length L with curvature k
// about L * max(sqrt(k / (8 d)), k / angle) segments, each of which adds
// about one triangle to each of its faces (a plane has no other nodes than
// those of its boundary). The estimate is scaled to stay above what the
// mesher makes on every kind of surface the kit builds (see the estimator's
// tests), and stays within a small factor of it.
//
// Bound: the mesher's cost grows faster than its triangle count on one
// face (one Delaunay triangulation per face): a sphere of radius 10 meshed
// into 100,000 triangles takes 4 s and 280 MB, into 335,000 triangles 31 s
// and 1.6 GB. kTriangleBound and kFaceTriangleBound keep an accepted
// request within about 2 GB and a few minutes.
// A plane face gets no node inside its boundary, yet its triangulation
// costs about the square of its boundary points, far more than its
// triangles tell when they are many (points on one circle are the
// triangulation's worst case), and it cannot be interrupted: a disk with
// 5,700 boundary points takes 2 s and 200 MB, with 11,300 points 18 s and
// 750 MB; a plate with four round holes sharing 11,300 points 11 s and
// 1.6 GB. Holes spread over the face make it cheaper: with 64 holes sharing
// 22,700 points it takes 12 s and 420 MB, with 45,300 points 47 s and
// 1.5 GB. A plane face's points are therefore counted as its boundary's
// segments over the square root of (wires / 8, at least 1), and
// kPlaneBoundaryBound on that count keeps one plane face within about
// 500 MB and a few seconds (measured at the bound: a disk 2 s and 200 MB,
// 4, 16, 64 and 256 holes 1 to 7 s and 180 to 470 MB; the mesher places
// about 1.4 times as many points on a circle as the count tells).
//
// Interruption: the mesher asks its progress indicator whether to stop
// between its passes; the indicator here asks the process's interruption
// check (core/Process/Interruption.h; Ctrl-C from Python) about twenty
// times a second, on the calling thread only. A mesher that stopped this way
// leaves a partial triangulation, and Mesh throws Interrupted.
#include <string>

#include <Message_ProgressIndicator.hxx>
#include <Message_ProgressRange.hxx>
#include <TopoDS_Shape.hxx>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/Common/Export.h"

namespace Vorn {

class VORN_API TessellationBudget {
public:
    // The estimated triangle counts above which a tessellation is refused:
    // of the whole shape, and of any one of its faces (one Delaunay
    // triangulation, whose cost grows faster than its size).
    static constexpr double kTriangleBound = 1000000.0;
    static constexpr double kFaceTriangleBound = 200000.0;
    // The boundary points above which a plane face is refused, counted as
    // the estimate's planeBoundary.
    static constexpr double kPlaneBoundaryBound = 4000.0;
    // The angular deflection (radians) every tessellation of the engine uses.
    static constexpr double kAngularDeflection = 0.5;

    struct Estimate {
        double triangles = 0.0;    // the whole shape
        double largestFace = 0.0;  // the face with the most
        // The most boundary segments of one plane face, over the square
        // root of (its wires / 8) where it has more than 8.
        double planeBoundary = 0.0;
    };

    // The triangles the incremental mesher makes of the shape with this
    // linear deflection (absolute) and angular deflection (radians), each
    // face and edge counted once however often the shape uses it. Both
    // deflections must be finite and above 0.
    static Estimate EstimateTriangles(const TopoDS_Shape& shape, double deflection, double angle);

    // Empty when the tessellation fits the bounds; otherwise the reason, with
    // the estimate and the bound: "meshing with deflection 1e-05 would make
    // about 2.3e+08 triangles, more than the 1e+06 a tessellation may have"
    // (or "..., about 4e+05 of them on one face, more than the 2e+05 one
    // face may have"; or "..., with about 1.6e+04 points on the boundary of
    // one plane face, more than the 4e+03 a plane face may have").
    static std::string Problem(const TopoDS_Shape& shape, double deflection, double angle);

    // BRepMesh_IncrementalMesh on the shape (relative false, not parallel)
    // that the interruption check can end: throws Interrupted then, with
    // the shape's triangulation left partial. Checks no bound.
    static void Mesh(const TopoDS_Shape& shape, double deflection, double angle);
};

// A progress indicator that only asks for a break: Start() gives the range
// to hand to an Open CASCADE algorithm, ThrowIfInterrupted() after the
// algorithm returns throws Interrupted when the check asked it to stop.
// The check runs only on the thread that created the indicator (other
// threads see only the answer it gave).
class VORN_API InterruptionProgress : public Message_ProgressIndicator {
public:
    InterruptionProgress();
    bool WasInterrupted() const { return myInterrupted.load(); }
    void ThrowIfInterrupted() const;

protected:
    Standard_Boolean UserBreak() override;
    void Show(const Message_ProgressScope&, const Standard_Boolean) override {}

private:
    std::thread::id myOwner;
    std::chrono::steady_clock::time_point myLastAsked;
    std::atomic<bool> myInterrupted{false};
};

}  // namespace Vorn
