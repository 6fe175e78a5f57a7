#pragma once
// STL export of a shape, its default and refined tessellation sizes, and a
// simpler viewer tessellation with one label per face, edge and vertex.
#include <string>

#include <Poly_Triangulation.hxx>
#include <TDF_Label.hxx>
#include <TopoDS_Shape.hxx>

namespace Vorn {
namespace Core {
class IDContainer;
}

enum TopLevelShapeType {
    FaceBased = 0,
    WireBased = 1,
    EdgeBased = 2,
    VertexBased = 3,
    Undetermined = 4,
};

class ViewerProcessor {
public:
    ViewerProcessor() = default;
    virtual ~ViewerProcessor() = default;

    // Keeps the address of the caller's shape (not a copy).
    void SetModel(const TopoDS_Shape& model) { mp_Model = &model; }

    // Largest bounding-box extent / 25.
    double CalcDefaultTesselationSize(TopoDS_Shape& shape);
    // Largest extent / 50, reduced by the strongest curvature, never below
    // largest extent / 5000. An empty box falls back on the model's shape.
    double CalcRefinedTesselationSize(TopoDS_Shape& shape);

    // Meshes a copy of the model and writes its triangles as one STL file.
    // True when the whole file is in place; otherwise false with one ERROR
    // naming the file and the reason, and a file that was at the path
    // before stays as it was. With sizeProblem given, a size that the mesh
    // size check refuses (TesselatorUtilities::MeshSizeProblem: the kernel
    // cannot use it) or whose meshing needs more than the tessellation's
    // memory bound (geomkit/IsolatedTessellation.h) is not logged but put
    // there, for a caller that reports it itself.
    bool ExportSTL(std::string& path, double size, bool binary, std::string* sizeProblem = nullptr);

    // Meshes a copy of the model, writes the viewer file next to the STL name
    // (set into viewerPath), creates labels under the parent and optionally
    // writes a binary STL file.
    TopLevelShapeType ExportTesselationForViewer(TDF_Label& parentLabel,
                                                 Core::IDContainer* idContainer,
                                                 std::string& stlPath, std::string& viewerPath,
                                                 double size, bool writeStl);

    double GetTesselationSize() const { return m_tesselationSize; }

    // The viewer file name for an STL name: ".stl" becomes ".t2g"; a name
    // that would stay the same gets ".t2g" appended.
    static std::string ViewerFileNameFor(const std::string& stlPath);

    // One triangulation of all faces of a meshed shape (face locations
    // applied, reversed faces turned); null when there is no triangle.
    static Handle(Poly_Triangulation) MergeTriangulations(const TopoDS_Shape& meshed);

private:
    void CalcMinRequiredDeflection(double& deflection, const TopoDS_Shape& shape);

    const TopoDS_Shape* mp_Model = nullptr;
    double m_tesselationSize = 0.0;
};

}  // namespace Vorn
