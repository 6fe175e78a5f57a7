#include "mesh/Operations/GeometryImport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <ShapeAnalysis_ShapeTolerance.hxx>
#include <TCollection_AsciiString.hxx>

#include "core/IOTools/FileTools.h"
#include "geometry/Operations/Geometry_BasicOperations.h"
#include "geometry/Operations/Geometry_MeasureOperations.h"
#include "geometry/Operations/Geometry_TransformOperations.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOM_Object.h"
#include "geomkit/STEPPlugin_IOperations.h"
#include "mesh/GmshApi.h"
#include "mesh/MeshEngineWrapper.h"

namespace Vorn {

namespace {

using DimTags = std::vector<std::pair<int, int>>;

double RoundTo(double value, double scale) { return std::round(value * scale) / scale; }

// A uniquely named, already created file for the STEP route; removed when the
// guard goes out of scope.
class TemporaryStepFile {
public:
    TemporaryStepFile()
    {
        const std::string exportPath = MeshEngineWrapper::getInstance().GetMeshExportPath();
        m_path = FileTools::MakeTemporaryFile(exportPath, "tmp_mesh_", ".step");
        if (m_path.empty()) {
            throw std::runtime_error("Could not create the temporary STEP file of the mesh import.");
        }
    }
    ~TemporaryStepFile()
    {
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
    }
    TemporaryStepFile(const TemporaryStepFile&) = delete;
    TemporaryStepFile& operator=(const TemporaryStepFile&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

DimTags TransferToGmsh(const Handle(GEOM_Object)& object, STEPPlugin_IOperations& stepOperations,
                       GeometryTransfer transfer)
{
    DimTags imported;
    if (transfer == GeometryTransfer::InMemory) {
        // gmsh keeps copies of the shape's sub-shapes; hand it a copy of our
        // shape value so nothing it does can reach the caller's.
        TopoDS_Shape shape = object->GetValue();
        Gmsh::model::occ::importShapesNativePointer(&shape, imported, true);
        return imported;
    }
    TemporaryStepFile file;
    stepOperations.ExportSTEP(object, TCollection_AsciiString(file.Path().c_str()),
                              STEPPlugin_IOperations::LengthUnit_Millimeter);
    if (!stepOperations.IsDone()) {
        throw std::runtime_error(std::string("Could not write the shape for meshing: ") +
                                 stepOperations.GetErrorCode());
    }
    Gmsh::model::occ::importShapes(file.Path(), imported, true, "");
    return imported;
}

// gmsh's box of the imported entities: {xmin, ymin, zmin, xmax, ymax, zmax},
// all 0 when nothing was imported.
void GmshBox(const DimTags& imported, bool firstEntityOnly, double box[6])
{
    std::fill(box, box + 6, 0.0);
    bool first = true;
    for (const auto& entity : imported) {
        double b[6];
        Gmsh::model::getBoundingBox(entity.first, entity.second, b[0], b[1], b[2], b[3], b[4], b[5]);
        if (first) {
            std::copy(b, b + 6, box);
            first = false;
            if (firstEntityOnly) break;
        } else {
            for (int i = 0; i < 3; ++i) {
                box[i] = std::min(box[i], b[i]);
                box[i + 3] = std::max(box[i + 3], b[i + 3]);
            }
        }
    }
}

}  // namespace

GeometryImportOptions FaceImportOptions()
{
    GeometryImportOptions options;
    options.rescaleThreshold = 2.0;
    options.firstEntityOnly = false;
    return options;
}

GeometryImportOptions CurveImportOptions()
{
    GeometryImportOptions options;
    options.rescaleThreshold = 1.0;
    options.firstEntityOnly = true;
    return options;
}

double ComputeImportScaleRatio(const double gmshBox[6], const double kitBox[6], double slack)
{
    double kitExtent[3];
    double largest = 0.0;
    for (int i = 0; i < 3; ++i) {
        kitExtent[i] = RoundTo(kitBox[i + 3], 1e7) - RoundTo(kitBox[i], 1e7);
        largest = std::max(largest, kitExtent[i]);
    }
    const double nearZero = std::max(1e-7, 1e-6 * largest);
    double ratio = 0.0;
    for (int i = 0; i < 3; ++i) {
        if (!(kitExtent[i] > nearZero)) continue;
        double gmshExtent = RoundTo(gmshBox[i + 3], 1e7) - RoundTo(gmshBox[i], 1e7);
        // gmsh widens its boxes by the shape's tolerance.
        gmshExtent = std::max(0.0, gmshExtent - slack);
        const double quotient = gmshExtent / kitExtent[i];
        if (!std::isfinite(quotient)) continue;
        ratio = std::max(ratio, RoundTo(quotient, 1000.0));
    }
    return ratio;
}

std::vector<std::pair<int, int>> importShapeForMeshing(const TopoDS_Shape& shape,
                                                       const GeometryImportOptions& options)
{
    GEOMImpl_Gen* engine = GEOMImpl_Gen::GetGeometryEngine();
    STEPPlugin_IOperations stepOperations(engine);
    Handle(GEOM_Object) object = stepOperations._copyShape(shape);
    if (object.IsNull()) throw std::runtime_error("Could not hand the shape to the mesher.");

    DimTags imported = TransferToGmsh(object, stepOperations, options.transfer);
    Gmsh::model::occ::synchronize();
    // Handed over in memory, gmsh holds the kit's own shape: no length unit
    // can come between them, so there is nothing to check.
    if (options.transfer == GeometryTransfer::InMemory) return imported;

    // The kit's box is measured the way gmsh measures its entities (from the
    // curves' and surfaces' control points, not their exact extremes): an
    // exact box of a curved face can be several times smaller than gmsh's on
    // one axis, and the face would be shrunk for nothing.
    double kitBox[6] = {0, 0, 0, 0, 0, 0};
    {
        GeometryMeasureOperations measure;
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0, z0 = 0, z1 = 0;
        measure.GetBoundingBox(object, false, x0, x1, y0, y1, z0, z1);
        kitBox[0] = x0, kitBox[1] = y0, kitBox[2] = z0;
        kitBox[3] = x1, kitBox[4] = y1, kitBox[5] = z1;
    }
    double gmshBox[6];
    GmshBox(imported, options.firstEntityOnly, gmshBox);
    const double slack = 2.0 * std::max(1e-7, ShapeAnalysis_ShapeTolerance().Tolerance(shape, 1));
    const double ratio = ComputeImportScaleRatio(gmshBox, kitBox, slack);
    if (!(ratio > options.rescaleThreshold)) return imported;

    // gmsh read the shape at another scale: start again from the shape scaled
    // down by that ratio.
    DimTags curves;
    Gmsh::model::getEntities(curves, 1);
    Gmsh::model::removeEntities(curves, true);
    Gmsh::model::occ::remove(imported, true);
    Gmsh::model::occ::synchronize();

    GeometryTransformOperations transform;
    GeometryBasicOperations basic;
    Handle(GEOM_Object) origin = basic.MakePointXYZ(0.0, 0.0, 0.0);
    Handle(GEOM_Object) scaled = transform.ScaleShape(object, origin, 1.0 / ratio);
    if (scaled.IsNull()) throw std::runtime_error("Could not scale the shape for meshing.");
    return TransferToGmsh(scaled, stepOperations, options.transfer);
}

}  // namespace Vorn
