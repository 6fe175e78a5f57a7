#pragma once
// The one frame in which a shape is tessellated with a size a caller chose
// (an STL export, a T2G file, the viewer tessellation, the fast
// intersection checks): Open CASCADE's incremental mesher runs in a child
// process (core/Process/IsolatedCall.h) whose address space is capped, and
// the triangulations and polygons it made are put onto the caller's shapes
// exactly as the mesher would have put them there.
//
// Bound: what the meshing really uses, not a prediction of it. The mesher's
// memory follows the surfaces' own structure (a B-spline face's knot grid,
// a plane face's boundary points) at least as much as the triangles it makes,
// so no count decides beforehand; the child may use MemoryBoundMiB() MiB of
// address space above what the caller holds when it starts. A meshing that
// needs more fails in the child (an allocation refused), and the call is
// refused with the bound and the request named. With Mesh the caller then
// builds the handed-back triangulations: memory of about the size of the
// result, which the child had to hold as well. With MeshThere the result
// stays in the child (which writes it to a file, say) and nothing comes
// back. There is no wall-clock limit: a meshing
// that fits the bound runs to its end however long a busy machine takes,
// and the interruption check can end it at any moment.
//
// Interruption: the caller waits on the child; Ctrl-C (the process's
// interruption check) ends the child at once and throws Interrupted, and the
// shapes keep what they had before the call.
//
// Platform mapping: the child is a fork with RLIMIT_AS (Linux); on Windows
// the same contract would be a job object's memory limit on a child process.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <TopoDS_Shape.hxx>

#include "core/Common/Export.h"

namespace Vorn {

class VORN_API IsolatedTessellation {
public:
    // The angular deflection (radians) every tessellation of the engine uses.
    static constexpr double kAngularDeflection = 0.5;
    // The memory one tessellation may use, in MiB above what the process
    // holds when it starts, unless the environment variable names another
    // (a whole number of MiB from 1 to kMostMemoryBoundMiB, 2^40: the cap in
    // bytes must fit the address space) or SetMemoryBoundMiB set one.
    static constexpr std::size_t kDefaultMemoryBoundMiB = 2048;
    static constexpr std::size_t kMostMemoryBoundMiB = std::size_t(1) << 40;
    static constexpr const char* kMemoryBoundVariable = "VORN_TESSELLATION_MEMORY_MB";

    // The bound in force: the one SetMemoryBoundMiB set, else the
    // environment's, else the default. A variable that holds anything but
    // such a number throws SettingError naming it and its value
    // (core/Common/EnvironmentSetting.h); a tessellation then fails with
    // that message, and the calls that tessellate for a caller (an STL
    // export, a geometry's tessellation, the fast checks) raise it first.
    static std::size_t MemoryBoundMiB();
    // Sets the bound for this process (0 restores the environment's or the
    // default).
    static void SetMemoryBoundMiB(std::size_t mib);

    struct Outcome {
        enum class Status { Meshed, BeyondMemory, Failed };
        Status status = Status::Failed;
        // Empty when meshed; otherwise why not. Beyond the memory bound:
        // "meshing with deflection 1e-05 needs more than the 2048 MiB of
        // memory a tessellation may use (VORN_TESSELLATION_MEMORY_MB sets
        // another bound)".
        std::string message;
        bool Meshed() const { return status == Status::Meshed; }
    };

    // BRepMesh_IncrementalMesh on each shape in turn (absolute deflection
    // and angle in radians, both finite and above 0; not parallel), run in
    // the child, then every face triangulation, polygon on a triangulation
    // and 3D polygon of an edge it made is put onto the shapes: the same
    // data the mesher makes in the calling process, node for node. Faces and
    // edges the mesher left as they were keep theirs. Throws Interrupted
    // when the interruption check ends the wait (the shapes unchanged).
    static Outcome Mesh(const std::vector<TopoDS_Shape>& shapes, double deflection,
                        double angle = kAngularDeflection);

    // What runs in the child once the mesher has meshed the shapes there
    // (the shapes as the child sees them, meshed): a use of the meshing that
    // need not come back to the caller, such as writing it to a file. Its
    // answer comes back to the caller as it is; an exception it throws makes
    // the call fail with the exception named.
    using InChild = std::function<std::string()>;

    // In the child, the shapes' earlier triangulations and polygons are
    // dropped (BRepTools::Clean) and the shapes meshed afresh, as Mesh
    // meshes; then inChild runs there, and its answer is handed back in
    // `answer` (when Meshed). Nothing else comes back: the caller's shapes
    // stay as they were (they may be the caller's own model). Refusals,
    // interruption and bound as Mesh; shapes without faces or edges run
    // inChild too.
    static Outcome MeshThere(const std::vector<TopoDS_Shape>& shapes, double deflection, const InChild& inChild,
                             std::string& answer, double angle = kAngularDeflection);

    // The same capped child for a measure of shapes taken before they are
    // meshed that may run long inside the kernel (the refined size's
    // curvature survey, whose mass properties and projections on a large
    // B-spline face take seconds): inChild runs there alone, and its answer
    // comes back in `answer` (when Meshed). `what` names the measure in
    // the messages ("the curvature survey of the shape needs more than the
    // 2048 MiB ..."; an exception it throws: "... failed: " and the
    // exception). Interruption and bound as Mesh.
    static Outcome MeasureThere(const std::string& what, const InChild& inChild, std::string& answer);

    // The shape's edges, each once, in one compound (null when it has
    // none): meshed after the shape, every edge gets the 3D polygon it gets
    // when meshed alone, without paying the mesher's set-up per edge.
    static TopoDS_Shape EdgesAlone(const TopoDS_Shape& shape);
};

}  // namespace Vorn
