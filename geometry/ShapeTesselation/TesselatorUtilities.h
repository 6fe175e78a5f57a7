#pragma once
// Linear deflections for tessellating a shape: a default size from the
// bounding box and a refined size that shrinks with the strongest curvature
// of the shape's faces and edges.
#include <string>

#include <TopoDS_Shape.hxx>

namespace Vorn {

class TesselatorUtilities {
public:
    static constexpr double kDefaultDivisor = 25.0;
    static constexpr double kRefinedStartDivisor = 50.0;
    static constexpr double kRefinedFloorDivisor = 5000.0;
    static constexpr double kCurvatureFactor = 0.004815;
    static constexpr double kCurvatureThreshold = 1e-7;
    static constexpr double kPropertyTolerance = 1e-7;
    // The kernel's confusion tolerance: the incremental mesher cannot work
    // with a linear deflection at or below it (it skips the faces, raises or
    // runs without end on curved faces).
    static constexpr double kSmallestMeshSize = 1e-7;

    // Why a shape cannot be meshed with this linear deflection: a size that
    // is not a finite number or not above kSmallestMeshSize. Empty when the
    // size is usable.
    static std::string MeshSizeProblem(double size);
    // The same for meshing this shape: a shape without edges (vertices only)
    // has nothing to mesh, so only a size that is not finite is a problem
    // (whether the meshing fits its memory bound only the meshing tells:
    // geomkit/IsolatedTessellation.h).
    static std::string MeshSizeProblem(double size, const TopoDS_Shape& shape);

    // Largest bounding-box extent / 25. An empty box raises the kernel's
    // construction error.
    static double CalculateDefaultMeshSize(const TopoDS_Shape& shape);
    // Between largest extent / 5000 and largest extent / 50 (the curvature
    // step below).
    static double CalculateRefinedMeshSize(const TopoDS_Shape& shape);
    // Largest extent of the shape's bounding box (raises for an empty box).
    static double LargestExtent(const TopoDS_Shape& shape);

    // The curvature step; `errorFunction` names the caller in its log lines.
    // It runs in the tessellation's capped child process
    // (geomkit/IsolatedTessellation.h: MeasureThere), so that Ctrl-C ends it
    // at once (Interrupted); a failure there (a kernel failure on a face,
    // the memory bound, a crash) raises Standard_Failure with its reason.
    static void MinRequiredDeflection(double& deflection, const TopoDS_Shape& shape,
                                      const char* errorFunction);

private:
    static void _calculateMinRequiredDeflection(double& deflection, const TopoDS_Shape& shape);
};

}  // namespace Vorn
