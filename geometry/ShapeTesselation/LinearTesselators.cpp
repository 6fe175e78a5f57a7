/*
 * Writes the blocks for wires, edges and vertices that reach the later passes of a run, each
 * constructor building its block in a string and writing it once. The edge and wire writers gather
 * each edge's polyline and position, record the edges and their end vertices through the
 * collector, then hand everything to WriteLinearBody. That helper numbers every polyline point as
 * a node from nextNodeNumber, tags a node with a vertex ID when its point matches a recorded
 * vertex, and lists each edge as its node numbers. Unlike face rows, these rows carry "-" where a
 * face ID would stand.
 */
#include "geometry/ShapeTesselation/LinearTesselators.h"

#include <map>
#include <vector>

#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>

#include "geometry/ShapeTesselation/AdvancedShapeCollector.h"
#include "geometry/ShapeTesselation/BlockWriting.h"

namespace Vorn {

using namespace BlockWriting;

namespace {

// A missing key counts as false.
bool Property(const std::unordered_map<std::string, bool>& properties, const char* key) {
    const auto it = properties.find(key);
    return it != properties.end() && it->second;
}

struct LinearEdge {
    std::vector<gp_Pnt> polyline;
    gp_Pnt position;
};

// Records the end vertices of an edge under the edge's label and keeps
// their points.
void RecordEndVertices(AdvancedShapeCollector* collector, const TopoDS_Edge& edge,
                       const TDF_Label& edgeLabel, PointLocator& vertexPoints) {
    TopoDS_Vertex first;
    TopoDS_Vertex last;
    EdgeVertices(edge, first, last);
    for (const TopoDS_Vertex* vertex : {&first, &last}) {
        // Null end vertices are skipped and give no vertex record.
        if (vertex->IsNull()) {
            continue;
        }
        const GeometricShape record = collector->CreateShapeUnderLabel(
            *vertex, TopAbs_VERTEX, edgeLabel, false, false, false, false, false, "");
        // vertexPoints maps each vertex point to its vertex ID for tagging node rows.
        vertexPoints.Add(BRep_Tool::Pnt(*vertex), record.GetShapeID());
    }
}

// Numbers the points as nodes, builds one edge row per edge (ascending ID)
// and writes the block body.
void WriteLinearBody(std::ostream* output, std::string& out, TesselationState* state,
                     const std::vector<gp_Pnt>& points, PointLocator& vertexPoints,
                     const std::map<int, LinearEdge>& edges) {
    // Every point gets its own number even when two polylines share it, such as the joint of two
    // wire edges; which of those numbers an edge row gets depends on what PointLocator::Find
    // returns.
    PointLocator nodes;
    std::string nodeRows;
    int node = state->nextNodeNumber;
    for (const gp_Pnt& point : points) {
        nodes.Add(point, node);
        AppendInt(nodeRows, node);
        nodeRows += " - ";
        AppendPointFixed(nodeRows, point);
        const int vertexId = vertexPoints.Find(point);
        if (vertexId >= 0) {
            nodeRows += ' ';
            AppendInt(nodeRows, vertexId);
        }
        nodeRows += '\n';
        ++node;
    }
    // With nextNodeNumber 100 and five points the nodes are 100 to 104 and the next block starts
    // at 105.
    state->nextNodeNumber += static_cast<int>(points.size());

    out += "$vP\n";
    AppendInt(out, static_cast<long long>(points.size()));
    out += '\n';
    out += nodeRows;
    out += "$eD\n";
    AppendInt(out, static_cast<long long>(edges.size()));
    out += '\n';
    // std::map yields the edges in ascending ID order.
    for (const auto& entry : edges) {
        AppendInt(out, entry.first);
        out += " - ";
        AppendPointFixed(out, entry.second.position);
        for (const gp_Pnt& point : entry.second.polyline) {
            out += ' ';
            AppendInt(out, nodes.Find(point));
        }
        out += '\n';
    }
    *output << out;
}

}  // namespace

EdgeTesselator::EdgeTesselator(std::ostream* output, AdvancedShapeCollector* collector,
                               const GeometricShape& edgeRecord, TesselationState* state,
                               std::unordered_map<std::string, bool> shapeProperties) {
    const TopoDS_Shape shape = edgeRecord.GetShape();
    const int id = edgeRecord.GetShapeID();
    const bool oriented = Property(shapeProperties, "isOriented");
    const bool axis = Property(shapeProperties, "isAxis");
    const TopoDS_Edge& edge = TopoDS::Edge(shape);

    // An oriented edge that is not an axis is written as "$vec"; every other edge as "$e".
    std::string out = (oriented && !axis) ? "$vec\n" : "$e\n";
    AppendInt(out, id);
    out += '\n';

    std::map<int, LinearEdge> edges;
    // The single edge is keyed by its own ID, so its row carries that ID.
    LinearEdge& data = edges[id];
    data.position = EdgePosition(edge, *state);
    data.polyline = EdgePolyline(edge, *state);
    PointLocator vertexPoints;
    RecordEndVertices(collector, edge, edgeRecord.GetShapeLabel(), vertexPoints);
    WriteLinearBody(output, out, state, data.polyline, vertexPoints, edges);
}

WireTesselator::WireTesselator(std::ostream* output, AdvancedShapeCollector* collector,
                               const GeometricShape& wireRecord, TesselationState* state,
                               std::unordered_map<std::string, bool> shapeProperties) {
    const TopoDS_Shape wire = wireRecord.GetShape();
    const int id = wireRecord.GetShapeID();
    const bool oriented = Property(shapeProperties, "isOriented");
    const bool axis = Property(shapeProperties, "isAxis");

    // Only a wire that is both oriented and an axis becomes "$sys".
    std::string out = (oriented && axis) ? "$sys\n" : "$w\n";
    AppendInt(out, id);
    out += '\n';

    std::vector<gp_Pnt> points;
    std::map<int, LinearEdge> edges;
    PointLocator vertexPoints;
    for (TopExp_Explorer ex(wire, TopAbs_EDGE); ex.More(); ex.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(ex.Current());
        const std::vector<gp_Pnt>& polyline = EdgePolyline(edge, *state);
        // Polylines are concatenated in exploration order to form the node list.
        points.insert(points.end(), polyline.begin(), polyline.end());
        const GeometricShape edgeRecord = collector->CreateShapeUnderLabel(
            edge, TopAbs_EDGE, wireRecord.GetShapeLabel(), false, false, true, false, false, "");
        // If the collector returns an ID already seen, that entry is overwritten and only one row
        // is written for it.
        LinearEdge& data = edges[edgeRecord.GetShapeID()];
        data.position = EdgePosition(edge, *state);
        data.polyline = polyline;
        RecordEndVertices(collector, edge, edgeRecord.GetShapeLabel(), vertexPoints);
    }
    WriteLinearBody(output, out, state, points, vertexPoints, edges);
}

VertexTesselator::VertexTesselator(std::ostream* output, AdvancedShapeCollector* collector,
                                   const GeometricShape& vertexRecord, TesselationState* state) {
    const int id = vertexRecord.GetShapeID();
    std::string out = "$v\n";
    AppendInt(out, id);
    out += '\n';
    const TopoDS_Shape shape = vertexRecord.GetShape();
    const TopoDS_Vertex& vertex = TopoDS::Vertex(shape);
    const gp_Pnt point = BRep_Tool::Pnt(vertex);
    out += "$vP\n1\n";
    // A vertex block holds one node, tagged with the vertex's own ID, and uses one node number.
    AppendInt(out, state->nextNodeNumber);
    out += " - ";
    AppendPointFixed(out, point);
    out += ' ';
    AppendInt(out, id);
    out += '\n';
    state->nextNodeNumber += 1;
    *output << out;
}

}  // namespace Vorn
