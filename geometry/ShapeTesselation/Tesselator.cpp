/*
 * Produces one T2G file for a main shape. The constructors set up the record collector and the
 * output file; run meshes the shape and writes all blocks, and RewriteFromRecords rebuilds a file
 * from stored records into a temporary file which it then renames over the target. WriteAllBlocks
 * meshes, checks that a surface came out, then writes solids, shells, faces, wires, edges and
 * vertices in that order; each pass after solids skips what the collector reports as processed, so
 * sub-shapes covered by an earlier block are not written again. One TesselationState per run
 * carries the node numbering across all blocks, and each object may run only once.
 */
#include "geometry/ShapeTesselation/Tesselator.h"

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TDF_ChildIterator.hxx>
#include <TDataStd_BooleanArray.hxx>

#include "core/IOTools/FileTools.h"
#include "core/IOTools/TemporaryName.h"
#include "core/IOTools/WriterLock.h"
#include "core/Log/Log.h"
#include "core/Process/Interruption.h"
#include "core/Timer/Timer.h"
#include "geometry/Entities/GeometricShape.h"
#include "geometry/ShapeTesselation/FaceTesselator.h"
#include "geometry/ShapeTesselation/LinearTesselators.h"
#include "geometry/ShapeTesselation/TesselatorUtilities.h"
#include "geomkit/IsolatedTessellation.h"

