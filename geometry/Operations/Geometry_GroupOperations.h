#pragma once
// Facade over the kit's GEOMImpl_IGroupOperations: groups of sub-shapes, their members, set
// operations between groups, a group's type, main shape and member IDs. Every method calls the
// kit operation of the same name with its own arguments and returns the kit's result unchanged;
// nothing is checked, logged or caught here.
#include <Standard_Handle.hxx>
#include <TColStd_HArray1OfInteger.hxx>
#include <TColStd_HSequenceOfInteger.hxx>
#include <TColStd_HSequenceOfTransient.hxx>
#include <TopAbs_ShapeEnum.hxx>

#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOMImpl_IGroupOperations.h"
#include "geomkit/GEOM_Object.h"

namespace Vorn {

class GeometryGroupOperations {
public:
    GeometryGroupOperations();
    ~GeometryGroupOperations();

    Handle(GEOM_Object) CreateGroup(Handle(GEOM_Object) theMainShape, TopAbs_ShapeEnum theShapeType);
    void AddObject(Handle(GEOM_Object) theGroup, int theSubShapeID);
    void RemoveObject(Handle(GEOM_Object) theGroup, int theSubShapeID);
    void UnionList(Handle(GEOM_Object) theGroup, const Handle(TColStd_HSequenceOfTransient)& theSubShapes);
    void DifferenceList(Handle(GEOM_Object) theGroup,
                        const Handle(TColStd_HSequenceOfTransient)& theSubShapes);
    void UnionIDs(Handle(GEOM_Object) theGroup, const Handle(TColStd_HSequenceOfInteger)& theSubShapes);
    void DifferenceIDs(Handle(GEOM_Object) theGroup, const Handle(TColStd_HSequenceOfInteger)& theSubShapes);
    Handle(GEOM_Object) UnionGroups(Handle(GEOM_Object) theGroup1, Handle(GEOM_Object) theGroup2);
    Handle(GEOM_Object) IntersectGroups(Handle(GEOM_Object) theGroup1, Handle(GEOM_Object) theGroup2);
    Handle(GEOM_Object) CutGroups(Handle(GEOM_Object) theGroup1, Handle(GEOM_Object) theGroup2);
    Handle(GEOM_Object) UnionListOfGroups(const Handle(TColStd_HSequenceOfTransient)& theGList);
    Handle(GEOM_Object) IntersectListOfGroups(const Handle(TColStd_HSequenceOfTransient)& theGList);
    Handle(GEOM_Object) CutListOfGroups(const Handle(TColStd_HSequenceOfTransient)& theGList1,
                                        const Handle(TColStd_HSequenceOfTransient)& theGList2);
    TopAbs_ShapeEnum GetType(Handle(GEOM_Object) theGroup);
    Handle(GEOM_Object) GetMainShape(Handle(GEOM_Object) theGroup);
    Handle(TColStd_HArray1OfInteger) GetObjects(Handle(GEOM_Object) theGroup);

private:
    GEOMImpl_Gen* myEngine;
    GEOM_Engine* myKernelEngine;
    GEOMImpl_IGroupOperations* myOperations;
};

}  // namespace Vorn
