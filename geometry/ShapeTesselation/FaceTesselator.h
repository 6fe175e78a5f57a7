#pragma once
// Everything a T2G file says about one face: the nodes of its triangulation,
// one polyline per edge occurrence as node numbers, the triangles, and the
// records of the face's edges and their end vertices.
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <Poly_Triangulation.hxx>
#include <TDF_Label.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>

#include "geometry/Entities/GeometricShape.h"
#include "geometry/ShapeTesselation/TesselationState.h"

namespace Vorn {

class AdvancedShapeCollector;

class FaceTesselator {
public:
    struct NodeRow {
        int node;
        int vertexId;  // -1 for none
        gp_Pnt point;
    };
    struct EdgeRow {
        int edgeId;
        std::vector<int> nodes;
    };

    FaceTesselator(std::ostream* output, AdvancedShapeCollector* collector,
                   const GeometricShape& faceRecord, TesselationState* state, bool writeHeader);

    bool Succeeded() const { return m_succeeded; }
    int GetFaceId() const { return m_faceId; }
    int GetNodeRowCount() const { return m_nodeRowCount; }
    int GetEdgeRowCount() const { return m_edgeRowCount; }
    const gp_Pnt& GetFacePosition() const { return m_facePosition; }

    // The body of an "$f" block ("$vP", "$eD", "$fD" sections).
    void WriteOutFaceBlock();

    // Pieces of a combined solid or shell body.
    void AppendNodeRows(std::string& out) const;
    void AppendEdgeRows(std::string& out) const;
    void AppendTriangleNodes(std::string& out) const;

private:
    struct EdgeData {
        std::vector<gp_Pnt> polyline;
        std::pair<int, int> vertexIds{-1, -1};
        gp_Pnt position;
        TopoDS_Shape edge;
    };

    bool _synthesizeAgainstCurrentFaceTriangulation(int firstNode,
                                                    const Handle(Poly_Triangulation)& triangulation,
                                                    const gp_Trsf& transformation);

    std::ostream* m_output;
    TesselationState* m_state;
    TopoDS_Shape m_face;
    int m_faceId;
    TDF_Label m_faceLabel;
    AdvancedShapeCollector* m_collector;
    int m_nodeRowCount = 0;
    int m_edgeRowCount = 0;
    bool m_succeeded = false;
    std::map<int, gp_Pnt> m_vertexPoints;
    std::map<int, EdgeData> m_edges;  // by edge ID
    std::vector<NodeRow> m_nodeRows;
    std::vector<EdgeRow> m_edgeRows;
    std::vector<int> m_triangleNodes;
    gp_Pnt m_facePosition;
};

// "$s" block of a solid.
class SolidTesselator {
public:
    SolidTesselator(std::ostream* output, AdvancedShapeCollector* collector,
                    const GeometricShape& solidRecord, TesselationState* state);
};

// "$sh" block of a shell outside any solid.
class ShellTesselator {
public:
    ShellTesselator(std::ostream* output, AdvancedShapeCollector* collector,
                    const GeometricShape& shellRecord, TesselationState* state);
};

}  // namespace Vorn
