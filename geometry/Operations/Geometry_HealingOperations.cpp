/*
 * Defines the healing wrapper: the constructor gets the kit engine and its healing-operation
 * object, and every method forwards to that object. Several members take non-const reference
 * parameters that the kit call can fill: the string lists of GetShapeProcessParameters and
 * GetOperatorParameters, and the wire sequences of GetFreeBoundary. FuseCollinearEdgesWithinWire
 * takes its vertex list by value, so the caller's list is copied on each call.
 */
#include "geometry/Operations/Geometry_HealingOperations.h"

namespace Vorn {

GeometryHealingOperations::GeometryHealingOperations()
    : myEngine(GEOMImpl_Gen::GetGeometryEngine()),
      myKernelEngine(GEOM_Engine::GetEngine()),
      myOperations(myEngine->GetIHealingOperations()) {}

GeometryHealingOperations::~GeometryHealingOperations() {}

// theOperations, theParams and theValues are three separate string arrays handed over together, in
// this order.
Handle(GEOM_Object) GeometryHealingOperations::ShapeProcess(
    Handle(GEOM_Object) theObject, const Handle(TColStd_HArray1OfExtendedString)& theOperations,
    const Handle(TColStd_HArray1OfExtendedString)& theParams,
    const Handle(TColStd_HArray1OfExtendedString)& theValues) {
    return myOperations->ShapeProcess(theObject, theOperations, theParams, theValues);
}

// All three lists are non-const references passed on to the kit, which may write into them; this
// method itself returns nothing.
void GeometryHealingOperations::GetShapeProcessParameters(std::list<std::string>& theOperations,
                                                          std::list<std::string>& theParams,
                                                          std::list<std::string>& theValues) {
    myOperations->GetShapeProcessParameters(theOperations, theParams, theValues);
}

// Returns whatever bool the kit returns for theOperation; the two lists are passed by reference
// alongside it.
bool GeometryHealingOperations::GetOperatorParameters(const std::string& theOperation,
                                                      std::list<std::string>& theParams,
                                                      std::list<std::string>& theValues) {
    return myOperations->GetOperatorParameters(theOperation, theParams, theValues);
}

Handle(GEOM_Object) GeometryHealingOperations::SuppressFaces(
    Handle(GEOM_Object) theObject, const Handle(TColStd_HArray1OfInteger)& theFaces) {
    return myOperations->SuppressFaces(theObject, theFaces);
}

Handle(GEOM_Object) GeometryHealingOperations::CloseContour(
    Handle(GEOM_Object) theObject, const Handle(TColStd_HArray1OfInteger)& theWires,
    bool isCommonVertex) {
    return myOperations->CloseContour(theObject, theWires, isCommonVertex);
}

Handle(GEOM_Object) GeometryHealingOperations::RemoveIntWires(
    Handle(GEOM_Object) theObject, const Handle(TColStd_HArray1OfInteger)& theWires) {
    return myOperations->RemoveIntWires(theObject, theWires);
}

// Unlike its neighbours, this method takes theWires as a non-const handle reference, so the kit
// call could rebind the caller's handle.
Handle(GEOM_Object) GeometryHealingOperations::FillHoles(
    Handle(GEOM_Object) theObject, Handle(TColStd_HArray1OfInteger)& theWires) {
    return myOperations->FillHoles(theObject, theWires);
}

Handle(GEOM_Object) GeometryHealingOperations::Sew(std::list<Handle(GEOM_Object)>& theObject,
                                                   double theTolerance, bool isAllowNonManifold) {
    return myOperations->Sew(theObject, theTolerance, isAllowNonManifold);
}

Handle(GEOM_Object) GeometryHealingOperations::RemoveInternalFaces(
    std::list<Handle(GEOM_Object)>& theSolids) {
    return myOperations->RemoveInternalFaces(theSolids);
}

Handle(GEOM_Object) GeometryHealingOperations::DivideEdge(Handle(GEOM_Object) theObject,
                                                          int theIndex, double theValue,
                                                          bool isByParameter) {
    return myOperations->DivideEdge(theObject, theIndex, theValue, isByParameter);
}

Handle(GEOM_Object) GeometryHealingOperations::DivideEdgeByPoint(
    Handle(GEOM_Object) theObject, int theIndex, std::list<Handle(GEOM_Object)>& thePoint) {
    return myOperations->DivideEdgeByPoint(theObject, theIndex, thePoint);
}

Handle(GEOM_Object) GeometryHealingOperations::FuseCollinearEdgesWithinWire(
    Handle(GEOM_Object) theWire, std::list<Handle(GEOM_Object)> theVertices) {
    return myOperations->FuseCollinearEdgesWithinWire(theWire, theVertices);
}

// theObjects and both wire sequences are non-const handle references. The bool result is the kit's
// own, returned unchanged.
bool GeometryHealingOperations::GetFreeBoundary(
    Handle(TColStd_HSequenceOfTransient)& theObjects,
    Handle(TColStd_HSequenceOfTransient)& theOutClosedWires,
    Handle(TColStd_HSequenceOfTransient)& theOutOpenWires) {
    return myOperations->GetFreeBoundary(theObjects, theOutClosedWires, theOutOpenWires);
}

// ChangeOrientation and ChangeOrientationCopy take the same single handle and differ only in which
// kit method they call.
Handle(GEOM_Object) GeometryHealingOperations::ChangeOrientation(Handle(GEOM_Object) theObject) {
    return myOperations->ChangeOrientation(theObject);
}

Handle(GEOM_Object) GeometryHealingOperations::ChangeOrientationCopy(
    Handle(GEOM_Object) theObject) {
    return myOperations->ChangeOrientationCopy(theObject);
}

Handle(GEOM_Object) GeometryHealingOperations::LimitTolerance(Handle(GEOM_Object) theObject,
                                                              double theTolerance,
                                                              TopAbs_ShapeEnum shapeType) {
    return myOperations->LimitTolerance(theObject, theTolerance, shapeType);
}

}  // namespace Vorn
