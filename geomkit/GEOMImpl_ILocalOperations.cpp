/*
 * Implements local operations on shapes: 3D fillets over edges or faces, 2D fillets on the corners
 * of a planar face, 1D fillets on the joints of a planar wire, three kinds of chamfer, the
 * waterline level of a floating body, and the lookup of a sub-shape's index. Most public methods
 * follow one order: SetErrorCode(KO), PRIM_REQUIRE_FINITE on the numbers, then Run with a lambda
 * that fetches the shape with GetShapeOf, checks the arguments, picks sub-shapes by 1-based IDs,
 * and calls MakeObject on the result. The 3D fillet and chamfer methods also call SoundInput
 * before building and AcceptChange afterwards; the 2D and 1D fillets call AcceptResult instead.
 * The four list fillets go through FilletOnList, and every chamfer goes through ChamferWith, which
 * takes a selector callback that fills the edges and their reference faces.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <BRepAlgoAPI_Common.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_FindPlane.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepFilletAPI_MakeFillet2d.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <ChFi2d_FilletAPI.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Plane.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pln.hxx>

// After the Open CASCADE headers: the kit's OK macro would clash with
// members named OK in some of them.
#include "geomkit/GEOMImpl_ILocalOperations.h"
#include "geomkit/GEOMImpl_PrimTools.h"

namespace {

// The sub-shapes with the given IDs (1-based indices in
// TopExp::MapShapes(shape)); false when an ID is out of range or names a
// sub-shape of another type.
bool SubShapesByIds(const TopoDS_Shape& shape, const std::list<int>& ids, TopAbs_ShapeEnum type,
                    std::vector<TopoDS_Shape>& result) {
    // The IDs index the map of all sub-shapes of every type, with the shape itself first. For a
    // box, ID 1 is the box and its faces, edges and vertices follow, so an ID from
    // GetSubShapeIndex can be used here.
    TopTools_IndexedMapOfShape all;
    TopExp::MapShapes(shape, all);
    for (int id : ids) {
        // On false, `result` may already hold the shapes of earlier IDs; every caller treats false
        // as a failure and does not use them.
        if (id < 1 || id > all.Extent() || all(id).ShapeType() != type) {
            return false;
        }
        result.push_back(all(id));
    }
    return true;
}

// True as soon as any solid is found anywhere, so a compound that holds a solid next to a wire
// passes.
bool HasSolid(const TopoDS_Shape& shape) { return TopExp_Explorer(shape, TopAbs_SOLID).More(); }

// With the default density of 1, the mass that VolumeProperties computes equals the volume.
double VolumeOf(const TopoDS_Shape& shape) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    return props.Mass();
}

}  // namespace

// ---------------------------------------------------------------------------
// Fillets

namespace {

// Runs a 3D fillet over edges; radius2 < 0 means a constant radius
// (callers check the radii first).
TopoDS_Shape Fillet(const TopoDS_Shape& shape, const std::vector<TopoDS_Shape>& edges,
                    double radius1, double radius2) {
    BRepFilletAPI_MakeFillet fillet(shape);
    for (const TopoDS_Shape& edge : edges) {
        // A negative radius2 selects one constant radius per edge; FilletOnList passes -1 when the
        // fillet is not variable.
        if (radius2 < 0) {
            fillet.Add(radius1, TopoDS::Edge(edge));
        } else {
            fillet.Add(radius1, radius2, TopoDS::Edge(edge));
        }
    }
    fillet.Build();
    // A null shape on failure, which every caller reports as "could not be built".
    return fillet.IsDone() ? fillet.Shape() : TopoDS_Shape();
}

// Edges of the given faces, each once.
std::vector<TopoDS_Shape> EdgesOfFaces(const std::vector<TopoDS_Shape>& faces) {
    // The indexed map keeps each edge once, so the edge shared by two chosen adjacent faces is
    // filleted only once.
    TopTools_IndexedMapOfShape edges;
    for (const TopoDS_Shape& face : faces) {
        TopExp::MapShapes(face, TopAbs_EDGE, edges);
    }
    std::vector<TopoDS_Shape> result;
    for (int i = 1; i <= edges.Extent(); ++i) {
        // Degenerated edges, such as the collapsed edge at a cone's apex, have no length and are
        // left out.
        if (!BRep_Tool::Degenerated(TopoDS::Edge(edges(i)))) {
            result.push_back(edges(i));
        }
    }
    return result;
}

}  // namespace

Handle(GEOM_Object) GEOMImpl_ILocalOperations::MakeFilletAll(Handle(GEOM_Object) theShape,
                                                             double theR) {
    SetErrorCode(KO);
    PRIM_REQUIRE_FINITE(theR);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theShape, shape, "shape")) {
            return {};
        }
        if (!HasSolid(shape) || !(theR > 0)) {
            SetErrorCode("MakeFilletAll: a solid and a positive radius are expected");
            return {};
        }
        // Every edge between two faces.
        TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
        // Maps each edge to the faces that hold it, so the test below can count the faces around
        // an edge.
        TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
        std::vector<TopoDS_Shape> edges;
        for (int i = 1; i <= edgeFaces.Extent(); ++i) {
            // An edge on a free boundary (one face) or shared by three or more faces is left out.
            if (!BRep_Tool::Degenerated(TopoDS::Edge(edgeFaces.FindKey(i))) &&
                edgeFaces(i).Extent() == 2) {
                edges.push_back(edgeFaces.FindKey(i));
            }
        }
        // Runs after the edges are gathered and before any fillet is built; on false the call
        // returns a null object.
        if (!SoundInput(theShape, shape, "MakeFilletAll")) {
            return {};
        }
        // -1 selects a constant radius for every edge.
        TopoDS_Shape result = Fillet(shape, edges, theR, -1);
        if (result.IsNull()) {
            SetErrorCode("MakeFilletAll: the fillet could not be built (radius too large?)");
            return {};
        }
        // The result is checked against the input shape before an object is made from it; if it is
        // refused, no object is created.
        if (!AcceptChange(shape, result, "MakeFilletAll")) {
            return {};
        }
        return MakeObject(result);
    });
}

Handle(GEOM_Object) GEOMImpl_ILocalOperations::MakeFilletEdges(Handle(GEOM_Object) theShape,
                                                               double theR,
                                                               std::list<int> theEdges) {
    // The same radius is passed twice so that the positive-radius check in FilletOnList, which
    // tests both radii, holds for a constant fillet as well.
    return FilletOnList(theShape, "MakeFilletEdges", theEdges, false, theR, theR, false);
}

Handle(GEOM_Object) GEOMImpl_ILocalOperations::MakeFilletEdgesR1R2(Handle(GEOM_Object) theShape,
                                                                   double theR1, double theR2,
                                                                   std::list<int> theEdges) {
    return FilletOnList(theShape, "MakeFilletEdgesR1R2", theEdges, false, theR1, theR2, true);
}

Handle(GEOM_Object) GEOMImpl_ILocalOperations::MakeFilletFaces(Handle(GEOM_Object) theShape,
                                                               double theR,
                                                               std::list<int> theFaces) {
    return FilletOnList(theShape, "MakeFilletFaces", theFaces, true, theR, theR, false);
}

Handle(GEOM_Object) GEOMImpl_ILocalOperations::MakeFilletFacesR1R2(Handle(GEOM_Object) theShape,
                                                                   double theR1, double theR2,
                                                                   std::list<int> theFaces) {
    return FilletOnList(theShape, "MakeFilletFacesR1R2", theFaces, true, theR1, theR2, true);
}

// Shared by the four list fillets: byFaces tells whether the IDs name faces or edges, and
// isVariable tells whether theR2 is used as a second radius.
Handle(GEOM_Object) GEOMImpl_ILocalOperations::FilletOnList(Handle(GEOM_Object) theShape,
                                                            const char* theName,
                                                            const std::list<int>& theIDs,
                                                            bool byFaces, double theR1,
                                                            double theR2, bool isVariable) {
    SetErrorCode(KO);
    PRIM_REQUIRE_FINITE(theR1, theR2);
    const TCollection_AsciiString name(theName);
    return Run(Handle(GEOM_Object)(), [&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theShape, shape, "shape")) {
            return {};
        }
        // Both radii must be positive even when the fillet is constant; the constant-fillet
        // callers pass the same value twice.
        if (!HasSolid(shape) || !(theR1 > 0) || !(theR2 > 0)) {
            SetErrorCode(name + ": a solid and positive radii are expected");
            return {};
        }
        std::vector<TopoDS_Shape> chosen;
        // An empty ID list is refused here, whereas in MakeFillet2D an empty list means every
        // vertex.
        if (theIDs.empty() ||
            !SubShapesByIds(shape, theIDs, byFaces ? TopAbs_FACE : TopAbs_EDGE, chosen)) {
            SetErrorCode(name + (byFaces ? ": the face IDs are empty or do not name faces"
                                         : ": the edge IDs are empty or do not name edges"));
            return {};
        }
        if (!SoundInput(theShape, shape, theName)) {
            return {};
        }
        // Chosen faces become their edges, so picking one face of a box fillets its four edges.
        TopoDS_Shape result =
            Fillet(shape, byFaces ? EdgesOfFaces(chosen) : chosen, theR1, isVariable ? theR2 : -1);
        if (result.IsNull()) {
            SetErrorCode(name + ": the fillet could not be built (radius too large?)");
            return {};
        }
        if (!AcceptChange(shape, result, theName)) {
            return {};
        }
        return MakeObject(result);
    }, theName);
}

Handle(GEOM_Object) GEOMImpl_ILocalOperations::MakeFillet2D(Handle(GEOM_Object) theShape,
                                                            double theR,
                                                            std::list<int> theVertices) {
    SetErrorCode(KO);
    PRIM_REQUIRE_FINITE(theR);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theShape, shape, "shape")) {
            return {};
        }
        // Only a face itself passes; a shell or a compound that holds one face is refused.
        if (shape.ShapeType() != TopAbs_FACE || !(theR > 0)) {
            SetErrorCode("MakeFillet2D: a planar face and a positive radius are expected");
            return {};
        }
        std::vector<TopoDS_Shape> vertices;
        // An empty list rounds every vertex of the face.
        if (theVertices.empty()) {
            TopTools_IndexedMapOfShape all;
            TopExp::MapShapes(shape, TopAbs_VERTEX, all);
            for (int i = 1; i <= all.Extent(); ++i) {
                vertices.push_back(all(i));
            }
        } else if (!SubShapesByIds(shape, theVertices, TopAbs_VERTEX, vertices)) {
            SetErrorCode("MakeFillet2D: the vertex IDs do not name vertices of the face");
            return {};
        }
        BRepFilletAPI_MakeFillet2d fillet(TopoDS::Face(shape));
        // Any status other than ChFi2d_Ready after construction is reported as a face that is not
        // planar.
        if (fillet.Status() != ChFi2d_Ready) {
            SetErrorCode("MakeFillet2D: the face is not planar");
            return {};
        }
        for (const TopoDS_Shape& vertex : vertices) {
            // Each corner must leave the status at ChFi2d_IsDone; the first corner that cannot be
            // rounded stops the whole call, and no partial result is kept.
            fillet.AddFillet(TopoDS::Vertex(vertex), theR);
            if (fillet.Status() != ChFi2d_IsDone) {
                SetErrorCode("MakeFillet2D: a corner cannot be rounded with this radius");
                return {};
            }
        }
        fillet.Build();
        if (!fillet.IsDone()) {
            SetErrorCode("MakeFillet2D: the fillet could not be built");
            return {};
        }
        // The result is checked on its own here, not compared with the input as in the 3D
        // operations.
        if (!AcceptResult(fillet.Shape(), "MakeFillet2D")) {
            return {};
        }
        return MakeObject(fillet.Shape());
    });
}

Handle(GEOM_Object) GEOMImpl_ILocalOperations::MakeFillet1D(Handle(GEOM_Object) theShape,
                                                            double theR, std::list<int> theVertices,
                                                            bool doIgnoreSecantVertices) {
    SetErrorCode(KO);
    PRIM_REQUIRE_FINITE(theR);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theShape, shape, "shape")) {
            return {};
        }
        if (shape.ShapeType() != TopAbs_WIRE || !(theR > 0)) {
            SetErrorCode("MakeFillet1D: a planar wire and a positive radius are expected");
            return {};
        }
        const TopoDS_Wire wire = TopoDS::Wire(shape);
        // Precision::Confusion is the largest distance of the wire from the plane that still
        // counts as planar; the plane found is what ChFi2d_FilletAPI works in.
        BRepBuilderAPI_FindPlane findPlane(wire, Precision::Confusion());
        if (!findPlane.Found()) {
            SetErrorCode("MakeFillet1D: the wire is not planar");
            return {};
        }
        const gp_Pln plane = findPlane.Plane()->Pln();
        std::vector<TopoDS_Shape> chosen;
        // With an empty list, chosenMap stays empty and every joint is a candidate.
        if (!theVertices.empty() && !SubShapesByIds(shape, theVertices, TopAbs_VERTEX, chosen)) {
            SetErrorCode("MakeFillet1D: the vertex IDs do not name vertices of the wire");
            return {};
        }
        TopTools_IndexedMapOfShape chosenMap;
        for (const TopoDS_Shape& v : chosen) {
            chosenMap.Add(v);
        }
        std::vector<TopoDS_Edge> edges;
        std::vector<TopoDS_Vertex> joints;  // joints[i]: vertex between edges[i] and edges[i+1]
        // WireExplorer yields the edges in connection order, so each edge meets the next at one
        // vertex.
        for (BRepTools_WireExplorer it(wire); it.More(); it.Next()) {
            edges.push_back(it.Current());
        }
        const bool closed = BRep_Tool::IsClosed(wire) && edges.size() > 1;
        // A closed wire of 4 edges has 4 joints, and the last one, between edges[3] and edges[0],
        // is reached through the modulo below; an open wire of 4 edges has 3.
        const size_t nbJoints = closed ? edges.size() : edges.size() - 1;
        // Rounds each chosen joint in turn; the two trimmed edges replace
        // the originals and the arc goes between them.
        std::vector<TopoDS_Edge> result(edges.begin(), edges.end());
        std::vector<TopoDS_Edge> arcs(edges.size());
        int nbRounded = 0;
        for (size_t j = 0; j < nbJoints; ++j) {
            const size_t a = j, b = (j + 1) % edges.size();
            // Taken from the original edges, with the orientation applied, so it is the vertex
            // where the traversal leaves edges[a] and matches the vertices picked by ID from the
            // original shape.
            const TopoDS_Vertex joint = TopExp::LastVertex(edges[a], true);
            if (!chosenMap.IsEmpty() && !chosenMap.Contains(joint)) {
                continue;
            }
            // Works on the current result edges, which a previous joint may already have trimmed:
            // joint 0 trims the end of result[0] and the start of result[1], and joint 1 then
            // trims the end of that shortened result[1].
            ChFi2d_FilletAPI api(result[a], result[b], plane);
            const gp_Pnt at = BRep_Tool::Pnt(joint);
            // When no vertices were named, or secant vertices are to be ignored, a corner that
            // cannot be rounded is skipped; for a named vertex it fails the call.
            if (!api.Perform(theR) || api.NbResults(at) == 0) {
                if (doIgnoreSecantVertices || chosenMap.IsEmpty()) {
                    continue;
                }
                SetErrorCode("MakeFillet1D: a corner cannot be rounded with this radius");
                return {};
            }
            TopoDS_Edge trimmedA, trimmedB;
            // Returns the arc nearest the joint point and fills in the two edges trimmed to meet
            // it.
            TopoDS_Edge arc = api.Result(at, trimmedA, trimmedB);
            if (arc.IsNull()) {
                continue;
            }
            result[a] = trimmedA;
            result[b] = trimmedB;
            // Stored under the index of the edge it follows, so assembly places it between
            // result[a] and result[b].
            arcs[a] = arc;
            ++nbRounded;
        }
        // Fails even when candidates existed but every one was skipped.
        if (nbRounded == 0) {
            SetErrorCode("MakeFillet1D: no corner could be rounded");
            return {};
        }
        BRepBuilderAPI_MakeWire maker;
        // The order is edge 0, arc 0, edge 1, arc 1 and so on; on a closed wire, the last arc
        // follows the last edge and meets edge 0.
        for (size_t i = 0; i < result.size(); ++i) {
            maker.Add(result[i]);
            if (!arcs[i].IsNull()) {
                maker.Add(arcs[i]);
            }
        }
        if (!maker.IsDone()) {
            SetErrorCode("MakeFillet1D: the rounded wire could not be assembled");
            return {};
        }
        if (!AcceptResult(maker.Wire(), "MakeFillet1D")) {
            return {};
        }
        return MakeObject(maker.Wire());
    });
}

// ---------------------------------------------------------------------------
// Chamfers

namespace {

// Symmetric uses only d1 and ignores the face; TwoDistances measures d1 on the reference face and
// d2 on the other face; DistanceAngle reads d1 as a distance on the reference face and d2 as an
// angle in radians.
enum class ChamferKind { Symmetric, TwoDistances, DistanceAngle };

// One chamfer over edges, each with its reference face (the first distance
// is measured on it).
TopoDS_Shape Chamfer(const TopoDS_Shape& shape,
                     const std::vector<std::pair<TopoDS_Edge, TopoDS_Face>>& edges,
                     ChamferKind kind, double d1, double d2) {
    BRepFilletAPI_MakeChamfer chamfer(shape);
    for (const auto& item : edges) {
        switch (kind) {
            case ChamferKind::Symmetric:
                chamfer.Add(d1, item.first);
                break;
            case ChamferKind::TwoDistances:
                chamfer.Add(d1, d2, item.first, item.second);
                break;
            case ChamferKind::DistanceAngle:
                chamfer.AddDA(d1, d2, item.first, item.second);
                break;
        }
    }
    chamfer.Build();
    return chamfer.IsDone() ? chamfer.Shape() : TopoDS_Shape();
}

bool FirstFaceOf(const TopTools_IndexedDataMapOfShapeListOfShape& edgeFaces,
                 const TopoDS_Shape& edge, TopoDS_Face& face) {
    // Seek gives null for an edge not in the map; an edge with fewer than two faces cannot be
    // chamfered and fails as well. The first face listed becomes the reference face.
    const TopTools_ListOfShape* faces = edgeFaces.Seek(edge);
    if (faces == nullptr || faces->Extent() < 2) {
        return false;
    }
    face = TopoDS::Face(faces->First());
    return true;
}

}  // namespace

Handle(GEOM_Object) GEOMImpl_ILocalOperations::MakeChamferAll(Handle(GEOM_Object) theShape,
                                                              double theD) {
    SetErrorCode(KO);
    PRIM_REQUIRE_FINITE(theD);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theShape, shape, "shape")) {
            return {};
        }
        if (!HasSolid(shape) || !(theD > 0)) {
            SetErrorCode("MakeChamferAll: a solid and a positive distance are expected");
            return {};
        }
        TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
        TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
        std::vector<std::pair<TopoDS_Edge, TopoDS_Face>> edges;
        // Every non-degenerated edge between at least two faces; the reference face found here has
        // no effect on a symmetric chamfer.
        for (int i = 1; i <= edgeFaces.Extent(); ++i) {
            TopoDS_Face face;
            if (!BRep_Tool::Degenerated(TopoDS::Edge(edgeFaces.FindKey(i))) &&
                FirstFaceOf(edgeFaces, edgeFaces.FindKey(i), face)) {
                edges.emplace_back(TopoDS::Edge(edgeFaces.FindKey(i)), face);
            }
        }
        if (!SoundInput(theShape, shape, "MakeChamferAll")) {
            return {};
        }
        TopoDS_Shape result = Chamfer(shape, edges, ChamferKind::Symmetric, theD, theD);
        if (result.IsNull()) {
            SetErrorCode("MakeChamferAll: the chamfer could not be built (distance too large?)");
            return {};
        }
        if (!AcceptChange(shape, result, "MakeChamferAll")) {
            return {};
        }
        return MakeObject(result);
    });
}

namespace {

// The edge shared by two faces, given by their IDs.
bool CommonEdge(const TopoDS_Shape& shape, int face1, int face2, TopoDS_Edge& edge,
                TopoDS_Face& reference) {
    std::vector<TopoDS_Shape> faces;
    // Both IDs must name faces; the order matters, because face1 becomes the reference face and
    // takes the first distance.
    if (!SubShapesByIds(shape, {face1, face2}, TopAbs_FACE, faces)) {
        return false;
    }
    TopTools_IndexedMapOfShape edges1, edges2;
    TopExp::MapShapes(faces[0], TopAbs_EDGE, edges1);
    TopExp::MapShapes(faces[1], TopAbs_EDGE, edges2);
    // Returns the first edge of face1, in the map's order, that face2 also holds.
    for (int i = 1; i <= edges1.Extent(); ++i) {
        if (edges2.Contains(edges1(i))) {
            edge = TopoDS::Edge(edges1(i));
            reference = TopoDS::Face(faces[0]);
            return true;
        }
    }
    return false;
}

}  // namespace

Handle(GEOM_Object) GEOMImpl_ILocalOperations::ChamferWith(
    Handle(GEOM_Object) theShape, const char* theName, bool byAngle, double theD, double theSecond,
    const std::function<bool(const TopoDS_Shape&, ChamferEdges&)>& theSelect) {
    SetErrorCode(KO);
    PRIM_REQUIRE_FINITE(theD, theSecond);
    const TCollection_AsciiString name(theName);
    return Run(Handle(GEOM_Object)(), [&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theShape, shape, "shape")) {
            return {};
        }
        // The angle must lie strictly between 0 and pi/2: 0.5 passes, while 0 and M_PI/2 fail. For
        // two distances, the second only needs to be positive.
        const bool secondOk = byAngle ? (theSecond > 0 && theSecond < M_PI / 2) : theSecond > 0;
        if (!HasSolid(shape) || !(theD > 0) || !secondOk) {
            SetErrorCode(name + (byAngle ? ": a solid, a positive distance and an angle in "
                                           "(0, pi/2) radians are expected"
                                         : ": a solid and positive distances are expected"));
            return {};
        }
        ChamferEdges edges;
        // The selector sets its own error code when it fails; SoundInput runs only after it
        // succeeds.
        if (!theSelect(shape, edges) || !SoundInput(theShape, shape, theName)) {
            return {};
        }
        TopoDS_Shape result =
            Chamfer(shape, edges, byAngle ? ChamferKind::DistanceAngle : ChamferKind::TwoDistances,
                    theD, theSecond);
        if (result.IsNull()) {
            SetErrorCode(name + ": the chamfer could not be built");
            return {};
        }
        if (!AcceptChange(shape, result, theName)) {
            return {};
        }
        return MakeObject(result);
    }, theName);
}

Handle(GEOM_Object) GEOMImpl_ILocalOperations::ChamferOnEdge(Handle(GEOM_Object) theShape,
                                                             const char* theName, bool byAngle,
                                                             double theD, double theSecond,
                                                             int theFace1, int theFace2) {
    // The selector captures theName and the face IDs by reference; ChamferWith calls it within
    // this call, while they are still alive.
    return ChamferWith(
        theShape, theName, byAngle, theD, theSecond,
        [&](const TopoDS_Shape& shape, ChamferEdges& edges) {
            TopoDS_Edge edge;
            TopoDS_Face face;
            if (!CommonEdge(shape, theFace1, theFace2, edge, face)) {
                SetErrorCode(TCollection_AsciiString(theName) + ": the two faces share no edge");
                return false;
            }
            edges.emplace_back(edge, face);
            return true;
        });
}

Handle(GEOM_Object) GEOMImpl_ILocalOperations::MakeChamferEdge(Handle(GEOM_Object) theShape,
                                                               double theD1, double theD2,
                                                               int theFace1, int theFace2) {
    // theD1 is measured on theFace1, the reference face, and theD2 on theFace2.
    return ChamferOnEdge(theShape, "MakeChamferEdge", false, theD1, theD2, theFace1, theFace2);
}

Handle(GEOM_Object) GEOMImpl_ILocalOperations::MakeChamferEdgeAD(Handle(GEOM_Object) theShape,
                                                                 double theD, double theAngle,
                                                                 int theFace1, int theFace2) {
    return ChamferOnEdge(theShape, "MakeChamferEdgeAD", true, theD, theAngle, theFace1, theFace2);
}

Handle(GEOM_Object) GEOMImpl_ILocalOperations::MakeChamferFaces(Handle(GEOM_Object) theShape,
                                                                double theD1, double theD2,
                                                                std::list<int> theFaces) {
    return ChamferOnList(theShape, "MakeChamferFaces", theFaces, true, false, theD1, theD2);
}

Handle(GEOM_Object) GEOMImpl_ILocalOperations::MakeChamferFacesAD(Handle(GEOM_Object) theShape,
                                                                  double theD, double theAngle,
                                                                  std::list<int> theFaces) {
    return ChamferOnList(theShape, "MakeChamferFacesAD", theFaces, true, true, theD, theAngle);
}

Handle(GEOM_Object) GEOMImpl_ILocalOperations::MakeChamferEdges(Handle(GEOM_Object) theShape,
                                                                double theD1, double theD2,
                                                                std::list<int> theEdges) {
    return ChamferOnList(theShape, "MakeChamferEdges", theEdges, false, false, theD1, theD2);
}

Handle(GEOM_Object) GEOMImpl_ILocalOperations::MakeChamferEdgesAD(Handle(GEOM_Object) theShape,
                                                                  double theD, double theAngle,
                                                                  std::list<int> theEdges) {
    return ChamferOnList(theShape, "MakeChamferEdgesAD", theEdges, false, true, theD, theAngle);
}

Handle(GEOM_Object) GEOMImpl_ILocalOperations::ChamferOnList(Handle(GEOM_Object) theShape,
                                                             const char* theName,
                                                             const std::list<int>& theIDs,
                                                             bool byFaces, bool byAngle,
                                                             double theD, double theSecond) {
    const TCollection_AsciiString name(theName);
    return ChamferWith(
        theShape, theName, byAngle, theD, theSecond,
        [&](const TopoDS_Shape& shape, ChamferEdges& edges) {
            std::vector<TopoDS_Shape> chosen;
            // An empty list or any bad ID fails before the edge map is built.
            if (theIDs.empty() ||
                !SubShapesByIds(shape, theIDs, byFaces ? TopAbs_FACE : TopAbs_EDGE, chosen)) {
                SetErrorCode(name + (byFaces ? ": the face IDs are empty or do not name faces"
                                             : ": the edge IDs are empty or do not name edges"));
                return false;
            }
            TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
            TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
            TopTools_IndexedMapOfShape seen;
            // Each edge of the chosen faces is taken once; an edge shared by two chosen faces
            // keeps the face it was first seen through as its reference.
            if (byFaces) {
                // Every edge of each face, the face being the reference.
                for (const TopoDS_Shape& face : chosen) {
                    for (TopExp_Explorer it(face, TopAbs_EDGE); it.More(); it.Next()) {
                        TopoDS_Face any;
                        // FirstFaceOf serves only as a test here: a face edge that does not lie
                        // between two faces is skipped without error, and the returned face is not
                        // used.
                        if (!seen.Contains(it.Current()) &&
                            FirstFaceOf(edgeFaces, it.Current(), any)) {
                            seen.Add(it.Current());
                            edges.emplace_back(TopoDS::Edge(it.Current()), TopoDS::Face(face));
                        }
                    }
                }
            } else {
                // Unlike the face branch, a named edge that does not lie between two faces fails
                // the whole call, and repeated IDs are not removed.
                for (const TopoDS_Shape& edge : chosen) {
                    TopoDS_Face face;
                    if (!FirstFaceOf(edgeFaces, edge, face)) {
                        SetErrorCode(name + ": an edge does not lie between two faces");
                        return false;
                    }
                    edges.emplace_back(TopoDS::Edge(edge), face);
                }
            }
            return true;
        });
}

// ---------------------------------------------------------------------------
// Archimede: the waterline of a floating body. The submerged volume V below
// the plane z = h must carry the weight: V * waterDensity = weight. The level
// h is found by bisection between the bottom and the top of the shape; the
// result is a rectangular face in that plane covering the shape's extent.

Handle(GEOM_Object) GEOMImpl_ILocalOperations::MakeArchimede(Handle(GEOM_Object) theShape,
                                                             double theWeight,
                                                             double theWaterDensity,
                                                             double theMeshingDeflection) {
    SetErrorCode(KO);
    PRIM_REQUIRE_FINITE(theWeight, theWaterDensity, theMeshingDeflection);
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        if (!GetShapeOf(theShape, shape, "shape")) {
            return {};
        }
        if (!HasSolid(shape) || !(theWeight > 0) || !(theWaterDensity > 0)) {
            SetErrorCode(
                "MakeArchimede: a solid, a positive weight and a positive water density "
                "are expected");
            return {};
        }
        // The volume that must be submerged: a weight of 500 with a water density of 1000 needs
        // 0.5 volume units under the plane.
        const double target = theWeight / theWaterDensity;
        const double total = VolumeOf(shape);
        // A body that would have to sink completely, or exactly, has no waterline within its
        // height.
        if (target >= total) {
            SetErrorCode("MakeArchimede: the body is too heavy to float");
            return {};
        }
        Bnd_Box bounds;
        // With triangulation and shape tolerances left out, the box comes from the geometry alone.
        BRepBndLib::AddOptimal(shape, bounds, false, false);
        double x0, y0, z0, x1, y1, z1;
        bounds.Get(x0, y0, z0, x1, y1, z1);
        // At least 1, so the cutting box and the waterline face reach past the shape even when it
        // is flat in some direction.
        const double margin = std::max({x1 - x0, y1 - y0, z1 - z0, 1.0});
        auto submerged = [&](double level) {
            // Below the bottom, nothing is submerged, so no boolean is run; a failed boolean also
            // counts as 0, which moves lo upward.
            if (level <= z0) {
                return 0.0;
            }
            // The box runs from under the shape up to `level`, so its common with the shape is the
            // part below the plane.
            const gp_Pnt low(x0 - margin, y0 - margin, z0 - margin);
            BRepPrimAPI_MakeBox below(low, gp_Pnt(x1 + margin, y1 + margin, level));
            BRepAlgoAPI_Common common(shape, below.Shape());
            return common.IsDone() ? VolumeOf(common.Shape()) : 0.0;
        };
        // The deflection bounds the accuracy of the level (at least 1e-7 of
        // the height).
        const double accuracy = std::max(
            std::min(theMeshingDeflection > 0 ? theMeshingDeflection : 1e-3, 1e-3 * (z1 - z0)),
            1e-7 * (z1 - z0));
        double lo = z0, hi = z1;
        // The submerged volume grows with the level, so the target stays between lo and hi. Height
        // 10 and accuracy 0.01 take 10 halvings (10/1024 < 0.01); 200 is only a cap on the count.
        for (int i = 0; i < 200 && hi - lo > accuracy; ++i) {
            const double mid = 0.5 * (lo + hi);
            if (submerged(mid) < target) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
        // The middle of the final bracket, within half the accuracy of the exact level.
        const double level = 0.5 * (lo + hi);
        gp_Pln plane(gp_Pnt(0, 0, level), gp_Dir(0, 0, 1));
        // For a bounding box x in [0,2], y in [0,1], z in [0,3], margin = 3 and the face spans x
        // from -3 to 5 and y from -3 to 4.
        BRepBuilderAPI_MakeFace face(plane, x0 - margin, x1 + margin, y0 - margin, y1 + margin);
        if (!face.IsDone()) {
            SetErrorCode("MakeArchimede: the waterline face could not be built");
            return {};
        }
        return MakeObject(face.Face());
    });
}

int GEOMImpl_ILocalOperations::GetSubShapeIndex(Handle(GEOM_Object) theShape,
                                                Handle(GEOM_Object) theSubShape) {
    SetErrorCode(KO);
    return Run([&]() -> int {
        TopoDS_Shape shape, sub;
        if (!GetShapeOf(theShape, shape, "shape") || !GetShapeOf(theSubShape, sub, "sub-shape")) {
            return 0;
        }
        // The same indexing that SubShapesByIds uses, so the returned index can be given back to
        // the fillet and chamfer ID lists; the main shape itself gets 1.
        TopTools_IndexedMapOfShape all;
        TopExp::MapShapes(shape, all);
        const int index = all.FindIndex(sub);
        // FindIndex gives 0 for a shape not in the map; the map matches with IsSame, so the
        // orientation of the sub-shape does not matter.
        if (index == 0) {
            SetErrorCode("GetSubShapeIndex: the shape is not a sub-shape of the main shape");
            return 0;
        }
        SetErrorCode(OK);
        return index;
    });
}
