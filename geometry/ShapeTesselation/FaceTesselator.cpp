/*
 * Turns one face's triangulation into node rows, edge rows and triangle node lists, numbered in
 * the run-wide sequence held by TesselationState, and writes them either as a standalone "$f"
 * block or inside a combined "$s" or "$sh" block. The FaceTesselator constructor does all the
 * gathering: it takes the face's wires out of the collector's unprocessed set, records each edge
 * and its end vertices under the face's label, then matches triangulation nodes to vertex points
 * and edge polylines to nodes. Only when that matching succeeds does it set the success flag and
 * advance nextNodeNumber; otherwise the face ID goes to the collector's failure set.
 * WriteOutFaceBlock or WriteCombinedBlock then serialise the kept rows, and SolidTesselator and
 * ShellTesselator reach the latter through WriteSurfaceBlock.
 */
#include "geometry/ShapeTesselation/FaceTesselator.h"

#include <BRep_Tool.hxx>
#include <Poly_Triangle.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>

#include "core/Log/Log.h"
#include "geometry/ShapeTesselation/AdvancedShapeCollector.h"
#include "geometry/ShapeTesselation/BlockWriting.h"

namespace Vorn {

using namespace BlockWriting;

// All the work happens here, so callers must check Succeeded before writing or keeping the rows.
FaceTesselator::FaceTesselator(std::ostream* output, AdvancedShapeCollector* collector,
                               const GeometricShape& faceRecord, TesselationState* state,
                               bool writeHeader)
    : m_output(output),
      m_state(state),
      m_face(faceRecord.GetShape()),
      m_faceId(faceRecord.GetShapeID()),
      m_faceLabel(faceRecord.GetShapeLabel()),
      m_collector(collector) {
    m_facePosition = PositionPoint(m_face);
    // Only standalone faces write their own "$f" header with the face ID; surface blocks pass
    // false because WriteCombinedBlock writes their keyword and ID.
    if (writeHeader) {
        std::string header = "$f\n";
        AppendInt(header, m_faceId);
        header += '\n';
        *m_output << header;
    }
    // Wires are taken out of the unprocessed set before the triangulation check, so the later wire
    // pass skips them even for a face that yields no rows.
    for (TopExp_Explorer ex(m_face, TopAbs_WIRE); ex.More(); ex.Next()) {
        m_collector->RemoveShapeFromUnprocessed(ex.Current(), TopAbs_WIRE);
    }

    const TopoDS_Face& face = TopoDS::Face(m_face);
    TopLoc_Location location;
    // location receives the face's placement; the nodes are transformed by it later so they are in
    // the same coordinates as the edge polylines.
    const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
    // Without a triangulation nothing is recorded or numbered and m_succeeded stays false.
    if (triangulation.IsNull()) {
        return;
    }

    // One entry per edge ID in m_edges: if the collector returns the same ID for two occurrences,
    // the later one replaces the earlier.
    for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(ex.Current());
        EdgeData data;
        // Polylines come in the main shape's coordinates, which is why the nodes they are matched
        // against must be transformed.
        data.polyline = EdgePolyline(edge, *m_state);
        const GeometricShape edgeRecord = m_collector->CreateShapeUnderLabel(
            edge, TopAbs_EDGE, m_faceLabel, false, false, false, false, false, "");
        data.position = EdgePosition(edge, *m_state);
        data.edge = edge;
        TopoDS_Vertex first;
        TopoDS_Vertex last;
        EdgeVertices(edge, first, last);
        const TDF_Label edgeLabel = edgeRecord.GetShapeLabel();
        // Each end vertex is recorded under the edge's label and its point kept by vertex ID, so
        // node rows can later be tagged with the vertex they sit on.
        if (!first.IsNull()) {
            const GeometricShape v = m_collector->CreateShapeUnderLabel(
                first, TopAbs_VERTEX, edgeLabel, false, false, false, false, false, "");
            data.vertexIds.first = v.GetShapeID();
            m_vertexPoints[v.GetShapeID()] = BRep_Tool::Pnt(first);
        }
        if (!last.IsNull()) {
            const GeometricShape v = m_collector->CreateShapeUnderLabel(
                last, TopAbs_VERTEX, edgeLabel, false, false, false, false, false, "");
            data.vertexIds.second = v.GetShapeID();
            m_vertexPoints[v.GetShapeID()] = BRep_Tool::Pnt(last);
        }
        m_edges[edgeRecord.GetShapeID()] = std::move(data);
    }

