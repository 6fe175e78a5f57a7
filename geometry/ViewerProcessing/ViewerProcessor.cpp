/*
 * Meshes the model that mp_Model points to, writes it as an STL file and writes the viewer's text
 * file while recording the faces, edges, vertices or wires under a parent label. ExportSTL meshes
 * and writes inside the mesher's child process, stages the file and commits it only after the
 * child's triangle count checks out. ExportTesselationForViewer first takes a topological copy and
 * chooses a size. It then meshes the copy, writes one block per triangulated face and adds a
 * record with a fresh ID from the container for each face, each per-face edge and each distinct
 * vertex. It classifies shapes that have no triangles and can also write a binary STL.
 * MergeTriangulations is shared by both paths, and m_tesselationSize keeps the last size used for
 * the viewer.
 */
#include "geometry/ViewerProcessing/ViewerProcessor.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <vector>

#include <BRepBuilderAPI_Copy.hxx>
#include <Message_ProgressRange.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <OSD_Path.hxx>
#include <Poly_Polygon3D.hxx>
#include <RWStl.hxx>
#include <Standard_Failure.hxx>
#include <TCollection_AsciiString.hxx>
#include <TDF_TagSource.hxx>
#include <TDataStd_Integer.hxx>
#include <TDataStd_Name.hxx>
#include <TNaming_Builder.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>

#include "core/Common/NamingUtils.h"
#include "core/IDContainer/IDContainer.h"
#include "core/IOTools/StagedWrite.h"
#include "core/IOTools/WrittenFileChecks.h"
#include "core/Log/Log.h"
#include "core/Timer/Timer.h"
#include "geometry/Common/NumberText.h"
#include "geometry/ShapeTesselation/BlockWriting.h"
#include "geometry/ShapeTesselation/TesselationState.h"
#include "geometry/ShapeTesselation/TesselatorUtilities.h"
#include "geomkit/IsolatedTessellation.h"

