#pragma once
// Turns one main shape into its T2G file and, in the same pass, into the tree
// of shape records under the main shape's label.
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <TDF_Label.hxx>
#include <TopoDS_Shape.hxx>

#include "core/IOTools/OutputFile.h"
#include "geometry/ShapeTesselation/AdvancedShapeCollector.h"
#include "geometry/ShapeTesselation/TesselationState.h"

namespace Vorn {
namespace Core {
class IDContainer;
}

class Tesselator {
public:
    // Chooses the mesh size, opens (truncates) the file and records the main
    // shape under parent:shapeId (unless temporary). The shape is not copied:
    // the caller keeps it alive until ExportTesselation returns.
    Tesselator(const TopoDS_Shape& shape, int shapeId, const std::string& t2gPath, bool refined,
               const TDF_Label& parentLabel, Core::IDContainer* idContainer,
               std::unordered_map<std::string, bool> shapeProperties, bool isTemporary);
    ~Tesselator();
    Tesselator(const Tesselator&) = delete;
    Tesselator& operator=(const Tesselator&) = delete;

    // Meshes the shape and writes the whole file; a size above 0 replaces the
    // size chosen at construction. False (with an ERROR line) when the file
    // cannot be written, the kernel or the code raises, or on a second call;
    // also when the mesh size is not finite or, for a shape with edges, not
    // above TesselatorUtilities::kSmallestMeshSize (nothing is written then),
    // and when none of the shape's faces got a triangle (the file has no
    // surface then).
    bool ExportTesselation(double meshSize);

    std::unordered_set<int> GetFailedShapeIDs() const;

    // Writes the T2G file of a recorded main shape again from what its label
    // holds: the shapes of the records below it, their IDs, the main
    // record's orientation and axis flags, and the mesh size of the first
    // run. Records nothing and draws no ID. The file is written beside the
    // path and renamed into place, so a failure leaves the file at the path
    // as it was. False with the reason when a sub-shape has no record, the
    // shapes cannot be meshed or the file cannot be written. The file beside
    // it is the file's temporary name of the kind "rewriting" (TemporaryName:
    // "<file name>.rewriting-<process ID>-<mark>", within 255 bytes), created
    // anew and never through a link (what stands at that name goes first).
    static bool RewriteFromRecords(const TDF_Label& mainLabel, const std::string& t2gPath, double meshSize,
                                   std::string& problem);

    double GetMeshSize() const { return m_meshSize; }
    const TDF_Label& GetMainLabel() const { return m_mainLabel; }

private:
    // The run of RewriteFromRecords: the collector reuses the records, and
    // the file at t2gPath is created anew.
    Tesselator(const TopoDS_Shape& shape, const TDF_Label& mainLabel, const std::string& t2gPath,
               std::unordered_map<std::string, bool> shapeProperties);
    // ExportTesselation without its ERROR line: false with the text that
    // follows "Failed to tesselate geometry!".
    bool run(double meshSize, std::string& problem);
    bool Property(const char* key) const;
    void WriteAllBlocks(TesselationState& state);
    // Throws std::invalid_argument for a mesh size the shape cannot be meshed
    // with.
    void CheckMeshSize(double deflection) const;
    // Throws std::runtime_error when the shape has faces and none of them has
    // a triangle after meshing.
    void CheckSurfaceWasMeshed() const;

    double m_meshSize = 0.0;
    int m_shapeId;
    bool m_refined;
    const TopoDS_Shape* m_shape;
    TDF_Label m_mainLabel;
    Core::IDContainer* m_idContainer;
    std::string m_t2gPath;
    std::unordered_map<std::string, bool> m_shapeProperties;
    bool m_isTemporary;
    OutputFile m_file;
    AdvancedShapeCollector m_collector;
    bool m_exported = false;
};

}  // namespace Vorn