    // The face's nodes take the numbers firstNode to firstNode plus NbNodes minus one; with
    // nextNodeNumber 40 and 12 nodes that is 40 to 51.
    const int firstNode = m_state->nextNodeNumber;
    if (!_synthesizeAgainstCurrentFaceTriangulation(firstNode, triangulation,
                                                    location.Transformation())) {
        VORN_LOG_ERROR("Face " + std::to_string(m_faceId) + " was deemed faulty for visualization!",
                       "Vorn::FaceTesselator::FaceTesselator");
        m_collector->AddFailedShapeId(m_faceId);
        // Partial rows are dropped and the counts reset, so a failed face contributes nothing to a
        // combined block.
        m_nodeRows.clear();
        m_edgeRows.clear();
        m_triangleNodes.clear();
        m_nodeRowCount = 0;
        m_edgeRowCount = 0;
        return;
    }
    m_succeeded = true;
    // Advanced only on success, so a failed face uses no node numbers and the next face starts
    // where this one would have.
    m_state->nextNodeNumber += triangulation->NbNodes();
}

// Three passes: number the nodes and tag those at vertices, express each edge as a list of node
// numbers, then translate the triangles' indices.
bool FaceTesselator::_synthesizeAgainstCurrentFaceTriangulation(
    int firstNode, const Handle(Poly_Triangulation)& triangulation, const gp_Trsf& transformation) {
    // The checks below rely on Find giving a negative value when no stored point matches.
    PointLocator vertexLocator;
    for (const auto& entry : m_vertexPoints) {
        vertexLocator.Add(entry.second, entry.first);
    }
    PointLocator nodeLocator;
    // Triangulation nodes are indexed from 1, so node i gets firstNode plus i minus 1.
    const int lower = 1;
    const int count = triangulation->NbNodes();
    m_nodeRows.reserve(static_cast<std::size_t>(count));
    for (int i = lower; i <= count; ++i) {
        // Transformed into the main shape's coordinates to match the vertex points and edge
        // polylines.
        const gp_Pnt point = triangulation->Node(i).Transformed(transformation);
        const int node = firstNode + (i - lower);
        nodeLocator.Add(point, node);
        m_nodeRows.push_back({node, vertexLocator.Find(point), point});
        ++m_nodeRowCount;
    }

    for (const auto& entry : m_edges) {
        const int edgeId = entry.first;
        const EdgeData& data = entry.second;
        EdgeRow row{edgeId, {}};
        // An empty polyline counts as incomplete and takes the two-node fallback.
        bool complete = !data.polyline.empty();
        for (const gp_Pnt& point : data.polyline) {
            const int node = nodeLocator.Find(point);
            if (node < 0) {
                complete = false;
                break;
            }
            row.nodes.push_back(node);
        }
        // Any polyline point without a node turns the edge into just its start and end nodes.
        if (!complete) {
            VORN_LOG_INFO("Could not find polygon vertex index for face ID " + std::to_string(m_faceId) +
                              ". This means we will only take start " +
                              "and endpoint polygon vertex index!",
                          "Vorn::FaceTesselator::_synthesizeAgainstCurrentFaceTriangulation");
            row.nodes.clear();
            gp_Pnt startPoint;
            gp_Pnt endPoint;
            bool haveEnds = false;
            // The edge's label is looked up as the child of the face label tagged by the edge ID,
            // without creating it.
            const TDF_Label edgeLabel =
                m_faceLabel.IsNull() ? TDF_Label() : m_faceLabel.FindChild(edgeId, false);
            const TopoDS_Shape stored = AdvancedShapeCollector::GetShapeUnderLabel(edgeLabel);
            if (!stored.IsNull()) {
                TopoDS_Vertex first;
                TopoDS_Vertex last;
                EdgeVertices(TopoDS::Edge(stored), first, last);
                if (!first.IsNull() && !last.IsNull()) {
                    startPoint = BRep_Tool::Pnt(first);
                    endPoint = BRep_Tool::Pnt(last);
                    haveEnds = true;
                }
            } else if (m_collector->IsTemporary()) {
                // No labels to look up: use the end vertices gathered above.
                const auto a = m_vertexPoints.find(data.vertexIds.first);
                const auto b = m_vertexPoints.find(data.vertexIds.second);
                if (a != m_vertexPoints.end() && b != m_vertexPoints.end()) {
                    startPoint = a->second;
                    endPoint = b->second;
                    haveEnds = true;
                }
            } else {
                VORN_LOG_WARN("Cannot get edge label to estimate weird segment shape!",
                              "Vorn::FaceTesselator::_synthesizeAgainstCurrentFaceTriangulation");
                return false;
            }
            // Missing ends give -1, so the check below fails the face.
            const int startNode = haveEnds ? nodeLocator.Find(startPoint) : -1;
            const int endNode = haveEnds ? nodeLocator.Find(endPoint) : -1;
            if (startNode < 0 || endNode < 0) {
                VORN_LOG_WARN("Even the simplification of the edge was not possible!",
                              "Vorn::FaceTesselator::_synthesizeAgainstCurrentFaceTriangulation");
                return false;
            }
            row.nodes = {startNode, endNode};
        }
        m_edgeRows.push_back(std::move(row));
        ++m_edgeRowCount;
    }

    // Triangle indices are 1-based too; triangle (1, 2, 3) with firstNode 40 becomes nodes 40, 41,
    // 42.
    const int triangles = triangulation->NbTriangles();
    m_triangleNodes.reserve(static_cast<std::size_t>(triangles) * 3);
    for (int t = 1; t <= triangles; ++t) {
        int n1 = 0;
        int n2 = 0;
        int n3 = 0;
        triangulation->Triangle(t).Get(n1, n2, n3);
        m_triangleNodes.push_back(firstNode + n1 - 1);
        m_triangleNodes.push_back(firstNode + n2 - 1);
        m_triangleNodes.push_back(firstNode + n3 - 1);
    }
    return true;
}

