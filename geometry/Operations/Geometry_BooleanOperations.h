#pragma once
// Facade over the kit's GEOMImpl_IBooleanOperations: booleans, fuse, common and cut of lists,
// partition and half partition. Every method calls the kit operation of the same name with its
// own arguments and returns the kit's result unchanged; nothing is checked, logged or caught here.
#include <Standard_Handle.hxx>
#include <TColStd_HArray1OfInteger.hxx>
#include <TColStd_HSequenceOfTransient.hxx>

#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOMImpl_IBooleanOperations.h"
#include "geomkit/GEOM_Object.h"

namespace Vorn {

class GeometryBooleanOperations {
public:
    GeometryBooleanOperations();
    ~GeometryBooleanOperations();

    Handle(GEOM_Object) MakeBoolean(Handle(GEOM_Object) theShape1, Handle(GEOM_Object) theShape2, int theOp,
                                    bool isCheckSelfInte);
    Handle(GEOM_Object) MakeFuse(Handle(GEOM_Object) theShape1, Handle(GEOM_Object) theShape2,
                                 bool isCheckSelfInte, bool isRmExtraEdges);
    Handle(GEOM_Object) MakeFuseList(const Handle(TColStd_HSequenceOfTransient)& theShapes,
                                     bool isCheckSelfInte, bool isRmExtraEdges);
    Handle(GEOM_Object) MakeCommonList(const Handle(TColStd_HSequenceOfTransient)& theShapes,
                                       bool isCheckSelfInte);
    Handle(GEOM_Object) MakeCutList(Handle(GEOM_Object) theMainShape,
                                    const Handle(TColStd_HSequenceOfTransient)& theShapes,
                                    bool isCheckSelfInte);
    Handle(GEOM_Object) MakePartition(const Handle(TColStd_HSequenceOfTransient)& theShapes,
                                      const Handle(TColStd_HSequenceOfTransient)& theTools,
                                      const Handle(TColStd_HSequenceOfTransient)& theKeepInside,
                                      const Handle(TColStd_HSequenceOfTransient)& theRemoveInside,
                                      int theLimit, bool theRemoveWebs,
                                      const Handle(TColStd_HArray1OfInteger)& theMaterials,
                                      int theKeepNonlimitShapes, bool thePerformSelfIntersections,
                                      bool isCheckSelfInte);
    Handle(GEOM_Object) MakeHalfPartition(Handle(GEOM_Object) theShape, Handle(GEOM_Object) thePlane);

private:
    GEOMImpl_Gen* myEngine;
    GEOM_Engine* myKernelEngine;
    GEOMImpl_IBooleanOperations* myOperations;
};

}  // namespace Vorn