namespace Vorn {

// The mesh size is computed before the file is opened; the main label is created as the parent's
// child tagged by shapeId only for non-temporary runs with a parent label.
Tesselator::Tesselator(const TopoDS_Shape& shape, int shapeId, const std::string& t2gPath,
                       bool refined, const TDF_Label& parentLabel, Core::IDContainer* idContainer,
                       std::unordered_map<std::string, bool> shapeProperties, bool isTemporary)
    : m_shapeId(shapeId),
      m_refined(refined),
      m_shape(&shape),
      m_idContainer(idContainer),
      m_t2gPath(t2gPath),
      m_shapeProperties(std::move(shapeProperties)),
      m_isTemporary(isTemporary),
      m_collector(shape, idContainer, isTemporary) {
    // An empty shape raises here (empty bounding box), before any file or
    // record exists.
    m_meshSize = refined ? TesselatorUtilities::CalculateRefinedMeshSize(shape)
                         : TesselatorUtilities::CalculateDefaultMeshSize(shape);
    // A T2G file of the model folder: never written through a link.
    m_file.OpenOwn(m_t2gPath);
    if (!m_isTemporary && !parentLabel.IsNull()) {
        m_mainLabel = parentLabel.FindChild(shapeId, true);
    }
    // A path such as "models/part.t2g" gives "part.t2g"; a path without a separator is used whole.
    const std::size_t slash = m_t2gPath.find_last_of("/\\");
    const std::string fileName =
        slash == std::string::npos ? m_t2gPath : m_t2gPath.substr(slash + 1);
    VORN_LOG_DEBUG("Checking for shape orientation...", "Vorn::Tesselator::Tesselator");
    // Built only to record the main shape with the file name; the object itself is discarded.
    GeometricShape(shape, m_mainLabel, shapeId, shape.ShapeType(), true, true, true,
                   Property("isOriented"), Property("isAxis"), fileName, m_isTemporary);
}

// Rewrite constructor: the ID is the label's tag, the collector reuses the existing records, and
// the file is created new.
Tesselator::Tesselator(const TopoDS_Shape& shape, const TDF_Label& mainLabel, const std::string& t2gPath,
                       std::unordered_map<std::string, bool> shapeProperties)
    : m_shapeId(mainLabel.Tag()),
      m_refined(false),
      m_shape(&shape),
      m_mainLabel(mainLabel),
      m_idContainer(nullptr),
      m_t2gPath(t2gPath),
      m_shapeProperties(std::move(shapeProperties)),
      m_isTemporary(false),
      m_collector(shape, AdvancedShapeCollector::ReuseRecords{}) {
    m_file.OpenNew(m_t2gPath);
}

bool Tesselator::RewriteFromRecords(const TDF_Label& mainLabel, const std::string& t2gPath, double meshSize,
                                    std::string& problem) {
    if (mainLabel.IsNull()) {
        problem = "the main shape has no record";
        return false;
    }
    std::unordered_map<std::string, bool> properties;
    Handle(TDataStd_BooleanArray) flags;
    // Only a label with exactly five flags whose first flag is set counts as a main shape; the
    // fourth and fifth give orientation and axis.
    if (!mainLabel.FindAttribute(TDataStd_BooleanArray::GetID(), flags) || flags->Length() != 5 ||
        !flags->Value(flags->Lower())) {
        problem = "shape ID " + std::to_string(mainLabel.Tag()) + " is not a recorded main shape";
        return false;
    }
    properties["isOriented"] = flags->Value(flags->Lower() + 3);
    properties["isAxis"] = flags->Value(flags->Lower() + 4);
    // The main shape as the records hold it: its directly recorded shapes,
    // in the order they were recorded.
    TopoDS_Compound shape;
    BRep_Builder builder;
    builder.MakeCompound(shape);
    // Children without a stored shape are left out of the compound.
    for (TDF_ChildIterator it(mainLabel, false); it.More(); it.Next()) {
        const TopoDS_Shape child = AdvancedShapeCollector::GetShapeUnderLabel(it.Value());
        if (!child.IsNull()) {
            builder.Add(shape, child);
        }
    }
    // A name of this process's own: two processes mending the same file
    // never write into one temporary file. It is created anew, so that a
    // link planted at the name is neither written through nor renamed into
    // place.
    const std::size_t nameAt = t2gPath.find_last_of("/\\") == std::string::npos ? 0 : t2gPath.find_last_of("/\\") + 1;
    const std::string temporary =
        t2gPath.substr(0, nameAt) + TemporaryName::Own(t2gPath.substr(nameAt), TemporaryName::kRewriting).Text();
    bool written = false;
    bool created = false;
    // Held while it is written, so that no cleanup takes it meanwhile; one
    // that another writer holds (one of another PID namespace may have this
    // process's ID) is not taken over.
    WriterLock hold;
    // Checked before the tesselator creates the file, so a name another writer holds is left
    // alone.
    if (WriterLock::IsHeld(temporary, false)) {
        problem = "another process writes " + temporary;
        return false;
    }
    {
        Tesselator tesselator(shape, mainLabel, temporary, std::move(properties));
        std::string reason;
        // When the lock cannot be taken, problem holds Hold's reason and the file is closed before
        // returning.
        if (tesselator.m_file.is_open() && !hold.Hold(temporary, problem)) {
            tesselator.m_file.close();
            return false;
        }
        try {
            // On interruption only the temporary file goes and the exception is rethrown to the
            // caller.
            written = tesselator.run(meshSize, reason);
        } catch (const Interrupted&) {
            // Only the file this call created goes; the one at the path
            // stays as it was.
            if (tesselator.m_file.is_open()) {
                tesselator.m_file.close();
                std::error_code ignored;
                std::filesystem::remove(temporary, ignored);
            }
            throw;
        }
        if (!written) {
            problem = "the shapes it holds could not be tessellated again" + reason;
        }
        // A close failure also counts as a failed write.
        created = tesselator.m_file.is_open();
        if (created) {
            written = tesselator.m_file.close() && written;
        }
    }
    std::error_code ec;
    if (!written) {
        // Only a file this call created goes (a directory standing at the
        // name stays).
        if (created) std::filesystem::remove(temporary, ec);
        if (problem.empty()) {
            problem = "cannot write " + temporary;
        }
        return false;
    }
    // rename replaces the file at t2gPath; if it fails, the temporary file is removed and the
    // target stays untouched.
    std::filesystem::rename(temporary, t2gPath, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        problem = "cannot write " + t2gPath + ": " + ec.message();
        return false;
    }
    return true;
}

Tesselator::~Tesselator() {
    if (m_file.is_open()) {
        m_file.close();
    }
}

bool Tesselator::Property(const char* key) const {
    const auto it = m_shapeProperties.find(key);
    return it != m_shapeProperties.end() && it->second;
}

std::unordered_set<int> Tesselator::GetFailedShapeIDs() const {
    return m_collector.GetFailedShapeIds();
}

// problem begins with a space or a colon, so it reads on directly after the fixed message.
bool Tesselator::ExportTesselation(double meshSize) {
    std::string problem;
    if (run(meshSize, problem)) {
        return true;
    }
    VORN_LOG_ERROR("Failed to tesselate geometry!" + problem, "Vorn::Tesselator::ExportTesselation");
    return false;
}

bool Tesselator::run(double meshSize, std::string& problem) {
    // m_exported is set before any check, so even a failed run cannot be repeated on the same
    // object.
    if (m_exported) {
        problem = " The tessellation of shape ID " + std::to_string(m_shapeId) + " was already exported";
        return false;
    }
    m_exported = true;
    if (!m_file.is_open() || !m_file.good()) {
        problem = " Cannot open T2G file: " + (m_file.Problem().empty() ? m_t2gPath : m_file.Problem());
        return false;
    }
    TesselationState state;
    // A mesh size of 0 or less falls back to the one computed in the constructor.
    state.deflection = meshSize > 0.0 ? meshSize : m_meshSize;
    state.nextNodeNumber = 0;
    // Both standard exceptions and kernel failures become a false result with their message in
    // problem.
    try {
        CheckMeshSize(state.deflection);
        WriteAllBlocks(state);
    } catch (const std::exception& e) {
        problem = std::string(": ") + e.what();
        return false;
    } catch (const Standard_Failure& failure) {
        const char* text = failure.GetMessageString();
        problem = std::string(": ") + failure.DynamicType()->Name() +
                  (text && *text ? std::string(" ") + text : std::string());
        return false;
    }
    // Flushed before checking good so that buffered write errors show up here.
    m_file.flush();
    if (!m_file.good()) {
        // The file goes with the failed shape: a further write tells why.
        const std::string reason = FileTools::WriteFailureReason(m_t2gPath);
        problem = " Writing the T2G file failed: " + m_t2gPath + (reason.empty() ? std::string() : ": " + reason);
        return false;
    }
    return true;
}

void Tesselator::CheckMeshSize(double deflection) const {
    const std::string problem = TesselatorUtilities::MeshSizeProblem(deflection, *m_shape);
    if (!problem.empty()) {
        throw std::invalid_argument(problem);
    }
}

// Returns at the first face with triangles; a shape without faces passes.
void Tesselator::CheckSurfaceWasMeshed() const {
    int faces = 0;
    for (TopExp_Explorer ex(*m_shape, TopAbs_FACE); ex.More(); ex.Next()) {
        ++faces;
        TopLoc_Location location;
        const Handle(Poly_Triangulation) triangulation =
            BRep_Tool::Triangulation(TopoDS::Face(ex.Current()), location);
        if (!triangulation.IsNull() && triangulation->NbTriangles() > 0) {
            return;
        }
    }
    if (faces > 0) {
        throw std::runtime_error("Meshing gave no triangle on any of the shape's " +
                                 std::to_string(faces) + " faces");
    }
}

void Tesselator::WriteAllBlocks(TesselationState& state) {
    const TopoDS_Shape& shape = *m_shape;
    std::ostream* out = &m_file;
    {
        Timer timer("Tesselating complete mesh");
        // Existing triangulations are cleared so meshing starts from the chosen deflection.
        BRepTools::Clean(shape);
        // Only a shape without edges gets here with a size the kernel cannot
        // use (CheckMeshSize): it has nothing to mesh.
        if (state.deflection > TesselatorUtilities::kSmallestMeshSize) {
            // The faces, then every edge alone (its 3D polygon).
            const IsolatedTessellation::Outcome meshed =
                IsolatedTessellation::Mesh({shape, IsolatedTessellation::EdgesAlone(shape)}, state.deflection);
            if (!meshed.Meshed()) {
                throw std::runtime_error(meshed.message);
            }
        }
        // Checked before the first block: a tessellation without any
        // surface is a failure, not a file of empty face blocks.
        CheckSurfaceWasMeshed();
    }
    {
        Timer timer("Tesselating solids");
        // Each SolidTesselator writes its block from its constructor and is discarded at once.
        for (TopExp_Explorer ex(shape, TopAbs_SOLID); ex.More(); ex.Next()) {
            Interruption::ThrowIfRequested();
            const GeometricShape record = m_collector.CreateShapeUnderLabel(
                ex.Current(), TopAbs_SOLID, m_mainLabel, false, true, true, false, false, "");
            SolidTesselator(out, &m_collector, record, &state);
        }
    }
    {
        Timer timer("Tesselating shells");
        for (TopExp_Explorer ex(shape, TopAbs_SHELL); ex.More(); ex.Next()) {
            // Shells inside solids were taken out of the unprocessed set by the solid pass.
            if (m_collector.WasShapeProcessed(ex.Current(), TopAbs_SHELL)) {
                continue;
            }
            Interruption::ThrowIfRequested();
            const GeometricShape record = m_collector.CreateShapeUnderLabel(
                ex.Current(), TopAbs_SHELL, m_mainLabel, false, true, true, false, false, "");
            ShellTesselator(out, &m_collector, record, &state);
        }
    }
    {
        Timer timer("Tesselating faces");
        for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
            if (m_collector.WasShapeProcessed(ex.Current(), TopAbs_FACE)) {
                continue;
            }
            Interruption::ThrowIfRequested();
            const GeometricShape record = m_collector.CreateShapeUnderLabel(
                ex.Current(), TopAbs_FACE, m_mainLabel, false, true, true, false, false, "");
            // A face of its own writes its "$f" header; the rest of the block follows only on
            // success.
            FaceTesselator face(out, &m_collector, record, &state, true);
            if (face.Succeeded()) {
                face.WriteOutFaceBlock();
            }
        }
    }
    // Orientation and axis flags go only to the wire and edge records.
    const bool oriented = Property("isOriented");
    const bool axis = Property("isAxis");
    {
        Timer timer("Tesselating wires");
        for (TopExp_Explorer ex(shape, TopAbs_WIRE); ex.More(); ex.Next()) {
            if (m_collector.WasShapeProcessed(ex.Current(), TopAbs_WIRE)) {
                continue;
            }
            Interruption::ThrowIfRequested();
            const GeometricShape record = m_collector.CreateShapeUnderLabel(
                ex.Current(), TopAbs_WIRE, m_mainLabel, false, true, true, oriented, axis, "");
            WireTesselator(out, &m_collector, record, &state, m_shapeProperties);
        }
    }
    {
        Timer timer("Tesselating edges");
        for (TopExp_Explorer ex(shape, TopAbs_EDGE); ex.More(); ex.Next()) {
            if (m_collector.WasShapeProcessed(ex.Current(), TopAbs_EDGE)) {
                continue;
            }
            Interruption::ThrowIfRequested();
            const GeometricShape record = m_collector.CreateShapeUnderLabel(
                ex.Current(), TopAbs_EDGE, m_mainLabel, false, true, true, oriented, axis, "");
            EdgeTesselator(out, &m_collector, record, &state, m_shapeProperties);
        }
    }
    {
        Timer timer("Tesselating vertices");
        // Vertices left over are those not already taken out of the unprocessed set by an earlier
        // pass.
        for (TopExp_Explorer ex(shape, TopAbs_VERTEX); ex.More(); ex.Next()) {
            if (m_collector.WasShapeProcessed(ex.Current(), TopAbs_VERTEX)) {
                continue;
            }
            const GeometricShape record = m_collector.CreateShapeUnderLabel(
                ex.Current(), TopAbs_VERTEX, m_mainLabel, false, true, true, false, false, "");
            VertexTesselator(out, &m_collector, record, &state);
        }
    }
}

}  // namespace Vorn
