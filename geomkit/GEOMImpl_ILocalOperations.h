#pragma once
// Local operations of the kit: fillets, chamfers, the Archimede operation and
// sub-shape indices. Edge, face and vertex numbers are sub-shape IDs (1-based
// index in TopExp::MapShapes of the object's shape). Chamfer angles are in
// radians. Every operation returns a new object; the input stays unchanged.
#include <functional>
#include <list>
#include <utility>
#include <vector>

#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>

#include "geomkit/GEOM_IOperations.h"

class VORN_API GEOMImpl_ILocalOperations : public GEOM_IOperations {
public:
    explicit GEOMImpl_ILocalOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}

    Handle(GEOM_Object) MakeFilletAll(Handle(GEOM_Object) theShape, double theR);
    Handle(GEOM_Object) MakeFilletEdges(Handle(GEOM_Object) theShape, double theR,
                                        std::list<int> theEdges);
    Handle(GEOM_Object) MakeFilletEdgesR1R2(Handle(GEOM_Object) theShape, double theR1,
                                            double theR2, std::list<int> theEdges);
    Handle(GEOM_Object) MakeFilletFaces(Handle(GEOM_Object) theShape, double theR,
                                        std::list<int> theFaces);
    Handle(GEOM_Object) MakeFilletFacesR1R2(Handle(GEOM_Object) theShape, double theR1,
                                            double theR2, std::list<int> theFaces);
    // Rounds the corners of a planar face (or shell) at the given vertices.
    Handle(GEOM_Object) MakeFillet2D(Handle(GEOM_Object) theShape, double theR,
                                     std::list<int> theVertices);
    // Rounds the corners of a planar wire at the given vertices (all inner
    // corners for an empty list).
    Handle(GEOM_Object) MakeFillet1D(Handle(GEOM_Object) theShape, double theR,
                                     std::list<int> theVertices, bool doIgnoreSecantVertices);
    Handle(GEOM_Object) MakeChamferAll(Handle(GEOM_Object) theShape, double theD);
    Handle(GEOM_Object) MakeChamferEdge(Handle(GEOM_Object) theShape, double theD1, double theD2,
                                        int theFace1, int theFace2);
    Handle(GEOM_Object) MakeChamferEdgeAD(Handle(GEOM_Object) theShape, double theD,
                                          double theAngle, int theFace1, int theFace2);
    Handle(GEOM_Object) MakeChamferFaces(Handle(GEOM_Object) theShape, double theD1, double theD2,
                                         std::list<int> theFaces);
    Handle(GEOM_Object) MakeChamferFacesAD(Handle(GEOM_Object) theShape, double theD,
                                           double theAngle, std::list<int> theFaces);
    Handle(GEOM_Object) MakeChamferEdges(Handle(GEOM_Object) theShape, double theD1, double theD2,
                                         std::list<int> theEdges);
    Handle(GEOM_Object) MakeChamferEdgesAD(Handle(GEOM_Object) theShape, double theD,
                                           double theAngle, std::list<int> theEdges);
    // The waterline of the shape floating in water: a planar face at the
    // height h where the volume below z = h times the water density equals
    // the weight (gravity along -Z). The deflection bounds the accuracy of h.
    Handle(GEOM_Object) MakeArchimede(Handle(GEOM_Object) theShape, double theWeight,
                                      double theWaterDensity, double theMeshingDeflection);
    int GetSubShapeIndex(Handle(GEOM_Object) theShape, Handle(GEOM_Object) theSubShape);

private:
    // Fillet over the edges of the faces (byFaces) or over the edges with the
    // given IDs; a radius varying from theR1 to theR2 when isVariable.
    Handle(GEOM_Object) FilletOnList(Handle(GEOM_Object) theShape, const char* theName,
                                     const std::list<int>& theIDs, bool byFaces, double theR1,
                                     double theR2, bool isVariable);
    // Chamfer over the edges of the faces (byFaces) or over the edges with
    // the given IDs; theSecond is the second distance or, byAngle, the angle.
    Handle(GEOM_Object) ChamferOnList(Handle(GEOM_Object) theShape, const char* theName,
                                      const std::list<int>& theIDs, bool byFaces, bool byAngle,
                                      double theD, double theSecond);
    // Chamfer of the edge shared by two faces (theFace1 is the reference).
    Handle(GEOM_Object)
        ChamferOnEdge(Handle(GEOM_Object) theShape, const char* theName, bool byAngle, double theD,
                      double theSecond, int theFace1, int theFace2);
    // Edges to chamfer, each with its reference face.
    using ChamferEdges = std::vector<std::pair<TopoDS_Edge, TopoDS_Face>>;
    // Shared frame of the chamfers of given distances (byAngle: a distance
    // and an angle): checks the shape and the values, lets theSelect choose
    // the edges (false: it has set the error code) and builds the chamfer;
    // error texts start with theName.
    Handle(GEOM_Object)
        ChamferWith(Handle(GEOM_Object) theShape, const char* theName, bool byAngle, double theD,
                    double theSecond,
                    const std::function<bool(const TopoDS_Shape&, ChamferEdges&)>& theSelect);
};
