/*
 * Implements the block facade as one-line forwarders. The constructor fetches the library's kit
 * engine, the kernel engine and the engine's blocks-operations object. Each method then hands its
 * arguments, in declared order, to the kit method of the same name on myOperations and returns
 * that result directly. Output parameters (theNbBlocks, theErrors, theNonQuads) go straight
 * through by reference, so whatever the kit writes reaches the caller's variables. No result is
 * inspected and nothing is reported here, unlike the curve facade, which routes its string-driven
 * calls through ReportKitFailure.
 */
#include "geometry/Operations/Geometry_BlockOperations.h"

namespace Vorn {

// Members are initialised in their declaration order, not the order written here. myOperations is
// read through myEngine, and this works only because the header declares myEngine before
// myOperations. Reordering those fields would make this call go through an unset pointer.
GeometryBlockOperations::GeometryBlockOperations()
    : myEngine(GEOMImpl_Gen::GetGeometryEngine()),
      myKernelEngine(GEOM_Engine::GetEngine()),
      myOperations(myEngine->GetIBlocksOperations()) {}

// Empty because the three pointers are not owned, so nothing is released. The implicit copy
// constructor copies the pointers, so copies share the same kit objects.
GeometryBlockOperations::~GeometryBlockOperations() {}

Handle(GEOM_Object) GeometryBlockOperations::MakeQuad(Handle(GEOM_Object) theEdge1,
                                                      Handle(GEOM_Object) theEdge2,
                                                      Handle(GEOM_Object) theEdge3,
                                                      Handle(GEOM_Object) theEdge4) {
    return myOperations->MakeQuad(theEdge1, theEdge2, theEdge3, theEdge4);
}

Handle(GEOM_Object) GeometryBlockOperations::MakeQuad2Edges(Handle(GEOM_Object) theEdge1,
                                                            Handle(GEOM_Object) theEdge2) {
    return myOperations->MakeQuad2Edges(theEdge1, theEdge2);
}

Handle(GEOM_Object) GeometryBlockOperations::MakeQuad4Vertices(Handle(GEOM_Object) thePoint1,
                                                               Handle(GEOM_Object) thePoint2,
                                                               Handle(GEOM_Object) thePoint3,
                                                               Handle(GEOM_Object) thePoint4) {
    return myOperations->MakeQuad4Vertices(thePoint1, thePoint2, thePoint3, thePoint4);
}

Handle(GEOM_Object) GeometryBlockOperations::MakeHexa(
    Handle(GEOM_Object) theFace1, Handle(GEOM_Object) theFace2, Handle(GEOM_Object) theFace3,
    Handle(GEOM_Object) theFace4, Handle(GEOM_Object) theFace5, Handle(GEOM_Object) theFace6) {
    return myOperations->MakeHexa(theFace1, theFace2, theFace3, theFace4, theFace5, theFace6);
}

Handle(GEOM_Object) GeometryBlockOperations::MakeHexa2Faces(Handle(GEOM_Object) theFace1,
                                                            Handle(GEOM_Object) theFace2) {
    return myOperations->MakeHexa2Faces(theFace1, theFace2);
}

Handle(GEOM_Object) GeometryBlockOperations::MakeBlockCompound(Handle(GEOM_Object) theCompound) {
    return myOperations->MakeBlockCompound(theCompound);
}

// The coordinates and theEpsilon are forwarded without validation. A zero or negative epsilon
// reaches the kit as is.
Handle(GEOM_Object) GeometryBlockOperations::GetPoint(Handle(GEOM_Object) theShape, double theX,
                                                      double theY, double theZ, double theEpsilon) {
    return myOperations->GetPoint(theShape, theX, theY, theZ, theEpsilon);
}

Handle(GEOM_Object) GeometryBlockOperations::GetVertexNearPoint(Handle(GEOM_Object) theShape,
                                                                Handle(GEOM_Object) thePoint) {
    return myOperations->GetVertexNearPoint(theShape, thePoint);
}

Handle(GEOM_Object) GeometryBlockOperations::GetEdge(Handle(GEOM_Object) theShape,
                                                     Handle(GEOM_Object) thePoint1,
                                                     Handle(GEOM_Object) thePoint2) {
    return myOperations->GetEdge(theShape, thePoint1, thePoint2);
}

Handle(GEOM_Object) GeometryBlockOperations::GetEdgeNearPoint(Handle(GEOM_Object) theBlock,
                                                              Handle(GEOM_Object) thePoint) {
    return myOperations->GetEdgeNearPoint(theBlock, thePoint);
}

Handle(GEOM_Object) GeometryBlockOperations::GetFaceByPoints(Handle(GEOM_Object) theShape,
                                                             Handle(GEOM_Object) thePoint1,
                                                             Handle(GEOM_Object) thePoint2,
                                                             Handle(GEOM_Object) thePoint3,
                                                             Handle(GEOM_Object) thePoint4) {
    return myOperations->GetFaceByPoints(theShape, thePoint1, thePoint2, thePoint3, thePoint4);
}

Handle(GEOM_Object) GeometryBlockOperations::GetFaceByEdges(Handle(GEOM_Object) theShape,
                                                            Handle(GEOM_Object) theEdge1,
                                                            Handle(GEOM_Object) theEdge2) {
    return myOperations->GetFaceByEdges(theShape, theEdge1, theEdge2);
}

Handle(GEOM_Object) GeometryBlockOperations::GetOppositeFace(Handle(GEOM_Object) theBlock,
                                                             Handle(GEOM_Object) theFace) {
    return myOperations->GetOppositeFace(theBlock, theFace);
}

Handle(GEOM_Object) GeometryBlockOperations::GetFaceNearPoint(Handle(GEOM_Object) theBlock,
                                                              Handle(GEOM_Object) thePoint) {
    return myOperations->GetFaceNearPoint(theBlock, thePoint);
}

Handle(GEOM_Object) GeometryBlockOperations::GetFaceByNormale(Handle(GEOM_Object) theBlock,
                                                              Handle(GEOM_Object) theVector) {
    return myOperations->GetFaceByNormale(theBlock, theVector);
}

// theShapeType is a plain int forwarded unchecked, as is theTolerance. No range test happens in
// this layer.
Handle(GEOM_Object) GeometryBlockOperations::GetShapesNearPoint(Handle(GEOM_Object) theShape,
                                                                Handle(GEOM_Object) thePoint,
                                                                int theShapeType,
                                                                double theTolerance) {
    return myOperations->GetShapesNearPoint(theShape, thePoint, theShapeType, theTolerance);
}

// theNbBlocks is bound by reference to the kit's own parameter, so the count the kit writes lands
// in the caller's variable. After a false result, it holds whatever the kit left there.
bool GeometryBlockOperations::IsCompoundOfBlocks(Handle(GEOM_Object) theCompound, int theMinNbFaces,
                                                 int theMaxNbFaces, int& theNbBlocks) {
    return myOperations->IsCompoundOfBlocks(theCompound, theMinNbFaces, theMaxNbFaces, theNbBlocks);
}

// theErrors goes to the kit by non-const reference so the kit can write into it. Its element type
// matches what PrintBCErrors reads, so a list produced here can be handed there together with the
// same compound.
bool GeometryBlockOperations::CheckCompoundOfBlocks(
    Handle(GEOM_Object) theCompound, double theToleranceC1,
    std::list<GEOMImpl_IBlocksOperations::BCError>& theErrors) {
    return myOperations->CheckCompoundOfBlocks(theCompound, theToleranceC1, theErrors);
}

// The error list is read through a const reference, so printing leaves it untouched. The text
// comes back by value as a TCollection_AsciiString.
TCollection_AsciiString GeometryBlockOperations::PrintBCErrors(
    Handle(GEOM_Object) theCompound,
    const std::list<GEOMImpl_IBlocksOperations::BCError>& theErrors) {
    return myOperations->PrintBCErrors(theCompound, theErrors);
}

// Two results come back: the returned handle, and theNonQuads, which the kit receives by reference
// and may assign.
Handle(GEOM_Object) GeometryBlockOperations::GetNonBlocks(Handle(GEOM_Object) theShape,
                                                          double theToleranceC1,
                                                          Handle(GEOM_Object)& theNonQuads) {
    return myOperations->GetNonBlocks(theShape, theToleranceC1, theNonQuads);
}

Handle(GEOM_Object) GeometryBlockOperations::RemoveExtraEdges(Handle(GEOM_Object) theShape,
                                                              int theOptimumNbFaces) {
    return myOperations->RemoveExtraEdges(theShape, theOptimumNbFaces);
}

Handle(GEOM_Object) GeometryBlockOperations::UnionFaces(Handle(GEOM_Object) theShape) {
    return myOperations->UnionFaces(theShape);
}

Handle(GEOM_Object) GeometryBlockOperations::CheckAndImprove(Handle(GEOM_Object) theCompound) {
    return myOperations->CheckAndImprove(theCompound);
}

// Returns a sequence handle rather than a single object. The minimum and maximum face counts are
// forwarded as given, with no check here that the minimum is not above the maximum.
Handle(TColStd_HSequenceOfTransient) GeometryBlockOperations::ExplodeCompoundOfBlocks(
    Handle(GEOM_Object) theCompound, int theMinNbFaces, int theMaxNbFaces) {
    return myOperations->ExplodeCompoundOfBlocks(theCompound, theMinNbFaces, theMaxNbFaces);
}

Handle(GEOM_Object) GeometryBlockOperations::GetBlockNearPoint(Handle(GEOM_Object) theCompound,
                                                               Handle(GEOM_Object) thePoint) {
    return myOperations->GetBlockNearPoint(theCompound, thePoint);
}

// Takes the same inputs as GetBlocksByParts below, but returns one object handle instead of a
// sequence. theParts is a const reference to its handle, so no handle copy is made for the call.
Handle(GEOM_Object) GeometryBlockOperations::GetBlockByParts(
    Handle(GEOM_Object) theCompound, const Handle(TColStd_HSequenceOfTransient)& theParts) {
    return myOperations->GetBlockByParts(theCompound, theParts);
}

Handle(TColStd_HSequenceOfTransient) GeometryBlockOperations::GetBlocksByParts(
    Handle(GEOM_Object) theCompound, const Handle(TColStd_HSequenceOfTransient)& theParts) {
    return myOperations->GetBlocksByParts(theCompound, theParts);
}

// Both face indices and the repeat count are raw ints. No sign or range check happens here, so
// zero or negative values reach the kit unchanged.
Handle(GEOM_Object) GeometryBlockOperations::MakeMultiTransformation1D(Handle(GEOM_Object) theBlock,
                                                                       int theDirFace1,
                                                                       int theDirFace2,
                                                                       int theNbTimes) {
    return myOperations->MakeMultiTransformation1D(theBlock, theDirFace1, theDirFace2, theNbTimes);
}

Handle(GEOM_Object) GeometryBlockOperations::MakeMultiTransformation2D(
    Handle(GEOM_Object) theBlock, int theDirFace1U, int theDirFace2U, int theNbTimesU,
    int theDirFace1V, int theDirFace2V, int theNbTimesV) {
    // The six ints keep their declared order, the U triple first and then the V triple. Because
    // all six share one type, swapping a U and a V argument at a call site compiles silently.
    return myOperations->MakeMultiTransformation2D(
        theBlock, theDirFace1U, theDirFace2U, theNbTimesU, theDirFace1V, theDirFace2V, theNbTimesV);
}

Handle(TColStd_HSequenceOfTransient) GeometryBlockOperations::Propagate(Handle(GEOM_Object)
                                                                            theShape) {
    // Takes just the shape and returns the kit's sequence handle as is.
    return myOperations->Propagate(theShape);
}

}  // namespace Vorn