// Each row is the node number, the face ID and the point, followed by the vertex ID only when the
// node sits on a vertex.
void FaceTesselator::AppendNodeRows(std::string& out) const {
    for (const NodeRow& row : m_nodeRows) {
        AppendInt(out, row.node);
        out += ' ';
        AppendInt(out, m_faceId);
        out += ' ';
        AppendPointFixed(out, row.point);
        if (row.vertexId >= 0) {
            out += ' ';
            AppendInt(out, row.vertexId);
        }
        out += '\n';
    }
}

// at cannot miss here because every edge row was built from a key of m_edges; each row is edge ID,
// face ID, edge position, then its nodes.
void FaceTesselator::AppendEdgeRows(std::string& out) const {
    for (const EdgeRow& row : m_edgeRows) {
        AppendInt(out, row.edgeId);
        out += ' ';
        AppendInt(out, m_faceId);
        out += ' ';
        AppendPointFixed(out, m_edges.at(row.edgeId).position);
        for (int node : row.nodes) {
            out += ' ';
            AppendInt(out, node);
        }
        out += '\n';
    }
}

// Each node is preceded by a space so the list continues the face's "$fD" line after its position.
void FaceTesselator::AppendTriangleNodes(std::string& out) const {
    for (int node : m_triangleNodes) {
        out += ' ';
        AppendInt(out, node);
    }
}

