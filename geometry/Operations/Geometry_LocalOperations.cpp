/*
 * Defines the local-operation wrapper for fillets, chamfers, the Archimede call and sub-shape
 * lookup. The constructor gets the kit engine and its local-operation object, and every method
 * forwards to that object. Sub-shapes are named by integer indices held in std::list<int>
 * parameters taken by value, so each call copies the caller's list. GetSubShapeIndex returns an
 * int; every other method returns an object handle.
 */
#include "geometry/Operations/Geometry_LocalOperations.h"

namespace Vorn {

// Relies on myEngine being declared before myOperations, so that myEngine is already set when
// GetILocalOperations is called on it.
GeometryLocalOperations::GeometryLocalOperations()
    : myEngine(GEOMImpl_Gen::GetGeometryEngine()),
      myKernelEngine(GEOM_Engine::GetEngine()),
      myOperations(myEngine->GetILocalOperations()) {}

GeometryLocalOperations::~GeometryLocalOperations() {}

// The All forms take no index list and pass just the shape and a single size.
Handle(GEOM_Object) GeometryLocalOperations::MakeFilletAll(Handle(GEOM_Object) theShape,
                                                           double theR) {
    return myOperations->MakeFilletAll(theShape, theR);
}

Handle(GEOM_Object) GeometryLocalOperations::MakeFilletEdges(Handle(GEOM_Object) theShape,
                                                             double theR, std::list<int> theEdges) {
    return myOperations->MakeFilletEdges(theShape, theR, theEdges);
}

// The R1R2 variants carry two radii where the plain forms carry one; the edge or face indices
// follow the radii.
Handle(GEOM_Object) GeometryLocalOperations::MakeFilletEdgesR1R2(Handle(GEOM_Object) theShape,
                                                                 double theR1, double theR2,
                                                                 std::list<int> theEdges) {
    return myOperations->MakeFilletEdgesR1R2(theShape, theR1, theR2, theEdges);
}

Handle(GEOM_Object) GeometryLocalOperations::MakeFilletFaces(Handle(GEOM_Object) theShape,
                                                             double theR, std::list<int> theFaces) {
    return myOperations->MakeFilletFaces(theShape, theR, theFaces);
}

Handle(GEOM_Object) GeometryLocalOperations::MakeFilletFacesR1R2(Handle(GEOM_Object) theShape,
                                                                 double theR1, double theR2,
                                                                 std::list<int> theFaces) {
    return myOperations->MakeFilletFacesR1R2(theShape, theR1, theR2, theFaces);
}

Handle(GEOM_Object) GeometryLocalOperations::MakeFillet2D(Handle(GEOM_Object) theShape, double theR,
                                                          std::list<int> theVertices) {
    return myOperations->MakeFillet2D(theShape, theR, theVertices);
}

// Works like MakeFillet2D but with doIgnoreSecantVertices appended, which is passed on unchanged.
Handle(GEOM_Object) GeometryLocalOperations::MakeFillet1D(Handle(GEOM_Object) theShape, double theR,
                                                          std::list<int> theVertexes,
                                                          bool doIgnoreSecantVertices) {
    return myOperations->MakeFillet1D(theShape, theR, theVertexes, doIgnoreSecantVertices);
}

Handle(GEOM_Object) GeometryLocalOperations::MakeChamferAll(Handle(GEOM_Object) theShape,
                                                            double theD) {
    return myOperations->MakeChamferAll(theShape, theD);
}

// A single edge is picked by two face indices, theFace1 and theFace2, rather than by an edge
// index.
Handle(GEOM_Object) GeometryLocalOperations::MakeChamferEdge(Handle(GEOM_Object) theShape,
                                                             double theD1, double theD2,
                                                             int theFace1, int theFace2) {
    return myOperations->MakeChamferEdge(theShape, theD1, theD2, theFace1, theFace2);
}

// The AD forms replace the second distance with an angle: one distance theD and then theAngle, in
// that order.
Handle(GEOM_Object) GeometryLocalOperations::MakeChamferEdgeAD(Handle(GEOM_Object) theShape,
                                                               double theD, double theAngle,
                                                               int theFace1, int theFace2) {
    return myOperations->MakeChamferEdgeAD(theShape, theD, theAngle, theFace1, theFace2);
}

Handle(GEOM_Object) GeometryLocalOperations::MakeChamferFaces(Handle(GEOM_Object) theShape,
                                                              double theD1, double theD2,
                                                              std::list<int> theFaces) {
    return myOperations->MakeChamferFaces(theShape, theD1, theD2, theFaces);
}

Handle(GEOM_Object) GeometryLocalOperations::MakeChamferFacesAD(Handle(GEOM_Object) theShape,
                                                                double theD, double theAngle,
                                                                std::list<int> theFaces) {
    return myOperations->MakeChamferFacesAD(theShape, theD, theAngle, theFaces);
}

Handle(GEOM_Object) GeometryLocalOperations::MakeChamferEdges(Handle(GEOM_Object) theShape,
                                                              double theD1, double theD2,
                                                              std::list<int> theEdges) {
    return myOperations->MakeChamferEdges(theShape, theD1, theD2, theEdges);
}

Handle(GEOM_Object) GeometryLocalOperations::MakeChamferEdgesAD(Handle(GEOM_Object) theShape,
                                                                double theD, double theAngle,
                                                                std::list<int> theEdges) {
    return myOperations->MakeChamferEdgesAD(theShape, theD, theAngle, theEdges);
}

// The three doubles go through in order: weight, water density, then meshing deflection.
Handle(GEOM_Object) GeometryLocalOperations::MakeArchimede(Handle(GEOM_Object) theShape,
                                                           double theWeight, double theWaterDensity,
                                                           double theMeshingDeflection) {
    return myOperations->MakeArchimede(theShape, theWeight, theWaterDensity, theMeshingDeflection);
}

// Returns the kit's int for theSubShape within theShape, unchanged.
int GeometryLocalOperations::GetSubShapeIndex(Handle(GEOM_Object) theShape,
                                              Handle(GEOM_Object) theSubShape) {
    return myOperations->GetSubShapeIndex(theShape, theSubShape);
}

}  // namespace Vorn
