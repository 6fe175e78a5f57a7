/*
 * Implements the boolean facade. The constructor fetches the kit engine, the kernel engine and the
 * engine's boolean-operations object. Each method passes its arguments in declared order to the
 * kit method of the same name and returns its handle directly, with no check and no failure
 * reporting.
 */
#include "geometry/Operations/Geometry_BooleanOperations.h"

namespace Vorn {

// myOperations needs myEngine to be set already. That holds because the header declares myEngine
// first and members initialise in declaration order.
GeometryBooleanOperations::GeometryBooleanOperations()
    : myEngine(GEOMImpl_Gen::GetGeometryEngine()),
      myKernelEngine(GEOM_Engine::GetEngine()),
      myOperations(myEngine->GetIBooleanOperations()) {}

GeometryBooleanOperations::~GeometryBooleanOperations() {}

// theOp is an int forwarded unchecked, so the kit alone decides what each value selects and what
// happens on one it does not accept.
Handle(GEOM_Object) GeometryBooleanOperations::MakeBoolean(Handle(GEOM_Object) theShape1,
                                                           Handle(GEOM_Object) theShape2, int theOp,
                                                           bool isCheckSelfInte) {
    return myOperations->MakeBoolean(theShape1, theShape2, theOp, isCheckSelfInte);
}

Handle(GEOM_Object) GeometryBooleanOperations::MakeFuse(Handle(GEOM_Object) theShape1,
                                                        Handle(GEOM_Object) theShape2,
                                                        bool isCheckSelfInte, bool isRmExtraEdges) {
    return myOperations->MakeFuse(theShape1, theShape2, isCheckSelfInte, isRmExtraEdges);
}

Handle(GEOM_Object) GeometryBooleanOperations::MakeFuseList(
    const Handle(TColStd_HSequenceOfTransient)& theShapes, bool isCheckSelfInte, bool isRmExtraEdges) {
    return myOperations->MakeFuseList(theShapes, isCheckSelfInte, isRmExtraEdges);
}

Handle(GEOM_Object) GeometryBooleanOperations::MakeCommonList(
    const Handle(TColStd_HSequenceOfTransient)& theShapes, bool isCheckSelfInte) {
    return myOperations->MakeCommonList(theShapes, isCheckSelfInte);
}

Handle(GEOM_Object) GeometryBooleanOperations::MakeCutList(
    Handle(GEOM_Object) theMainShape, const Handle(TColStd_HSequenceOfTransient)& theShapes,
    bool isCheckSelfInte) {
    return myOperations->MakeCutList(theMainShape, theShapes, isCheckSelfInte);
}

// All ten arguments are forwarded in declared order. The four sequences and the materials array go
// by const handle reference. theKeepNonlimitShapes is an int while the neighbouring flags are
// bool, so confusing them at a call site may still compile.
Handle(GEOM_Object) GeometryBooleanOperations::MakePartition(
    const Handle(TColStd_HSequenceOfTransient)& theShapes,
    const Handle(TColStd_HSequenceOfTransient)& theTools,
    const Handle(TColStd_HSequenceOfTransient)& theKeepInside,
    const Handle(TColStd_HSequenceOfTransient)& theRemoveInside, int theLimit, bool theRemoveWebs,
    const Handle(TColStd_HArray1OfInteger)& theMaterials, int theKeepNonlimitShapes,
    bool thePerformSelfIntersections, bool isCheckSelfInte) {
    return myOperations->MakePartition(theShapes, theTools, theKeepInside, theRemoveInside, theLimit,
                                       theRemoveWebs, theMaterials, theKeepNonlimitShapes,
                                       thePerformSelfIntersections, isCheckSelfInte);
}

Handle(GEOM_Object) GeometryBooleanOperations::MakeHalfPartition(Handle(GEOM_Object) theShape,
                                                                 Handle(GEOM_Object) thePlane) {
    return myOperations->MakeHalfPartition(theShape, thePlane);
}

}  // namespace Vorn