namespace Vorn {

namespace {

// Meshes the copy within the tessellation's memory bound, and its edges
// alone too, whose 3D polygons the viewer file reads. Throws Interrupted
// when the interruption check ends the meshing.
IsolatedTessellation::Outcome MeshCopy(const TopoDS_Shape& shape, double size) {
    // Existing triangulations and polygons are dropped first so that the copy is meshed afresh
    // with this size.
    BRepTools::Clean(shape);
    return IsolatedTessellation::Mesh({shape, IsolatedTessellation::EdgesAlone(shape)}, size);
}

TopoDS_Shape TopologicalCopy(const TopoDS_Shape& shape) {
    // The new topology shares the model's geometry and takes none of its meshes, so meshing the
    // copy leaves the model's triangulation unchanged.
    BRepBuilderAPI_Copy copier(shape, Standard_False, Standard_False);
    return copier.Shape();
}

// The edge's 3D polygon, which meshing it alone gave (MeshCopy with its
// edges alone): the mesher gives none to a degenerated edge.
std::vector<gp_Pnt> EdgePolylineAlone(const TopoDS_Edge& edge) {
    std::vector<gp_Pnt> points;
    TopLoc_Location location;
    const Handle(Poly_Polygon3D) polygon = BRep_Tool::Polygon3D(edge, location);
    if (!polygon.IsNull()) {
        // Polygon nodes are stored relative to the edge's location and are moved into global
        // coordinates here.
        const gp_Trsf trsf = location.Transformation();
        const TColgp_Array1OfPnt& nodes = polygon->Nodes();
        for (int i = nodes.Lower(); i <= nodes.Upper(); ++i) {
            points.push_back(nodes(i).Transformed(trsf));
        }
        return points;
    }
    // A degenerated edge has no 3D polygon: its end vertices stand in.
    TopoDS_Vertex first;
    TopoDS_Vertex last;
    // With Standard_False the two vertices follow the edge's stored order and ignore its
    // orientation. Either vertex may be null, and the null ones are left out.
    TopExp::Vertices(edge, first, last, Standard_False);
    if (!first.IsNull()) {
        points.push_back(BRep_Tool::Pnt(first));
    }
    if (!last.IsNull()) {
        points.push_back(BRep_Tool::Pnt(last));
    }
    return points;
}

// A new child label with name, fresh ID and the shape.
int NewRecordLabel(const TDF_Label& parent, Core::IDContainer* ids, const char* name,
                   const TopoDS_Shape& shape, TDF_Label* created = nullptr) {
    // NewChild takes the next free tag under the parent, so records appear in creation order.
    const TDF_Label label = TDF_TagSource::NewChild(parent);
    TDataStd_Name::Set(label, TCollection_ExtendedString(name));
    // Each call draws a new ID from the container, even for a shape that was recorded before.
    const int id = static_cast<int>(ids->AddNewInstanceId());
    TDataStd_Integer::Set(label, id);
    TNaming_Builder builder(label);
    builder.Generated(shape);
    if (created) {
        *created = label;
    }
    return id;
}

std::string DefaultNumber(double value) {
    std::string text;
    NumberText::AppendFormatted(text, "%g", value);
    return text;
}

}  // namespace

// For an empty bounding box this raises the kernel's construction error.
double ViewerProcessor::CalcDefaultTesselationSize(TopoDS_Shape& shape) {
    return TesselatorUtilities::CalculateDefaultMeshSize(shape);
}

double ViewerProcessor::CalcRefinedTesselationSize(TopoDS_Shape& shape) {
    double extent = 0.0;
    try {
        extent = TesselatorUtilities::LargestExtent(shape);
    } catch (const Standard_Failure&) {
        VORN_LOG_WARN("Failed to extract shape boundaries, probably because Geometry behind shape was "
                      "lost. Trying to reuse original geometry.",
                      "Vorn::ViewerProcessor::CalcRefinedTesselationSize");
        // With no model to fall back on, the kernel error goes to the caller.
        if (mp_Model == nullptr) {
            throw;  // nothing to fall back on
        }
        // The caller's shape is replaced by the model, and every step after this one measures that
        // shape.
        shape = *mp_Model;
        extent = TesselatorUtilities::LargestExtent(shape);
    }
    // The steps and numbers are the same as in TesselatorUtilities::CalculateRefinedMeshSize: the
    // result lies between extent / 5000 and extent / 50.
    double deflection = extent / TesselatorUtilities::kRefinedStartDivisor;
    {
        Timer timer("CALC-MIN-DEFL.");
        CalcMinRequiredDeflection(deflection, shape);
    }
    return std::max(std::abs(extent / TesselatorUtilities::kRefinedFloorDivisor),
                    std::abs(deflection));
}

void ViewerProcessor::CalcMinRequiredDeflection(double& deflection, const TopoDS_Shape& shape) {
    TesselatorUtilities::MinRequiredDeflection(deflection, shape,
                                               "Vorn::ViewerProcessor::CalcMinRequiredDeflection");
}

Handle(Poly_Triangulation) ViewerProcessor::MergeTriangulations(const TopoDS_Shape& meshed) {
    // The first pass only counts nodes and triangles, so the merged triangulation can be allocated
    // once at full size.
    int nodeCount = 0;
    int triangleCount = 0;
    for (TopExp_Explorer ex(meshed, TopAbs_FACE); ex.More(); ex.Next()) {
        TopLoc_Location location;
        const Handle(Poly_Triangulation) t =
            BRep_Tool::Triangulation(TopoDS::Face(ex.Current()), location);
        if (!t.IsNull()) {
            nodeCount += t->NbNodes();
            triangleCount += t->NbTriangles();
        }
    }
    if (triangleCount == 0) {
        // A null handle means there is nothing to write, and both callers check for it.
        return Handle(Poly_Triangulation)();
    }
    Handle(Poly_Triangulation) merged =
        new Poly_Triangulation(nodeCount, triangleCount, Standard_False);
    int nodeOffset = 0;
    int triangleIndex = 1;
    for (TopExp_Explorer ex(meshed, TopAbs_FACE); ex.More(); ex.Next()) {
        const TopoDS_Face& face = TopoDS::Face(ex.Current());
        TopLoc_Location location;
        const Handle(Poly_Triangulation) t = BRep_Tool::Triangulation(face, location);
        if (t.IsNull()) {
            continue;
        }
        const gp_Trsf trsf = location.Transformation();
        for (int i = 1; i <= t->NbNodes(); ++i) {
            // Each face's nodes follow those already placed. After a 4-node face, the next face's
            // node 1 becomes node 5, and its triangle (1,2,3) becomes (5,6,7).
            merged->SetNode(nodeOffset + i, t->Node(i).Transformed(trsf));
        }
        const bool reversed = face.Orientation() == TopAbs_REVERSED;
        for (int i = 1; i <= t->NbTriangles(); ++i) {
            int a = 0;
            int b = 0;
            int c = 0;
            t->Triangle(i).Get(a, b, c);
            if (reversed) {
                // Swapping two corners reverses the winding, so the merged triangles follow the
                // face orientation.
                std::swap(b, c);
            }
            merged->SetTriangle(triangleIndex++,
                                Poly_Triangle(a + nodeOffset, b + nodeOffset, c + nodeOffset));
        }
        nodeOffset += t->NbNodes();
    }
    return merged;
}

bool ViewerProcessor::ExportSTL(std::string& path, double size, bool binary, std::string* sizeProblem) {
    const char* const function = "Vorn::ViewerProcessor::ExportSTL";
    if (mp_Model == nullptr) {
        VORN_LOG_ERROR("The parameter 'mp_Model' is null!", function);
        return false;
    }
    // The model is meshed and written in the mesher's child process, which
    // has a copy of it of its own: the caller's shape gets no triangulation,
    // and no triangles come back.
    const TopoDS_Shape& shape = *mp_Model;
    // A size of 0 or below asks for the default: a 1000-unit extent gives 40.
    if (size <= 0.0) {
        size = TesselatorUtilities::CalculateDefaultMeshSize(shape);
    }
    std::string failure = TesselatorUtilities::MeshSizeProblem(size, shape);
    if (!failure.empty()) {
        if (sizeProblem != nullptr) {
            *sizeProblem = failure;  // the caller's error: it reports it
        } else {
            VORN_LOG_ERROR("Failed to export STL file " + path + ": " + failure, function);
        }
        return false;
    }
    std::string text;
    NumberText::AppendFormatted(text, "%f", size);
    VORN_LOG_INFO("Size to be used for STL meshing: " + text, function);
    // The kernel's writer reports a failed open, not every failed write: the
    // file goes in place only when it is whole.
    StagedWrite file(path);
    if (file.Begin(failure)) {
        const std::string temporary = file.TemporaryPath();
        // The child merges the faces' triangulations and writes them. Its
        // answer: the number of triangles written, "no triangles" or
        // "writer failed".
        const auto mergeAndWrite = [&shape, &temporary, binary]() -> std::string {
            const Handle(Poly_Triangulation) merged = MergeTriangulations(shape);
            // This lambda runs in the child process. Its string return value is the only result
            // that reaches the parent.
            if (merged.IsNull()) return "no triangles";
            const OSD_Path osdPath{TCollection_AsciiString(temporary.c_str())};
            const bool written =
                binary ? RWStl::WriteBinary(merged, osdPath) : RWStl::WriteAscii(merged, osdPath);
            return written ? std::to_string(merged->NbTriangles()) : "writer failed";
        };
        std::string answer;
        const IsolatedTessellation::Outcome meshed =
            IsolatedTessellation::MeshThere({shape}, size, mergeAndWrite, answer);
        if (!meshed.Meshed()) {
            // Only the memory-bound outcome goes back as a size problem. Every other failure is
            // logged once at the end.
            if (sizeProblem != nullptr && meshed.status == IsolatedTessellation::Outcome::Status::BeyondMemory) {
                *sizeProblem = meshed.message;  // the caller's error: it reports it
                return false;
            }
            failure = meshed.message;
        } else if (answer == "no triangles") {
            failure = "the shape gives no triangles";
        } else if (answer == "writer failed") {
            failure = file.FailureReason("the STL writer failed");
        } else {
            std::int64_t triangles = -1;
            const char* const end = answer.data() + answer.size();
            const auto read = std::from_chars(answer.data(), end, triangles);
            // The whole answer must be a non-negative decimal: "1200" passes, while "12x" and "-1"
            // fail.
            if (read.ec != std::errc() || read.ptr != end || triangles < 0) {
                failure = "the mesher's child process answered \"" + answer + "\"";
            } else if (file.Commit([binary, triangles](const std::string& at) { return StlFileProblem(at, binary, triangles); },
                            failure)) {
                return true;
            }
        }
    }
    // Every failure below the size check reaches this single log line.
    VORN_LOG_ERROR("Failed to export STL file " + path + ": " + failure, function);
    return false;
}

std::string ViewerProcessor::ViewerFileNameFor(const std::string& stlPath) {
    std::string viewer = NamingUtils::DeriveTessalationToGeomNameFromSTL(stlPath);
    // When the derived name equals the STL path, ".t2g" is appended, so "mesh" becomes "mesh.t2g".
    if (viewer == stlPath) {
        viewer = stlPath + ".t2g";
    }
    return viewer;
}

TopLevelShapeType ViewerProcessor::ExportTesselationForViewer(TDF_Label& parentLabel,
                                                              Core::IDContainer* idContainer,
                                                              std::string& stlPath,
                                                              std::string& viewerPath,
                                                              double size, bool writeStl) {
    const char* const function = "Vorn::ViewerProcessor::ExportTesselationForViewer";
    // This is set before any check, so the caller learns the viewer path even when the call fails.
    viewerPath = ViewerFileNameFor(stlPath);

    // Inputs first: nothing is created for a call that cannot succeed.
    Handle(TDataStd_Integer) parentId;
    // A parent without an integer attribute raises, while the other bad inputs below return
    // Undetermined.
    if (parentLabel.IsNull() || !parentLabel.FindAttribute(TDataStd_Integer::GetID(), parentId)) {
        throw Standard_Failure("ViewerProcessor: Missing parent object label!");
    }
    if (mp_Model == nullptr) {
        VORN_LOG_ERROR("The parameter 'mp_Model' is null!", function);
        return Undetermined;
    }
    if (idContainer == nullptr) {
        VORN_LOG_ERROR("The ID container is null!", function);
        return Undetermined;
    }

    // Meshing and every record below work on this copy.
    TopoDS_Shape copy = TopologicalCopy(*mp_Model);
    if (size <= 0.0) {
        // The copy may be replaced by the model here when its bounds cannot be taken.
        size = CalcRefinedTesselationSize(copy);
    }
    const std::string problem = TesselatorUtilities::MeshSizeProblem(size, copy);
    if (!problem.empty()) {
        VORN_LOG_ERROR("Cannot tessellate for the viewer: " + problem, function);
        return Undetermined;
    }

    {
        Timer timer("STL-MESHING");
        const IsolatedTessellation::Outcome meshed = MeshCopy(copy, size);
        if (!meshed.Meshed()) {
            VORN_LOG_ERROR("Cannot tessellate for the viewer: " + meshed.message, function);
            return Undetermined;
        }
    }

    // The file is opened and truncated only after meshing succeeded.
    std::ofstream viewer(viewerPath, std::ios::out | std::ios::trunc);
    if (!viewer.is_open()) {
        VORN_LOG_ERROR("Cannot open viewer file: " + viewerPath, function);
        return Undetermined;
    }

    // The size is kept only once meshing and opening have both succeeded.
    m_tesselationSize = size;

    int totalTriangles = 0;
    // Node and triangle numbers are zero-based and run on across faces. vertexIds spans all faces,
    // so a vertex shared by several faces gets one record and one ID.
    int nodeBase = 0;
    int triangleNumber = 0;
    ShapeIdentityMap<int> vertexIds;
    {
        Timer timer("WRITE-OUT-STL->ProcessingAllFaces");
        for (TopExp_Explorer ex(copy, TopAbs_FACE); ex.More(); ex.Next()) {
            const TopoDS_Face& face = TopoDS::Face(ex.Current());
            TopLoc_Location location;
            const Handle(Poly_Triangulation) t = BRep_Tool::Triangulation(face, location);
            // An untriangulated face gets neither a record nor a block.
            if (t.IsNull()) {
                continue;
            }
            totalTriangles += t->NbTriangles();
            TDF_Label faceLabel;
            const int faceId = NewRecordLabel(parentLabel, idContainer, "FACE", face, &faceLabel);
            std::string out = "$f\n" + std::to_string(faceId) + "\n";

            std::map<int, std::vector<gp_Pnt>> polylines;
            BlockWriting::PointLocator vertexPoints;
            // Edges are walked per face, so an edge shared by two faces gets two records with two
            // IDs.
            for (TopExp_Explorer ee(face, TopAbs_EDGE); ee.More(); ee.Next()) {
                const TopoDS_Edge& edge = TopoDS::Edge(ee.Current());
                std::vector<gp_Pnt> polyline = EdgePolylineAlone(edge);
                TDF_Label edgeLabel;
                const int edgeId = NewRecordLabel(faceLabel, idContainer, "EDGE", edge, &edgeLabel);
                TopoDS_Vertex first;
                TopoDS_Vertex last;
                TopExp::Vertices(edge, first, last, Standard_False);
                for (const TopoDS_Vertex* vertex : {&first, &last}) {
                    if (vertex->IsNull()) {
                        continue;
                    }
                    auto known = vertexIds.find(*vertex);
                    int vertexId = 0;
                    if (known == vertexIds.end()) {
                        // A vertex's first sighting creates its record under the current edge, and
                        // later edges only reuse the ID.
                        vertexId = NewRecordLabel(edgeLabel, idContainer, "VERTEX", *vertex);
                        vertexIds.emplace(*vertex, vertexId);
                    } else {
                        vertexId = known->second;
                    }
                    // vertexPoints matches vertex positions to IDs so that the nodes lying on them
                    // can be tagged below.
                    vertexPoints.Add(BRep_Tool::Pnt(*vertex), vertexId);
                }
                // The map is keyed by edge ID, so the "$eD" lines come out in ascending ID order.
                polylines[edgeId] = std::move(polyline);
            }

            const gp_Trsf trsf = location.Transformation();
            BlockWriting::PointLocator nodes;
            out += "$vP\n";
            for (int i = 1; i <= t->NbNodes(); ++i) {
                const gp_Pnt p = t->Node(i).Transformed(trsf);
                // With nodeBase 10, the face's node 1 is written as node 10.
                const int node = nodeBase + i - 1;
                nodes.Add(p, node);
                out += std::to_string(node) + " " + DefaultNumber(p.X()) + "," +
                       DefaultNumber(p.Y()) + "," + DefaultNumber(p.Z());
                // A negative value means no vertex lies at this point, and the line then ends
                // after the coordinates.
                const int vertexId = vertexPoints.Find(p);
                if (vertexId >= 0) {
                    out += " " + std::to_string(vertexId);
                }
                out += '\n';
            }
            out += "$pD\n";
            for (int i = 1; i <= t->NbTriangles(); ++i) {
                int a = 0;
                int b = 0;
                int c = 0;
                t->Triangle(i).Get(a, b, c);
                // Corners are converted from 1-based to the global zero-based numbering: with
                // nodeBase 10, corners (1,2,3) become 10 11 12.
                out += std::to_string(triangleNumber++) + " " + std::to_string(a - 1 + nodeBase) +
                       " " + std::to_string(b - 1 + nodeBase) + " " +
                       std::to_string(c - 1 + nodeBase) + "\n";
            }
            out += "$eD\n";
            for (const auto& entry : polylines) {
                out += std::to_string(entry.first);
                for (const gp_Pnt& p : entry.second) {
                    // Each polyline point is matched by position against this face's nodes only.
                    out += " " + std::to_string(nodes.Find(p));
                }
                out += '\n';
            }
            viewer << out;
            nodeBase += t->NbNodes();
        }
    }

    TopLevelShapeType result = FaceBased;
    // Shapes are classified only when no face produced any triangle.
    if (totalTriangles == 0) {
        Timer timer("WRITE-OUT-STL->ProcessWiresAndEdges");
        TopExp_Explorer faces(copy, TopAbs_FACE);
        if (faces.More()) {
            // Faces that are present but have no triangulation at all end the call with an error.
            throw Standard_Failure("Geometry contains faces but no triangulation?");
        }
        TopExp_Explorer wires(copy, TopAbs_WIRE);
        TopExp_Explorer edges(copy, TopAbs_EDGE);
        TopExp_Explorer vertices(copy, TopAbs_VERTEX);
        // Each wire gets a record under the parent. The edges and vertices inside the wires get
        // none.
        if (copy.ShapeType() == TopAbs_WIRE || wires.More()) {
            result = WireBased;
            for (; wires.More(); wires.Next()) {
                NewRecordLabel(parentLabel, idContainer, "WIRE", wires.Current());
            }
        } else if (edges.More()) {
            // The edges were meshed with the shape (MeshCopy).
            result = EdgeBased;
        } else if (vertices.More()) {
            // A vertex-only shape records each vertex that the explorer yields directly under the
            // parent.
            result = VertexBased;
            for (; vertices.More(); vertices.Next()) {
                NewRecordLabel(parentLabel, idContainer, "VERTEX", vertices.Current());
            }
        } else {
            // A shape with no faces, wires, edges or vertices has no type.
            result = Undetermined;
        }
    }

    // The STL is written only for face-based shapes, and only when asked for.
    if (result == FaceBased && writeStl) {
        Handle(Poly_Triangulation) merged;
        {
            Timer timer("WRITE-OUT-STL->PolyTriangulation");
            merged = MergeTriangulations(copy);
        }
        Timer timer("WRITE-OUT-STL->FinalIDCorrection");
        // A failed STL write is only logged, and the shape type is still returned.
        if (merged.IsNull() ||
            !RWStl::WriteBinary(merged, OSD_Path(TCollection_AsciiString(stlPath.c_str())))) {
            VORN_LOG_ERROR("Failed to write STL file: " + stlPath, function);
        }
    }
    return result;
}

}  // namespace Vorn