// A face block always has exactly one "$fD" row, its own; the reserve is only a size estimate.
void FaceTesselator::WriteOutFaceBlock() {
    std::string out;
    out.reserve(64 * (m_nodeRows.size() + m_edgeRows.size()) + 8 * m_triangleNodes.size() + 64);
    out += "$vP\n";
    AppendInt(out, m_nodeRowCount);
    out += '\n';
    AppendNodeRows(out);
    out += "$eD\n";
    AppendInt(out, m_edgeRowCount);
    out += '\n';
    AppendEdgeRows(out);
    out += "$fD\n1\n";
    AppendInt(out, m_faceId);
    out += ' ';
    AppendPointDefault(out, m_facePosition);
    AppendTriangleNodes(out);
    out += '\n';
    *m_output << out;
}

namespace {

// The totals are summed first because each section header carries its row count before the rows of
// all faces follow. The faces passed in are the successful ones; with none, every count is 0.
void WriteCombinedBlock(std::ostream* output, const std::string& keyword, int id,
                        const std::vector<FaceTesselator>& faces) {
    std::string out = keyword + "\n";
    AppendInt(out, id);
    out += "\n$vP\n";
    int nodeRows = 0;
    int edgeRows = 0;
    for (const FaceTesselator& face : faces) {
        nodeRows += face.GetNodeRowCount();
        edgeRows += face.GetEdgeRowCount();
    }
    AppendInt(out, nodeRows);
    out += '\n';
    for (const FaceTesselator& face : faces) {
        face.AppendNodeRows(out);
    }
    out += "$eD\n";
    AppendInt(out, edgeRows);
    out += '\n';
    for (const FaceTesselator& face : faces) {
        face.AppendEdgeRows(out);
    }
    out += "$fD\n";
    AppendInt(out, static_cast<long long>(faces.size()));
    out += '\n';
    for (const FaceTesselator& face : faces) {
        AppendInt(out, face.GetFaceId());
        out += ' ';
        AppendPointFixed(out, face.GetFacePosition());
        face.AppendTriangleNodes(out);
        out += '\n';
    }
    *output << out;
}

// For a solid, its shells are taken out of the unprocessed set so the shell pass skips them; wires
// are taken out for both kinds.
void WriteSurfaceBlock(std::ostream* output, AdvancedShapeCollector* collector,
                       const GeometricShape& record, TesselationState* state,
                       const std::string& keyword, bool isSolid) {
    const TopoDS_Shape shape = record.GetShape();
    if (isSolid) {
        for (TopExp_Explorer ex(shape, TopAbs_SHELL); ex.More(); ex.Next()) {
            collector->RemoveShapeFromUnprocessed(ex.Current(), TopAbs_SHELL);
        }
    }
    for (TopExp_Explorer ex(shape, TopAbs_WIRE); ex.More(); ex.Next()) {
        collector->RemoveShapeFromUnprocessed(ex.Current(), TopAbs_WIRE);
    }
    std::vector<FaceTesselator> kept;
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
        const GeometricShape faceRecord = collector->CreateShapeUnderLabel(
            ex.Current(), TopAbs_FACE, record.GetShapeLabel(), false, false, !isSolid, false,
            false, "");
        // false because WriteCombinedBlock writes the one header for the whole surface.
        FaceTesselator face(output, collector, faceRecord, state, false);
        if (face.Succeeded()) {
            // Failed faces are left out, so their IDs appear only in the collector's failure set.
            kept.push_back(std::move(face));
        }
    }
    WriteCombinedBlock(output, keyword, record.GetShapeID(), kept);
}

}  // namespace

// The block is written inside the constructor; the object holds nothing afterwards.
SolidTesselator::SolidTesselator(std::ostream* output, AdvancedShapeCollector* collector,
                                 const GeometricShape& solidRecord, TesselationState* state) {
    WriteSurfaceBlock(output, collector, solidRecord, state, "$s", true);
}

ShellTesselator::ShellTesselator(std::ostream* output, AdvancedShapeCollector* collector,
                                 const GeometricShape& shellRecord, TesselationState* state) {
    WriteSurfaceBlock(output, collector, shellRecord, state, "$sh", false);
}

}  // namespace Vorn
